// Every focusable control of the framework through the same events, as a person meets
// them: the pointer, the keyboard, the focus and assistive technology. One row per
// control says what each event does to it. The rule the rows share: keys are read by
// their code alone, Left steps back and Right on, and a disabled control acts on
// nothing and passes its keys on; where a control's design fixes a key otherwise, its
// row shows it (a plain Return for the pearl key, Space and Up-raises for the range
// switch, keys kept while disabled by the icon button and the segment switch).
//
// Menus, the keyboard focus and accessibility handlers need a real window: these run
// under scripts/xvfb-run.sh with VELKO_WINDOW_TESTS=1.
#include "velko_gui/IconButton.h"
#include "velko_gui/Icons.h"
#include "velko_gui/ToggleChip.h"
#include "velko_gui/onyx/GlassDropdown.h"
#include "velko_gui/onyx/PearlKey.h"
#include "velko_gui/onyx/SegmentSwitch.h"
#include "velko_gui/spare/ChoiceBox.h"
#include "velko_gui/spare/GrRangeSwitch.h"
#include "velko_gui/spare/SegmentedChoice.h"
#include "support/Parameters.h"
#include "support/TestProduct.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/MouseEnter.h"
#include "support/gui/RepaintRecorder.h"
#include "support/gui/ThemeScope.h"
#include "support/gui/WindowTest.h"

#include <gtest/gtest.h>

namespace
{
/** What an event does to a control, as its owner and the host see it. */
enum class Does
{
    passes,  // a key the control does not take: it goes on to the parent and the host
    nothing, // taken, or a click, without effect
    acts,    // one click, toggle, menu or parameter gesture; the choice stays
    back,    // one step to the choice before
    on       // one step to the next choice
};

const char* nameOf (Does does)
{
    switch (does)
    {
        case Does::passes: return "passes";
        case Does::nothing: return "nothing";
        case Does::acts: return "acts";
        case Does::back: return "back";
        case Does::on: return "on";
    }
    return "?";
}

//==============================================================================
/** A control with an owner that counts what reaches it. Controls with a choice start
    on the middle one of three or four, so that every step can be seen. */
struct Subject
{
    virtual ~Subject() = default;

    virtual juce::Component& control() = 0;

    /** Back to the starting choice; nothing counted. */
    virtual void reset() {}

    /** The choice shown (0 for controls without one). */
    virtual int choice() const { return 0; }

    /** Where a click picks something new: the next choice, or anywhere on the control. */
    virtual juce::Point<float> target() { return control().getLocalBounds().toFloat().getCentre(); }

    /** The text assistive technology would set to pick the next choice. */
    virtual juce::String nextText() const { return {}; }

    int calls = 0;
};

using Product = testsupport::TestProduct;

juce::AudioParameterChoice& modeOf (Product& product)
{
    return *dynamic_cast<juce::AudioParameterChoice*> (product.apvts.getParameter ("mode"));
}

struct IconButtonSubject : Subject
{
    IconButtonSubject()
    {
        button.setSize (32, 32);
        button.onClick = [this] { ++calls; };
    }

    juce::Component& control() override { return button; }

    velko::IconButton button { velko::icons::undo(), "Undo" };
};

struct ToggleChipSubject : Subject
{
    explicit ToggleChipSubject (Product& p) : product (p) { chip.setSize (84, 24); }

    juce::Component& control() override { return chip; }
    void reset() override { testsupport::editPlain (product, "switch", 0.0f); }

    Product& product;
    velko::ToggleChip chip { "Switch", product.apvts.getParameter ("switch"), &product.undoManager };
};

struct PearlKeySubject : Subject
{
    PearlKeySubject()
    {
        key.setSize (44, 30);
        key.onClick = [this] { ++calls; };
        key.isOn = [] { return false; };
    }

    juce::Component& control() override { return key; }

