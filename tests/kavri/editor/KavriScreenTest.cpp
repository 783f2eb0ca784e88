#include "kavri/KavriProcessor.h"
#include "kavri/editor/KavriScreen.h"
#include "support/Signals.h"
#include "support/TestClock.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/ReferenceTraces.h"
#include "support/gui/RepaintRecorder.h"
#include "support/gui/ThemeScope.h"
#include "velko_gui/Accessibility.h"
#include "velko_gui/analyzer/AnalyzerSettings.h"
#include "velko_gui/onyx/OnyxColours.h"
#include "velko_gui/onyx/PlateCache.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>

using kavri::KavriScreen;
using Kind = kavri::ScreenTarget::Kind;
using testsupport::GestureCounter;

namespace
{
constexpr double frame = 1.0 / 60.0;
const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };

/** A screen at the design size on a real processor, the way the editor shows it. */
class KavriScreenTest : public ::testing::Test
{
protected:
    KavriScreenTest()
    {
        velko::AnalyzerSettings::reset();
        // Blocks played here follow each other however slowly a busy machine runs the
        // frames between them: the processor reads the test's clock, not the wall clock.
        processor.setMillisecondClock (&testsupport::TestClock::read);
        processor.undoManager.clearUndoHistory();
        screen.setSize (872, 556);
        screen.setVisible (true);
        screen.onBandPicked = [this] (int band) { picks.push_back (band); };
    }

    ~KavriScreenTest() override { velko::AnalyzerSettings::reset(); }

    /** A change from another control: one gesture, so the state tree follows at once. */
    static void setPlain (juce::RangedAudioParameter& parameter, float value)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
        parameter.endChangeGesture();
    }

    float threshold (int band) const { return processor.bandParams[(size_t) band].threshold->get(); }
    float crossover (int index) const { return processor.crossoverParams[(size_t) index]->get(); }
    int undoSteps() const { return GestureCounter::undoSteps (processor.undoManager); }
    juce::String help() const { return screen.getProperties()[velko::helpProperty].toString(); }

    /** `seconds` of programme through the processor, a frame at a time, with each band's
        meter showing its reduction. */
    void play (double seconds, const std::array<float, 4>& reductions)
    {
        if (music.empty())
        {
            processor.prepareToPlay (48000.0, 800);
            music = testsupport::modulatedNoise (800 * 240, 3);
        }

        juce::AudioBuffer<float> block (2, 800);
        juce::MidiBuffer midi;
        for (int f = 0; f < juce::roundToInt (seconds * 60.0); ++f)
        {
            const auto offset = (size_t) ((played++ * 800) % (int) (music.size() - 800));
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, music.data() + offset, 800);
            processor.processBlock (block, midi);
            for (size_t b = 0; b < 4; ++b)
                processor.gainReductionDb[b] = reductions[b];
            velko::FrameCallback::frameAll (screen, now += frame);
        }
    }

    /** Frames at 60 per second from `now` until `until`, with the meters as they are. */
    void runUntil (double until)
    {
        while (now < until - 1.0e-9)
            velko::FrameCallback::frameAll (screen, now += frame);
    }

    testsupport::ThemeScope theme { velko::Skin::onyx };
    kavri::KavriProcessor processor;
    KavriScreen screen { processor };
    const kavri::ScreenGeometry& geo = screen.geometry();
    testsupport::MouseDriver mouse { screen };
    GestureCounter host { processor };
    std::vector<int> picks;
    double now = 10.0;
    testsupport::Signal music;
    int played = 0;
};

