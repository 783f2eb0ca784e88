// The product editor headless, on a real processor: where every control sits at the
// design size, the band shared by screen, plate and state, the plate's keys, ratio
// steps and poll, the settings menu's product entries, and pictures of the whole
// editor for a person to look at.
#include "support/gui/EditorFixtures.h"
#include "kavri/editor/KavriEditor.h"
#include "support/Signals.h"
#include "support/TestClock.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RepaintRecorder.h"
#include "velko_gui/Accessibility.h"
#include "velko_gui/UserSettings.h"
#include "velko_gui/analyzer/AnalyzerSettings.h"
#include "velko_gui/onyx/Finish.h"
#include "velko_gui/onyx/PlateCache.h"

#include <VelkoAssets.h>
#include <gtest/gtest.h>
#include <thread>

using kavri::KavriEditor;
using testsupport::GestureCounter;
using testsupport::MouseDriver;

namespace
{
// The property on the processor's state tree that holds the picked band's index. The tests read
// and write it directly, so this name has to match the one the editor uses.
const juce::Identifier selectedId { "kavriSelected" };

juce::String helpOf (const juce::Component& c)
{
    // A control without the property yields an empty string, so a missing help text shows up as a
    // failed comparison.
    return c.getProperties()[velko::helpProperty].toString();
}

/** The embedded files whose decoded image JUCE's process-wide image cache holds, which
    keys an image loaded from memory by the address of its data. Such an image keeps the
    cache's timer running for seconds after its last user has gone, and a host that
    unloads the plug-in then deletes that timer off the message thread (JUCE asserts). */
juce::StringArray embeddedFilesInJucesImageCache()
{
    juce::StringArray cached;

    for (int i = 0; i < VelkoAssets::namedResourceListSize; ++i)
    {
        int size = 0;
        const auto* data = VelkoAssets::getNamedResource (VelkoAssets::namedResourceList[i], size);
        if (juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) data).isValid())
            cached.add (VelkoAssets::originalFilenames[i]);
    }

    return cached;
}

// One real processor per test, with the editor made only when open() is called, so that a test can
// first change the state, or close the editor and open it again on the same processor.
struct ProductEditor : ::testing::Test
{
    ProductEditor()
    {
        // These settings are reached through static calls and so are shared by all tests in the
        // process. They are reset here and again in the destructor, so no test starts with or
        // leaves behind a changed range or freeze.
        velko::AnalyzerSettings::reset();
        // Blocks played here follow each other however slowly a busy machine runs the
        // frames between them: the processor reads the test's clock, not the wall clock.
        processor.setMillisecondClock (&testsupport::TestClock::read);
        // undoSteps() is compared with absolute counts, so the history has to start empty.
        processor.undoManager.clearUndoHistory();
    }

    ~ProductEditor() override
    {
        // The editor goes first, while the processor it refers to and the skin lock still exist.
        editor.reset();
        velko::AnalyzerSettings::reset();
        // An EXPECT, because googletest's fatal ASSERT macros cannot be used in a destructor.
        EXPECT_TRUE (testsupport::waitForPlates());
    }

    // The reference is good until the next editor.reset() or open(). The new editor is built
    // before the assignment deletes an old one, so tests that reopen call reset() first, or two
    // editors would share the processor for a moment.
    KavriEditor& open()
    {
        editor = std::make_unique<KavriEditor> (processor);
        editor->setVisible (true);
        return *editor;
    }

    int undoSteps() const { return GestureCounter::undoSteps (processor.undoManager); }
    // A void var when nothing has been stored under the property.
    juce::var stored() const { return processor.apvts.state.getProperty (selectedId); }
    juce::Point<float> centreOf (const juce::Component& c) const { return c.getLocalBounds().getCentre().toFloat(); }

    /** A click on segment `index` of the band picker, as a person makes it. */
    void clickBandPicker (int index)
    {
        auto& picker = editor->plate.bandPicker;
        const auto segment = (float) picker.getWidth() / 4.0f;
        // Aims at the middle of the segment. At the design width of 82 a segment is 20.5 wide, so
        // index 2 clicks at x = 51.25.
        MouseDriver (picker).click ({ segment * ((float) index + 0.5f), (float) picker.getHeight() * 0.5f });
    }

