#include "velko_gui/UntilShutdown.h"
#include <gtest/gtest.h>

namespace
{
struct Counted
{
    static inline int made = 0;
    static inline int deleted = 0;

    Counted() { ++made; }
    ~Counted() { ++deleted; }

    int value = 0;
};
} // namespace

// A host that releases the plug-in's last instance shuts JUCE down inside its process
// (the first thing shutdownJuce_GUI does is what this test calls); loading the plug-in
// again must get a fresh object, never the deleted one.
TEST (UntilShutdown, OneObjectUntilJuceShutsDownThenAFreshOne)
{
    auto& first = velko::UntilShutdown<Counted>::get();
    first.value = 7;
    EXPECT_EQ (&first, &velko::UntilShutdown<Counted>::get());
    EXPECT_EQ (1, Counted::made);

    juce::DeletedAtShutdown::deleteAll();
    EXPECT_EQ (1, Counted::deleted);

    EXPECT_EQ (0, velko::UntilShutdown<Counted>::get().value);
    EXPECT_EQ (2, Counted::made);
}
