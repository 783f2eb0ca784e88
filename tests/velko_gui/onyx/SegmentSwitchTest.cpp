// The onyx segment switch on its own: clicks, keys and accessibility as a user
// reaches them, and how it draws its segments and labels. Bound to the product's
// parameters: tests/kavri/editor.
#include "velko_gui/Fonts.h"
#include "velko_gui/onyx/SegmentSwitch.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RendererAllocations.h"
#include "support/gui/ThemeScope.h"

#include <gtest/gtest.h>

using velko::onyx::SegmentSwitch;

namespace
{
// A switch with its reports recorded.
struct Switch
{
    // The default width of 160 makes four labels 40 units wide each, so segment i has its middle
    // near 40 * i + 20.
    explicit Switch (juce::StringArray labels, int width = 160)
        : control (std::move (labels), false, "Test")
    {
        control.setSize (width, 24);
        // The handler keeps this object's address, so a Switch has to stay where it was built for
        // as long as its control can report.
        control.onChange = [this] (int i) { reports.push_back (i); };
    }

    // At y = 12, the middle of the 24-unit height, x alone decides which segment is hit.
    void click (float x) { testsupport::MouseDriver (control).click ({ x, 12.0f }); }

    // Returns whether the control consumed the key, which the tests check apart from what it
    // reported: a key can be consumed and change nothing.
    bool press (int keyCode, juce::ModifierKeys mods = {})
    {
        return testsupport::pressKey (control, juce::KeyPress (keyCode, mods, 0));
    }

    // Builds a fresh handler and calls its press action directly. JUCE hands out a component's own
    // handler only once it is in a window, and these tests have none.
    void accessibilityPress()
    {
        control.createAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
    }