    velko::onyx::PearlKey key { velko::icons::power(), "Bypass band" };
};

struct SegmentSwitchSubject : Subject
{
    SegmentSwitchSubject()
    {
        bands.setSize (160, 24);
        bands.onChange = [this] (int) { ++calls; };
    }

    juce::Component& control() override { return bands; }
    void reset() override { bands.setIndex (1); }
    int choice() const override { return bands.getIndex(); }
    juce::Point<float> target() override { return { 100.0f, 12.0f }; }

    velko::onyx::SegmentSwitch bands { { "1", "2", "3", "4" }, false, "Band" };
};

/** Controls on the stand-in product's "mode" parameter (A, B, C), started on B. */
struct ModeSubject : Subject
{
    explicit ModeSubject (Product& p) : product (p) {}

    // As the editor would set it: a host's change reaches the undo history's copy of
    // the value only later, and a user's step back to where it was would then look
    // like no change to it.
    void reset() override { testsupport::editPlain (product, "mode", 1.0f); }
    int choice() const override { return mode.getIndex(); }
    juce::String nextText() const override { return mode.choices[mode.getIndex() + 1]; }

    Product& product;
    juce::AudioParameterChoice& mode = modeOf (product);
};

struct GlassDropdownSubject : ModeSubject
{
    explicit GlassDropdownSubject (Product& p) : ModeSubject (p) { dropdown.setSize (120, 26); }

    juce::Component& control() override { return dropdown; }

    velko::onyx::GlassDropdown dropdown;
    velko::onyx::ChoiceAttachment attachment { dropdown, mode, &product.undoManager, {} };
};

struct ChoiceBoxSubject : ModeSubject
{
    explicit ChoiceBoxSubject (Product& p) : ModeSubject (p) { box.setSize (140, 28); }

    juce::Component& control() override { return box; }

    velko::ChoiceBox box { mode, &product.undoManager, "" };
};

struct SegmentedChoiceSubject : ModeSubject
{
    explicit SegmentedChoiceSubject (Product& p) : ModeSubject (p) { segments.setSize (306, 30); }

    juce::Component& control() override { return segments; }
    juce::Point<float> target() override { return { 250.0f, 15.0f }; }

    velko::SegmentedChoice segments { mode, &product.undoManager };
};

struct GrRangeSwitchSubject : Subject
{
    GrRangeSwitchSubject()
    {
        rangeSwitch.setSize (48, 22);
        rangeSwitch.getRange = [this] { return span; };
        rangeSwitch.setRange = [this] (float dB) {
            span = dB;
            ++calls;
        };
    }

    juce::Component& control() override { return rangeSwitch; }
    void reset() override { span = 12.0f; }
    int choice() const override { return rangeSwitch.currentIndex(); }