//==============================================================================
TEST_F (KavriScreenTest, DraggingADiamondIsOneGestureOnTheThresholdScale)
{
    // Band 2 from the y of -20 dB to the y of -30 dB.
    const auto from = geo.diamondCentre (1);
    ASSERT_FLOAT_EQ (-20.0f, threshold (1));
    mouse.dragFromTo (from, { from.x, geo.yForThreshold (-30.0f) });

    EXPECT_NEAR (-30.0f, threshold (1), 0.1f);
    EXPECT_EQ (1, host.begins);
    EXPECT_EQ (1, host.ends);
    EXPECT_EQ (1, undoSteps());
    EXPECT_EQ ((std::vector<int> { 1 }), picks) << "grabbing a diamond picks its band";

    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_NEAR (-20.0f, threshold (1), 1.0e-4f);

    // With Shift the same movement goes 0.15 times as far.
    mouse.dragFromTo (from, { from.x, geo.yForThreshold (-30.0f) }, 8, shift);
    EXPECT_NEAR (-21.5f, threshold (1), 0.1f);

    // Pulled beyond the range and back: the value turns at once.
    mouse.down (geo.diamondCentre (1));
    mouse.drag ({ from.x, 2000.0f });
    EXPECT_FLOAT_EQ (-60.0f, threshold (1));
    mouse.drag ({ from.x, 2000.0f - geo.thresholdSpan() / 6.0f });
    mouse.up ({ from.x, 2000.0f - geo.thresholdSpan() / 6.0f });
    EXPECT_NEAR (-50.0f, threshold (1), 0.1f);
}

TEST_F (KavriScreenTest, DraggingACrossoverFollowsTheLogarithmicScaleAndKeepsTheSpacing)
{
    // Crossover 1 by +100 pixels, grabbed on its line.
    const auto x = geo.crossoverX (0);
    mouse.dragFromTo ({ x, 150.0f }, { x + 100.0f, 150.0f });
    EXPECT_NEAR (20.0f * std::pow (1000.0f, (x + 100.0f) / 872.0f), crossover (0), 0.01f * crossover (0));
    EXPECT_EQ (1, host.begins);
    EXPECT_EQ (1, host.ends);
    EXPECT_TRUE (picks.empty()) << "a crossover picks no band";

    // 400 and 450 Hz: the second is drawn and grabbed at 504 Hz and stops there.
    setPlain (*processor.crossoverParams[0], 400.0f);
    setPlain (*processor.crossoverParams[1], 450.0f);
    EXPECT_NEAR (504.0f, geo.crossovers[1], 0.01f);
    const auto bead = geo.beadCentre (1);
    EXPECT_NEAR (872.0f * std::log (504.0f / 20.0f) / std::log (1000.0f), bead.x, 0.01f);

    mouse.dragFromTo (bead, bead - juce::Point<float> (200.0f, 0.0f));
    EXPECT_NEAR (504.0f, crossover (1), 0.01f);

    // The pointer must come all the way back before the frequency moves again.
    mouse.down (bead);
    mouse.drag (bead - juce::Point<float> (200.0f, 0.0f));
    mouse.drag (bead - juce::Point<float> (100.0f, 0.0f));
    mouse.up (bead - juce::Point<float> (100.0f, 0.0f));
    EXPECT_NEAR (504.0f, crossover (1), 0.01f);
}

TEST_F (KavriScreenTest, DoubleClicksResetToTheDefaultsInOneUndoStep)
{
    setPlain (*processor.bandParams[2].threshold, -40.0f);
    setPlain (*processor.crossoverParams[0], 200.0f);
    setPlain (*processor.crossoverParams[1], 2000.0f);
    setPlain (*processor.crossoverParams[2], 9000.0f);

    struct Case
    {
        const char* name;
        juce::Point<float> at;
        std::function<float()> value;
        float expected;
    };

    const Case cases[] = {
        { "threshold", geo.diamondCentre (2), [this] { return threshold (2); }, -20.0f },
        { "crossover 1", geo.beadCentre (0), [this] { return crossover (0); }, 120.0f },
        { "crossover 2", geo.beadCentre (1), [this] { return crossover (1); }, 1000.0f },
        { "crossover 3", geo.beadCentre (2), [this] { return crossover (2); }, 6000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto stepsBefore = undoSteps();
        mouse.doubleClick (c.at);
        EXPECT_NEAR (c.expected, c.value(), 0.01f);
        EXPECT_EQ (stepsBefore + 1, undoSteps());
        EXPECT_EQ (0, host.open());
    }
}

TEST_F (KavriScreenTest, PopupClicksDoNothingAndPlainClicksPickBands)
{
    screen.setSelected (2);
    const auto diamond = geo.diamondCentre (3);

    for (const auto modifiers : { juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                                  juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier) })
    {
        mouse.dragFromTo (diamond, diamond + juce::Point<float> (0.0f, 40.0f), 4, modifiers);
        mouse.doubleClick (diamond, modifiers);
    }
    EXPECT_EQ (0, host.begins);
    EXPECT_FLOAT_EQ (-20.0f, threshold (3));
    EXPECT_EQ (2, screen.getSelected());
    EXPECT_TRUE (picks.empty());

    // On a crossover line nothing is picked; left of the first crossover band 0 is.
    mouse.click ({ geo.crossoverX (1), 150.0f });
    EXPECT_TRUE (picks.empty());
    mouse.click ({ geo.crossoverX (0) / 2.0f, 300.0f });
    EXPECT_EQ ((std::vector<int> { 0 }), picks);
    EXPECT_EQ (0, screen.getSelected());

    // The same band again is no new pick.
    mouse.click ({ 20.0f, 320.0f });
    EXPECT_EQ (1u, picks.size());
}

