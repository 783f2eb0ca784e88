/*
 * Drives a ToggleChip that has no parameter behind it, through mouse, keyboard, accessibility and
 * hand-fed frame times, then checks its state, its callbacks and its pixels. Switching the chip
 * changes isOn at once, while the drawn amounts ease towards their targets as frames arrive. Tests
 * that look at colours therefore run frames before they render. Painting and width depend on the
 * current theme, so those tests set a skin before they make the chip.
 */
#include "velko_gui/ToggleChip.h"
#include "velko_gui/Draw.h"
#include "velko_gui/Fonts.h"
#include "velko_gui/Icons.h"
#include "velko_gui/Text.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/MouseEnter.h"
#include "support/gui/ThemeScope.h"

#include <gtest/gtest.h>

using testsupport::coloursNear;
using velko::Skin;
using velko::Theme;

namespace
{
// Headless there is no window, so JUCE hands out no handler: ask the chip for its own.
void accessibilityPress (velko::ToggleChip& chip)
{
    // The handler is a temporary that lives until the end of this statement, long enough for
    // invoke to run its press action.
    chip.createAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
}

// With null for both the parameter and the undo manager, the chip keeps its own on state, and
// toggles records each value passed to onToggle.
struct UnboundChip : ::testing::Test
{
    UnboundChip()
    {
        chip.setSize (84, 24);
        chip.onToggle = [this] (bool isOn) { toggles.push_back (isOn); };
    }

