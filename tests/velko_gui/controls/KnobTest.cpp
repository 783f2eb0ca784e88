/*
 * Drives a knob with mouse, wheel, keys, typing, menu and accessibility calls, and checks the
 * parameter's value beside the gestures the host saw and the undo steps left behind. The fixture
 * joins one knob to a parameter of a test product, and startAt sets a value and then clears both
 * counts, so each check sees just the edit under test. Eased values move only when a test runs
 * frames, so frames have to run before hover, press or a gliding value is read. Later tests check
 * repainted areas, allocations and the hooks an owner can set.
 */
#include "velko_gui/Clipboard.h"
#include "velko_gui/controls/Knob.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/MouseEnter.h"
#include "support/gui/PlateProduct.h"
#include "support/gui/RepaintRecorder.h"
#include "support/AllocationCounter.h"
#include "support/gui/ThemeScope.h"

#include <gtest/gtest.h>
#include <cmath>

// The knob on a product's parameters of every kind, driven as a person drives it, counting
// what the host and the undo history see.

using testsupport::GestureCounter;
using velko::Knob;

namespace
{
using Mods = juce::ModifierKeys;
const Mods shift { Mods::shiftModifier };

// The order of the members matters. The theme comes first, so the knob is built under onyx, and
// the processor comes before the references, the knob and the counter that use it. Destruction
// runs the other way, so the knob is gone before its parameter.
struct KnobOnProduct : ::testing::Test
{
    KnobOnProduct()
    {
        // The size gives the knob its value window and a dial around the centre used below.
        knob.setSize (60, 86);
        processor.undoManager.clearUndoHistory();
    }

    /** Puts a parameter where a test starts, as an edit that is already history: the
        host saw it and the state holds it, but the counts and the undo history start afresh. */
    void startAt (juce::RangedAudioParameter& p, float plainValue)
    {
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
        p.endChangeGesture();
        host.reset();
        processor.undoManager.clearUndoHistory();
    }

    static float plain (const juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); }
    int undoSteps() const { return GestureCounter::undoSteps (processor.undoManager); }

    const testsupport::ThemeScope onyx { velko::Skin::onyx };
    // Holds the clipboard's text in contents, which the menu tests both fill and read.
    velko::clipboard::Substitute clipboard;
    testsupport::PlateProduct processor;
    juce::RangedAudioParameter& threshold = processor.parameter ("threshold"); // -60..0 dB, default -20
    juce::RangedAudioParameter& gain = processor.parameter ("output");         // -24..24 dB, default 0
    Knob knob { threshold, &processor.undoManager, "Threshold" };
    testsupport::MouseDriver mouse { knob };
    GestureCounter host { processor };
    // Lies on the dial, which covers 6 to 53 across and 16 to 63 down in the 60 x 86 onyx layout.
    const juce::Point<float> centre { 30.0f, 40.0f };
};

// Screen coordinates grow downwards, so up is negative.
juce::Point<float> up (float pixels) { return { 0.0f, -pixels }; }

//==============================================================================
TEST_F (KnobOnProduct, DragEngagesOnTheThirdPixelAndCoversTheRangeIn220UpOr880Right)
{
    // unit is the direction of one pixel of movement, so the same steps serve both ways of
    // dragging.
    struct Way
    {
        const char* name;
        juce::Point<float> unit;
        float pixelsForTheRange;
    };

    for (const auto& way : { Way { "up", { 0.0f, -1.0f }, 220.0f }, Way { "right", { 1.0f, 0.0f }, 880.0f } })
    {
        SCOPED_TRACE (way.name);
        startAt (threshold, -60.0f);
        // The value is reckoned from this point and not from the press, so all later distances are
        // added to it.
        const auto engaged = centre + way.unit * 3.0f;

        mouse.down (centre);
        mouse.drag (centre + way.unit * 2.0f);
        EXPECT_EQ (0, host.begins) << "2 pixels change nothing";
        EXPECT_FALSE (knob.isDragging());

        mouse.drag (engaged);
        EXPECT_EQ (1, host.begins) << "the third pixel starts the gesture";
        EXPECT_EQ (-60.0f, plain (threshold)) << "without jumping by the pixels it took";

        // Halfway, the whole way, and beyond: counted from where the drag engaged.
        mouse.drag (engaged + way.unit * (0.5f * way.pixelsForTheRange));
        // Half of the range is 110 pixels up or 440 to the right, which is 0.5 normalised or -30
        // dB.
        EXPECT_NEAR (-30.0f, plain (threshold), 0.01f);
        mouse.drag (engaged + way.unit * way.pixelsForTheRange);
        EXPECT_NEAR (0.0f, plain (threshold), 0.001f);
        mouse.drag (engaged + way.unit * (2.0f * way.pixelsForTheRange));
        // Twice the distance is limited to the top of the range, so this comparison can be exact.
        EXPECT_EQ (0.0f, plain (threshold));
        mouse.up (engaged + way.unit * (2.0f * way.pixelsForTheRange));

        EXPECT_FALSE (knob.isDragging());
        EXPECT_EQ (1, host.begins);
        EXPECT_EQ (1, host.ends);
        EXPECT_EQ (1, undoSteps()) << "one drag, one undo step";
        // One undo must bring back the value from before the press, however many drag events lay
        // between.
        ASSERT_TRUE (processor.undoManager.undo());
        EXPECT_EQ (-60.0f, plain (threshold));
    }
}

