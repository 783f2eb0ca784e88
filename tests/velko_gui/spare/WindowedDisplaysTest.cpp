#include "support/gui/GuiTestSupport.h"
#include "support/gui/ProgrammeFeeds.h"
#include "support/gui/ThemeScope.h"
#include "support/gui/WindowTest.h"
#include "velko_gui/spare/GainReductionMeter.h"
#include "velko_gui/spare/Goniometer.h"
#include "velko_gui/spare/LevelMeter.h"

#include <gtest/gtest.h>

namespace
{
// Display frames come from the window's vertical blank only in a real window: this
// runs under scripts/xvfb-run.sh with VELKO_WINDOW_TESTS=1.
using WindowedDisplays = testsupport::WindowTest;
} // namespace

TEST_F (WindowedDisplays, FollowTheAudioSideFromTheDisplaysFrames)
{
    const testsupport::ThemeScope onyx (velko::Skin::onyx);
    testsupport::ProgrammeFeeds feeds;
    velko::LevelMeter meter (feeds.meter, "Out");
    velko::GainReductionMeter gainReduction (feeds.gainChange, 12.0f);
    velko::Goniometer scope (*feeds.scope);

    meter.setBounds (10, 10, 44, 200);
    gainReduction.setBounds (60, 10, 28, 200);
    scope.setBounds (100, 10, 180, 206);
    for (auto* c : { (juce::Component*) &meter, (juce::Component*) &gainReduction, (juce::Component*) &scope })
        window.addAndMakeVisible (c);
    showWindow ({ 0, 0, 300, 230 });

    // The audio side runs while the message loop (and with it the frames) does.
    for (int i = 0; i < 30; ++i)
    {
        feeds.runFrame();
        testsupport::pumpMessages (10);
    }

    EXPECT_GT (meter.channelState (0).bar, -30.0f);
    EXPECT_GT (meter.getMaxPeak(), -6.0f);
    EXPECT_LT (gainReduction.getDeepest(), -1.0f);
    // The display's frames come at most 60 a second, not after every feed: the next one
    // takes what the last feed left.
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return feeds.scope->fifo.getNumReady() == 0; }, 500))
        << feeds.scope->fifo.getNumReady();
}