    // Members are destroyed in reverse order: the editor, then the processor, then the skin lock.
    // Keep the editor declared after the processor, since it holds on to it.
    testsupport::SkinLock onyxLock { velko::Skin::onyx };
    kavri::KavriProcessor processor;
    std::unique_ptr<KavriEditor> editor;
};

//==============================================================================
TEST_F (ProductEditor, EveryControlSitsWhereTheDesignPutsIt)
{
    auto& e = open();
    // Fatal, because the rectangles below hold only at this size.
    ASSERT_EQ (juce::Rectangle<int> (0, 0, 960, 640), e.getLocalBounds());
    auto& plate = e.plate;

    EXPECT_EQ (juce::Rectangle<int> (0, 52, 872, 556), e.screen.getBounds());
    EXPECT_EQ (juce::Rectangle<int> (0, 52, 872, 556), plate.getBounds());
    EXPECT_EQ (juce::Rectangle<int> (878, 62, 76, 536), e.outputStrip.getBounds());
    EXPECT_EQ (juce::Rectangle<int> (155, 399, 562, 133), plate.getPlateBounds());

    struct Case
    {
        const juce::Component* control;
        juce::Rectangle<int> bounds;
    };

    // The knobs are taken from different bands on purpose: knob (band, column) has its place by
    // column alone, and the knobs of bands not shown are laid out as well. Band 0 is the one on
    // show here.
    for (const auto& c : { Case { &plate.bandPicker, { 164, 436, 82, 22 } }, Case { &plate.soloKey, { 179, 482, 22, 22 } },
                           Case { &plate.bypassKey, { 208, 482, 22, 22 } }, Case { &plate.knob (0, 0), { 254, 414, 64, 106 } },
                           Case { &plate.knob (0, 1), { 325, 414, 64, 106 } }, Case { &plate.knob (2, 2), { 396, 414, 64, 106 } },
                           Case { &plate.knob (3, 3), { 467, 414, 64, 106 } }, Case { &plate.knob (1, 4), { 537, 414, 64, 106 } },
                           Case { &plate.phaseBox, { 612, 436, 101, 22 } }, Case { &plate.slopeBox, { 612, 461, 101, 22 } },
                           Case { &plate.detectionBox, { 612, 485, 101, 22 } }, Case { &plate.extScSwitch, { 662, 510, 50, 22 } } })
    {
        SCOPED_TRACE (c.control->getTitle() + " " + helpOf (*c.control));
        EXPECT_EQ (c.bounds, c.control->getBounds());
    }

    // The strip holds the two knobs, output above mix.
    EXPECT_EQ (&e.outputStrip, e.outputKnob.getParentComponent());
    EXPECT_LT (e.outputKnob.getY(), e.mixKnob.getY());

    // The plate is hit only inside its rectangle: around it the screen takes the mouse.
    EXPECT_TRUE (plate.hitTest (155, 399));
    // The last pixel inside: 155 + 562 - 1 = 716 and 399 + 133 - 1 = 531. The right and bottom
    // edges themselves, 717 and 532, are already outside.
    EXPECT_TRUE (plate.hitTest (716, 531));
    EXPECT_FALSE (plate.hitTest (154, 450));
    EXPECT_FALSE (plate.hitTest (717, 450));
    EXPECT_FALSE (plate.hitTest (400, 532));
    // These points are in the content's coordinates, 52 pixels further down than the plate's own.
    // (100, 460) is level with the plate but left of x = 155, (400, 300) is above it, and (170,
    // 500) is (170, 448) in the plate, inside the band picker.
    EXPECT_EQ (&e.screen, e.content.getComponentAt (juce::Point<int> (100, 460)));
    EXPECT_EQ (&e.screen, e.content.getComponentAt (juce::Point<int> (400, 300)));
    EXPECT_EQ (&plate.bandPicker, e.content.getComponentAt (juce::Point<int> (170, 500)));

    // The screen's repaints leave the plate's opaque area alone.
    auto& recorder = testsupport::RepaintRecorder::attach (e.screen);
    e.screen.repaintVisible();
    // Without this check an empty recording would let the loop below pass without testing
    // anything.
    ASSERT_TRUE (recorder.any());
    for (const auto& r : plate.opaqueArea())
        EXPECT_FALSE (recorder.parts.intersects (r)) << r.toString();
    // Screen and plate have the same bounds, so their coordinates can be compared directly. This
    // point is 5 pixels right of and 3 below the plate rectangle's corner, inside the rectangle
    // but not in its opaque area.
    EXPECT_TRUE (recorder.parts.containsPoint (juce::Point<int> (160, 402))) << "the chamfered corner is painted by the screen";
}