TEST_F (KnobOnProduct, ShiftMidDragContinuesWithoutAJumpAtATenthOfTheRate)
{
    startAt (threshold, -60.0f);
    // Holds the last mouse position. Each later step adds to it, so the distances below are
    // counted from the step before.
    auto at = centre + up (3.0f);
    mouse.down (centre);
    mouse.drag (at);
    mouse.drag (at += up (110.0f));
    EXPECT_NEAR (0.5f, threshold.getValue(), 1.0e-5f);

    // Only the modifier changes here, so the knob must start counting again from this point.
    // Taking all 110 pixels at the fine rate would drop the value from 0.5 to 0.05.
    mouse.drag (at, shift);
    EXPECT_NEAR (0.5f, threshold.getValue(), 1.0e-5f) << "pressing Shift does not move the knob";
    mouse.drag (at += up (110.0f), shift);
    EXPECT_NEAR (0.55f, threshold.getValue(), 1.0e-5f) << "110 pixels with Shift are a twentieth";

    // The same holds on release: 220 pixels at the full rate from the first anchor would throw the
    // value to 1.
    mouse.drag (at);
    EXPECT_NEAR (0.55f, threshold.getValue(), 1.0e-5f) << "releasing Shift does not move it either";
    // 22 of 220 pixels are a tenth of the range.
    mouse.drag (at += up (22.0f));
    EXPECT_NEAR (0.65f, threshold.getValue(), 1.0e-5f) << "and it goes on at full rate from there";
    mouse.up (at);

    // Changing the rate must not split the drag, so host and history still see one edit.
    EXPECT_EQ (1, host.begins);
    EXPECT_EQ (1, host.ends);
    EXPECT_EQ (1, undoSteps());
}

TEST_F (KnobOnProduct, ADoubleClickTypesAValueAndItsSecondPressNeverDrags)
{
    // Shows that a double click opens the editor, which is closed again so that it plays no part
    // in the drag below.
    mouse.doubleClick (centre);
    ASSERT_NE (nullptr, knob.getTextEditor());
    knob.closeTextEntry();

    // The second press of a double click, then the mouse moves on.
    const auto event = [this] (juce::Point<float> position, int clicks) {
        // Built by hand to set the click count, which is how the knob can tell a second press from
        // a first. The mouse-down position stays at the centre, and the event counts as dragged
        // once the position differs from it.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, Mods::leftButtonModifier,
                                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob, juce::Time::getCurrentTime(), centre,
                                 juce::Time::getCurrentTime(), clicks, position != centre);
    };
    knob.mouseDown (event (centre, 2));
    // 60 pixels would be far past the third one, so an ordinary press would have opened a gesture
    // here.
    knob.mouseDrag (event (centre + up (60.0f), 2));
    knob.mouseUp (event (centre + up (60.0f), 2));

    EXPECT_EQ (0, host.begins);
    EXPECT_EQ (-20.0f, plain (threshold));
}

// The fault this knob mends: only disabling it used to end a drag, so closing the
// editor mid-drag left the host inside an open gesture.
TEST_F (KnobOnProduct, DestroyingOrDisablingItMidDragEndsTheGesture)
{
    {
        // A second knob on the heap, because the fixture's own cannot be destroyed in the middle
        // of a test. Its mouse driver must not be used after the reset.
        auto doomed = std::make_unique<Knob> (gain, &processor.undoManager, "Gain");
        doomed->setSize (60, 86);
        testsupport::MouseDriver doomedMouse (*doomed);
        doomedMouse.down (centre);
        doomedMouse.drag (centre + up (3.0f));
        doomedMouse.drag (centre + up (50.0f));
        // Makes sure a gesture is open. Without it the check after the reset would pass with
        // nothing to end.
        ASSERT_EQ (1, host.open());

        doomed.reset();
        EXPECT_EQ (0, host.open()) << "the host must see the end of the edit";
        EXPECT_EQ (1, undoSteps());
    }

    // The editor's knobs are disabled (a band switched off, say) while one is dragged.
    host.reset();
    mouse.down (centre);
    mouse.drag (centre + up (3.0f));
    // The drag engaged at 3 pixels, so this moves the value by 47 / 220, or about 0.21, from 0.67
    // to 0.88. That is short of the end, so further movement could still show.
    mouse.drag (centre + up (50.0f));
    ASSERT_EQ (1, host.open());
    const auto reached = threshold.getValue();
    // Proves that the drag moved the value before the knob is disabled.
    ASSERT_NE (reached, threshold.getDefaultValue());

    knob.setEnabled (false);
    EXPECT_EQ (0, host.open());
    EXPECT_FALSE (knob.isDragging());

    // If the drag were still alive this would carry the value to the top of the range.
    mouse.drag (centre + up (150.0f));
    mouse.up (centre + up (150.0f));
    EXPECT_EQ (reached, threshold.getValue()) << "the rest of the drag does nothing";
    // The release must not send a second end for a gesture that disabling has already closed.
    EXPECT_EQ (1, host.ends);
}

