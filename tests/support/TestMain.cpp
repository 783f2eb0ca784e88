#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include "support/JuceAssertions.h"
#include <memory>
#include <cstdlib>
#include <string>

namespace
{
// Every test gets a JUCE message manager on the main thread, headless.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

int main (int argc, char** argv)
{
    // First of all: JUCE's leak counters, made later, report to it from their static
    // destructors at exit, and a report then fails the run.
    auto& logger = testsupport::FailingAssertionLogger::install();

    // Tests never touch the real user's folders: presets, favourites, settings
    // and the trash all live under a fresh temporary home for this process.
    char homeTemplate[] = "/tmp/kavri-test-home-XXXXXX";
    auto* home = ::mkdtemp (homeTemplate);
    if (home != nullptr)
    {
        ::setenv ("HOME", home, 1);
        ::setenv ("XDG_DATA_HOME", (std::string (home) + "/.local/share").c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (std::string (home) + "/.config").c_str(), 1);
    }

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    const auto result = RUN_ALL_TESTS();
    logger.testsHaveRun();

    if (home != nullptr)
        juce::File (home).deleteRecursively();

    return result;
}