// layoutFor is static and works on rectangles alone, so this test needs neither a processor nor an
// editor.
TEST (ProductEditorLayout, TheStripTakesAtMostEightyEightPixelsAndNeverLessThanNothing)
{
    struct Case
    {
        juce::Rectangle<int> body, screen, strip;
    };

    // The strip's share is 88 pixels or the whole width if that is less, then inset by 6 at the
    // sides and 10 at top and bottom. A body 60 wide leaves the screen 0 and the strip 60 - 12 =
    // 48; its height of 15 - 20 stops at 0. A body 8 wide gives a strip of width 0.
    for (const auto& c : { Case { { 0, 52, 960, 556 }, { 0, 52, 872, 556 }, { 878, 62, 76, 536 } },
                           Case { { 10, 20, 60, 15 }, { 10, 20, 0, 15 }, { 16, 30, 48, 0 } },
                           Case { { 0, 0, 8, 100 }, { 0, 0, 0, 100 }, { 6, 10, 0, 80 } } })
    {
        SCOPED_TRACE (c.body.toString());
        const auto layout = KavriEditor::layoutFor (c.body);
        EXPECT_EQ (c.screen, layout.screen);
        EXPECT_EQ (c.strip, layout.strip);
    }
}

//==============================================================================
TEST_F (ProductEditor, ABandPickedOnThePlateOrTheScreenShowsOnBothAndIsStored)
{
    auto& e = open();
    EXPECT_EQ (juce::var (0), stored()) << "a fresh instance stores the band it opens on";
    EXPECT_TRUE (e.plate.knob (0, 0).isVisible());

    clickBandPicker (2);
    EXPECT_EQ (2, e.plate.getBand());
    EXPECT_EQ (2, e.screen.getSelected());
    EXPECT_EQ (juce::var (2), stored());
    // Each band has its own five knobs, and a pick changes which row is visible. Solo and bypass
    // have one key each for all bands, so for them the help text must change with the pick.
    for (int b = 0; b < 4; ++b)
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (b == 2, e.plate.knob (b, k).isVisible()) << "band " << b << " column " << k;
    EXPECT_TRUE (helpOf (e.plate.soloKey).contains ("High Mid"));
    EXPECT_TRUE (helpOf (e.plate.bypassKey).contains ("High Mid"));
    EXPECT_TRUE (helpOf (e.plate.knob (2, 1)).startsWith ("High Mid ratio"));
    EXPECT_EQ (0, undoSteps()) << "picking a band is no edit";

    // A click into the low band's part of the screen, above the plate.
    MouseDriver (e.screen).click ({ 40.0f, 300.0f });
    // x = 40 is well inside the low band: the first crossover, at its default of 120 Hz, lies near
    // x = 226 on the 872-pixel logarithmic scale.
    EXPECT_EQ (0, e.plate.getBand());
    EXPECT_EQ (0, e.plate.bandPicker.getIndex());
    EXPECT_EQ (juce::var (0), stored());
    EXPECT_EQ (0, undoSteps());
}

TEST_F (ProductEditor, TheBandOutlivesTheEditorAndTravelsWithTheState)
{
    open();
    clickBandPicker (3);
    // Closed before reopening, so the band can only come back from what the processor keeps.
    editor.reset();

    EXPECT_EQ (3, open().plate.getBand()) << "reopened";

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    editor.reset();

    // A second processor that shares nothing with the first but the saved bytes. Its state is set
    // before the editor is built, and the editor, declared later, is destroyed before it.
    kavri::KavriProcessor other;
    other.setStateInformation (saved.getData(), (int) saved.getSize());
    KavriEditor restored (other);
    EXPECT_EQ (3, restored.plate.getBand());
    EXPECT_EQ (3, restored.screen.getSelected());
}