//==============================================================================
TEST_F (KnobOnProduct, ANotchIsOneWheelRuleStepAndOneGesture)
{
    auto& crossover = processor.parameter ("crossover"); // no rule: steps of 0.04, 0.005 fine

    // start and expected are in the parameter's own units, a negative count of notches turns down,
    // and fine holds Shift.
    struct Case
    {
        const char* name;
        juce::RangedAudioParameter& parameter;
        float start;
        int notches;
        bool fine;
        float expected;
    };

    // The step is added to the normalised value and the sum is turned back into the parameter's
    // units, so the expected result follows whatever curve the range has.
    const auto crossoverAfter = [&crossover] (float step) {
        return crossover.convertFrom0to1 (crossover.convertTo0to1 (1000.0f) + step);
    };

    const Case cases[] = {
        { "threshold: a whole dB", processor.parameter ("threshold"), -20.0f, 1, false, -19.0f },
        { "threshold: three notches down", processor.parameter ("threshold"), -20.0f, -3, false, -23.0f },
        { "threshold with Shift: a fifth of a dB", processor.parameter ("threshold"), -20.0f, 1, true, -19.8f },
        { "threshold off the grid: to the next whole dB", processor.parameter ("threshold"), -20.4f, -1, false, -21.0f },
        { "ratio: the next list value", processor.parameter ("ratio"), 4.0f, 1, false, 6.0f },
        { "ratio: from 2.5 to 3", processor.parameter ("ratio"), 2.5f, 1, false, 3.0f },
        { "attack: a millisecond", processor.parameter ("attack"), 10.0f, 1, false, 11.0f },
        { "release: ten milliseconds", processor.parameter ("time"), 120.0f, -1, false, 110.0f },
        { "mix: five percent", processor.parameter ("mix"), 50.0f, 1, false, 55.0f },
        { "choice: the next item", processor.parameter ("mode"), 0.0f, 1, false, 1.0f },
        { "crossover: no rule, 0.04", crossover, 1000.0f, 1, false, crossoverAfter (0.04f) },
        { "crossover with Shift: 0.005", crossover, 1000.0f, 1, true, crossoverAfter (0.005f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        startAt (c.parameter, c.start);
        // Built after startAt, with one knob for each parameter, since the fixture's knob is tied
        // to the threshold.
        Knob wheelKnob (c.parameter, &processor.undoManager, "Knob");
        wheelKnob.setSize (60, 86);
        testsupport::MouseDriver wheelMouse (wheelKnob);

        wheelMouse.wheelNotches (centre, c.notches, c.fine ? shift : Mods());
        // The tolerance grows with the size of the value: 0.001 up to 1, and 0.11 for 110 ms.
        EXPECT_NEAR (c.expected, plain (c.parameter), 1.0e-3f * std::max (1.0f, std::abs (c.expected)));
        // Three notches are three gestures and three undo steps, not one joined edit.
        EXPECT_EQ (std::abs (c.notches), host.begins);
        EXPECT_EQ (std::abs (c.notches), host.ends);
        EXPECT_EQ (std::abs (c.notches), undoSteps());
    }

    // At the end of the range a notch changes nothing and opens no gesture.
    startAt (processor.parameter ("ratio"), 20.0f);
    Knob ratioKnob (processor.parameter ("ratio"), &processor.undoManager, "Ratio");
    testsupport::MouseDriver (ratioKnob).wheelNotches (centre, 1);
    EXPECT_EQ (20.0f, plain (processor.parameter ("ratio")));
    EXPECT_EQ (0, host.begins);
}

TEST_F (KnobOnProduct, SmoothScrollingAddsUpAndStartsAfreshWhenItTurns)
{
    juce::RangedAudioParameter& crossover = processor.parameter ("crossover");
    startAt (crossover, 1000.0f);
    // Kept normalised, because the steps of 0.04 below are normalised too.
    const auto start = crossover.getValue();
    Knob crossoverKnob (crossover, &processor.undoManager, "Crossover");
    testsupport::MouseDriver wheelMouse (crossoverKnob);

    // The third argument marks the movement as smooth. Two of these add up to 0.2, which is short
    // of the 0.234375 that makes a step.
    wheelMouse.wheel (centre, 0.1f, true);
    wheelMouse.wheel (centre, 0.1f, true);
    EXPECT_EQ (start, crossover.getValue());
    EXPECT_EQ (0, host.begins);
    wheelMouse.wheel (centre, 0.1f, true);
    EXPECT_NEAR (start + 0.04f, crossover.getValue(), 1.0e-5f) << "0.3 is one step of 0.234375";

    // Turning back drops the 0.066 left over: -0.1 alone is not a step, -0.2 more is.
    wheelMouse.wheel (centre, -0.1f, true);
    EXPECT_NEAR (start + 0.04f, crossover.getValue(), 1.0e-5f);
    wheelMouse.wheel (centre, -0.2f, true);
    EXPECT_NEAR (start, crossover.getValue(), 1.0e-5f);
    // One gesture for the step up and one for the step back. The movements that only added up
    // opened none.
    EXPECT_EQ (2, host.begins);

    // A horizontal wheel counts when there is no vertical movement.
    wheelMouse.wheel (centre, 0.0f, false, {}, testsupport::MouseDriver::x11NotchDelta);
    EXPECT_NEAR (start + 0.04f, crossover.getValue(), 1.0e-5f);
}

// A rule is handed its own last result until the normalised value has moved enough to count, it
// returns what it was given, or it has been asked 64 times. Two steps of 2e-5 dB make 8.3e-7 of
// the 48 dB range and are not enough, but three make 1.25e-6 and are.
TEST_F (KnobOnProduct, ARuleThatDoesNotMoveTheValueIsAskedAgainAtMost64Times)
{
    // The gain at 0 dB: a step of 2e-5 dB moves its normalised value by 4e-7.
    struct Case
    {
        const char* name;
        std::function<float (float)> step;
        int expectedCalls;
        bool moves;
    };

    const Case cases[] = {
        { "returns the current value", [] (float p) { return p; }, 1, false },
        { "moves too little to show, three times", [] (float p) { return p + 2.0e-5f; }, 3, true },
        { "never moves the normalised value", [] (float p) { return std::nextafter (p, 1.0f); }, 64, false },
    };

    Knob gainKnob (gain, &processor.undoManager, "Gain");
    testsupport::MouseDriver wheelMouse (gainKnob);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        startAt (gain, 0.0f);
        int calls = 0;
        // The rule holds references to calls and c, which live for one round, so it is replaced in
        // each round before the wheel turns again.
        gainKnob.wheelRule = [&] (float p, int, bool) {
            ++calls;
            return c.step (p);
        };

        wheelMouse.wheelNotches (centre, 1);
        EXPECT_EQ (c.expectedCalls, calls);
        // 0.5 is 0 dB, the start, so this asks whether the gain has left it.
        EXPECT_EQ (c.moves, gain.getValue() != 0.5f);
        EXPECT_EQ (c.moves ? 1 : 0, host.begins);
    }
}

//==============================================================================
TEST_F (KnobOnProduct, KeysFollowTheTableAndEachIsOneGesture)
{
    Knob gainKnob (gain, &processor.undoManager, "Gain");

    // The results are normalised and count from 0.25: arrows move by 0.02, or 0.005 with Shift,
    // and the page keys by 0.1. The last two go to the default of 0 dB, which is 0.5.
    const std::tuple<const char*, juce::KeyPress, float> cases[] = {
        { "up", juce::KeyPress (juce::KeyPress::upKey), 0.27f },
        { "right", juce::KeyPress (juce::KeyPress::rightKey), 0.27f },
        { "shift up", juce::KeyPress (juce::KeyPress::upKey, shift, 0), 0.255f },
        { "down", juce::KeyPress (juce::KeyPress::downKey), 0.23f },
        { "left", juce::KeyPress (juce::KeyPress::leftKey), 0.23f },
        { "shift left", juce::KeyPress (juce::KeyPress::leftKey, shift, 0), 0.245f },
        { "page up", juce::KeyPress (juce::KeyPress::pageUpKey), 0.35f },
        { "page down", juce::KeyPress (juce::KeyPress::pageDownKey), 0.15f },
        { "home", juce::KeyPress (juce::KeyPress::homeKey), 0.0f },
        { "end", juce::KeyPress (juce::KeyPress::endKey), 1.0f },
        { "backspace resets", juce::KeyPress (juce::KeyPress::backspaceKey), 0.5f },
        { "delete resets", juce::KeyPress (juce::KeyPress::deleteKey), 0.5f },
    };

    for (const auto& [name, key, expected] : cases)
    {
        SCOPED_TRACE (name);
        startAt (gain, -12.0f); // normalised 0.25
        EXPECT_TRUE (testsupport::pressKey (gainKnob, key));
        EXPECT_NEAR (expected, gain.getValue(), 1.0e-5f);
        EXPECT_EQ (1, host.begins);
        EXPECT_EQ (1, host.ends);
        EXPECT_EQ (1, undoSteps());
    }

    startAt (gain, -12.0f);
    EXPECT_FALSE (testsupport::pressKey (gainKnob, juce::KeyPress ('a'))) << "other keys go on to the editor";
    EXPECT_FALSE (testsupport::pressKey (gainKnob, juce::KeyPress (juce::KeyPress::tabKey)));
    // A disabled knob lets go of even the keys it knows, so they can be handled elsewhere.
    gainKnob.setEnabled (false);
    EXPECT_FALSE (testsupport::pressKey (gainKnob, juce::KeyPress (juce::KeyPress::upKey)));
    // Covers all three refused keys, as the counts were last cleared by startAt.
    EXPECT_EQ (0, host.begins);
}

TEST_F (KnobOnProduct, ReturnTypesAValueThatReturnAppliesAndEscapeOrFocusLossDiscard)
{
    ASSERT_TRUE (testsupport::pressKey (knob, juce::KeyPress (juce::KeyPress::returnKey)));
    auto* editor = knob.getTextEditor();
    ASSERT_NE (nullptr, editor);
    EXPECT_EQ ("-20.0 dB", editor->getText());
    // With everything selected, the first typed character replaces the old value.
    EXPECT_EQ (editor->getText().length(), editor->getHighlightedRegion().getLength()) << "all selected";
    // The second argument is the knob's width.
    EXPECT_EQ (Knob::textEntryBounds (knob.getValueArea(), 60), editor->getBounds());
    EXPECT_EQ ("Threshold", editor->getTitle());

    knob.showTextEntry();
    // Asking again must keep the open editor, or text already typed would be lost.
    EXPECT_EQ (editor, knob.getTextEditor()) << "one editor at a time";

    editor->setText ("-12 dB");
    testsupport::pressKey (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    // The text editor reports Return, Escape and lost focus by posted messages, so they have to be
    // delivered before the result is checked.
    testsupport::pumpMessages (30);
    EXPECT_EQ (-12.0f, plain (threshold));
    EXPECT_EQ (nullptr, knob.getTextEditor());
    EXPECT_EQ (1, host.begins);
    EXPECT_EQ (1, undoSteps());

    // Each entry is a way to leave the editor without applying. The second calls the focus handler
    // directly, so the test does not depend on a window having real focus.
    const std::pair<const char*, std::function<void (juce::TextEditor&)>> discards[] = {
        { "escape", [] (juce::TextEditor& e) { testsupport::pressKey (e, juce::KeyPress (juce::KeyPress::escapeKey)); } },
        { "focus lost", [] (juce::TextEditor& e) { static_cast<juce::Component&> (e).focusLost (juce::Component::focusChangedByMouseClick); } },
    };

    for (const auto& [name, discard] : discards)
    {
        SCOPED_TRACE (name);
        knob.showTextEntry();
        ASSERT_NE (nullptr, knob.getTextEditor());
        // The text would be accepted if it were applied, so an unchanged value proves that it was
        // discarded.
        knob.getTextEditor()->setText ("-40");
        discard (*knob.getTextEditor());
        testsupport::pumpMessages (30);
        EXPECT_EQ (nullptr, knob.getTextEditor());
        EXPECT_EQ (-12.0f, plain (threshold));
    }

    // Still the one gesture from the typed -12 dB: discarding opens none.
    EXPECT_EQ (1, host.begins);

    // Disabling closes it at once.
    knob.showTextEntry();
    knob.setEnabled (false);
    // Checked with no messages pumped in between, so the closing cannot wait for one.
    EXPECT_EQ (nullptr, knob.getTextEditor());
    knob.showTextEntry();
    EXPECT_EQ (nullptr, knob.getTextEditor()) << "a disabled knob takes no typing";
}

TEST_F (KnobOnProduct, TypedTextIsReadInTheParametersUnitsAndNeedsADigit)
{
    // When accepted is false, expected is the value the parameter started from.
    struct Case
    {
        juce::RangedAudioParameter& parameter;
        const char* text;
        bool accepted;
        float expected;
    };

    const Case cases[] = {
        { processor.parameter ("threshold"), "-12", true, -12.0f },
        { processor.parameter ("threshold"), "-12 dB", true, -12.0f },
        { processor.parameter ("threshold"), "  -6.5dB ", true, -6.5f },
        { processor.parameter ("threshold"), "-100", true, -60.0f }, // lands clamped
        { processor.parameter ("threshold"), "abc", false, -30.0f },
        { processor.parameter ("threshold"), "dB", false, -30.0f },
        { processor.parameter ("threshold"), "   ", false, -30.0f },
        { processor.parameter ("crossover"), "1.5k", true, 1500.0f },
        { processor.parameter ("crossover"), "2.2 kHz", true, 2200.0f },
        { processor.parameter ("ratio"), "8:1", true, 8.0f },
        { processor.parameter ("ratio"), "inf", true, 20.0f }, // no digit, but the parser knows it
        { processor.parameter ("ratio"), "INF", true, 20.0f },
        { processor.parameter ("ratio"), "\xe2\x88\x9e : 1", true, 20.0f },
        { processor.parameter ("time"), "1.2 s", true, 1200.0f },
        { processor.parameter ("mix"), "35%", true, 35.0f },
        { processor.parameter ("mode"), "C", true, 2.0f }, // not a float: no digit needed
    };

    for (const auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (c.text);
        SCOPED_TRACE (c.parameter.getName (32) + ": \"" + text + "\"");
        // Refused texts are all tried on the threshold, where -30 differs from the default of -20,
        // so a refusal that reset the value would show.
        startAt (c.parameter, c.accepted ? c.parameter.convertFrom0to1 (c.parameter.getDefaultValue()) : -30.0f);
        Knob typed (c.parameter, &processor.undoManager, "Knob");

        EXPECT_EQ (c.accepted, typed.applyTypedText (text));
        EXPECT_NEAR (c.expected, plain (c.parameter), 1.0e-3f * std::max (1.0f, std::abs (c.expected)));
        // A refused text must not even open a gesture, while an accepted one makes exactly one.
        EXPECT_EQ (c.accepted ? 1 : 0, host.begins);
    }

    knob.setEnabled (false);
    // The text itself would be accepted, so it is the disabled state that refuses it.
    EXPECT_FALSE (knob.applyTypedText ("-3"));
}

//==============================================================================
struct MenuEntry
{
    int id;
    juce::String text;
    bool enabled, separator, header;
    std::function<void()> action;
};

// Lists the items in menu order, headers and separators included, so the places used below count
// those too. The actions are copied, which lets the tests call them without opening a menu.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.itemID, item.text, item.isEnabled, item.isSeparator, item.isSectionHeader, item.action });
    }
    return entries;
}

