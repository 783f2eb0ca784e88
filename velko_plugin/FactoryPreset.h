#pragma once

#include <juce_core/juce_core.h>
#include <utility>
#include <vector>

namespace velko
{

/** A preset compiled into a product: the parameters it sets, by id, as plain values. */
struct FactoryPreset
{
    juce::String name;
    juce::String category;
    std::vector<std::pair<juce::String, float>> values;
    juce::String description;
};

} // namespace velko
