/*
 * Drives a loudness display frame by frame and with simulated clicks, then checks its numbers, its
 * choice of target and the pixels it paints. A shared fixture holds one meter and one display
 * under the onyx skin: tests write readings into the meter, advance time so that the display picks
 * them up, then look at the shown value or a rendered image. Time is handed to the display in
 * seconds, so refresh timing can be counted in frames. The text, distance and row height helpers
 * are also called directly with values at their limits.
 */
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RepaintRecorder.h"
#include "support/gui/ThemeScope.h"
#include "velko_gui/spare/LoudnessDisplay.h"

#include <gtest/gtest.h>

using velko::LoudnessDisplay;
using velko::LoudnessMeter;
using velko::Skin;

namespace
{
constexpr double frame = 1.0 / 60.0;

struct LoudnessDisplayTest : ::testing::Test
{
    LoudnessDisplayTest()
    {
        display.setSize (220, 300);
        display.setVisible (true);
    }

    // The clock moves on before the call, so the first frame lands at 20 + 1/60 s and time keeps
    // growing over several calls in one test.
    void run (int frames)
    {
        for (int i = 0; i < frames; ++i)
            display.onFrame (now += frame);
    }

    // Members are built in this order and destroyed in reverse: the skin is set before the display
    // exists, and the display goes before the meter it was given.
    const testsupport::ThemeScope onyx { Skin::onyx };
    LoudnessMeter meter;
    LoudnessDisplay display { meter };
    double now = 20.0;
};
} // namespace

TEST_F (LoudnessDisplayTest, DistanceToEachTargetInItsColour)
{
    const auto& screen = velko::Theme::screen();
    struct Case
    {
        int target;
        const char* text;
        juce::Colour colour;
    };
    const Case cases[] = {
        { 0, "+0.6 LU", screen.good },        // against -14
        { 2, "-4.4 LU", screen.accent.main }, // against "Loud master", -9
        { 3, "+9.6 LU", screen.warning },     // against "Broadcast (EBU R128)", -23
    };

    meter.integratedLufs = -13.4f;
    // The display takes over meter values in onFrame, so a frame must pass before shownValue gives
    // -13.4.
    run (1);
    testsupport::MouseDriver mouse (display);
    const auto onTarget = display.getTargetArea().getCentre().toFloat();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // A click moves on by one target, so going from 0 to 2 takes two clicks and from 2 to 3
        // one. A case with a target outside 0 to 4 would keep this loop running forever.
        while (display.getTargetIndex() != c.target)
            mouse.click (onTarget);

        const auto distance = LoudnessDisplay::distanceTo (display.shownValue (LoudnessDisplay::integrated),
                                                           LoudnessDisplay::targets()[(size_t) c.target].lufs);
        EXPECT_EQ (distance.text, c.text);
        EXPECT_EQ (distance.colour, c.colour);

        // ...and it is what the target row shows.
        const auto image = testsupport::renderComponent (display);
        // Cropping to the target row keeps the same colour elsewhere on the display out of the
        // count.
        const auto row = image.getClippedImage (display.getTargetArea());
        EXPECT_GT (testsupport::countPixels (row, [&] (juce::Colour p) { return testsupport::coloursNear (p, c.colour, 40); }), 10);
    }

    // A reading of -70 counts as not measured, so the distance is dashes and not -56 LU.
    EXPECT_EQ (LoudnessDisplay::distanceTo (-70.0f, -14.0f).text, "--");
}

TEST_F (LoudnessDisplayTest, ClicksCycleTheTargetAndRequestAReset)
{
    testsupport::MouseDriver mouse (display);
    const auto onTarget = display.getTargetArea().getCentre().toFloat();

    EXPECT_STREQ (LoudnessDisplay::targets()[0].label, "Spotify / YouTube");
    for (int i = 1; i <= 5; ++i)
    {
        mouse.click (onTarget);
        // The fifth click wraps from 4 to 0, which leaves the first target chosen for the checks
        // that follow.
        EXPECT_EQ (display.getTargetIndex(), i % 5);
    }

    // A click elsewhere changes nothing; one on "reset" raises the request.
    mouse.click ({ 110.0f, 30.0f });
    EXPECT_EQ (display.getTargetIndex(), 0);
    EXPECT_FALSE (meter.resetRequest.load());
    mouse.click (display.getResetArea().getCentre().toFloat());
    EXPECT_TRUE (meter.resetRequest.load());
    EXPECT_EQ (display.getTargetIndex(), 0);

    // Disabled, it takes no clicks.
    meter.resetRequest = false;
    // The request was cleared by hand just before; left raised by the earlier click, it would fail
    // the check below.
    display.setEnabled (false);
    mouse.click (display.getResetArea().getCentre().toFloat());
    mouse.click (onTarget);
    EXPECT_FALSE (meter.resetRequest.load());
    EXPECT_EQ (display.getTargetIndex(), 0);
}