TEST_F (KnobOnProduct, TheMenuOffersResetEntryCopyAndPaste)
{
    startAt (threshold, -30.0f);
    auto entries = entriesOf (knob.createMenu());
    ASSERT_EQ (6u, entries.size());
    EXPECT_TRUE (entries[0].header);
    EXPECT_EQ ("Threshold", entries[0].text);
    EXPECT_EQ ("Reset to default", entries[1].text);
    EXPECT_EQ ("Enter value...", entries[2].text);
    EXPECT_TRUE (entries[3].separator);
    EXPECT_EQ ("Copy value", entries[4].text);
    EXPECT_EQ ("Paste value", entries[5].text);
    // The ids run from 1 to 4 over the items that can be chosen, so they do not match the places
    // in the list.
    EXPECT_EQ (1, entries[1].id);
    EXPECT_EQ (2, entries[2].id);
    EXPECT_EQ (3, entries[4].id);
    EXPECT_EQ (4, entries[5].id);

    // Paste is offered for short clipboard text with a digit.
    const std::pair<const char*, bool> clipboardCases[] = {
        { "", false },
        { "loud", false },
        { " -6 dB \n", true },
        { "12345678901234567890123", true },
        { "123456789012345678901234", false },
    };
    for (const auto& [text, offered] : clipboardCases)
    {
        clipboard.contents = text;
        // The menu is built anew for each text, because whether Paste is enabled is settled when
        // the menu is made.
        EXPECT_EQ (offered, entriesOf (knob.createMenu())[5].enabled) << "\"" << text << "\"";
    }
    EXPECT_TRUE (entries[1].enabled && entries[2].enabled && entries[4].enabled);

    // The actions.
    clipboard.contents = {};
    // Copies the text with its unit, as the knob shows it.
    entries[4].action();
    EXPECT_EQ ("-30.0 dB", clipboard.contents);
    EXPECT_EQ (0, host.begins) << "copying changes nothing";

    clipboard.contents = "  -6 dB ";
    entries = entriesOf (knob.createMenu());
    clipboard.contents = "gone"; // replaced while the menu was open
    // The clipboard is read again when the action runs. "gone" has no digit, so the value stays at
    // -30 although Paste was enabled when the menu was built.
    entries[5].action();
    EXPECT_EQ (-30.0f, plain (threshold));
    clipboard.contents = "  -6 dB ";
    entries[5].action();
    EXPECT_EQ (-6.0f, plain (threshold));

    entries[1].action();
    EXPECT_EQ (-20.0f, plain (threshold));
    // One gesture for the paste that worked and one for the reset. Copying and the refused paste
    // add none.
    EXPECT_EQ (2, host.begins);
    EXPECT_EQ (2, undoSteps());

    entries[2].action();
    EXPECT_NE (nullptr, knob.getTextEditor());
    knob.closeTextEntry();

    // An owner's default renames and redirects the reset.
    knob.defaultValue = [] { return -10.0f; };
    entries = entriesOf (knob.createMenu());
    EXPECT_EQ ("Reset", entries[1].text);
    entries[1].action();
    EXPECT_EQ (-10.0f, plain (threshold));
}