TEST_F (ProductEditor, AStoredBandOutOfRangeOpensClampedAndIsWrittenBack)
{
    struct Case
    {
        juce::var storedValue;
        int band;
    };

    // 7 and -2 are clamped to the ends of 0 to 3, text that is no number reads as 0, and 2.6 is
    // cut to 2, not rounded to 3.
    for (const auto& c : { Case { 7, 3 }, Case { -2, 0 }, Case { "High", 0 }, Case { 2.6, 2 } })
    {
        SCOPED_TRACE (c.storedValue.toString());
        // No undo manager is passed, so the test's own write adds no step, and the zero at the end
        // speaks for the editor's write-back alone.
        processor.apvts.state.setProperty (selectedId, c.storedValue, nullptr);
        auto& e = open();
        EXPECT_EQ (c.band, e.plate.getBand());
        EXPECT_EQ (c.band, e.screen.getSelected());
        // None of the stored values equals its clamped band, so this holds only if opening the
        // editor wrote the property again.
        EXPECT_EQ (juce::var (c.band), stored());
        editor.reset();
    }
    EXPECT_EQ (0, undoSteps());
}

//==============================================================================
TEST_F (ProductEditor, KeysFlipTheShownBandsSwitchesInOneUndoStepEach)
{
    auto& e = open();
    clickBandPicker (1);
    // Created after the band is picked, so it counts the gestures of the key clicks only.
    GestureCounter host (processor);
    auto& solo = *processor.bandParams[1].solo;
    auto& bypass = *processor.bandParams[1].bypass;

    MouseDriver (e.plate.soloKey).click (centreOf (e.plate.soloKey));
    EXPECT_TRUE (solo.get());
    EXPECT_TRUE (e.plate.soloKey.isOn());
    EXPECT_FALSE (processor.bandParams[0].solo->get()) << "only the shown band";
    EXPECT_EQ (1, host.begins);
    EXPECT_EQ (1, host.ends);
    EXPECT_EQ (1, undoSteps());

    MouseDriver (e.plate.soloKey).click (centreOf (e.plate.soloKey));
    EXPECT_FALSE (solo.get()) << "a click on a soloed band unsolos it";
    EXPECT_EQ (2, undoSteps());

    MouseDriver (e.plate.bypassKey).click (centreOf (e.plate.bypassKey));
    EXPECT_TRUE (bypass.get());
    EXPECT_EQ (3, undoSteps());

    // The three steps are solo on, solo off and bypass on. Undoing two of them takes back the
    // bypass and the second solo click, which leaves the band soloed.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FALSE (bypass.get());
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_TRUE (solo.get()) << "each click is its own step";

    // A disabled plate does nothing.
    e.plate.setEnabled (false);
    // MouseDriver calls the component's handlers directly, so being disabled does not keep the
    // click away; the key has to ignore it itself. Bypass is off at this point, so a flip would
    // show.
    MouseDriver (e.plate.bypassKey).click (centreOf (e.plate.bypassKey));
    EXPECT_FALSE (bypass.get());
}

TEST_F (ProductEditor, AKeyFollowsSoloSetOnAnotherThreadWithinOnePoll)
{
    auto& e = open();
    EXPECT_GE (e.plate.getKeysPoll().getRateHz(), 15) << "the poll runs at 15 Hz";
    auto& recorder = testsupport::RepaintRecorder::attach (e.plate.soloKey);
    // At 15 Hz a poll comes about every 67 ms, so 150 ms takes in at least two of them with
    // nothing changed.
    testsupport::pumpMessages (150);
    EXPECT_FALSE (recorder.any()) << "the poll repaints only on a change";

    std::thread host ([this] { processor.bandParams[0].solo->setValueNotifyingHost (1.0f); });
    // Joined before the message loop runs again, so the new value is already in place when the
    // next poll reads it.
    host.join();

    EXPECT_TRUE (testsupport::pumpUntil ([&] { return recorder.any(); }, 3000));
    EXPECT_TRUE (e.plate.soloKey.isOn());

    // Automation of a band not shown changes nothing on the plate.
    recorder.clear();
    // No band was picked in this test, so the plate shows band 0 and band 3 is hidden.
    processor.bandParams[3].bypass->setValueNotifyingHost (1.0f);
    testsupport::pumpMessages (150);
    EXPECT_FALSE (recorder.any());
}

