/*
 * Feeds pointer events to a shown window's peer and checks how velko::Knob answers them, beside a
 * plain component that serves as the place to click elsewhere. The fixture gives each test a fresh
 * product, knob and gesture counter. A press, drag or release is a run of `send` calls, opened by
 * a move with no button down, and each call pumps messages so that its effects can arrive. The
 * tests then read the knob, the "threshold" parameter, JUCE's main mouse source and the count of
 * open gestures.
 */
#include "velko_gui/controls/Knob.h"
#include "support/TestProduct.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/ThemeScope.h"
#include "support/gui/WindowTest.h"

#include <gtest/gtest.h>

// The knob in a real window: mouse events through the window's peer (so JUCE's mouse
// source really drags, hides and releases the pointer), the X11 clipboard, real menus,
// keyboard focus and the display's frames. Run under scripts/xvfb-run.sh with
// VELKO_WINDOW_TESTS=1; headless they skip themselves.

namespace
{
using Mods = juce::ModifierKeys;

struct WindowedKnob : testsupport::WindowTest
{
    void SetUp() override
    {
        // The base may skip the test here. A skip does not leave this function by itself, so it
        // has to be asked for before the knob is built and the window shown.
        WindowTestOn::SetUp();
        if (IsSkipped())
            return;

        knob = std::make_unique<velko::Knob> (threshold, &product.undoManager, "Threshold");
        knob->setBounds (20, 20, 60, 86);
        elsewhere.setBounds (100, 20, 60, 86);
        // A click on this component takes no keyboard focus, so the text entry cannot count on
        // losing its focus to it.
        elsewhere.setMouseClickGrabsKeyboardFocus (false);
        window.addAndMakeVisible (*knob);
        window.addAndMakeVisible (elsewhere);
        showWindow ({ 40, 40, 180, 130 });
    }

    // googletest calls this after a skipped SetUp too, so each step has to work without a knob.
    void TearDown() override
    {
        // The modifiers are one global of JUCE's. A button left down by a failed test would
        // otherwise still be held when the next one starts.
        juce::ModifierKeys::currentModifiers = {};
        juce::PopupMenu::dismissAllActiveMenus();
        knob.reset();
        WindowTestOn::TearDown();
    }

    /** A mouse event as the X11 peer delivers it; `mods` holds the buttons down after it
        and any keys. */
    void send (juce::Point<float> positionInWindow, Mods mods)
    {
        // Set ahead of the event, so that code asking for the current modifiers while it handles
        // the event sees the same state as the event carries.
        juce::ModifierKeys::currentModifiers = mods;
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, positionInWindow, mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        testsupport::pumpMessages (5);
    }

    juce::Point<float> knobCentre() const { return knob->getBounds().getCentre().toFloat(); }

    static juce::MouseInputSource mouseSource() { return juce::Desktop::getInstance().getMainMouseSource(); }

    // Declared first, so the skin is locked before the product and the knob exist and is released
    // after they are gone. `threshold` and `host` refer to `product` and have to stay below it.
    const testsupport::ThemeScope onyx { velko::Skin::onyx };
    testsupport::TestProduct product;
    juce::RangedAudioParameter& threshold = *product.apvts.getParameter ("threshold"); // -60..0 dB
    juce::Component elsewhere;
    std::unique_ptr<velko::Knob> knob;
    testsupport::GestureCounter host { product };
};

TEST_F (WindowedKnob, ADragHidesThePointerAndBringsItBackOnTheKnob)
{
    const auto start = knobCentre();
    const Mods left (Mods::leftButtonModifier);
    send (start, {});
    send (start, left);
    send (start + juce::Point<float> (0.0f, -5.0f), left);
    send (start + juce::Point<float> (0.0f, -40.0f), left);

    // An assertion, because the checks after the release would also pass if no drag had ever
    // begun.
    ASSERT_TRUE (knob->isDragging());
    EXPECT_TRUE (mouseSource().isUnboundedMouseMovementEnabled()) << "the pointer is hidden and unbounded";
    EXPECT_GT (threshold.getValue(), threshold.getDefaultValue());

    send (start + juce::Point<float> (0.0f, -40.0f), {});
    EXPECT_FALSE (knob->isDragging());
    EXPECT_FALSE (mouseSource().isUnboundedMouseMovementEnabled());
    EXPECT_EQ (0, host.open());

    // The knob's area is in its own coordinates and the pointer's position in the screen's, so the
    // centre is converted before the distance is taken.
    const auto knobCentreOnScreen = knob->localPointToGlobal (knob->getKnobArea().getCentre());
    EXPECT_LT (juce::Desktop::getMousePosition().toFloat().getDistanceFrom (knobCentreOnScreen), 1.5f)
        << "the pointer shows again on the knob";
}

// The mended fault: a knob destroyed mid-drag (its editor closed) used to leave the
// gesture open and the pointer hidden and locked until the button came up.
TEST_F (WindowedKnob, DestroyingTheKnobMidDragEndsTheGestureAndReleasesThePointer)
{
    const auto start = knobCentre();
    const Mods left (Mods::leftButtonModifier);
    send (start, {});
    send (start, left);
    send (start + juce::Point<float> (0.0f, -5.0f), left);
    send (start + juce::Point<float> (0.0f, -30.0f), left);
    // Both conditions must hold before the knob goes; without them the zero count and the free
    // pointer below would prove nothing.
    ASSERT_TRUE (mouseSource().isUnboundedMouseMovementEnabled());
    ASSERT_EQ (1, host.open());

    knob.reset();
    EXPECT_EQ (0, host.open());
    EXPECT_FALSE (mouseSource().isUnboundedMouseMovementEnabled());

    // The button is still down and comes up later, over the place where the knob was. These events
    // must find no knob, and the count of begun gestures stays at the one from the drag.
    send (start + juce::Point<float> (0.0f, -60.0f), left);
    send (start + juce::Point<float> (0.0f, -60.0f), {});
    EXPECT_EQ (1, host.begins);
}

TEST_F (WindowedKnob, CtrlClickTheRightButtonAndAssistiveTechnologyOpenTheMenu)
{
    const auto centre = knobCentre();

    for (const auto mods : { Mods (Mods::ctrlModifier | Mods::leftButtonModifier), Mods (Mods::rightButtonModifier) })
    {
        SCOPED_TRACE (mods.isCtrlDown() ? "ctrl-click" : "right button");
        send (centre, {});
        send (centre, mods);
        // The call returns whether a menu was open, so it closes the menu and checks for it at
        // once.
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
        // Releases the button but keeps Ctrl where it was held, as a hand would.
        send (centre, mods.withoutMouseButtons());
        testsupport::pumpMessages (20);
    }

    auto* handler = knob->getAccessibilityHandler();
    ASSERT_NE (nullptr, handler);
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::showMenu));
    testsupport::pumpMessages (20);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (0, host.begins);
}