TEST_F (KnobOnProduct, AMenuThatOutlivesItsKnobDoesNothing)
{
    auto doomed = std::make_unique<Knob> (gain, &processor.undoManager, "Gain");
    // Text that Paste would accept, so a paste that still reached the parameter would move the
    // gain to 3 dB.
    clipboard.contents = "3 dB";
    const auto entries = entriesOf (doomed->createMenu());
    doomed.reset();

    // The header and the separator have no action, and calling an empty std::function would throw.
    for (const auto& entry : entries)
        if (entry.action != nullptr)
            entry.action();

    EXPECT_EQ (0.0f, plain (gain));
    EXPECT_EQ (0, host.begins);
    // Copy must not write either, as the knob it would read from is gone.
    EXPECT_EQ ("3 dB", clipboard.contents);
}

TEST_F (KnobOnProduct, AltClickResetsAndAPlainClickChangesNothing)
{
    startAt (threshold, -45.0f);
    // A press and release without movement stays below the three pixels that start a drag, so no
    // gesture opens.
    mouse.click (centre);
    EXPECT_EQ (-45.0f, plain (threshold));
    EXPECT_EQ (0, host.begins);

    mouse.click (centre, Mods::altModifier);
    EXPECT_EQ (-20.0f, plain (threshold));
    EXPECT_EQ (1, host.begins);
    EXPECT_EQ (1, undoSteps());
}