//==============================================================================
TEST (PlateRules, RatioStepsAndTheirSnapInTheNormalisedRange)
{
    EXPECT_EQ ((std::vector<float> { 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 6.0f, 8.0f, 10.0f, 12.0f, 14.0f, 16.0f, 18.0f, 20.0f }),
               kavri::plate::ratioSteps (20.0f));
    // The list is cut at the limit and the limit itself is not added: up to 5 it ends with 4.
    EXPECT_EQ ((std::vector<float> { 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f }), kavri::plate::ratioSteps (5.0f));

    kavri::KavriProcessor processor;
    const auto& ratio = *processor.bandParams[0].ratio;
    const auto range = ratio.getNormalisableRange();
    const auto& steps = kavri::plate::ratios (ratio);
    // Turns a ratio into the 0 to 1 value that snapToSteps takes and returns; the steps themselves
    // stay plain ratios.
    const auto n = [&] (float r) { return range.convertTo0to1 (r); };

    struct Case
    {
        float proposedRatio, snapped;
    };

    // 5.2 lies nearer 6 than 4 in the skewed normalised range, though not in plain value.
    for (const auto& c : { Case { 5.2f, 6.0f }, Case { 4.8f, 4.0f }, Case { 1.2f, 1.0f }, Case { 19.5f, 20.0f },
                           Case { 1.0f, 1.0f }, Case { 20.0f, 20.0f } })
    {
        SCOPED_TRACE (c.proposedRatio);
        EXPECT_FLOAT_EQ (n (c.snapped), kavri::plate::snapToSteps (n (c.proposedRatio), steps, range));
    }

    // A tie goes to the smaller step; no steps leave the value alone.
    const juce::NormalisableRange<float> plain (0.0f, 8.0f);
    // On this linear range 0.5 stands for 4, which is 2 away from both 2 and 6. The smaller wins,
    // and 2 / 8 = 0.25.
    EXPECT_FLOAT_EQ (0.25f, kavri::plate::snapToSteps (0.5f, { 2.0f, 6.0f }, plain));
    EXPECT_FLOAT_EQ (0.37f, kavri::plate::snapToSteps (0.37f, {}, plain));
}

TEST_F (ProductEditor, TheRatioKnobLandsOnListedRatiosByDragAndWheel)
{
    auto& e = open();
    auto& knob = e.plate.knob (0, 1);
    auto& ratio = *processor.bandParams[0].ratio;
    ratio.setValueNotifyingHost (ratio.convertTo0to1 (4.0f));
    testsupport::pumpMessages (20);

    // A drag whose unsnapped value would reach 5.2 (3 pixels engage it first).
    const auto pixels = (ratio.convertTo0to1 (5.2f) - ratio.convertTo0to1 (4.0f)) * 220.0f;
    MouseDriver mouse (knob);
    const auto centre = knob.getKnobArea().getCentre();
    mouse.down (centre);
    // The first 3 pixels only start the drag. The rest move the value at 220 pixels for the whole
    // normalised range, and upwards, towards smaller y, raises it.
    mouse.drag (centre - juce::Point<float> (0.0f, 3.0f));
    mouse.drag (centre - juce::Point<float> (0.0f, 3.0f + pixels));
    mouse.up (centre - juce::Point<float> (0.0f, 3.0f + pixels));
    // The drag asks for 5.2, which snaps to 6 because it is nearer to 6 than to 4 in the skewed
    // range.
    EXPECT_FLOAT_EQ (6.0f, ratio.get());
    EXPECT_EQ (1, undoSteps());

    ratio.setValueNotifyingHost (ratio.convertTo0to1 (4.0f));
    testsupport::pumpMessages (20);
    mouse.wheelNotches (centre, 1);
    EXPECT_FLOAT_EQ (6.0f, ratio.get());
    mouse.wheelNotches (centre, 1);
    EXPECT_FLOAT_EQ (8.0f, ratio.get());
    // A notch moves one place in the list of ratios and not by a fixed amount: up from 4 to 6 and
    // 8, then three down through 6 and 4 to 3.
    mouse.wheelNotches (centre, -3);
    EXPECT_FLOAT_EQ (3.0f, ratio.get());

    // A typed value lands on the list too.
    EXPECT_TRUE (knob.applyTypedText ("7"));
    // 7 lies between two listed ratios. Either neighbour will do, as long as the typed value
    // itself is not kept.
    EXPECT_TRUE (juce::approximatelyEqual (6.0f, ratio.get()) || juce::approximatelyEqual (8.0f, ratio.get()))
        << ratio.get();
}

