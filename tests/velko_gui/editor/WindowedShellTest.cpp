// The editor shell in a real window on a display: the opening size on the screen, the
// keyboard focus, help texts under the real mouse dispatch, the resize corner and a host
// resize. These run under scripts/xvfb-run.sh with VELKO_WINDOW_TESTS=1.
#include "HeaderTestSupport.h"
#include "ShellTestEditor.h"

#include "support/gui/GuiTestSupport.h"
#include "support/gui/WindowTest.h"

#include <gtest/gtest.h>

using shelltest::ShellTestEditor;

namespace
{
// A plug-in host's view, as JUCE's VST3 wrapper builds it: a window whose only child is
// the editor, following the editor's size and giving the editor its own when the user
// resizes the window.
struct HostView : juce::Component
{
    void childBoundsChanged (juce::Component* child) override
    {
        if (followsChild)
            setSize (child->getWidth(), child->getHeight());
    }

    void resized() override
    {
        if (auto* child = getChildComponent (0); child != nullptr && followsChild)
            child->setBounds (getLocalBounds());
    }

    bool followsChild = true;
};

struct WindowedShell : testsupport::OnDisplay<>
{
    void TearDown() override
    {
        if (editor != nullptr)
            view.removeChildComponent (editor.get());

        view.removeFromDesktop();
        editor.reset();
        EXPECT_TRUE (testsupport::waitForPlates());
    }

    ShellTestEditor& show()
    {
        // The server's real pointer would otherwise sit wherever the last run left it,
        // possibly inside the new window, and its crossing and motion events would mix
        // with the synthetic ones below.
        juce::Desktop::setMousePosition ({ 1270, 1015 });
        testsupport::pumpMessages (20);

        editor = std::make_unique<ShellTestEditor> (processor);
        view.addAndMakeVisible (*editor);
        view.setBounds (editor->getBounds());
        view.addToDesktop (juce::ComponentPeer::windowIsResizable);
        view.setVisible (true);
        testsupport::pumpMessages (300);
        // A size change is part of a live resize only once a cache has asked the editor
        // for its scale: on a busy machine the first paint can come later than the pause.
        EXPECT_TRUE (shelltest::pumpUntil ([this] { return editor->plate.paints > 0; })) << "the window painted";
        return *editor;
    }

    juce::Point<int> size() const { return { editor->getWidth(), editor->getHeight() }; }

    // A real mouse event at `position` of the editor, through the window's peer.
    void mouse (juce::Point<int> position, juce::ModifierKeys modifiers = {})
    {
        auto* peer = view.getPeer();
        ASSERT_NE (nullptr, peer);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                view.getLocalPoint (editor.get(), position).toFloat(), modifiers,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
        testsupport::pumpMessages (20);
    }

    // A point of the content (design coordinates) in the editor.
    juce::Point<int> inEditor (const juce::Component& c, juce::Point<int> position) const
    {
        return editor->getLocalPoint (&c, position);
    }