TEST_F (KnobOnProduct, ADisabledKnobTakesNoInputAndPassesTheWheelOn)
{
    // Counts the wheel events that reach it. JUCE hands a wheel event to the parent when a
    // component does not use it.
    struct Parent : juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
        int wheels = 0;
    } parent;
    // The knob belongs to the fixture. When the parent goes at the end of the test it only lets go
    // of its child and does not delete it.
    parent.addAndMakeVisible (knob);

    knob.setEnabled (false);
    // Tries every kind of mouse input in turn, each of which works on an enabled knob.
    testsupport::mouseEnter (knob, centre);
    mouse.dragFromTo (centre, centre + up (100.0f));
    mouse.click (centre, Mods::altModifier);
    mouse.doubleClick (centre);
    mouse.wheelNotches (centre, 2);

    EXPECT_EQ (-20.0f, plain (threshold));
    EXPECT_EQ (0, host.begins);
    EXPECT_EQ (nullptr, knob.getTextEditor());
    EXPECT_EQ (2, parent.wheels) << "a disabled knob must not swallow the page's scrolling";
    // Hover changes only in frames, so without these the check for 0 would pass even if the mouse
    // had been noticed.
    testsupport::runFrames (knob, 1.0, 30);
    EXPECT_EQ (0.0f, knob.getHoverAmount());
}