TEST_F (ProductEditor, ControlsCarryTheirHelpAndTheSlopeReadsPerOctave)
{
    auto& e = open();
    EXPECT_EQ (juce::String ("Output: level after processing"), helpOf (e.outputKnob));
    EXPECT_EQ (juce::String ("Mix: dry/wet balance for parallel compression (phase matched)"), helpOf (e.mixKnob));
    EXPECT_TRUE (helpOf (e.plate.bandPicker).startsWith ("Band: which band"));
    EXPECT_TRUE (helpOf (e.plate.extScSwitch).startsWith ("Ext SC: the bands react"));
    EXPECT_TRUE (helpOf (e.plate.phaseBox).startsWith ("Phase Dynamic:"));
    EXPECT_TRUE (helpOf (e.plate.knob (3, 0)).startsWith ("High threshold: where this band starts compressing"));
    EXPECT_EQ (juce::String ("12 dB/oct"), e.plate.slopeBox.getText());

    // A normalised 1.0 selects the last choice, which turns the slope from 12 to 24 dB per octave
    // and the phase mode from Dynamic to Linear.
    processor.slopeParam->setValueNotifyingHost (1.0f);
    processor.phaseModeParam->setValueNotifyingHost (1.0f);
    testsupport::pumpMessages (20);
    EXPECT_EQ (juce::String ("24 dB/oct"), e.plate.slopeBox.getText());
    EXPECT_TRUE (helpOf (e.plate.slopeBox).startsWith ("Shelf slope 24 dB/oct"));
    EXPECT_TRUE (helpOf (e.plate.phaseBox).startsWith ("Phase Linear:"));
}

//==============================================================================
TEST_F (ProductEditor, TheSettingsMenuAddsColourAndSpectrumAndBlackIsNoEdit)
{
    testsupport::MenuCatcher menus;
    auto& e = open();
    const auto menu = e.header.createSettingsMenu();
    const auto items = testsupport::MenuCatcher::describe (menu);
    // Each comparison asks that an entry comes directly after the one before, so an item put in
    // between fails here.
    EXPECT_EQ (items.indexOf ("Interface size>") + 1, items.indexOf ("Colour>"));
    EXPECT_EQ (items.indexOf ("Colour>") + 1, items.indexOf ("Spectrum>"));
    EXPECT_EQ (items.indexOf ("Spectrum>") + 1, items.indexOf ("Load Default preset"));

    const auto* spectrum = testsupport::MenuCatcher::find (menu, "Spectrum");
    ASSERT_NE (nullptr, spectrum);
    ASSERT_NE (nullptr, spectrum->subMenu);
    // The submenu has to offer the same entries as the menu the analyzer builds for itself; the
    // two are compared by their descriptions.
    EXPECT_EQ (testsupport::MenuCatcher::describe (e.screen.getAnalyzer().createSettingsMenu()),
               testsupport::MenuCatcher::describe (*spectrum->subMenu));

    auto& recorder = testsupport::RepaintRecorder::attach (e.content);
    const auto* black = testsupport::MenuCatcher::find (menu, "Black");
    ASSERT_NE (nullptr, black);
    // Runs the item's action directly, with no menu on show. The editor, plate and strip must have
    // the new finish by the time it returns.
    black->action();
    EXPECT_EQ (velko::onyx::Finish::black, e.getFinish());
    EXPECT_EQ (velko::onyx::Finish::black, e.plate.getFinish());
    EXPECT_EQ (velko::onyx::Finish::black, e.outputStrip.getFinish());
    EXPECT_GT (recorder.whole, 0) << "the whole body repaints in the new finish";
    EXPECT_EQ (0, undoSteps());

    // A pick after the editor has gone stores the finish and touches nothing else.
    const auto* purple = testsupport::MenuCatcher::find (menu, "Purple");
    ASSERT_NE (nullptr, purple);
    editor.reset();
    // The menu is a local copy that outlives the editor, so its action can still be called. It may
    // reach the state but no longer the editor, and the finish is therefore read from the state.
    purple->action();
    EXPECT_EQ (velko::onyx::Finish::purple, velko::onyx::finishOf (processor.apvts.state));
}