TEST_F (KavriScreenTest, ADisabledScreenEditsAndPicksNothing)
{
    // JUCE 7 delivers mouse events to disabled components too.
    screen.setEnabled (false);
    screen.setSelected (3);
    const auto diamond = geo.diamondCentre (2);
    mouse.dragFromTo (diamond, diamond + juce::Point<float> (0.0f, 40.0f));
    mouse.doubleClick (geo.beadCentre (0));
    mouse.wheelNotches (diamond, 2);
    mouse.click ({ 20.0f, 300.0f });

    EXPECT_EQ (0, host.begins);
    EXPECT_FLOAT_EQ (-20.0f, threshold (2));
    EXPECT_TRUE (picks.empty());
    EXPECT_EQ (3, screen.getSelected());
}

TEST_F (KavriScreenTest, WheelStepsCountNotchesAndEachEventIsOneUndoStep)
{
    // Over the empty plot of band 2: its threshold.
    const juce::Point<float> overBand1 { (geo.crossoverX (0) + geo.crossoverX (1)) / 2.0f, 300.0f };

    struct Event
    {
        float delta;
        bool smooth;
        juce::ModifierKeys modifiers;
    };
    struct Case
    {
        const char* name;
        std::vector<Event> events;
        std::vector<float> after; // the threshold after each event
    };

    const auto x11 = testsupport::MouseDriver::x11NotchDelta;
    const Case cases[] = {
        { "1.49 notches: one step", { { 0.35f, false, {} } }, { -19.0f } },
        { "1.5 notches: two steps", { { 0.3515625f, false, {} } }, { -18.0f } },
        { "an X11 notch: one step", { { x11, false, {} } }, { -19.0f } },
        { "down, fine", { { -x11, false, shift } }, { -20.2f } },
        { "smooth: one step on the third tenth", { { 0.1f, true, {} }, { 0.1f, true, {} }, { 0.1f, true, {} } }, { -20.0f, -20.0f, -19.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPlain (*processor.bandParams[1].threshold, -20.0f);
        processor.undoManager.clearUndoHistory();
        host.reset();

        int changed = 0;
        for (size_t i = 0; i < c.events.size(); ++i)
        {
            const auto& e = c.events[i];
            const auto before = threshold (1);
            mouse.wheel (overBand1, e.delta, e.smooth, e.modifiers);
            EXPECT_NEAR (c.after[i], threshold (1), 1.0e-4f);
            changed += threshold (1) != before ? 1 : 0;
            EXPECT_EQ (changed, undoSteps());
            EXPECT_EQ (changed, host.begins);
        }
    }

    // At the bottom of the range the wheel sends nothing.
    setPlain (*processor.bandParams[1].threshold, -60.0f);
    host.reset();
    mouse.wheelNotches (overBand1, -1);
    EXPECT_EQ (0, host.begins);
    EXPECT_EQ (0, host.changes);

    // Over a bead: a semitone, within the crossover's limits.
    mouse.wheelNotches (geo.beadCentre (1), 1);
    EXPECT_NEAR (1000.0f * std::exp2 (1.0f / 12.0f), crossover (1), 0.01f);
    setPlain (*processor.crossoverParams[0], 500.0f);
    host.reset();
    mouse.wheelNotches (geo.beadCentre (0), 1);
    EXPECT_EQ (0, host.begins) << "at the top of its range";
}

TEST_F (KavriScreenTest, HelpAndCursorFollowTheTargetUnderThePointer)
{
    using Cursor = juce::MouseCursor::StandardCursorType;
    struct Case
    {
        const char* name;
        juce::Point<float> at;
        kavri::ScreenTarget hot;
        Cursor cursor;
        juce::String helpStart;
    };

    const Case cases[] = {
        { "diamond", geo.diamondCentre (1), { Kind::threshold, 1 }, Cursor::UpDownResizeCursor, "Low Mid threshold: drag" },
        { "bead", geo.beadCentre (2), { Kind::crossover, 2 }, Cursor::LeftRightResizeCursor, "Crossover: drag" },
        { "empty", { 40.0f, 300.0f }, {}, Cursor::PointingHandCursor, "Click a band to edit it below" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mouse.move (c.at);
        EXPECT_EQ (c.hot, screen.getHot());
        EXPECT_TRUE (screen.getMouseCursor() == c.cursor);
        EXPECT_TRUE (help().startsWith (c.helpStart)) << help();
    }

    // During a drag the help stays with the dragged handle, even when the pointer leaves.
    mouse.down (geo.beadCentre (0));
    mouse.exit ({ -5.0f, 300.0f });
    EXPECT_TRUE (help().startsWith ("Crossover")) << help();
    mouse.up ({ 40.0f, 300.0f });
    EXPECT_TRUE (help().startsWith ("Click a band")) << help();
}

TEST_F (KavriScreenTest, ClosingTheScreenDuringADragEndsTheGesture)
{
    {
        KavriScreen second (processor);
        second.setSize (872, 556);
        testsupport::MouseDriver secondMouse (second);
        const auto from = second.geometry().diamondCentre (0);
        secondMouse.down (from);
        secondMouse.drag (from + juce::Point<float> (0.0f, 30.0f));
        EXPECT_EQ (1, host.open());
    }
    EXPECT_EQ (0, host.open());
}

TEST_F (KavriScreenTest, ATinyWindowStillDragsThresholdsTheRightWay)
{
    // Heights where the plate's top falls at 142 (no distance between 0 and -60 dB)
    // and above it.
    for (const auto height : { 299, 200 })
    {
        SCOPED_TRACE (height);
        setPlain (*processor.bandParams[0].threshold, -20.0f);
        screen.setSize (872, height);

        const auto from = geo.diamondCentre (0);
        mouse.dragFromTo (from, from + juce::Point<float> (0.0f, 0.05f), 1);
        EXPECT_TRUE (std::isfinite (threshold (0)));
        EXPECT_LT (threshold (0), -20.0f);
        EXPECT_EQ (0, host.open());
    }
}

//==============================================================================
TEST_F (KavriScreenTest, CurtainAndHeldLabelFollowTheGainReduction)
{
    const juce::String minus = juce::CharPointer_UTF8 ("\xe2\x88\x92");
    processor.gainReductionDb[1] = -20.0f;

    runUntil (now + frame);
    EXPECT_EQ ("0.0 dB", screen.getHeldLabel (0)) << "held labels are filled on the first frame";
    EXPECT_EQ (minus + "20.0 dB", screen.getHeldLabel (1)) << "at once on the first frame";

    // A 70-pixel curtain: its bright bottom edge at y = 81 in the middle of band 2.
    runUntil (now + 0.5);
    const auto image = testsupport::renderComponent (screen, 1.0f);
    const auto x = juce::roundToInt ((geo.crossoverX (0) + geo.crossoverX (1)) / 2.0f);
    int brightest = 0;
    for (int y = 60; y < 100; ++y)
        if (image.getPixelAt (x, y).getBrightness() > image.getPixelAt (x, brightest).getBrightness())
            brightest = y;
    EXPECT_EQ (81, brightest);
    EXPECT_TRUE (testsupport::coloursNear (image.getPixelAt (x, 81), velko::onyx::colours::pearlBright, 12));
    EXPECT_LT (image.getPixelAt (x, 84).getBrightness(), 0.25f) << "nothing hangs below the edge";

    // The reduction stops: the label holds, then reads 0.0 dB 1.5 to 1.75 s later.
    processor.gainReductionDb[1] = 0.0f;
    const auto stopped = now;
    while (screen.getHeldLabel (1) != "0.0 dB" && now < stopped + 3.0)
        runUntil (now + frame);
    EXPECT_GE (now - stopped, 1.5 - frame);
    EXPECT_LE (now - stopped, 1.75 + frame);
}

TEST_F (KavriScreenTest, RepaintsOnlyWhenSomethingVisibleChangesAndNeverUnderThePlate)
{
    velko::AnalyzerSettings::setFrozen (true);
    auto* recorder = new testsupport::RepaintRecorder();
    screen.setCachedComponentImage (recorder);

    juce::RectangleList<int> plate;
    velko::onyx::plates::addOpaque (plate, { 155, 399, 562, 133 });
    screen.setOccluded (plate);

    // Constant readings: once the curtains and labels have settled, nothing repaints.
    processor.gainReductionDb[0] = -6.0f;
    processor.bandLevelDb[0] = -12.0f;
    runUntil (now + 2.0);
    recorder->clear();
    runUntil (now + 2.0);
    EXPECT_FALSE (recorder->any());

    // A curtain that moves repaints its own band's top, and never the plate.
    processor.gainReductionDb[2] = -3.0f;
    for (int f = 0; f < 30; ++f)
    {
        runUntil (now + frame);
        EXPECT_EQ (0, recorder->whole);
        EXPECT_FALSE (recorder->parts.intersects (plate));
    }
    ASSERT_TRUE (recorder->any());
    const auto band3Top = juce::Rectangle<float> (geo.bandEdge (2), 0.0f, geo.bandEdge (3) - geo.bandEdge (2), 130.0f);
    EXPECT_TRUE (band3Top.getSmallestIntegerContainer().contains (recorder->parts.getBounds()))
        << recorder->parts.getBounds().toString();

    // A level marker that moves repaints around the marker alone.
    runUntil (now + 2.0);
    recorder->clear();
    processor.bandLevelDb[0] = -30.0f;
    runUntil (now + frame);
    const auto markerX = (geo.bandEdge (0) + geo.bandEdge (1)) / 2.0f;
    EXPECT_TRUE (juce::Rectangle<float> (markerX - 13.0f, geo.yForThreshold (-12.0f) - 3.0f, 26.0f,
                                         geo.yForThreshold (-30.0f) - geo.yForThreshold (-12.0f) + 6.0f)
                     .getSmallestIntegerContainer()
                     .contains (recorder->parts.getBounds()))
        << recorder->parts.getBounds().toString();

    // A solo from the host repaints at the next frame.
    runUntil (now + 2.0);
    recorder->clear();
    processor.bandParams[3].solo->setValueNotifyingHost (1.0f);
    EXPECT_FALSE (recorder->any()) << "the screen reads solo and bypass per frame";
    runUntil (now + frame);
    EXPECT_TRUE (recorder->any());
}

TEST_F (KavriScreenTest, SoloAndBypassShadeTheirBands)
{
    // Every band compressing by 10 dB: curtains to shade.
    for (auto& reduction : processor.gainReductionDb)
        reduction = -10.0f;
    runUntil (now + 0.5);

    const auto middle = [this] (int band) { return juce::roundToInt ((geo.bandEdge (band) + geo.bandEdge (band + 1)) / 2.0f); };
    const auto brightness = [] (const juce::Image& image, int x, int y) {
        const auto c = image.getPixelAt (x, y);
        return (float) (c.getRed() + c.getGreen() + c.getBlue());
    };

    // Band 3 soloed: band 1 (selected) is shaded by 26 %, band 3 gets a bar along its top.
    const auto plain = testsupport::renderComponent (screen, 1.0f);
    processor.bandParams[2].solo->setValueNotifyingHost (1.0f);
    const auto soloed = testsupport::renderComponent (screen, 1.0f);
    EXPECT_NEAR (0.74f, brightness (soloed, middle (0), 20) / brightness (plain, middle (0), 20), 0.03f);
    EXPECT_NEAR (1.0f, brightness (soloed, middle (2), 20) / brightness (plain, middle (2), 20), 0.01f);
    EXPECT_GT (soloed.getPixelAt (middle (2), 1).getBrightness(), 0.85f);

    // Band 4 bypassed (and selected): no curtain, no threshold rule, 34 % shade, its
    // diamond stays.
    processor.bandParams[2].solo->setValueNotifyingHost (0.0f);
    screen.setSelected (3);
    const auto selected = testsupport::renderComponent (screen, 1.0f);
    processor.bandParams[3].bypass->setValueNotifyingHost (1.0f);
    const auto bypassed = testsupport::renderComponent (screen, 1.0f);

    const auto x = middle (3);
    EXPECT_NEAR (0.66f, brightness (bypassed, x, 300) / brightness (selected, x, 300), 0.03f) << "shaded";
    EXPECT_LT (brightness (bypassed, x, 20), 0.5f * brightness (selected, x, 20)) << "no curtain";
    const auto ruleY = juce::roundToInt (geo.yForThreshold (-20.0f));
    const auto ruleInk = [&] (const juce::Image& image) {
        int lit = 0;
        for (int px = (int) geo.bandEdge (3) + 10; px < (int) geo.diamondCentre (3).x - 12; ++px)
            for (int py = ruleY - 1; py <= ruleY + 1; ++py)
                lit += image.getPixelAt (px, py).getBrightness() > 0.45f ? 1 : 0;
        return lit;
    };
    EXPECT_GT (ruleInk (selected), 10);
    EXPECT_EQ (0, ruleInk (bypassed));
    const auto diamond = geo.diamondCentre (3).toInt();
    EXPECT_GT (bypassed.getPixelAt (diamond.x, diamond.y).getBrightness(), 0.8f);
}

TEST_F (KavriScreenTest, TheBackgroundIsRenderedOncePerSizeScaleAndRange)
{
    auto* recorder = new testsupport::RepaintRecorder();
    screen.setCachedComponentImage (recorder);

    const auto first = testsupport::renderComponent (screen, 1.0f);
    testsupport::renderComponent (screen, 1.0f);
    EXPECT_EQ (1, screen.backgroundRenderCount());

    // A new analyzer range: the whole screen repaints at the next frame, over a
    // background rendered once more with the level rules moved.
    velko::AnalyzerSettings::setRangeDb (60.0f);
    recorder->clear();
    runUntil (now + frame);
    EXPECT_TRUE (recorder->any());
    const auto second = testsupport::renderComponent (screen, 1.0f);
    testsupport::renderComponent (screen, 1.0f);
    EXPECT_EQ (2, screen.backgroundRenderCount());
    EXPECT_FALSE (testsupport::identical (first, second));

    testsupport::renderComponent (screen, 2.0f);
    EXPECT_EQ (2, screen.backgroundRenderCount()) << "1x and 2x both draw from a 2x background";
    testsupport::renderComponent (screen, 3.0f);
    EXPECT_EQ (3, screen.backgroundRenderCount()) << "a new scale";
}

//==============================================================================
// The shading of the bands is painted into the picture under the traces, which are
// drawn there already shaded: the same picture as the shades laid over everything at
// every paint (the painting before the shading was baked), within the rounding of a
// few steps, at 1x, 2x and a scale at which the bands' edges and the bottom row cover
// pixels in part. The cases: plain selection;
// a soloed band beside a bypassed, selected one; and crossovers so close that band
// names reach into their muted neighbours.
TEST_F (KavriScreenTest, ShadingPaintedUnderTheTracesLooksAsLaidOverEverything)
{
    setPlain (*processor.bandParams[1].threshold, -28.0f);
    setPlain (*processor.bandParams[2].threshold, -40.0f);
    play (1.0, { -4.5f, -20.0f, -7.2f, -1.6f });

    struct Case
    {
        const char* name;
        std::function<void()> setUp;
    };
    const Case cases[] {
        { "band 2 selected", [&] { screen.setSelected (1); } },
        { "band 3 soloed, band 4 bypassed and selected", [&] {
             setPlain (*processor.bandParams[2].solo, 1.0f);
             setPlain (*processor.bandParams[3].bypass, 1.0f);
             screen.setSelected (3);
         } },
        { "crossovers close together, band 2 soloed", [&] {
             setPlain (*processor.bandParams[2].solo, 0.0f);
             setPlain (*processor.bandParams[3].bypass, 0.0f);
             setPlain (*processor.bandParams[1].solo, 1.0f);
             setPlain (*processor.crossoverParams[0], 400.0f);
             setPlain (*processor.crossoverParams[1], 450.0f);
             screen.setSelected (0);
         } },
    };

    for (const auto& c : cases)
    {
        c.setUp();
        play (0.2, { -4.5f, -20.0f, -7.2f, -1.6f });
        for (const auto scale : { 1.0f, 2.0f, 1.37f })
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (scale));
            screen.setShadingBaked (false);
            const auto laidOver = testsupport::renderComponent (screen, scale);
            screen.setShadingBaked (true);
            const auto baked = testsupport::renderComponent (screen, scale);
            // Every translucent fill rounds down, and a trace has four layers; the
            // shaded regions' clips cost their last column 1/256 of its coverage.
            EXPECT_LE (testsupport::largestChannelDifference (laidOver, baked), 6);
            int offByMore = 0;
            for (int y = 0; y < baked.getHeight(); ++y)
                for (int x = 0; x < baked.getWidth(); ++x)
                    offByMore += testsupport::coloursNear (baked.getPixelAt (x, y), laidOver.getPixelAt (x, y), 2) ? 0 : 1;
            EXPECT_LT (offByMore, baked.getWidth() * baked.getHeight() / 100) << "pixels more than 2 steps off";
        }
    }
}

// A frame asks to repaint only what changed (the spans where the traces moved, the
// curtains, markers and labels): painting just that over the previous picture gives
// what a full paint gives, frame after frame, outside the plate, at 1x and 2x.
TEST_F (KavriScreenTest, RepaintingWhatEachFrameAsksForKeepsThePictureWhole)
{
    auto& recorder = testsupport::RepaintRecorder::attach (screen);
    juce::RectangleList<int> plate;
    velko::onyx::plates::addOpaque (plate, { 155, 399, 562, 133 });
    screen.setOccluded (plate);
    screen.setSelected (2);
    setPlain (*processor.bandParams[0].solo, 1.0f);

    const auto withoutPlate = [&] (juce::Image image, float scale) {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colours::black);
        g.fillRect (plate.getBounds().expanded (1));
        return image;
    };

    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        play (0.5, { -3.0f, -8.0f, -1.0f, -12.0f });
        auto shown = testsupport::renderComponent (screen, scale);

        for (int f = 0; f < 60; ++f)
        {
            const auto swing = (float) std::sin (0.2 * f);
            recorder.clear();
            play (1.0 / 60.0, { -3.0f + 2.0f * swing, -8.0f - 4.0f * swing, -1.0f, -12.0f + 6.0f * swing });
            testsupport::repaintInto (shown, scale, screen,
                                      recorder.whole > 0 ? juce::RectangleList<int> (screen.getLocalBounds()) : recorder.parts);

            // The renderer clips anti-aliased edges a step differently at the left edge
            // of a repainted rectangle; a missed change shows far more.
            ASSERT_LE (testsupport::largestChannelDifference (withoutPlate (shown.createCopy(), scale),
                                                              withoutPlate (testsupport::renderComponent (screen, scale), scale)),
                       2)
                << "frame " << f;
        }
    }
}

