// No process call through the bundle touches the heap, as a strict validator checks it:
// the test host plays a programme through the built bundle on a processing thread and
// counts, on that thread, every allocation and free inside each process call (its own
// allocation functions are exported, so the plug-in's calls reach them too), with the
// host automating the parameters it leaves free, from the first call after preparing on.

#include <gtest/gtest.h>
#include "HostRun.h"

namespace
{

using hostrun::bundlePath;
using hostrun::runHost;

struct ProcessCase
{
    const char* phaseMode; // empty: the phase mode is automated with the rest
    const char* layout;    // velko_host's --layout
};

void PrintTo (const ProcessCase& c, std::ostream* os)
{
    *os << (*c.phaseMode != 0 ? c.phaseMode : "AutomatedMode") << "_" << c.layout;
}

class ProcessCallsThroughTheBundle : public ::testing::TestWithParam<ProcessCase>
{};

TEST_P (ProcessCallsThroughTheBundle, NeverAllocateNorFree)
{
    const auto& c = GetParam();

    for (const int block : { 32, 64, 100, 256, 512, 1024, 4096 })
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        juce::StringArray args { "alloc", bundlePath, "--layout", c.layout, "--block", juce::String (block),
                                 "--automate", "on" };

        if (*c.phaseMode != 0)
            args.addArray ({ "--set", juce::String ("Phase Mode=") + c.phaseMode });

        const auto run = runHost (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto report = run.first ("alloc").fields;
        EXPECT_EQ (report["layout"].toStdString(), c.layout);
        EXPECT_GE (report["calls"].getIntValue(), 64);
        EXPECT_GT (report["automated"].getIntValue(), 30) << "the host automates the parameters";
        EXPECT_EQ (report["allocations"].toStdString(), "0") << run.output;
        EXPECT_EQ (report["frees"].toStdString(), "0") << run.output;
        EXPECT_EQ (report["firstCall"].toStdString(), "-1") << run.output;
    }
}

std::vector<ProcessCase> processCases()
{
    std::vector<ProcessCase> cases;

    for (const char* mode : { "Dynamic", "Crossover", "Linear", "" })
        for (const char* layout : { "mono", "stereo", "sidechain" })
            cases.push_back ({ mode, layout });

    return cases;
}

INSTANTIATE_TEST_SUITE_P (Kavri, ProcessCallsThroughTheBundle, ::testing::ValuesIn (processCases()));

} // namespace