TEST_F (ProductEditor, CreateEditorLocksTheSkinToOnyxWhateverTheUserChose)
{
    // Lifts the fixture's lock to onyx for this test. With that lock in place the checks below
    // would pass even if createEditor() locked nothing.
    const testsupport::SkinLock unlocked (std::nullopt);
    velko::UserSettings::setSkin (velko::Skin::dark);

    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    ASSERT_NE (nullptr, dynamic_cast<KavriEditor*> (created.get()));
    EXPECT_EQ (velko::Skin::onyx, velko::Theme::get().skin);
    EXPECT_EQ (std::optional<velko::Skin> (velko::Skin::onyx), velko::Theme::lockedSkin());
    EXPECT_EQ (juce::Point<int> (960, 640), juce::Point<int> (created->getWidth(), created->getHeight()));
    created.reset();
    // The user's skin is set through a static call and lasts beyond this test, so it must not be
    // left at dark.
    velko::UserSettings::setSkin (velko::Skin::instrument);
}

TEST_F (ProductEditor, OpeningAndClosingManyTimesLeavesNothingBehind)
{
    for (int i = 0; i < 20; ++i)
    {
        auto& e = open();
        // Painting makes each editor load and draw its images, so that the cache check after the
        // loop has something to find.
        testsupport::renderComponent (e);
        editor.reset();
    }
    // The editors are never put on the desktop themselves, so any component found there is a
    // window that one of them opened and left.
    EXPECT_EQ (nullptr, juce::Desktop::getInstance().getComponent (0));
    const auto cached = embeddedFilesInJucesImageCache();
    EXPECT_TRUE (cached.isEmpty()) << "decoded by JUCE's image cache: " << cached.joinIntoString (", ");

    // Changes after the editors have gone reach no listener they left behind (the
    // sanitizer build reports any), and the leak-checking run counts what they kept.
    for (auto* parameter : { static_cast<juce::RangedAudioParameter*> (processor.bandParams[1].solo),
                             static_cast<juce::RangedAudioParameter*> (processor.bandParams[2].threshold),
                             static_cast<juce::RangedAudioParameter*> (processor.phaseModeParam) })
        parameter->setValueNotifyingHost (1.0f);
    // Gives updates that were posted by the changes time to run, since those could reach a
    // listener left behind as well.
    testsupport::pumpMessages (100);
}

//==============================================================================
// Pictures of the whole editor for a person to look at: a mix compressing in four
// bands with the high-mid band picked, at 1x and 2x, and in the black finish.
TEST_F (ProductEditor, WritesSnapshots)
{
    auto& e = open();
    // 800 samples at 48 kHz last 1/60 s, so one block belongs to each frame in the loop below.
    processor.prepareToPlay (48000.0, 800);
    const auto set = [] (juce::RangedAudioParameter& p, float value) {
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        p.endChangeGesture();
    };
    for (size_t b = 0; b < 4; ++b)
        set (*processor.bandParams[b].threshold, std::array<float, 4> { -34.0f, -28.0f, -40.0f, -46.0f }[b]);
    set (*processor.bandParams[2].ratio, 4.0f);

    const auto music = testsupport::modulatedNoise (800 * 240, 3);
    juce::AudioBuffer<float> block (2, 800);
    juce::MidiBuffer midi;
    double now = 10.0;
    for (int f = 0; f < 60; ++f)
    {
        // The signal holds 240 blocks and the loop plays 60, so the offset ends at 47200 and does
        // not wrap. It would matter only for a longer run.
        const auto offset = (size_t) ((f * 800) % (int) (music.size() - 800));
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, music.data() + offset, 800);
        // Processes the block in place, which is why both channels are filled from the signal
        // again for every frame.
        processor.processBlock (block, midi);
        testsupport::runFrames (e, now += 1.0 / 60.0, 1);
    }

    e.selectBand (2);
    testsupport::pumpMessages (20);

    const auto shoot = [&] (const juce::String& name) {
        for (const auto scale : { 1.0f, 2.0f })
        {
            testsupport::renderComponent (e, scale);
            // Rendering at a new scale can start plate work, so the first picture is dropped and
            // the one painted after the wait is saved. A failed ASSERT leaves only this lambda;
            // the test itself goes on.
            ASSERT_TRUE (testsupport::waitForPlates());
            testsupport::writeSnapshot (testsupport::renderComponent (e, scale), name + "_" + juce::String ((int) scale) + "x");
        }
    };

    shoot ("editor");
    // Written straight to the state, under the processor's state lock, while the editor is open.
    // The second set of pictures thus relies on the editor following the state.
    velko::onyx::setFinish (processor.apvts.state, velko::onyx::Finish::black, processor.getStateLock());
    shoot ("editor_black");
}
} // namespace