//==============================================================================
TEST_F (KnobOnProduct, TheShownValueGlidesToHostChangesButFollowsADragAtOnce)
{
    const auto atStart = threshold.getValue();
    EXPECT_EQ (atStart, knob.getShownValue()) << "a new knob does not sweep to its value";

    startAt (threshold, -60.0f);
    // No frame has run yet, so the shown value still stands where it was.
    EXPECT_EQ (atStart, knob.getShownValue());

    // The first frame counts as 1/60 s; later ones as the time since the last, at most 0.1 s.
    auto expected = atStart;
    // Each pair is a frame's time and the step it should count as. The third goes back in time and
    // counts as 0, and the last comes 3.99 s later but counts as 0.1.
    const std::pair<double, double> frames[] = { { 5.0, 1.0 / 60.0 }, { 5.02, 0.02 }, { 5.01, 0.0 }, { 9.0, 0.1 } };
    for (const auto& [time, dt] : frames)
    {
        velko::FrameCallback::frameAll (knob, time);
        // Each frame closes a part of the gap that depends on its length, with a time constant of
        // 45 ms. The target is 0, so the shown value goes from 0.667 to 0.460 in the first frame,
        // then to 0.295, stays there, and ends near 0.032.
        expected += (0.0f - expected) * (float) (1.0 - std::exp (-dt / 0.045));
        EXPECT_NEAR (expected, knob.getShownValue(), 1.0e-6f) << "frame at " << time;
    }

    // Easing alone would only come ever closer, so the knob has to set the target itself once it
    // is near enough.
    testsupport::runFrames (knob, 10.0, 60);
    EXPECT_EQ (0.0f, knob.getShownValue()) << "it lands exactly";

    mouse.down (centre);
    mouse.drag (centre + up (3.0f));
    mouse.drag (centre + up (80.0f));
    // The drag engaged after 3 pixels, so 77 of 220 count, which is 0.35.
    EXPECT_GT (threshold.getValue(), 0.3f);
    // No frame has run since the press, so the shown value was set by the drag itself.
    EXPECT_EQ (threshold.getValue(), knob.getShownValue()) << "under the mouse there is no lag";
    mouse.up (centre + up (80.0f));
}

// A host's automation sends values faster than frames come. Each value repaints only the
// value window and allocates nothing (its text is made when a paint needs it); each
// frame repaints only the face that turns, not the legend or the value window; and the
// picture painted from those repaints is a full paint's.
TEST_F (KnobOnProduct, HostValuesRepaintTheValueWindowAndFramesOnlyTheTurningFace)
{
    // JUCE ignores repaint calls on a component that is not visible, so the recorder would see
    // nothing.
    knob.setVisible (true);
    startAt (threshold, -30.0f);
    // Lets the dial settle at -30 dB before the first picture is taken.
    testsupport::runFrames (knob, 20.0, 30);

    // The knob is not opaque: what lies beneath it repaints with it, as the plate does.
    const auto onPlate = [&knob = knob] (juce::Image image, const juce::RectangleList<int>& area) {
        // Copies of a juce::Image share their pixels, so this paints into the caller's image
        // although it is passed by value.
        testsupport::repaintInto (image, 1.0f, knob, area, juce::Colours::darkgrey);
        return image;
    };
    const auto whole = juce::RectangleList<int> (knob.getLocalBounds());
    auto shown = onPlate (juce::Image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true), whole);
    // Attached after the first full picture, so only later repaints are recorded.
    auto& recorder = testsupport::RepaintRecorder::attach (knob);
    // The window with 2 pixels around it, cut off at the knob's edge: (2, 67, 56, 19) becomes (0,
    // 65, 60, 21).
    const auto valueArea = knob.getValueArea().expanded (2).getIntersection (knob.getLocalBounds());

    double time = 21.0;
    for (int f = 0; f < 12; ++f)
    {
        SCOPED_TRACE ("frame " + juce::String (f));
        recorder.clear();
        {
            // Counts for as long as it lives. The braces end it before the frame runs, so only the
            // value changes are held to zero allocations.
            const testsupport::ScopedAllocationCounter counter;
            for (int change = 0; change < 4; ++change)
            {
                // Swings between 0.2 and 0.8, inside the range, and 4 * f + change carries the
                // wave on from one frame to the next.
                const auto value = 0.5f + 0.3f * (float) std::sin (0.3 * (4 * f + change));
                threshold.setValue (value);
                threshold.sendValueChangedMessageToListeners (value);
            }
            if (f > 0) // the recorder's list of areas grows at the first
            {
                EXPECT_EQ (counter.getCount(), 0u);
            }
        }
        EXPECT_EQ (recorder.whole, 0);
        // Four changes between two frames ask for the same area, so together they cover no more
        // than one does.
        EXPECT_EQ (recorder.parts.getBounds(), valueArea);

        recorder.clear();
        // The dial turns here and not when the values arrive, so the four changes cost one turn.
        velko::FrameCallback::frameAll (knob, time += 1.0 / 60.0);
        EXPECT_EQ (recorder.whole, 0);
        const auto turned = recorder.parts.getBounds();
        EXPECT_FALSE (turned.intersects (knob.getLegendArea()) || turned.intersects (valueArea)) << turned.toString();

        // Just the areas the knob asked for. An area asked for too small would leave old pixels in
        // the picture and fail the comparison below.
        juce::RectangleList<int> asked (turned);
        asked.add (valueArea);
        onPlate (shown, asked);
        // createCopy gives the full painting pixels of its own. Without it shown would be painted
        // whole, and the two would match whatever was missing.
        ASSERT_TRUE (testsupport::identical (shown, onPlate (shown.createCopy(), whole)));
    }
}