    SegmentSwitch control;
    std::vector<int> reports;
};

// Each label is one higher than its index, so a test that reads "4" at index 3 can tell the label
// from the index.
const juce::StringArray bands { "1", "2", "3", "4" };

TEST (SegmentSwitchGeometry, SegmentUnderThePointer)
{
    struct Case
    {
        float x, width;
        int count, segment;
    };
    // The segment is the whole part of x * count / width, held to the valid range: 24.9 * 4 / 100
    // = 0.996 gives 0 and 25.0 gives exactly 1. At x = 100 the quotient is 4, one past the end,
    // and is held to 3; a negative x is held to 0. With no width or no segments there is nothing
    // to hit, and the answer is -1.
    const Case cases[] = {
        { 0.0f, 100.0f, 4, 0 },
        { 24.9f, 100.0f, 4, 0 },
        { 25.0f, 100.0f, 4, 1 },
        { 74.9f, 100.0f, 4, 2 },
        { 99.9f, 100.0f, 4, 3 },
        { 100.0f, 100.0f, 4, 3 },
        { 250.0f, 100.0f, 4, 3 },
        { -3.0f, 100.0f, 4, 0 },
        { 60.0f, 100.0f, 2, 1 },
        { 60.0f, 100.0f, 1, 0 },
        { 10.0f, 0.0f, 4, -1 },
        { 10.0f, 100.0f, 0, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + " of " + juce::String (c.width) + " in " + juce::String (c.count));
        EXPECT_EQ (c.segment, velko::onyx::segmentAt (c.x, c.width, c.count));
    }
}

TEST (SegmentSwitchMouse, ClicksSelectTheClickedQuarterAndTheSelectedOneSendsNothing)
{
    Switch s (bands);
    EXPECT_EQ (0, s.control.getIndex());

    // Begins at 2 because 0 is already selected and would send nothing. For i = 2 the click lands
    // at x = 100, the middle of the third quarter.
    for (int i : { 2, 3, 1, 0 })
        s.click (40.0f * (float) i + 20.0f);

    // The loop ended on segment 0, and x = 5 lies in it, so this click adds no fifth report.
    s.click (5.0f);
    EXPECT_EQ ((std::vector<int> { 2, 3, 1, 0 }), s.reports);
    EXPECT_EQ (0, s.control.getIndex());

    // x = 150 lies in segment 3 while 0 is selected, so an enabled switch would have moved and
    // reported.
    s.control.setEnabled (false);
    s.click (150.0f);
    EXPECT_EQ (0, s.control.getIndex());
    EXPECT_EQ (4u, s.reports.size());
}

TEST (SegmentSwitchMouse, OnOffSwitchesFlipWhereverTheyAreClicked)
{
    // These two labels make a toggle in which the position of the click plays no part. From OFF at
    // index 0 the three clicks give 1, 0, 1; the second lands on the ON half and still switches
    // off.
    Switch offOn ({ "OFF", "ON" });
    offOn.click (150.0f); // on the OFF segment's far side: ON
    offOn.click (150.0f);
    offOn.click (10.0f); // on the OFF segment while off: ON
    EXPECT_EQ ((std::vector<int> { 1, 0, 1 }), offOn.reports);

    // With one label, index 0 means on and -1 means off. In both kinds of toggle "on" is therefore
    // the last index, and "off" is one below it.
    Switch single ({ "Link" });
    EXPECT_EQ (-1, single.control.getIndex()) << "a one-label switch starts off";
    single.click (10.0f);
    single.click (150.0f);
    EXPECT_EQ ((std::vector<int> { 0, -1 }), single.reports);

    // Other labels are a plain two-segment switch: the click picks the half.
    Switch lowHigh ({ "Low", "High" });
    // Low is already selected, so this click sends nothing. The next one, at 150, is in the right
    // half (80 to 160) and sends the only report.
    lowHigh.click (10.0f);
    lowHigh.click (150.0f);
    EXPECT_EQ ((std::vector<int> { 1 }), lowHigh.reports);

    // Any click would flip either toggle if it were enabled, so unchanged report counts are enough
    // to show that disabling works.
    offOn.control.setEnabled (false);
    single.control.setEnabled (false);
    offOn.click (10.0f);
    single.click (10.0f);
    EXPECT_EQ (3u, offOn.reports.size());
    EXPECT_EQ (2u, single.reports.size());
}

TEST (SegmentSwitchKeys, EndsReturnAndModifiers)
{
    using K = juce::KeyPress;
    Switch s (bands);

    // At the ends Left and Right keep the index, are consumed and still report it.
    EXPECT_TRUE (s.press (K::leftKey));
    // setIndex reports nothing, so the 3 in the reports can only come from the Right key pressed
    // at the end.
    s.control.setIndex (3);
    EXPECT_TRUE (s.press (K::rightKey));
    EXPECT_EQ ((std::vector<int> { 0, 3 }), s.reports);

    // Return steps forward and wraps from 3 to 0, while Left and Right stop at the ends.
    EXPECT_TRUE (s.press (K::returnKey, juce::ModifierKeys::shiftModifier)) << "Shift+Return steps too";
    EXPECT_EQ (0, s.control.getIndex()) << "Return wraps";
    EXPECT_TRUE (s.press (K::rightKey));
    EXPECT_TRUE (s.press (K::leftKey));
    // The last three reports are Return wrapping to 0, Right to 1 and Left back to 0.
    EXPECT_EQ ((std::vector<int> { 0, 3, 0, 1, 0 }), s.reports);
    // Keys the switch has no use for are refused, which leaves them to whoever handles them next,
    // such as Tab for moving the focus.
    EXPECT_FALSE (s.press (K::upKey));
    EXPECT_FALSE (s.press (K::tabKey));

    Switch two ({ "A", "B" });
    // Return wraps with two labels as well: from the last index, 1, back to 0.
    two.control.setIndex (1);
    EXPECT_TRUE (two.press (K::returnKey));
    EXPECT_EQ (0, two.control.getIndex());

    Switch single ({ "Link" });
    EXPECT_FALSE (single.press (K::leftKey)) << "one label has no Left and Right";
    EXPECT_FALSE (single.press (K::rightKey));
    // With one label Return is the toggle key: off to on reports 0, on to off reports -1.
    EXPECT_TRUE (single.press (K::returnKey));
    EXPECT_TRUE (single.press (K::returnKey));
    EXPECT_EQ ((std::vector<int> { 0, -1 }), single.reports);
}

TEST (SegmentSwitchKeys, DisabledConsumesItsKeysAndChangesNothing)
{
    using K = juce::KeyPress;
    Switch s (bands);
    Switch single ({ "Link" });
    // Index 1 has a neighbour on both sides, so Left, Right and Return would each change it if the
    // switch were enabled. At an end, one of them would leave the index alone anyway and prove
    // less.
    s.control.setIndex (1);
    s.control.setEnabled (false);
    single.control.setEnabled (false);

    // A disabled switch claims the same keys as an enabled one, so they do not travel on to a
    // parent. The one-label switch accordingly still refuses Left.
    EXPECT_TRUE (s.press (K::returnKey));
    EXPECT_TRUE (s.press (K::leftKey));
    EXPECT_TRUE (s.press (K::rightKey));
    EXPECT_TRUE (single.press (K::returnKey));
    EXPECT_FALSE (single.press (K::leftKey));
    // This calls the action without passing through mouse or key handling, so the action itself
    // has to respect the disabled state.
    s.accessibilityPress();
    single.accessibilityPress();

    EXPECT_EQ (1, s.control.getIndex());
    EXPECT_EQ (-1, single.control.getIndex());
    EXPECT_TRUE (s.reports.empty());
    EXPECT_TRUE (single.reports.empty());
}

TEST (SegmentSwitchIndex, SetIndexHoldsTheRangeAndNeverReports)
{
    Switch s (bands);
    // With four labels the range is 0 to 3: 7 is held to 3, and -1 to 0.
    s.control.setIndex (7);
    EXPECT_EQ (3, s.control.getIndex());
    s.control.setIndex (-1);
    EXPECT_EQ (0, s.control.getIndex()) << "only a one-label switch can be off";

    Switch single ({ "Link" });
    // With one label the range is -1 to 0, so -5 becomes -1 (off) and 1 becomes 0 (on).
    single.control.setIndex (-5);
    EXPECT_EQ (-1, single.control.getIndex());
    single.control.setIndex (1);
    EXPECT_EQ (0, single.control.getIndex());
    // Showing a value set from code must not look like a user's change, so none of the calls above
    // may reach onChange.
    EXPECT_TRUE (s.reports.empty());
    EXPECT_TRUE (single.reports.empty());

    // The user path: ignored at the current index, held to the range otherwise.
    s.control.set (3);
    // The second call finds index 3 already selected and sends nothing. This differs from Left and
    // Right, which report even when they stay at an end.
    s.control.set (3);
    EXPECT_EQ ((std::vector<int> { 3 }), s.reports);
    s.control.setIndex (0);
    // 9 is held to 3 before it is reported, so a listener gets an index that exists.
    s.control.set (9);
    EXPECT_EQ ((std::vector<int> { 3, 3 }), s.reports);
}

TEST (SegmentSwitchAccessibility, ManySegmentsStepLikeAComboBoxFewToggle)
{
    Switch s (bands);
    // One handler serves all the checks below, which shows that it reads the switch afresh each
    // time and does not keep the value it was created with.
    const auto handler = s.control.createAccessibilityHandler();
    EXPECT_EQ (juce::AccessibilityRole::comboBox, handler->getRole());
    ASSERT_NE (nullptr, handler->getValueInterface());
    EXPECT_TRUE (handler->getValueInterface()->isReadOnly());
    // Index 3 has to read as its label, "4".
    s.control.setIndex (3);
    EXPECT_EQ (juce::String ("4"), handler->getValueInterface()->getCurrentValueAsString());
    handler->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (0, s.control.getIndex()) << "the next segment, wrapping";
    EXPECT_EQ (juce::String ("1"), handler->getValueInterface()->getCurrentValueAsString());

    // Both label sets start off, at -1 and at 0, so the same steps fit both.
    for (const auto& labels : { juce::StringArray { "Link" }, juce::StringArray { "OFF", "ON" } })
    {
        SCOPED_TRACE (labels.joinIntoString ("/"));
        Switch toggle (labels);
        const auto h = toggle.control.createAccessibilityHandler();
        EXPECT_EQ (juce::AccessibilityRole::toggleButton, h->getRole());
        EXPECT_TRUE (h->getCurrentState().isCheckable());
        EXPECT_FALSE (h->getCurrentState().isChecked());

        h->getActions().invoke (juce::AccessibilityActionType::press);
        // On is the last index: 0 for "Link", 1 for "OFF" and "ON".
        EXPECT_EQ (labels.size() - 1, toggle.control.getIndex());
        EXPECT_TRUE (h->getCurrentState().isChecked()) << "checked only while on";

        h->getActions().invoke (juce::AccessibilityActionType::press);
        EXPECT_FALSE (h->getCurrentState().isChecked());
        // On, then off: 0 and -1 for one label, 1 and 0 for two.
        EXPECT_EQ ((std::vector<int> { labels.size() - 1, labels.size() - 2 }), toggle.reports);
    }
}

TEST (SegmentSwitchLabels, AWideLabelLosesItsTrackingFirstThenShrinksNoFurtherThan72Percent)
{
    const testsupport::ThemeScope onyx (velko::Skin::onyx);
    const auto font = velko::plateFont (10.5f, 3, false);
    // Without tracking the first two stages of fitting would look the same, and the checks below
    // would prove nothing.
    ASSERT_GT (font.getExtraKerningFactor(), 0.0f) << "the plate face is tracked";

    // Widths are rounded up to whole units, and the calls below add 2 to them: a label fits only
    // if 2 units are left over beside its text.
    const auto widthOf = [] (const juce::Font& f, const juce::String& text) { return std::ceil (velko::stringBounds (f, text).getWidth()); };

    const juce::String label ("External");
    const auto tracked = widthOf (font, label);
    const auto untracked = widthOf (font.withExtraKerningFactor (0.0f), label);
    ASSERT_LT (untracked, tracked);

    // Fits: unchanged.
    EXPECT_EQ (font, velko::onyx::fitSegmentLabel (font, label, tracked + 2.0f));

    // Fits once untracked: same height, no tracking.
    const auto loose = velko::onyx::fitSegmentLabel (font, label, untracked + 2.0f);
    EXPECT_EQ (0.0f, loose.getExtraKerningFactor());
    EXPECT_EQ (font.getHeight(), loose.getHeight());

    // Too wide even so: shrunk to fit.
    const auto room = 0.85f * untracked;
    // A factor of 0.85 lies between full size and the 72 % floor, so neither limit takes part. If
    // the untracked label were 40 wide, room would be 34, the width passed in 36, and the height
    // would shrink by 34 / 40.
    const auto shrunk = velko::onyx::fitSegmentLabel (font, label, room + 2.0f);
    EXPECT_NEAR (font.getHeight() * room / untracked, shrunk.getHeight(), 1.0e-3);

    // Far too wide: never below 72 %.
    const auto floor = velko::onyx::fitSegmentLabel (font, label, 10.0f);
    // 10 units would call for a much smaller face, so the height stops at the floor and no longer
    // follows the width.
    EXPECT_NEAR (0.72f * font.getHeight(), floor.getHeight(), 1.0e-3);
}

// The brightest pixel of a segment (in a 2x picture) left of its centred label:
// the lit segment is near white there, the others dark glass.
int brightness (const juce::Image& image, int segment, int count)
{
    // The picture has two pixels per unit; halving its size gives the component's own units, in
    // which the segments are laid out.
    const float width = (float) image.getWidth() / 2.0f, height = (float) image.getHeight() / 2.0f;
    // The segments share the width left inside a 3.4-unit margin on each side. For 160 units and
    // four segments, s = 153.2 / 4 = 38.3, and segment 2 starts at 3.4 + 76.6 = 80.
    const float s = (width - 6.8f) / (float) count, left = 3.4f + (float) segment * s;
    int brightest = 0;

    // Steps of half a unit visit each pixel of the 2x picture once. For segment 2 above, the
    // columns run from about 86.4 to 92.8.
    for (float y = 5.0f; y < height - 5.0f; y += 0.5f)
        for (float x = left + s / 6.0f; x < left + s / 3.0f; x += 0.5f)
        {
            // Premultiplied: a dimmed picture over nothing keeps its colour and loses alpha.
            const auto c = image.getPixelAt ((int) (2.0f * x), (int) (2.0f * y));
            brightest = std::max (brightest, juce::roundToInt (c.getRed() * c.getFloatAlpha()));
        }

    return brightest;
}

TEST (SegmentSwitchPaint, OnlyTheSelectedSegmentIsLitAndADisabledSwitchIsDimmed)
{
    const testsupport::ThemeScope onyx (velko::Skin::onyx);
    Switch s (bands);
    s.control.setIndex (2);
    const auto image = testsupport::renderComponent (s.control, 2.0f);

    for (int i = 0; i < 4; ++i)
    {
        // The wide gap between the limits, above 200 for lit and below 60 for unlit, leaves room
        // for small differences in shading but not for a half-lit segment.
        SCOPED_TRACE (i);
        if (i == 2)
            EXPECT_GT (brightness (image, i, 4), 200);
        else
            EXPECT_LT (brightness (image, i, 4), 60);
    }

    // The first picture was taken while the switch was enabled and serves as the reference for the
    // dimmed one.
    s.control.setEnabled (false);
    const auto dimmed = brightness (testsupport::renderComponent (s.control, 2.0f), 2, 4);
    // Disabled drawing keeps about 40 % of the brightness: a lit 240 should come out near 96, give
    // or take 12.
    EXPECT_NEAR (0.4 * brightness (image, 2, 4), dimmed, 12.0);

    // At -1 no segment is selected, so even the only one stays dark until the index becomes 0.
    Switch single ({ "Link" });
    EXPECT_LT (brightness (testsupport::renderComponent (single.control, 2.0f), 0, 1), 60) << "off lights nothing";
    single.control.setIndex (0);
    EXPECT_GT (brightness (testsupport::renderComponent (single.control, 2.0f), 0, 1), 200);
}

// The switches at the control plate's edges repaint with every frame that repaints
// the band screen beside them. After its first paint a switch's repaint (its glass,
// shadows, lit segment and labels) allocates nothing outside the renderer's own calls,
// and paints what the first paint did.
TEST (SegmentSwitchPaint, ARepaintAllocatesNothingOutsideTheRenderer)
{
    const testsupport::ThemeScope onyx (velko::Skin::onyx);
    // The three cases light a middle segment, light the first one and light nothing.
    const std::pair<juce::StringArray, int> shown[] { { bands, 2 }, { { "OFF", "ON" }, 0 }, { { "Link" }, -1 } };

    for (const auto scale : { 1.0f, 2.0f })
        for (const auto& [labels, index] : shown)
        {
            SCOPED_TRACE (labels.joinIntoString (",") + " at " + juce::String (scale));
            // A new switch for each case and scale, so that no earlier pass has already painted
            // it.
            Switch s (labels);
            s.control.setIndex (index);
            // Stays outside the count, because a first paint may allocate what later paints reuse.
            const auto first = testsupport::renderComponent (s.control, scale);

            // Copying gives a target of the same size and format, and it is made before the
            // counting starts. It is then cleared, so leftover pixels cannot make the pictures
            // match.
            auto again = first.createCopy();
            again.clear (again.getBounds());
            const auto painted = testsupport::paintCountingAllocations (again, scale, s.control, s.control.getLocalBounds());
            EXPECT_EQ (painted.ours, 0u);
            EXPECT_TRUE (testsupport::identical (first, again));
        }
}

} // namespace