TEST_F (WindowedKnob, CopyAndPasteGoThroughTheX11Clipboard)
{
    // Builds a new menu for each call, so an item's enabled state reflects the clipboard at that
    // moment. An id that is not found gives false and an empty function, which must not be called.
    const auto itemAction = [this] (int id) {
        const auto menu = knob->createMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == id)
                return std::pair { it.getItem().isEnabled, it.getItem().action };
        return std::pair { false, std::function<void()>() };
    };

    // The middle of -60..0 dB is -30 dB, the text that item 3 has to copy.
    knob->setNormalised (0.5f, false);
    itemAction (3).second();
    EXPECT_EQ ("-30.0 dB", juce::SystemClipboard::getTextFromClipboard());

    juce::SystemClipboard::copyTextToClipboard ("a sentence without numbers");
    EXPECT_FALSE (itemAction (4).first);

    // The space and the line break around the text must not keep item 4 from reading -6 dB.
    juce::SystemClipboard::copyTextToClipboard (" -6 dB\n");
    const auto [enabled, paste] = itemAction (4);
    ASSERT_TRUE (enabled);
    paste();
    EXPECT_EQ (-6.0f, threshold.convertFrom0to1 (threshold.getValue()));
}

TEST_F (WindowedKnob, TextEntryHasTheFocusAndAClickElsewhereClosesIt)
{
    knob->showTextEntry();
    auto* editor = knob->getTextEditor();
    ASSERT_NE (nullptr, editor);
    testsupport::pumpMessages (20);
    EXPECT_TRUE (editor->hasKeyboardFocus (false));

    // A click in the editor keeps it; one on another component closes it unapplied.
    const auto inEditor = knob->getPosition().toFloat() + editor->getBounds().getCentre().toFloat();
    // Typed but never confirmed. The value check at the end shows that closing the editor drops
    // this text.
    editor->setText ("-3");
    send (inEditor, Mods (Mods::leftButtonModifier));
    send (inEditor, {});
    testsupport::pumpMessages (20);
    ASSERT_EQ (editor, knob->getTextEditor());

    const auto other = elsewhere.getBounds().getCentre().toFloat();
    send (other, {});
    send (other, Mods (Mods::leftButtonModifier));
    send (other, {});
    testsupport::pumpMessages (20);
    EXPECT_EQ (nullptr, knob->getTextEditor());
    EXPECT_EQ (threshold.getDefaultValue(), threshold.getValue());
    EXPECT_EQ (0, host.begins);
}

TEST_F (WindowedKnob, TheDisplaysFramesGlideItAndFocusDrawsARing)
{
    threshold.setValueNotifyingHost (0.0f);
    ASSERT_NE (0.0f, knob->getShownValue());
    // Waits up to 100 rounds and stops as soon as the knob arrives. The comparison is exact, so
    // the glide has to land on its target and not just come near it.
    for (int i = 0; i < 100 && knob->getShownValue() != 0.0f; ++i)
        testsupport::pumpMessages (10);
    EXPECT_EQ (0.0f, knob->getShownValue()) << "the display's frames did not move the knob";

    // A ring of about 2 pi x 20 units around the knob, 1.2 units wide: at 2x some 600
    // more pearl-white pixels.
    const auto pearlPixels = [this] {
        // Counts pixels that are both bright and fairly opaque, which leaves out faint edges and
        // transparent surroundings.
        return testsupport::countPixels (testsupport::renderComponent (*knob, 2.0f), [] (juce::Colour c) {
            return c.getAlpha() > 100 && c.getPerceivedBrightness() > 0.8f;
        });
    };

    const auto unfocused = pearlPixels();
    knob->grabKeyboardFocus();
    testsupport::pumpMessages (20);
    ASSERT_TRUE (knob->hasKeyboardFocus (false));
    EXPECT_GT (pearlPixels(), unfocused + 300) << "from " << unfocused;
    testsupport::writeSnapshot (testsupport::renderComponent (*knob, 2.0f), "knob_onyx_focused_2x");
}

} // namespace