    // Members are built in this order, and mouse is made from chip, so chip has to come first.
    velko::ToggleChip chip { "Delta", nullptr, nullptr };
    testsupport::MouseDriver mouse { chip };
    std::vector<bool> toggles;
    const juce::Point<float> inside { 40.0f, 12.0f };
};

TEST_F (UnboundChip, ClickReturnAndAccessibilityToggleIt)
{
    mouse.click (inside);
    EXPECT_TRUE (chip.isOn());

    // The press starts on the chip but ends at x = 100, beyond its width of 84, so it does not
    // count as a click.
    mouse.down (inside);
    mouse.up ({ 100.0f, 12.0f });
    EXPECT_TRUE (chip.isOn()) << "released outside";

    EXPECT_TRUE (testsupport::pressKey (chip, juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (chip.isOn());
    // A false result means the chip did not take the key; Return is its toggle key and Space is
    // not.
    EXPECT_FALSE (testsupport::pressKey (chip, juce::KeyPress (juce::KeyPress::spaceKey)));

    accessibilityPress (chip);
    EXPECT_TRUE (chip.isOn());
    // Three entries for the click, Return and the accessibility press; the release outside added
    // none.
    EXPECT_EQ ((std::vector<bool> { true, false, true }), toggles);

    const auto handler = chip.createAccessibilityHandler();
    EXPECT_EQ (juce::AccessibilityRole::toggleButton, handler->getRole());
    EXPECT_TRUE (handler->getCurrentState().isCheckable());
    EXPECT_TRUE (handler->getCurrentState().isChecked());
    // The same handler is asked again after the change, so its checked state has to be read from
    // the chip at call time and not stored when the handler is made.
    chip.setOn (false);
    EXPECT_FALSE (handler->getCurrentState().isChecked());
    EXPECT_EQ (juce::String ("Delta"), chip.getTitle());
}

TEST_F (UnboundChip, ADisabledChipIgnoresMouseKeysAndAccessibility)
{
    int altClicks = 0;
    // Set before disabling, so that a count of zero means the Alt-click was ignored and not that
    // there was nothing to call.
    chip.onAltClick = [&altClicks] { ++altClicks; };
    chip.setEnabled (false);

    mouse.click (inside);
    mouse.click (inside, juce::ModifierKeys::altModifier);
    EXPECT_FALSE (testsupport::pressKey (chip, juce::KeyPress (juce::KeyPress::returnKey)));
    accessibilityPress (chip);

    EXPECT_FALSE (chip.isOn());
    EXPECT_TRUE (toggles.empty());
    EXPECT_EQ (0, altClicks);
}

TEST_F (UnboundChip, AltClickRunsItsOwnActionInsteadOfToggling)
{
    // Without an Alt action, an Alt-click is a click.
    mouse.click (inside, juce::ModifierKeys::altModifier);
    EXPECT_TRUE (chip.isOn());

    int altClicks = 0;
    chip.onAltClick = [&altClicks] { ++altClicks; };
    mouse.click (inside, juce::ModifierKeys::altModifier);
    EXPECT_EQ (1, altClicks);
    EXPECT_TRUE (chip.isOn());
    // Still one entry, from the Alt-click made before onAltClick was set: the Alt action does not
    // report a toggle.
    EXPECT_EQ ((std::vector<bool> { true }), toggles);

    // Where the window manager takes Alt-click, the right button reaches it too.
    mouse.click (inside, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (2, altClicks);
    EXPECT_TRUE (chip.isOn());

    mouse.click (inside);
    EXPECT_FALSE (chip.isOn());
    EXPECT_EQ ((std::vector<bool> { true, false }), toggles);
}

TEST_F (UnboundChip, AnimatesOnMadeUpFrameTimes)
{
    chip.setOn (true);
    // setOn moves the target only; the drawn amount waits for a frame.
    EXPECT_EQ (0.0f, chip.getOnAmount());

    // The first frame counts as 1/60 s, whatever time it carries.
    velko::FrameCallback::frameAll (chip, 1000.0);
    // Each frame covers 1 - exp(-dt / 0.070) of the remaining distance. For 1/60 s that is about
    // 0.212, and the 0.1 s step that follows brings the amount to about 0.811.
    const auto first = 1.0f - (float) std::exp (-(1.0 / 60.0) / 0.070);
    EXPECT_NEAR (first, chip.getOnAmount(), 1.0e-6f);

    // A pause of a second counts as 0.1 s.
    velko::FrameCallback::frameAll (chip, 1001.0);
    const auto second = first + (1.0f - first) * (1.0f - (float) std::exp (-0.1 / 0.070));
    EXPECT_NEAR (second, chip.getOnAmount(), 1.0e-6f);

    // A clock going back moves nothing.
    velko::FrameCallback::frameAll (chip, 1000.5);
    EXPECT_NEAR (second, chip.getOnAmount(), 1.0e-6f);

    // Hover eases with its own, slower time constant.
    testsupport::mouseEnter (chip);
    // The expected step is 0.05 s, measured from 1000.5, so the backward frame moved nothing yet
    // became the new reference time. Hover reaches about 0.465.
    velko::FrameCallback::frameAll (chip, 1000.55);
    EXPECT_NEAR (1.0f - (float) std::exp (-0.05 / 0.080), chip.getHoverAmount(), 1.0e-6f);

    // It settles exactly on its targets.
    testsupport::runFrames (chip, 1000.6, 60);
    EXPECT_EQ (1.0f, chip.getOnAmount());
    EXPECT_EQ (1.0f, chip.getHoverAmount());

    // A disabled chip does not light up under the mouse.
    testsupport::MouseDriver (chip).exit ({ 200.0f, 0.0f });
    chip.setEnabled (false);
    testsupport::mouseEnter (chip);
    // Starts later than the previous run, because frames going back in time would leave the hover
    // amount where it was and prove nothing.
    testsupport::runFrames (chip, 1002.0, 60);
    EXPECT_EQ (0.0f, chip.getHoverAmount());
}

TEST (ToggleChip, IdealWidthFitsTheLabelAndTheIcon)
{
    struct Case
    {
        // Padding is what the chip adds around the text, and iconExtra what an icon adds on top:
        // 26 then 40 for dark and onyx, 40 then 52 for instrument.
        Skin skin;
        float fontSize;
        int padding, iconExtra;
    };
    for (const auto& c : { Case { Skin::onyx, 12.0f, 26, 14 }, Case { Skin::dark, 12.0f, 26, 14 }, Case { Skin::instrument, 13.0f, 40, 12 } })
    {
        SCOPED_TRACE ("skin " + juce::String ((int) c.skin));
        const testsupport::ThemeScope scope (c.skin);
        velko::ToggleChip chip ("Bypass Effect", nullptr, nullptr);
        // Measures the label as printCase returns it, and rounds up so that a fractional width
        // does not come out too narrow.
        const auto text = (int) std::ceil (velko::stringBounds (Theme::font (c.fontSize, velko::Weight::semiBold),
                                                                velko::printCase ("Bypass Effect"))
                                               .getWidth());
        EXPECT_EQ (text + c.padding, chip.getIdealWidth());
        // Set on a finished chip, so getIdealWidth has to look at hasIcon on each call.
        chip.hasIcon = true;
        EXPECT_EQ (text + c.padding + c.iconExtra, chip.getIdealWidth());
    }
}

TEST (ToggleChip, PaintsOffHoverOnDangerAndDisabled)
{
    const testsupport::ThemeScope onyx (Skin::onyx);
    const auto& t = Theme::get();

    velko::ToggleChip chip ("Match", nullptr, nullptr);
    chip.setSize (104, 24);
    // A point inside the pill, left of the label.
    const auto body = [&chip] { return testsupport::renderComponent (chip, 2.0f).getPixelAt (2 * 8, 2 * 12); };
    // Enough frames for the easing to finish, so the colours below are end states and not blends
    // on the way.
    const auto settle = [&chip] { testsupport::runFrames (chip, 0.0, 120); };

    EXPECT_TRUE (coloursNear (body(), t.raised));

    testsupport::mouseEnter (chip);
    settle();
    EXPECT_TRUE (coloursNear (body(), t.raisedHi));

    // The mouse leaves before the chip goes on, otherwise the hover colour would mix into the
    // expected fill of raised under 16% accent.
    testsupport::MouseDriver (chip).exit ({ 200.0f, 0.0f });
    chip.setOn (true);
    settle();
    EXPECT_TRUE (coloursNear (body(), t.raised.overlaidWith (t.accent.main.withAlpha (0.16f))));

    // No settling is needed here: danger picks the tint while painting, and the on amount has
    // already arrived.
    chip.danger = true;
    EXPECT_TRUE (coloursNear (body(), t.raised.overlaidWith (t.danger.withAlpha (0.16f))));

    // Rendered before disabling, as the disabled pixel is expected to be this one with its alpha
    // multiplied by disabledOpacity.
    const auto enabledImage = testsupport::renderComponent (chip, 2.0f);
    chip.setEnabled (false);
    const auto disabledImage = testsupport::renderComponent (chip, 2.0f);
    EXPECT_TRUE (coloursNear (disabledImage.getPixelAt (16, 24),
                              enabledImage.getPixelAt (16, 24).withMultipliedAlpha (velko::draw::disabledOpacity)));

    // Painting twice must give the same picture, so a render may not move the chip's state along.
    EXPECT_TRUE (testsupport::identical (disabledImage, testsupport::renderComponent (chip, 2.0f)));
}

TEST (ToggleChip, InTheLightSkinItIsAKeyThatSinksAndLightsItsLed)
{
    const testsupport::ThemeScope light (Skin::instrument);
    const auto& t = Theme::get();

    velko::ToggleChip chip ("Match", nullptr, nullptr);
    chip.setSize (84, 30);
    // At four pixels per unit the half-unit sample points land on whole pixels: x = 74.5 becomes
    // 298.
    constexpr float scale = 4.0f;
    const auto at = [&chip] (float x, float y) { return testsupport::renderComponent (chip, scale).getPixelAt ((int) (x * scale), (int) (y * scale)); };

    // The body starts at 1.5; the LED sits 8.5 in from its right edge and face top.
    EXPECT_TRUE (coloursNear (at (74.5f, 10.0f), t.textDisabled.darker (0.1f), 6)) << "an unlit LED";
    EXPECT_TRUE (coloursNear (at (40.0f, 6.0f), t.raised, 6)) << "the face at rest";
    // This height is chosen to tell the two positions apart. The face top rests at 1.5 and sinks
    // to 1.5 + 2.1 = 3.6, so 2.8 is covered at rest and bare once lit.
    EXPECT_EQ (255, at (40.0f, 2.8f).getAlpha()) << "the top of the face";

    chip.setOn (true);
    testsupport::runFrames (chip, 0.0, 120);

    // Lit, the face takes the accent and sinks 2.1 units; on a dark accent the LED is warm white.
    const auto accent = velko::onLightAccent (t.accent);
    // The LED colour expected below holds for a dark accent, so the test stops here if the theme's
    // accent is too bright for it.
    ASSERT_LT (accent.getPerceivedBrightness(), 0.75f);
    // The LED travels with the face, so its sample point moves from y = 10.0 to 12.1.
    EXPECT_TRUE (coloursNear (at (74.5f, 12.1f), juce::Colour (0xfffff8e6), 6)) << "a lit LED";
    EXPECT_TRUE (coloursNear (at (40.0f, 6.0f), accent, 6)) << "the lit face";
    EXPECT_EQ (0, at (40.0f, 2.8f).getAlpha()) << "the face left its resting place";
}

} // namespace