    float span = 12.0f;
    velko::onyx::GrRangeSwitch rangeSwitch;
};

//==============================================================================
/** One control's row: what each event does to it while it is enabled. */
struct Row
{
    const char* name;
    std::function<std::unique_ptr<Subject> (Product&)> make;
    bool showsHover;
    Does click, releasedOutside, returnKey, shiftReturn, ctrlReturn, space, left, right, up, down, accessibility;
    /** Disabled, it still takes the keys it takes, and does nothing with them. */
    bool takesKeysWhileDisabled;
};

// Test names and failures name the control.
void PrintTo (const Row& row, std::ostream* os) { *os << row.name; }

template <typename SubjectType>
std::unique_ptr<Subject> make (Product&)
{
    return std::make_unique<SubjectType>();
}

template <typename SubjectType>
std::unique_ptr<Subject> makeOnProduct (Product& product)
{
    return std::make_unique<SubjectType> (product);
}

constexpr auto passes = Does::passes, nothing = Does::nothing, acts = Does::acts, back = Does::back, on = Does::on;

const Row rows[] = {
    //                                                           hover  click outside  Return  Shift+R Ctrl+R  Space   Left    Right   Up      Down    a11y   disabled keeps keys
    { "IconButton", make<IconButtonSubject>, true, acts, nothing, acts, acts, acts, passes, passes, passes, passes, passes, acts, true },
    { "ToggleChip", makeOnProduct<ToggleChipSubject>, true, acts, nothing, acts, acts, acts, passes, passes, passes, passes, passes, acts, false },
    { "PearlKey", make<PearlKeySubject>, true, acts, acts, acts, passes, passes, passes, passes, passes, passes, passes, acts, false },
    { "SegmentSwitch", make<SegmentSwitchSubject>, false, on, on, on, on, on, passes, back, on, passes, passes, on, true },
    { "GlassDropdown", makeOnProduct<GlassDropdownSubject>, true, acts, acts, acts, acts, acts, passes, back, on, back, on, acts, false },
    { "ChoiceBox", makeOnProduct<ChoiceBoxSubject>, true, acts, acts, acts, acts, acts, passes, passes, passes, back, on, acts, false },
    { "GrRangeSwitch", make<GrRangeSwitchSubject>, true, acts, acts, acts, acts, acts, acts, back, on, on, back, acts, false },
    { "SegmentedChoice", makeOnProduct<SegmentedChoiceSubject>, true, on, nothing, passes, passes, passes, passes, back, on, back, on, on, false },
};

struct Key
{
    const char* name;
    juce::KeyPress press;
    Does Row::*expected;
};

const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier), ctrl (juce::ModifierKeys::ctrlModifier);

// The arrows with a modifier held do what they do without one.
const Key keys[] = {
    { "Return", juce::KeyPress (juce::KeyPress::returnKey), &Row::returnKey },
    { "Shift+Return", juce::KeyPress (juce::KeyPress::returnKey, shift, 0), &Row::shiftReturn },
    { "Ctrl+Return", juce::KeyPress (juce::KeyPress::returnKey, ctrl, 0), &Row::ctrlReturn },
    { "Space", juce::KeyPress (juce::KeyPress::spaceKey), &Row::space },
    { "Left", juce::KeyPress (juce::KeyPress::leftKey), &Row::left },
    { "Shift+Left", juce::KeyPress (juce::KeyPress::leftKey, shift, 0), &Row::left },
    { "Right", juce::KeyPress (juce::KeyPress::rightKey), &Row::right },
    { "Ctrl+Right", juce::KeyPress (juce::KeyPress::rightKey, ctrl, 0), &Row::right },
    { "Up", juce::KeyPress (juce::KeyPress::upKey), &Row::up },
    { "Ctrl+Up", juce::KeyPress (juce::KeyPress::upKey, ctrl, 0), &Row::up },
    { "Down", juce::KeyPress (juce::KeyPress::downKey), &Row::down },
    { "Shift+Down", juce::KeyPress (juce::KeyPress::downKey, shift, 0), &Row::down },
};

//==============================================================================
struct ControlTable : testsupport::WindowTestOn<::testing::TestWithParam<Row>>
{
    void SetUp() override
    {
        WindowTestOn::SetUp();
        if (IsSkipped())
            return;

        movePointerAway();

        subject = GetParam().make (product);
        auto& c = subject->control();
        c.setTopLeftPosition (10, 10);
        sibling.setBounds (c.getRight() + 10, 10, 20, 20);
        sibling.setWantsKeyboardFocus (true);
        window.addAndMakeVisible (c);
        window.addAndMakeVisible (sibling);
        showWindow ({ 0, 0, sibling.getRight() + 10, c.getBottom() + 10 });
        sibling.grabKeyboardFocus();
        testsupport::pumpMessages (20);
        restart();
    }

    void TearDown() override
    {
        closeMenus();
        WindowTestOn::TearDown();
    }

    juce::Component& control() { return subject->control(); }