// A host automating the selected band's upper crossover, several values a frame: the
// band's light and the shading move, so the picture under the traces is composed again
// in the columns they span, and the analyzer copies the traces into just those columns
// again, not its whole picture. Painting what each frame asked for gives the picture
// that the analyzer drawn afresh gives, at 1x and 2x.
TEST_F (KavriScreenTest, AnAutomatedCrossoverRedrawsTheTracesOnlyWhereTheBandsMoved)
{
    auto& recorder = testsupport::RepaintRecorder::attach (screen);
    auto& analyzer = screen.getAnalyzer();
    juce::AudioProcessorParameter& crossover = *processor.crossoverParams[0];
    screen.setSelected (0);

    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        play (0.5, { -3.0f, -8.0f, -1.0f, -12.0f });
        auto shown = testsupport::renderComponent (screen, scale);
        const auto wholePicture = analyzer.drawnTracePixels();

        const auto start = crossover.getValue();
        constexpr int frames = 30;
        juce::int64 drawn = 0;
        for (int f = 0; f < frames; ++f)
        {
            recorder.clear();
            for (int change = 0; change < 3; ++change)
            {
                const auto value = start + 0.05f * (float) std::sin (0.07 * (3 * f + change));
                crossover.setValue (value);
                crossover.sendValueChangedMessageToListeners (value);
            }
            play (frame, { -3.0f, -8.0f, -1.0f, -12.0f });
            testsupport::repaintInto (shown, scale, screen,
                                      recorder.whole > 0 ? juce::RectangleList<int> (screen.getLocalBounds()) : recorder.parts);
            drawn += analyzer.drawnTracePixels();

            if (f % 10 == 9)
            {
                analyzer.setTracePainter ({}); // the traces drawn afresh, whole, by the next paint
                ASSERT_LE (testsupport::largestChannelDifference (shown, testsupport::renderComponent (screen, scale)), 2)
                    << "frame " << f;
            }
        }

        // Drawn whole at every change, this would be all of it at every frame.
        EXPECT_LT (drawn, frames * (juce::int64) wholePicture / 2);
    }
}

