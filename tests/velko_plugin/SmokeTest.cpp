/*
 * Builds a KavriProcessor and fails if it has other than 38 parameters.
 */
#include <gtest/gtest.h>
#include "kavri/KavriProcessor.h"

TEST (Smoke, ProcessorHas38Parameters)
{
    kavri::KavriProcessor processor;
    EXPECT_EQ (processor.getParameters().size(), 38);
}