    testsupport::SkinLock onyxLock { velko::Skin::onyx };
    testsupport::TestProduct processor;
    HostView view;
    std::unique_ptr<ShellTestEditor> editor;
};

TEST_F (WindowedShell, OpensWithinTheScreenWithoutFocusKeepingTheSavedScale)
{
    processor.setUiScale (3.0f);
    auto& e = show();

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (e.getScreenBounds());
    ASSERT_NE (nullptr, display);
    const auto userArea = display->userArea;
    // It opens with room assumed for the host's window and takes the room measured once
    // the window system tells, a few of its checks later on a busy machine.
    EXPECT_TRUE (shelltest::pumpUntil ([&] { return e.getWidth() == userArea.getWidth() || e.getHeight() == userArea.getHeight(); }))
        << "as large as fits: " << size().toString();
    EXPECT_LE (e.getWidth(), userArea.getWidth());
    EXPECT_LE (e.getHeight(), userArea.getHeight());
    EXPECT_NEAR (1.5, (double) e.getWidth() / e.getHeight(), 0.003);
    EXPECT_TRUE (e.resizableCorner != nullptr && e.resizableCorner->isShowing()) << "the corner is on the screen";
    EXPECT_FLOAT_EQ (3.0f, processor.getUiScale()) << "a larger screen opens it at 3x again";

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    EXPECT_TRUE (focused == nullptr || ! e.isParentOf (focused)) << focused->getName();

    // The Linux peer offers the software renderer only: a live resize switches nothing.
    EXPECT_EQ (juce::StringArray ("Software Renderer"), view.getPeer()->getAvailableRenderingEngines());
}

TEST_F (WindowedShell, HelpFollowsTheRealMouse)
{
    auto& e = show();
    const juce::String plateHelp = e.plate.getProperties()[velko::helpProperty];

    mouse (inEditor (e.bypassChip, { 40, 10 }));
    EXPECT_EQ (velko::FooterBar::helpFor (&e.bypassChip), e.footer.getHelpText());
    EXPECT_TRUE (e.footer.getHelpText().startsWith ("Bypass:"));

    mouse (inEditor (e.plate.legend, { 20, 10 }));
    EXPECT_EQ (plateHelp, e.footer.getHelpText()) << "a child without help shows its plate's";

    mouse (inEditor (e.screen, { 20, 20 }));
    EXPECT_TRUE (e.footer.getHelpText().isEmpty()) << "no help: the hint";

    mouse (inEditor (e.matchChip, { 40, 10 }));
    EXPECT_TRUE (e.footer.getHelpText().startsWith ("Match:"));

    // A right click on "Bypass" starts the comparison where Alt-click is the window manager's.
    mouse (inEditor (e.bypassChip, { 40, 10 }));
    mouse (inEditor (e.bypassChip, { 40, 10 }), juce::ModifierKeys::rightButtonModifier);
    mouse (inEditor (e.bypassChip, { 40, 10 }));
    EXPECT_TRUE (processor.bypassCompareActive);
    EXPECT_TRUE (e.matchChip.isOn());
}

TEST_F (WindowedShell, CornerDragKeepsTheProportionsAndAHostResizeSettlesOnThem)
{
    auto& e = show();
    ASSERT_EQ (juce::Point<int> (960, 640), size());

    // The synthetic drag below leaves the server's real buttons up: the editor reads the
    // button of the events instead, as it reads the real one when a user drags. Each pick
    // of the software renderer starts a live resize, each pick back ends it.
    e.isMouseButtonDown = [] { return juce::Desktop::getInstance().getMainMouseSource().isDragging(); };
    std::vector<int> selections;
    e.setRenderingEngines (std::make_unique<shelltest::FakeEngines> (juce::StringArray { "OpenGL Renderer", "Software Renderer" },
                                                                     0, selections));
    const auto settled = [&selections] (size_t picks) {
        return shelltest::pumpUntil ([&] { return selections.size() >= picks; });
    };

    // Drag the resize corner right and a little down.
    const juce::Point<int> corner (955, 635);
    mouse (corner);
    mouse (corner, juce::ModifierKeys::leftButtonModifier);
    for (int step = 1; step <= 6; ++step)
        mouse (corner + juce::Point<int> (20 * step, 3 * step), juce::ModifierKeys::leftButtonModifier);
    mouse (corner + juce::Point<int> (120, 18));

    EXPECT_EQ (juce::Point<int> (1080, 720), size()) << "the width decides, the proportions stay";
    EXPECT_EQ (juce::Point<int> (view.getWidth(), view.getHeight()), size()) << "the host follows";

    // The drag settles as one live resize, on the size it reached. Waited for: a resize of
    // the host's within the settling time would count as part of the same one.
    ASSERT_TRUE (settled (2));
    EXPECT_EQ ((std::vector<int> { 1, 0 }), selections);
    EXPECT_EQ (juce::Point<int> (1080, 720), size()) << "no other size asked for";

    // The host window widened by its edge: the editor fills it, then asks for the
    // proportions at the new width.
    view.setSize (1140, 720);
    EXPECT_EQ (juce::Point<int> (1140, 720), size());
    EXPECT_EQ (juce::Rectangle<int> (30, 0, 1080, 720), e.content.getBoundsInParent());
    ASSERT_TRUE (settled (4));
    EXPECT_EQ ((std::vector<int> { 1, 0, 1, 0 }), selections);
    EXPECT_EQ (juce::Point<int> (1140, 760), size());
    EXPECT_EQ (juce::Point<int> (1140, 760), juce::Point<int> (view.getWidth(), view.getHeight()));
}

TEST_F (WindowedShell, AViewItsHostHasNotSizedYetTellsNothingOfTheRoomTheHostTakes)
{
    // Ardour 7 gives the view a moment of 1 x 1 pixels in a window of the full size when
    // it shows it. Measured then, the host's window would seem to take the whole screen
    // around the editor, and the editor could grow no more.
    editor = std::make_unique<ShellTestEditor> (processor);
    const juce::Point<int> opened { editor->getWidth(), editor->getHeight() };
    view.followsChild = false;
    view.addAndMakeVisible (*editor);
    view.setSize (opened.x, opened.y);
    editor->setSize (1, 1);
    view.addToDesktop (juce::ComponentPeer::windowIsResizable);
    view.setVisible (true);
    testsupport::pumpMessages (400);

    editor->setSize (opened.x, opened.y);
    view.followsChild = true;
    testsupport::pumpMessages (400);

    EXPECT_GT (editor->constrainer.getMaximumWidth(), opened.x);
    EXPECT_GT (editor->constrainer.getMaximumHeight(), opened.y);
}

TEST_F (WindowedShell, MenuSizesAndProportionRequestsStayWithinTheScreen)
{
    auto& e = show();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (e.getScreenBounds());
    ASSERT_NE (nullptr, display);
    const auto userArea = display->userArea;
    ASSERT_LT (userArea.getWidth(), 1920) << "a screen smaller than the editor at 200 %";

    const auto withinTheScreen = [&] {
        EXPECT_LE (e.getWidth(), userArea.getWidth());
        EXPECT_LE (e.getHeight(), userArea.getHeight());
        EXPECT_TRUE (e.getWidth() == userArea.getWidth() || e.getHeight() == userArea.getHeight()) << "as large as fits";
        EXPECT_NEAR (1.5, (double) e.getWidth() / e.getHeight(), 0.003) << size().toString();
    };

    // The menu's 200 %: as large as fits, and the pick saved for a larger screen.
    const auto menu = e.header.createSettingsMenu();
    const auto* largest = headertest::MenuCatcher::find (menu, "200%");
    ASSERT_TRUE (largest != nullptr && largest->action != nullptr);
    largest->action();
    testsupport::pumpMessages (400);
    withinTheScreen();
    EXPECT_FLOAT_EQ (2.0f, processor.getUiScale());

    // The host's window made taller than the proportions: the editor asks for them, no
    // larger than the screen.
    view.setSize (userArea.getWidth() - 10, userArea.getHeight() - 10);
    ASSERT_TRUE (shelltest::pumpUntil ([&] { return size() != juce::Point<int> (userArea.getWidth() - 10, userArea.getHeight() - 10); }));
    withinTheScreen();
}

} // namespace