TEST_F (KnobOnProduct, HoverAndPressEaseInAndOut)
{
    testsupport::mouseEnter (knob, centre);
    testsupport::runFrames (knob, 1.0, 5, 0.016);
    // The first frame counts as 1/60 s and the other four as 0.016 s each, about 0.081 s in all.
    // Easing steps multiply, so their sum can go into one formula, which gives about 0.63.
    const auto elapsed = 1.0 / 60.0 + 4 * 0.016;
    EXPECT_NEAR (1.0 - std::exp (-elapsed / 0.08), knob.getHoverAmount(), 1.0e-5) << "80 ms time constant";

    mouse.down (centre);
    mouse.drag (centre + up (10.0f));
    testsupport::runFrames (knob, 2.0, 60);
    EXPECT_EQ (1.0f, knob.getPressAmount());
    // Hover holds while the button is down.
    EXPECT_EQ (1.0f, knob.getHoverAmount());

    mouse.up (centre + up (10.0f));
    // Releasing ends the press alone, and the mouse has to leave as well before hover can fall to
    // 0.
    mouse.exit (centre);
    testsupport::runFrames (knob, 3.0, 60);
    EXPECT_EQ (0.0f, knob.getPressAmount());
    EXPECT_EQ (0.0f, knob.getHoverAmount());
}

TEST_F (KnobOnProduct, OwnerHooksConstrainRelabelAndHearEveryChange)
{
    int changes = 0;
    float currentSeen = -1.0f;
    knob.onChange = [&] { ++changes; };
    // Gets the proposed and the current value, both normalised, and returns the value to use.
    knob.constrain = [&] (float proposed, float current) {
        currentSeen = current;
        return std::min (proposed, 0.75f) * 2.0f - 0.5f; // may propose beyond 1
    };

    startAt (threshold, -30.0f);
    testsupport::pressKey (knob, juce::KeyPress (juce::KeyPress::endKey));
    // The current value handed to the hook is the one from before the key: -30 dB, or 0.5.
    EXPECT_EQ (0.5f, currentSeen);
    EXPECT_EQ (1.0f, threshold.getValue()) << "the constrained value is limited to the range";
    // startAt also moved the parameter after onChange was set, yet the count is 1, for the knob's
    // own edit.
    EXPECT_EQ (1, changes);

    EXPECT_EQ ("0.0 dB", knob.displayText());
    knob.textOverride = [] { return juce::String ("AUTO"); };
    EXPECT_EQ ("AUTO", knob.displayText());
    // The override changes what is displayed, while valueText goes on giving the parameter's
    // value.
    EXPECT_EQ ("0.0 dB", knob.valueText());
    knob.textOverride = [] { return juce::String(); };
    EXPECT_EQ ("0.0 dB", knob.displayText()) << "an empty override shows the value";

    knob.setLabel ("Thresh");
    // The title follows the label, so the name given to assistive technology changes with it.
    EXPECT_EQ ("Thresh", knob.getTitle());
}

TEST_F (KnobOnProduct, AssistiveTechnologySeesASliderOverTheNormalisedValue)
{
    const auto handler = knob.createAccessibilityHandler();
    EXPECT_EQ (juce::AccessibilityRole::slider, handler->getRole());
    EXPECT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::showMenu));

    // Belongs to the handler, so it is valid for as long as the handler is kept.
    auto* value = handler->getValueInterface();
    ASSERT_NE (nullptr, value);
    EXPECT_FALSE (value->isReadOnly());
    EXPECT_NEAR (threshold.getValue(), value->getCurrentValue(), 1.0e-6);
    EXPECT_EQ ("-20.0 dB", value->getCurrentValueAsString());
    EXPECT_EQ (0.0, value->getRange().getMinimumValue());
    EXPECT_EQ (1.0, value->getRange().getMaximumValue());
    // The interval is normalised too, so one step is a hundredth of the range, or 0.6 dB on this
    // parameter.
    EXPECT_EQ (0.01, value->getRange().getInterval());

    // A number is taken as normalised, so 0.5 is the middle of -60..0 dB, while the string below
    // is read in the parameter's units.
    value->setValue (0.5);
    EXPECT_NEAR (-30.0f, plain (threshold), 1.0e-4f);
    value->setValueAsString ("-6 dB");
    EXPECT_EQ (-6.0f, plain (threshold));
    // Each of the two calls is a whole gesture, so the host sees these edits as it sees those made
    // by mouse.
    EXPECT_EQ (2, host.begins);
    EXPECT_EQ (2, host.ends);

    knob.setEnabled (false);
    // The same interface object answers differently now, so the state is looked up at each call
    // and not stored when the handler is made.
    EXPECT_TRUE (value->isReadOnly());
    value->setValue (0.0);
    EXPECT_EQ (-6.0f, plain (threshold));
}

} // namespace