// The screen hands its base, shading baked in, to the analyzer, which draws the traces
// into a copy of it. Against the same screen with the traces drawn as JUCE paths over
// the base (as the screen drew them before), with a band soloed and one bypassed under
// their shades, at 1x, 2x and 1.37x: within a few levels nearly everywhere, the same
// ink in all. A base missing, shifted by a pixel or shaded twice fails at once.
TEST_F (KavriScreenTest, TracesDrawnIntoTheBaseLookAsTheirPathsOverIt)
{
    setPlain (*processor.bandParams[1].threshold, -28.0f);
    setPlain (*processor.bandParams[2].solo, 1.0f);
    setPlain (*processor.bandParams[3].bypass, 1.0f);
    screen.setSelected (1);
    play (1.0, { -4.5f, -20.0f, -7.2f, -1.6f });

    auto& analyzer = screen.getAnalyzer();
    for (const auto scale : { 1.0f, 2.0f, 1.37f })
    {
        SCOPED_TRACE (scale);
        const auto ours = testsupport::renderComponent (screen, scale);
        analyzer.setTracePainter (testsupport::paintReferenceTraces);
        const auto theirs = testsupport::renderComponent (screen, scale);
        analyzer.setTracePainter ({});

        testsupport::writeSideBySide (ours, theirs, "band_screen_traces_vs_paths_" + juce::String (scale).replaceCharacter ('.', '_') + "x");
        EXPECT_TRUE (testsupport::looksAlike (testsupport::compareImages (ours, theirs), { 24, 2, 8, 0.01 }));
    }
}