TEST_F (LoudnessDisplayTest, NumbersShowAtOnceThenRefreshFiveTimesASecond)
{
    auto& recorder = testsupport::RepaintRecorder::attach (display);
    meter.momentaryLufs = -20.0f;
    run (1);
    EXPECT_EQ (display.shownValue (LoudnessDisplay::momentary), -20.0f);

    // A changing reading shows 0.2 s later, and the display repaints 5 times a second.
    recorder.clear();
    int repaints = 0;
    for (int i = 0; i < 60; ++i)
    {
        // The reading moves on every frame, but 0.2 s is 12 frames: the new number first appears
        // at i = 11, as -20 + 1.1 = -18.9. Refreshes at i = 11, 23, 35, 47 and 59 make up the five
        // repaints.
        meter.momentaryLufs = -20.0f + (float) i * 0.1f;
        run (1);
        repaints += recorder.any() ? 1 : 0;
        recorder.clear();
        if (i == 10)
        {
            EXPECT_EQ (display.shownValue (LoudnessDisplay::momentary), -20.0f);
        }
        if (i == 11)
        {
            EXPECT_FLOAT_EQ (display.shownValue (LoudnessDisplay::momentary), -18.9f);
        }
    }
    EXPECT_EQ (repaints, 5);

    // Nothing changes: nothing is repainted.
    run (30);
    // The 30 frames before this let the last change reach the screen. The next 30 last half a
    // second, longer than two refresh periods, so a repaint on the timer alone would be caught.
    recorder.clear();
    run (30);
    EXPECT_FALSE (recorder.any());
}

TEST_F (LoudnessDisplayTest, UnmeasuredReadingsShowDashes)
{
    meter.momentaryLufs = -90.0f;
    run (1);
    EXPECT_EQ (display.shownValue (LoudnessDisplay::momentary), -70.0f); // raised to -70
    EXPECT_EQ (LoudnessDisplay::lufsText (display.shownValue (LoudnessDisplay::momentary)), "--.-");
    // Dashes still cover -69.9; a tenth higher, the number is written out.
    EXPECT_EQ (LoudnessDisplay::lufsText (-69.9f), "--.-");
    EXPECT_EQ (LoudnessDisplay::lufsText (-69.8f), "-69.8");
    EXPECT_EQ (LoudnessDisplay::lufsText (-8.04f), "-8.0");
}

TEST_F (LoudnessDisplayTest, TruePeakAboveMinus095IsAWarning)
{
    const auto warning = velko::Theme::screen().warning;
    const auto rh = (int) LoudnessDisplay::rowHeight (display.getHeight());
    // At height 300 a row is 22 high, so the fifth row starts at 78 + 4 * 22 = 166.
    const juce::Rectangle<int> truePeakRow { 0, 78 + 4 * rh, display.getWidth(), rh };

    for (auto [peak, warns] : { std::pair { -0.5f, true }, std::pair { -0.96f, false }, std::pair { -80.0f, false } })
    {
        SCOPED_TRACE (peak);
        // A new meter and display for each peak show it on their first frame, with no 0.2 s wait
        // left from the case before.
        LoudnessMeter fresh;
        fresh.maxTruePeakDb = peak;
        LoudnessDisplay shown (fresh);
        shown.setSize (220, 300);
        shown.onFrame (1.0);

        const auto image = testsupport::renderComponent (shown).getClippedImage (truePeakRow);
        const auto warned = testsupport::countPixels (image, [&] (juce::Colour c) { return testsupport::coloursNear (c, warning, 40); });
        EXPECT_EQ (warned > 20, warns);
    }
}

TEST (LoudnessDisplayRows, HeightsFollowTheDisplayWithinLimits)
{
    // (200 - 146) / 5 = 10.8 is raised to 17; (300 - 146) / 5 = 30.8 is cut to 22.
    EXPECT_EQ (LoudnessDisplay::rowHeight (200), 17.0f);
    EXPECT_EQ (LoudnessDisplay::rowHeight (300), 22.0f);
    // 104 / 5 = 20.8 lies between the limits and is not rounded to a whole pixel.
    EXPECT_FLOAT_EQ (LoudnessDisplay::rowHeight (250), 20.8f);
}