namespace
{
// Real X key events through xdotool to whatever window has the X input focus.
bool typeWithXdotool (const juce::StringArray& arguments)
{
    juce::ChildProcess xdotool;
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    if (! xdotool.start (command))
        return false;

    const auto output = xdotool.readAllProcessOutput();
    const auto exitCode = xdotool.getExitCode();
    if (exitCode != 0)
        ADD_FAILURE() << command.joinIntoString (" ") << " exited with " << exitCode << ": " << output;
    return exitCode == 0;
}
} // namespace

TEST_F (WindowedShell, PresetBrowserOpensFromTheFieldAndTypedKeysReachItsSearchBox)
{
    auto& e = show();
    const auto field = inEditor (e.header.presetField, { 100, 17 });
    mouse (field, juce::ModifierKeys::leftButtonModifier);
    mouse (field);

    auto* browser = e.header.getBrowser();
    ASSERT_NE (nullptr, browser);
    EXPECT_TRUE (browser->isShowing());
    EXPECT_TRUE (shelltest::pumpUntil ([&] { return browser->searchBox.hasKeyboardFocus (false); }))
        << "the search box takes the keyboard focus when the browser opens";

    // The X input focus on the plug-in's window, as a host gives it when the user clicks in.
    const auto window = (juce::uint64) (juce::pointer_sized_int) view.getPeer()->getNativeHandle();
    ASSERT_TRUE (typeWithXdotool ({ "windowfocus", "--sync", juce::String (window) }));
    ASSERT_TRUE (typeWithXdotool ({ "type", "--delay", "20", "warm" }));
    EXPECT_TRUE (shelltest::pumpUntil ([&] { return browser->getQuery() == "warm"; })) << browser->getQuery();
    // The search box reports a change with a message of its own, after its text changed.
    EXPECT_TRUE (shelltest::pumpUntil ([&] { return browser->getRows().front().text.endsWith ("presets"); }));

    // Down and Return from the keyboard load the second match and close the browser.
    ASSERT_GE (browser->getRows().size(), 3u);
    const auto second = browser->getRows()[2].text;
    ASSERT_TRUE (typeWithXdotool ({ "key", "--delay", "20", "Down", "Return" }));
    EXPECT_TRUE (shelltest::pumpUntil ([&] { return e.header.getBrowser() == nullptr; }));
    EXPECT_EQ (second, processor.presetManager.getCurrentName());
}

TEST_F (WindowedShell, PresetBrowserClosesOnAClickElsewhereAndSurvivesTheEditorClosingWithItsMenuOpen)
{
    auto& e = show();
    const auto field = inEditor (e.header.presetField, { 100, 17 });
    const auto plate = inEditor (e.plate, { 200, 100 });

    mouse (field, juce::ModifierKeys::leftButtonModifier);
    mouse (field);
    ASSERT_NE (nullptr, e.header.getBrowser());
    mouse (plate, juce::ModifierKeys::leftButtonModifier);
    mouse (plate);
    EXPECT_TRUE (shelltest::pumpUntil ([&] { return e.header.getBrowser() == nullptr; }));

    // The actions menu open on the screen when the editor goes.
    mouse (field, juce::ModifierKeys::leftButtonModifier);
    mouse (field);
    ASSERT_NE (nullptr, e.header.getBrowser());
    const auto more = inEditor (e.header.getBrowser()->moreKey, { 30, 14 });
    mouse (more, juce::ModifierKeys::leftButtonModifier);
    mouse (more);
    EXPECT_TRUE (e.header.getBrowser()->isMenuOpen());

    view.removeChildComponent (editor.get());
    editor.reset();
    testsupport::pumpMessages (200);

    // The same with the settings menu on the screen.
    auto& second = show();
    const auto settings = inEditor (second.header.settingsButton, { 15, 17 });
    const auto windows = juce::Desktop::getInstance().getNumComponents();
    mouse (settings, juce::ModifierKeys::leftButtonModifier);
    mouse (settings);
    EXPECT_TRUE (shelltest::pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() > windows; }))
        << "the menu is on the screen";
    view.removeChildComponent (editor.get());
    editor.reset();
    testsupport::pumpMessages (200);
}