    /** The starting choice, with nothing counted and the looks settled. */
    void restart()
    {
        subject->reset();
        subject->calls = 0;
        gestures.reset();
        undoStepsBefore = testsupport::GestureCounter::undoSteps (product.undoManager);
        settle();
    }

    // Display frames at made-up times: the chip's hover and on, the segments' highlight.
    void settle() { clock = testsupport::runFrames (control(), clock + 1.0, 60) + 1.0 / 60.0; }

    juce::Image render()
    {
        settle();
        return testsupport::renderComponent (control(), 2.0f);
    }

    /** Closes any menu the last event opened; whether there was one. */
    static bool closeMenus()
    {
        const auto opened = juce::PopupMenu::dismissAllActiveMenus();

        // A dismissed menu window goes on the message loop; until then it still counts.
        for (int i = 0; i < 100 && juce::PopupMenu::dismissAllActiveMenus(); ++i)
            testsupport::pumpMessages (5);

        return opened;
    }

    /** What the events since restart() did, as their outcome. */
    ::testing::AssertionResult did (Does expected, int choiceBefore)
    {
        const auto menus = closeMenus() ? 1 : 0;
        const auto count = subject->calls + gestures.begins + menus;
        const auto moved = subject->choice() - choiceBefore;
        const auto undoSteps = testsupport::GestureCounter::undoSteps (product.undoManager) - undoStepsBefore;

        // A key that passes on does nothing either.
        const auto wanted = expected == Does::passes ? Does::nothing : expected;
        const auto wantedCount = wanted == Does::nothing ? 0 : 1;
        const auto wantedMove = wanted == Does::back ? -1 : wanted == Does::on ? 1
                                                                               : 0;

        if (count != wantedCount || moved != wantedMove || gestures.open() != 0 || undoSteps != gestures.begins)
            return ::testing::AssertionFailure() << nameOf (wanted) << " expected; " << count << " calls, menus and gestures ("
                                                 << gestures.open() << " open, " << undoSteps << " undo steps), choice moved by "
                                                 << moved;

        return ::testing::AssertionSuccess();
    }

    void useAccessibility()
    {
        auto* handler = control().getAccessibilityHandler();
        ASSERT_NE (nullptr, handler);
        auto& actions = handler->getActions();

        if (actions.contains (juce::AccessibilityActionType::press))
            actions.invoke (juce::AccessibilityActionType::press);
        else if (actions.contains (juce::AccessibilityActionType::showMenu))
            actions.invoke (juce::AccessibilityActionType::showMenu);
        else if (auto* value = handler->getValueInterface(); value != nullptr && ! value->isReadOnly())
            value->setValueAsString (subject->nextText());
        else
            FAIL() << "no way for assistive technology to use it";
    }

    void hover()
    {
        testsupport::mouseEnter (control(), subject->target());
        testsupport::MouseDriver (control()).move (subject->target());
    }

    const testsupport::ThemeScope onyx { velko::Skin::onyx };
    Product product;
    testsupport::GestureCounter gestures { product };
    std::unique_ptr<Subject> subject;
    juce::Component sibling;
    double clock = 1000.0;
    int undoStepsBefore = 0;
};

TEST_P (ControlTable, KeysDoWhatTheRowSays)
{
    for (const auto& key : keys)
    {
        SCOPED_TRACE (key.name);
        const auto expected = GetParam().*key.expected;
        restart();
        const auto before = subject->choice();

        EXPECT_EQ (expected != Does::passes, testsupport::pressKey (control(), key.press)) << "taken";
        EXPECT_TRUE (did (expected, before));
    }

    // Tab is the focus traverser's, never a control's.
    EXPECT_FALSE (testsupport::pressKey (control(), juce::KeyPress (juce::KeyPress::tabKey)));
}

