// The built bundle loaded and activated by a plain VST3 host that then leaves it alone,
// as a host with a session open: no editor, and no audio or, as a host with its transport
// stopped sends, silence. A plug-in's own message thread then has nothing to do and must
// sleep, and it must still end at once when the host unloads the module. Run headless
// and under Xvfb, where the message thread also watches the X display's connection.

#include <gtest/gtest.h>
#include "HostRun.h"

namespace
{

using hostrun::bundlePath;
using hostrun::runHost;

// Counted in wake-ups, which load does not change (it changes what each costs): what
// wakes is JUCE's timer thread when a timer is due (the latency report's once a second,
// the parameter state's twice) and the message thread for each of their messages, a
// few times each, 15 to 30 a second in all. A message thread that polled woke about a
// thousand times a second; a latency report that looked ten times a second while
// silence came, about 70.
TEST (IdlePlugin, ActivatedAndLeftAloneItWakesAFewTimesASecond)
{
    for (const auto* audio : { "none", "silence" })
    {
        const auto run = runHost ({ "idle", bundlePath, "--seconds", "4", "--audio", audio });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto idle = run.first ("idle");
        EXPECT_EQ (idle.fields["audio"], audio);
        EXPECT_LE (idle.fields["wakes"].getDoubleValue(), 50.0) << run.output;
    }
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