//==============================================================================
// Pictures for a person to look at: a compressing mix with its spectra, and the
// solo and bypass states, at 1x and 2x.
TEST_F (KavriScreenTest, WritesSnapshots)
{
    processor.prepareToPlay (48000.0, 800);
    setPlain (*processor.bandParams[0].threshold, -34.0f);
    setPlain (*processor.bandParams[1].threshold, -28.0f);
    setPlain (*processor.bandParams[2].threshold, -40.0f);
    setPlain (*processor.bandParams[3].threshold, -46.0f);

    const std::array<float, 4> reductions { -4.5f, -20.0f, -7.2f, -1.6f };
    play (1.0, reductions);
    screen.setSelected (1);
    mouse.move (geo.beadCentre (1));
    for (const auto scale : { 1.0f, 2.0f })
        testsupport::writeSnapshot (testsupport::renderComponent (screen, scale),
                                    "band_screen_compressing_" + juce::String ((int) scale) + "x");

    processor.bandParams[2].solo->setValueNotifyingHost (1.0f);
    processor.bandParams[3].bypass->setValueNotifyingHost (1.0f);
    mouse.move (geo.diamondCentre (2));
    play (0.3, reductions);
    for (const auto scale : { 1.0f, 2.0f })
        testsupport::writeSnapshot (testsupport::renderComponent (screen, scale),
                                    "band_screen_solo_bypass_" + juce::String ((int) scale) + "x");
}
} // namespace
