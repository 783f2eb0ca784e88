// The built bundle loaded and activated by a plain VST3 host that then leaves it alone,
// as a host with a session open and nothing playing: no editor, no audio. A plug-in's
// own message thread then has nothing to do and must sleep, and it must still end at
// once when the host unloads the module. Run alone (a CPU figure), headless and under
// Xvfb, where the message thread also watches the X display's connection.

#include <gtest/gtest.h>
#include "HostRun.h"
#include <algorithm>
#include <vector>

namespace
{

using hostrun::bundlePath;
using hostrun::runHost;

// The least of three rounds counts, so that a moment of another process's load on the
// machine does not; a plug-in that polls costs more than this in every round.
TEST (IdlePlugin, ActivatedAndLeftAloneItCostsAtMostATwoHundredthOfACore)
{
    const auto run = runHost ({ "idle", bundlePath, "--seconds", "5", "--rounds", "3" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    std::vector<double> percents;
    for (const auto& record : run.all ("idle"))
        percents.push_back (record.fields["cpu"].getDoubleValue());

    ASSERT_EQ (percents.size(), 3u) << run.output;
    EXPECT_LE (*std::min_element (percents.begin(), percents.end()), 0.2) << run.output;
}

// Each round loads the module, activates an instance, waits and unloads it all again:
// the plug-in's threads are started and must end every time, asleep or not.
TEST (IdlePlugin, LoadedLeftAloneAndUnloadedAgainAndAgainItNeverHangs)
{
    const auto run = runHost ({ "idle", bundlePath, "--seconds", "0.2", "--rounds", "12" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.all ("idle").size(), 12u) << run.output;
}

} // namespace