TEST_P (ControlTable, PointerAndAssistiveTechnologyDoWhatTheRowSays)
{
    const auto& row = GetParam();
    testsupport::MouseDriver mouse (control());
    const auto outside = control().getLocalBounds().toFloat().getBottomRight() + juce::Point<float> (20.0f, 20.0f);

    restart();
    auto before = subject->choice();
    mouse.click (subject->target());
    EXPECT_TRUE (did (row.click, before)) << "click";

    restart();
    before = subject->choice();
    mouse.down (subject->target());
    mouse.up (outside);
    EXPECT_TRUE (did (row.releasedOutside, before)) << "pressed inside, released outside";

    restart();
    before = subject->choice();
    useAccessibility();
    EXPECT_TRUE (did (row.accessibility, before)) << "assistive technology";
}

TEST_P (ControlTable, ADisabledControlDoesNothingAndShowsNoHover)
{
    const auto& row = GetParam();
    control().setEnabled (false);
    restart();
    const auto before = subject->choice();
    const auto idle = render();

    for (const auto& key : keys)
    {
        SCOPED_TRACE (key.name);
        const auto takes = row.*key.expected != Does::passes && row.takesKeysWhileDisabled;
        EXPECT_EQ (takes, testsupport::pressKey (control(), key.press)) << "taken";
    }

    testsupport::MouseDriver mouse (control());
    mouse.click (subject->target());
    mouse.click (subject->target(), juce::ModifierKeys::rightButtonModifier);
    useAccessibility();
    EXPECT_TRUE (did (Does::nothing, before));

    hover();
    EXPECT_TRUE (testsupport::identical (idle, render())) << "lit under the mouse";
}

TEST_P (ControlTable, HoverShowsAndGoesWithThePointer)
{
    const auto idle = render();
    hover();
    EXPECT_EQ (GetParam().showsHover, ! testsupport::identical (idle, render()));

    testsupport::MouseDriver (control()).exit ({ -50.0f, -50.0f });
    EXPECT_TRUE (testsupport::identical (idle, render()));
}

TEST_P (ControlTable, DisablingRepaintsAndDropsTheHoverAndThePress)
{
    const auto idle = render();
    testsupport::MouseDriver mouse (control());
    hover();
    mouse.down (subject->target());
    closeMenus();
    restart(); // a control that acts on the press has done so: back to the start

    auto& recorder = testsupport::RepaintRecorder::attach (control());
    control().setEnabled (false);
    EXPECT_TRUE (recorder.any()) << "disabling left the enabled look on screen";
    control().setCachedComponentImage (nullptr);

    const auto before = subject->choice();
    mouse.up (subject->target());
    EXPECT_TRUE (did (Does::nothing, before)) << "released while disabled";

    control().setEnabled (true);
    EXPECT_TRUE (testsupport::identical (idle, render())) << "the hover or the press outlived the disabling";
}

TEST_P (ControlTable, FocusShowsItsRingAndRepaints)
{
    const auto unfocused = render();

    auto& gained = testsupport::RepaintRecorder::attach (control());
    control().grabKeyboardFocus();
    testsupport::pumpMessages (20);
    ASSERT_TRUE (control().hasKeyboardFocus (false));
    EXPECT_TRUE (gained.any());
    control().setCachedComponentImage (nullptr);
    EXPECT_FALSE (testsupport::identical (unfocused, render())) << "no ring";

    auto& lost = testsupport::RepaintRecorder::attach (control());
    sibling.grabKeyboardFocus();
    testsupport::pumpMessages (20);
    ASSERT_FALSE (control().hasKeyboardFocus (false));
    EXPECT_TRUE (lost.any());
    control().setCachedComponentImage (nullptr);
    EXPECT_TRUE (testsupport::identical (unfocused, render())) << "the ring stayed";
}

// The prefix puts them with the other window tests (gtest's filter Windowed*).
INSTANTIATE_TEST_SUITE_P (Windowed, ControlTable, ::testing::ValuesIn (rows),
                          [] (const ::testing::TestParamInfo<Row>& named) { return std::string (named.param.name); });

} // namespace
