#include "ShellTestEditor.h"

#include "velko_gui/LookAndFeel.h"
#include "velko_gui/UserSettings.h"
#include "velko_gui/onyx/OnyxColours.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

using shelltest::FakeEngines;
using shelltest::pumpUntil;
using shelltest::ShellTestEditor;
using velko::Skin;

namespace
{
bool displayConnected()
{
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

// The editor shell on the framework's test product, under the onyx lock a product sets.
struct EditorShell : ::testing::Test
{
    EditorShell()
    {
        // Starts the undo history empty, so the chip tests can count steps from zero whatever
        // building the product recorded.
        processor.undoManager.clearUndoHistory();
    }

    // Reduces the parameter to exactly 0 or 1 at the half-way point, so tests can compare it with
    // plain equality.
    float bypassValue() const { return processor.getBypassParameter()->getValue() >= 0.5f ? 1.0f : 0.0f; }

    ShellTestEditor& open()
    {
        // A second call builds the new editor before the old one is destroyed, so both exist for a
        // moment. References returned earlier are invalid afterwards.
        editor = std::make_unique<ShellTestEditor> (processor);
        return *editor;
    }

    // The order of these members matters: the lock is set before the editor is built, and on the
    // way out the editor goes first, then the processor it refers to, then the lock.
    testsupport::SkinLock onyxLock { Skin::onyx };
    testsupport::TestProduct processor;
    std::unique_ptr<ShellTestEditor> editor;
};

TEST_F (EditorShell, OpensAtTheSavedScaleWithinTheLimits)
{
    // The first case opens at 2880 x 1920, more than many screens can show, so the table is
    // checked just where JUCE reports no display.
    if (displayConnected())
        GTEST_SKIP() << "a display is connected: the window test covers opening on a screen";

    struct Case
    {
        std::optional<float> saved;
        juce::Point<int> size;
        float savedAfter;
    };

    // The design size is 960 x 640 and the scale runs from 0.6 to 3. A saved 5.0 becomes 3, so
    // 2880 x 1920, and 0.2 becomes 0.6, so 576 x 384; the limited value is also written back. With
    // nothing saved the scale is 1.
    const Case cases[] = {
        { 5.0f, { 2880, 1920 }, 3.0f },
        { 0.2f, { 576, 384 }, 0.6f },
        { 1.0f, { 960, 640 }, 1.0f },
        { std::nullopt, { 960, 640 }, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.saved.has_value() ? juce::String (*c.saved) : juce::String ("none"));
        // A new product for each case, so the scale written back by one case is not the saved
        // scale of the next.
        testsupport::TestProduct fresh;
        if (c.saved.has_value())
            fresh.setUiScale (*c.saved);

        ShellTestEditor shown (fresh);
        EXPECT_EQ (c.size, juce::Point<int> (shown.getWidth(), shown.getHeight()));
        EXPECT_FLOAT_EQ (c.savedAfter, fresh.getUiScale());
        // getBounds leaves out the component's transform, so it stays at the design size at each
        // scale. The scaled size shows in getBoundsInParent.
        EXPECT_EQ (juce::Rectangle<int> (960, 640), shown.content.getBounds()) << "the content keeps the design size";
    }
}

TEST_F (EditorShell, ContentIsScaledAsAWholeAndCentred)
{
    auto& e = open();

    // The smaller of the two ratios sets the scale: 1000 / 960 is above 1 but 640 / 640 is 1. The
    // 40 spare pixels in width are split, 20 on each side.
    e.setSize (1000, 640);
    EXPECT_EQ (juce::Rectangle<int> (20, 0, 960, 640), e.content.getBoundsInParent());
    EXPECT_FLOAT_EQ (1.0f, processor.getUiScale());

    // Here the width decides: 1920 / 960 is 2, while 1400 / 640 is about 2.19. The content is 1280
    // high, and the 120 pixels left over put it 60 down.
    e.setSize (1920, 1400);
    EXPECT_EQ (juce::Rectangle<int> (0, 60, 1920, 1280), e.content.getBoundsInParent());
    EXPECT_FLOAT_EQ (2.0f, processor.getUiScale());

    // An empty window (some hosts hide the view that way) keeps the saved scale.
    e.setSize (0, 0);
    EXPECT_FLOAT_EQ (2.0f, processor.getUiScale());

    e.header.onScale (1.5f);
    EXPECT_EQ (juce::Point<int> (1440, 960), juce::Point<int> (e.getWidth(), e.getHeight()));
    // Limited to 3 before it is used, so 2880 x 1920.
    e.applyScale (7.0f);
    EXPECT_EQ (juce::Point<int> (2880, 1920), juce::Point<int> (e.getWidth(), e.getHeight()));
}

TEST_F (EditorShell, HeaderFooterChipsAndBodyAtTheDesignSize)
{
    auto& e = open();
    // The body is what the two bars leave: 640 - 52 - 32 = 556.
    EXPECT_EQ (juce::Rectangle<int> (0, 52, 960, 556), e.body);
    EXPECT_EQ (juce::Rectangle<int> (0, 0, 960, 52), e.header.getBounds());
    EXPECT_EQ (juce::Rectangle<int> (0, 608, 960, 32), e.footer.getBounds());
    // The chips are placed in the footer's coordinates, from the right with gaps of 8: 960 - 8 -
    // 96 = 856, then 856 - 8 - 84 = 764, then 764 - 8 - 104 = 652.
    EXPECT_EQ (juce::Rectangle<int> (856, 6, 96, 22), e.bypassChip.getBounds());
    EXPECT_EQ (juce::Rectangle<int> (764, 6, 84, 22), e.deltaChip.getBounds());
    EXPECT_EQ (juce::Rectangle<int> (652, 6, 104, 22), e.matchChip.getBounds());
    EXPECT_EQ (&e.footer, e.bypassChip.getParentComponent());

    // The window's size never changes the content's own layout.
    const auto layouts = e.bodyLayouts;
    // The new size reaches the content as a transform, so the count of body layouts must not move.
    e.setSize (1500, 1000);
    EXPECT_EQ (layouts, e.bodyLayouts);
}

TEST_F (EditorShell, SkinComesFromTheLockThenTheOverrideThenTheUser)
{
    // The stored choice differs from the override set below, so the first check can tell which of
    // the two won.
    velko::UserSettings::setSkin (Skin::dark);

    {
        // Lifts the fixture's onyx lock for this block and sets an override instead. When the
        // block ends the onyx lock applies again, which the second half of the test needs.
        const testsupport::SkinLock unlocked ({}, Skin::instrument);
        ShellTestEditor light (processor);
        EXPECT_EQ (Skin::instrument, velko::Theme::get().skin);
        EXPECT_EQ (juce::Rectangle<int> (26, 14, 908, 52), light.header.getBounds());
        // In this skin the header is inset by 26 at both sides (960 - 2 x 26 = 908), and the body
        // starts where it ends: 14 + 52 = 66.
        EXPECT_EQ (juce::Rectangle<int> (26, 66, 908, 522), light.body);

        // A skin picked in the menu is stored and shown; the layout follows it.
        light.header.onSkin (Skin::instrument);
        EXPECT_EQ (Skin::instrument, velko::UserSettings::getSkin());
        // The override ranks above the user's choice, so it has to go before the dark skin picked
        // next can show.
        velko::Theme::skinOverride().reset();
        light.header.onSkin (Skin::dark);
        EXPECT_EQ (Skin::dark, velko::Theme::get().skin);
        EXPECT_EQ (juce::Rectangle<int> (0, 52, 960, 556), light.body);
    }

    // Under the product's lock the user's choice is stored but onyx stays.
    auto& e = open();
    EXPECT_EQ (Skin::onyx, velko::Theme::get().skin);
    e.header.onSkin (Skin::instrument);
    EXPECT_EQ (Skin::instrument, velko::UserSettings::getSkin());
    EXPECT_EQ (Skin::onyx, velko::Theme::get().skin);
    EXPECT_EQ (juce::Rectangle<int> (0, 52, 960, 556), e.body);
}

TEST_F (EditorShell, LightAndDarkSkinsPaintTheirOwnBackgrounds)
{
    {
        const testsupport::SkinLock light ({}, Skin::instrument);
        ShellTestEditor e (processor);
        const auto image = testsupport::renderComponent (e.content);
        const auto& theme = velko::Theme::get();
        // The three points lie outside the header and body of this skin: x = 5 near the window's
        // edge, x = 18 just left of the inset at 26, and y = 638 under the body, which ends at
        // 588.
        EXPECT_TRUE (testsupport::coloursNear (image.getPixelAt (5, 300), theme.frame, 2)) << "the frame";
        EXPECT_TRUE (testsupport::coloursNear (image.getPixelAt (18, 300), theme.widget, 2)) << "the panel";
        EXPECT_TRUE (testsupport::coloursNear (image.getPixelAt (480, 638), theme.frame, 2)) << "below the panel's foot";
    }

    {
        const testsupport::SkinLock dark ({}, Skin::dark);
        ShellTestEditor e (processor);
        const auto image = testsupport::renderComponent (e.content);

        // The main accent glows from the upper left, the grain makes neighbours differ.
        const auto glow = image.getPixelAt (173, 100), plain = image.getPixelAt (800, 100);
        EXPECT_GT (glow.getBlue(), plain.getBlue() + 4) << glow.toDisplayString (false) << " " << plain.toDisplayString (false);
        int differing = 0;
        // Compares 64 pairs of neighbours in one row of the plain area. A smooth background would
        // give few differences, so more than 8 show the grain.
        for (int x = 700; x < 764; ++x)
            differing += image.getPixelAt (x, 100) != image.getPixelAt (x + 1, 100) ? 1 : 0;
        EXPECT_GT (differing, 8);
        // The grain has to be the same each time it is drawn; two renders must match pixel for
        // pixel.
        EXPECT_TRUE (testsupport::identical (image, testsupport::renderComponent (e.content)));
    }
}

TEST_F (EditorShell, NoControlIsGivenTheKeyboardFocusWhenOpening)
{
    auto& e = open();
    EXPECT_TRUE (e.isKeyboardFocusContainer());
    const auto traverser = e.createKeyboardFocusTraverser();
    // The default component is the one that would receive the focus when the editor is given it.
    // None here means that no chip takes the keyboard as the window opens.
    EXPECT_EQ (nullptr, traverser->getDefaultComponent (&e));

    // Tab still reaches the chips.
    const auto focusable = traverser->getAllComponents (&e);
    EXPECT_TRUE (std::find (focusable.begin(), focusable.end(), &e.bypassChip) != focusable.end());
}

//==============================================================================
// The live resize and the request for the design proportions.

// Stands in for a host window: records the editor's sizes and follows them, sets the
// editor back to its own size, or ignores them. One that keeps its opening size answers
// as Ardour answers a resizable view, a moment later: its window follows, but never gets
// smaller than the size it had when the editor was added.
struct HostWindow : juce::Component
{
    enum Answer
    {
        follows,
        refuses,
        ignores,
        keepsOpeningSize
    };

    explicit HostWindow (Answer howItAnswers) : answer (howItAnswers) {}

    // Records each size before answering it. A refusing host calls this again from inside its own
    // setBounds, so the size it restores is recorded too; the second call finds the bounds equal
    // and ends there.
    void childBoundsChanged (juce::Component* child) override
    {
        sizes.push_back ({ child->getWidth(), child->getHeight() });

        if (answer == follows)
            setSize (child->getWidth(), child->getHeight());
        else if (answer == refuses && child->getBounds() != getLocalBounds())
            child->setBounds (getLocalBounds());
        else if (answer == keepsOpeningSize)
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<HostWindow> (this)] {
                // By the time the message arrives the host may be gone or the editor removed from
                // it, so both are checked. The answer is for the size the child has then, not the
                // one it had when the message was posted.
                if (auto* host = safe.getComponent(); host != nullptr && host->getNumChildComponents() > 0)
                    host->answerWithAtLeastTheOpeningSize (*host->getChildComponent (0));
            });
    }

    // Runs when a child is added or removed, but the size is kept just once, while `opening` is
    // still zero. The host therefore has to be given its size before the editor is added.
    void childrenChanged() override
    {
        if (opening.isOrigin())
            opening = { getWidth(), getHeight() };
    }

    // With an opening size of 960 x 640, a child of 720 x 480 leaves the host at 960 x 640 and is
    // itself stretched to that. The stretch posts one more answer, which changes nothing and so
    // ends the exchange.
    void answerWithAtLeastTheOpeningSize (juce::Component& child)
    {
        setSize (std::max (child.getWidth(), opening.x), std::max (child.getHeight(), opening.y));
        child.setBounds (getLocalBounds());
    }

    int count (juce::Point<int> size) const { return (int) std::count (sizes.begin(), sizes.end(), size); }

    const Answer answer;
    std::vector<juce::Point<int>> sizes;
    juce::Point<int> opening;
};

struct LiveResize : EditorShell
{
    LiveResize()
    {
        auto& e = open();
        // The test's flag stands in for the real mouse button, so a drag can be held for as long
        // as a test needs.
        e.isMouseButtonDown = [this] { return buttonDown; };
        // Index 0, OpenGL, is the current engine and index 1 is the software renderer. Each switch
        // adds the chosen index to `selections`, in order.
        e.setRenderingEngines (std::make_unique<FakeEngines> (juce::StringArray { "OpenGL Renderer", "Software Renderer" },
                                                              0, selections));
        e.scaleForCaches (2.0f); // a plate has been painted
    }

    juce::Point<int> size() const { return { editor->getWidth(), editor->getHeight() }; }

    // Whether the editor is in a live resize: it then answers with the recorded scale.
    bool live() const
    {
        // Asks for 3.5 while 2.0 is recorded. In a live resize the answer is the recorded 2.0,
        // below the limit of 3; otherwise it is 3.5.
        const auto answer = editor->scaleForCaches (3.5f);
        // Outside a live resize the question above has just recorded 3.5, so 2.0 is put back.
        // Without this, the next call during a live resize would answer 3.5 and look settled.
        editor->scaleForCaches (2.0f);
        return answer < 3.0f;
    }

    bool buttonDown = false;
    std::vector<int> selections;
};

TEST_F (LiveResize, AHostResizeSettlesIntoOneRequestForTheDesignProportions)
{
    HostWindow host (HostWindow::follows);
    host.setSize (1000, 640);
    host.addAndMakeVisible (*editor);
    // 1000 x 640 is wider than 3:2. Settling keeps the width and asks for the height that goes
    // with it, 1000 / 1.5 = 667.
    editor->setSize (1000, 640);
    EXPECT_TRUE (live());
    EXPECT_EQ ((std::vector<int> { 1 }), selections) << "the software renderer while the window is dragged";
    EXPECT_FLOAT_EQ (2.0f, editor->scaleForCaches (3.0f)) << "caches keep the scale recorded before";

    ASSERT_TRUE (pumpUntil ([this] { return ! live(); }));
    // The count covers all sizes the host has seen, so a repeated request for the same size would
    // fail here.
    EXPECT_EQ (1, host.count ({ 1000, 667 }));
    EXPECT_EQ (juce::Point<int> (1000, 667), size());
    EXPECT_EQ (juce::Point<int> (1000, 667), juce::Point<int> (host.getWidth(), host.getHeight()));
    EXPECT_FALSE (live());
    EXPECT_EQ ((std::vector<int> { 1, 0 }), selections) << "the engine comes back";
    EXPECT_FLOAT_EQ (3.0f, editor->scaleForCaches (3.0f)) << "caches render at the true scale again";
}

TEST_F (LiveResize, AWindowWithinFourTenthsOfAPercentOfTheProportionsKeepsItsSize)
{
    // 961 / 640 is about 1.5016, some 0.1 % off 1.5, so no request follows. Without this tolerance
    // the editor would ask for a change of a single pixel.
    editor->setSize (961, 640);
    ASSERT_TRUE (pumpUntil ([this] { return ! live(); }));
    EXPECT_EQ (juce::Point<int> (961, 640), size());
}

TEST_F (LiveResize, AHostThatRefusesIsAskedOnceAndThenFilled)
{
    HostWindow host (HostWindow::refuses);
    host.setSize (1000, 640);
    host.addAndMakeVisible (*editor);
    // The request for 1000 x 667 is set back at once by the host, so the editor ends at the host's
    // 1000 x 640 with the content centred in it.
    editor->setSize (1000, 640);

    ASSERT_TRUE (pumpUntil ([this] { return ! live(); }));
    // Goes on pumping after the resize has settled, so a second request started by the refusal
    // would have time to show up.
    testsupport::pumpMessages (400);
    EXPECT_EQ (1, host.count ({ 1000, 667 })) << "the same size is never requested twice";
    EXPECT_EQ (juce::Point<int> (1000, 640), size());
}

TEST_F (LiveResize, FillingAHostWindowThatDidNotFollowKeepsTheLimits)
{
    // The editor takes its parent's size, each side limited by itself: 3000 x 1900 becomes 2880 x
    // 1900, and 500 x 380 becomes 576 x 384. The limits win over filling the window exactly.
    for (const auto& [window, expected] : { std::pair { juce::Point<int> (3000, 1900), juce::Point<int> (2880, 1900) },
                                            std::pair { juce::Point<int> (500, 380), juce::Point<int> (576, 384) } })
    {
        SCOPED_TRACE (window.toString());
        HostWindow host (HostWindow::ignores);
        host.setSize (window.x, window.y);
        host.addAndMakeVisible (*editor);
        editor->setSize (window.x, window.y);
        ASSERT_TRUE (pumpUntil ([this] { return ! live(); }));
        EXPECT_EQ (expected, size());
        host.removeChildComponent (editor.get());
    }
}

TEST_F (LiveResize, AViewItsHostHasNotSizedYetIsNoSizeToSaveOrToSettleOn)
{
    // Ardour 7 shows a plug-in's view at 1 x 1 pixels for a moment (GTK's size before it
    // lays the view out), on a busy machine longer than a resize takes to settle, then at
    // its size again: alone, and right after a resize of the host's. Its window follows
    // any size the view asks for (the editor came up at 60 % once so).
    for (const auto resizedFirst : { false, true })
    {
        SCOPED_TRACE (resizedFirst ? "right after a resize" : "alone");
        HostWindow host (HostWindow::follows);
        host.setSize (960, 640);
        host.addAndMakeVisible (*editor);
        // Gives each pass the same saved scale, which the checks below expect to find untouched.
        processor.setUiScale (1.0f);

        // The height limits this size to a scale of 1 as well, so the expected saved scale is the
        // same in both passes.
        if (resizedFirst)
            editor->setSize (1000, 640);

        editor->setSize (1, 1);
        testsupport::pumpMessages (500);
        EXPECT_EQ (juce::Point<int> (1, 1), size()) << "nothing asked of the host";
        // The last size the host saw is still 1 x 1. A request for the design proportions would
        // have come after it, and this host would have followed.
        EXPECT_EQ (juce::Point<int> (1, 1), host.sizes.back());
        EXPECT_FLOAT_EQ (1.0f, processor.getUiScale()) << "the saved scale stays";
        EXPECT_FALSE (live());

        editor->setSize (960, 640);
        testsupport::pumpMessages (500);
        EXPECT_EQ (juce::Point<int> (960, 640), size());
        EXPECT_FLOAT_EQ (1.0f, processor.getUiScale());
        host.removeChildComponent (editor.get());
    }
}

TEST_F (LiveResize, AHeldMouseButtonKeepsTheLiveResizeAndItsCacheScale)
{
    buttonDown = true;
    editor->setSize (1000, 640);
    // The wait is longer than the resize needs to settle with the button up, so it is the held
    // button that keeps it live.
    testsupport::pumpMessages (700);
    EXPECT_EQ (juce::Point<int> (1000, 640), size()) << "no request while the user drags";
    EXPECT_TRUE (live());
    EXPECT_FLOAT_EQ (2.0f, editor->scaleForCaches (3.0f));
    EXPECT_EQ ((std::vector<int> { 1 }), selections);

    // Releasing the button sends no resize. The editor has to notice it by itself and then settle
    // as usual.
    buttonDown = false;
    ASSERT_TRUE (pumpUntil ([this] { return ! live(); }));
    EXPECT_EQ (juce::Point<int> (1000, 667), size());
    EXPECT_EQ ((std::vector<int> { 1, 0 }), selections);
}

TEST_F (LiveResize, NoEngineSwitchWithoutASoftwareRendererOrWhenItIsCurrent)
{
    // In the first case the software renderer is already current, in the second there is none, and
    // in the third there is no list at all and the index is -1. None of them may lead to a switch.
    for (const auto& [engines, current] : { std::pair { juce::StringArray { "Software Renderer" }, 0 },
                                            std::pair { juce::StringArray { "OpenGL Renderer" }, 0 },
                                            std::pair { juce::StringArray(), -1 } }) // no peer
    {
        SCOPED_TRACE (engines.joinIntoString (","));
        std::vector<int> log;
        editor->setRenderingEngines (std::make_unique<FakeEngines> (engines, current, log));
        // Starts from the width the last pass settled at, so each pass is a real change of size.
        // Setting the same size again would start no live resize.
        editor->setSize (editor->getWidth() + 20, 640);
        EXPECT_TRUE (live());
        ASSERT_TRUE (pumpUntil ([this] { return ! live(); }));
        EXPECT_TRUE (log.empty());
    }
}

TEST_F (LiveResize, HostWindowMoreThanTwoPixelsOffIsNudgedOnce)
{
    HostWindow host (HostWindow::ignores);
    // The editor is added while the host has no size yet. Its own bounds do not change by that, so
    // `sizes` stays empty until the editor itself resizes.
    host.addAndMakeVisible (*editor);
    host.setSize (962, 642);
    testsupport::pumpMessages (500);
    EXPECT_TRUE (host.sizes.empty()) << "2 pixels off: no nudge";

    // 963 against the editor's 960 is 3 pixels off, one more than is tolerated.
    host.setSize (963, 640);
    ASSERT_TRUE (pumpUntil ([&] { return ! host.sizes.empty(); }));
    // The editor ends at the size it had, but the host has been told of two changes and so has a
    // reason to fit its window again. The wait above ends at the first entry, so both must come in
    // one step.
    EXPECT_EQ ((std::vector<juce::Point<int>> { { 960, 641 }, { 960, 640 } }), host.sizes) << "one pixel taller and back";

    ASSERT_TRUE (pumpUntil ([this] { return ! live(); })); // the nudge was a resize too
    editor->parentSizeChanged();                           // the host reports the same size again
    testsupport::pumpMessages (500);
    EXPECT_EQ (2u, host.sizes.size()) << "once per host size";
}

TEST_F (EditorShell, APickedSizeIsSavedWhateverSizeTheHostAnswersWith)
{
    struct Case
    {
        float opensAt, picked;
        juce::Point<int> shown;
    };

    // In the first case the pick asks for 720 x 480, the host stays at its opening 960 x 640 and
    // stretches the editor back. The saved scale must still be the picked 0.75 and not the 1.0
    // that is shown.
    const Case cases[] = {
        { 1.0f, 0.75f, { 960, 640 } }, // below the opening size: the host keeps it
        { 1.5f, 1.0f, { 1440, 960 } },
        { 1.0f, 1.5f, { 1440, 960 } }, // larger: the host follows
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.opensAt) + " to " + juce::String (c.picked));
        testsupport::TestProduct fresh;
        fresh.setUiScale (c.opensAt);

        {
            // This block closes the first editor before the next one opens on the same product.
            // The host is declared before the editor, so it outlives it.
            HostWindow host (HostWindow::keepsOpeningSize);
            ShellTestEditor shown (fresh);
            host.setSize (shown.getWidth(), shown.getHeight());
            host.addAndMakeVisible (shown);

            shown.header.onScale (c.picked);
            // In the two smaller picks the host already has the expected size, so this wait ends
            // at once. The pumping after it gives the host's posted answer time to arrive.
            ASSERT_TRUE (pumpUntil ([&] { return host.getWidth() == c.shown.x && host.getHeight() == c.shown.y; }));
            testsupport::pumpMessages (100);
            EXPECT_EQ (c.shown, juce::Point<int> (shown.getWidth(), shown.getHeight()));
            EXPECT_FLOAT_EQ (c.picked, fresh.getUiScale());
            host.removeChildComponent (&shown);
        }

        // A new editor without a host takes the saved scale, so it opens at the picked size even
        // where the first window never had it: 0.75 gives 720 x 480.
        ShellTestEditor reopened (fresh);
        EXPECT_EQ (juce::Point<int> (juce::roundToInt (960 * c.picked), juce::roundToInt (640 * c.picked)),
                   juce::Point<int> (reopened.getWidth(), reopened.getHeight()));
    }
}

TEST_F (EditorShell, TheUsersOwnResizeAfterAPickIsSaved)
{
    HostWindow host (HostWindow::keepsOpeningSize);
    auto& e = open();
    bool buttonDown = false;
    // Replaces the real button, so the resizes below count as a drag just when the test says so.
    e.isMouseButtonDown = [&] { return buttonDown; };
    host.setSize (960, 640);
    host.addAndMakeVisible (e);

    e.header.onScale (0.75f);
    testsupport::pumpMessages (100);
    ASSERT_EQ (juce::Point<int> (960, 640), juce::Point<int> (e.getWidth(), e.getHeight()));
    ASSERT_FLOAT_EQ (0.75f, processor.getUiScale());

    // Long after the answer, the host's window is made larger.
    testsupport::pumpMessages (700);
    host.setSize (1200, 800);
    // This host does not size its child when it is resized, so the test hands the new bounds on.
    // 1200 / 960 gives the scale 1.25.
    e.setBounds (host.getLocalBounds());
    EXPECT_FLOAT_EQ (1.25f, processor.getUiScale());

    // A drag right after a pick is the user's too.
    e.header.onScale (1.0f);
    // With the button down, the size set next is the user's although it follows the pick directly,
    // and 1440 / 960 = 1.5 is saved.
    buttonDown = true;
    e.setSize (1440, 960);
    EXPECT_FLOAT_EQ (1.5f, processor.getUiScale());
}

TEST_F (EditorShell, InArdourTheHostGetsAFixedSizeAndTheCornerStays)
{
    for (const auto hostResizes : { true, false })
    {
        SCOPED_TRACE (hostResizes ? "host resizes" : "Ardour");
        // The override has to be set before the editor is built and is removed straight after. The
        // editor keeps the answer it was built with, and the last check of this test gets the real
        // one.
        velko::VelkoEditor::hostResizesWindow() = hostResizes;
        ShellTestEditor e (processor);
        velko::VelkoEditor::hostResizesWindow().reset();

        EXPECT_EQ (hostResizes, e.isResizable());
        ASSERT_NE (nullptr, e.resizableCorner);
        EXPECT_TRUE (e.resizableCorner->isVisible());
    }

    // Not Ardour here: the test runner is the host.
    EXPECT_TRUE (open().isResizable());
}

TEST_F (EditorShell, CornerKeepsTheProportionsAHostOnlyTheLimits)
{
    auto& e = open();
    bool dragging = false;
    // The constrainer asks this hook, so one object serves both the host, which is held to the
    // limits, and the corner, which is also held to 3:2.
    e.constrainer.isDraggingCorner = [&] { return dragging; };

    const auto constrained = [&] (juce::Rectangle<int> wanted) {
        // checkBounds changes its first argument in place, so the lambda takes a copy and returns
        // it. The flags say that the bottom and right edges are being moved.
        e.constrainer.checkBounds (wanted, e.getBounds(), {}, false, false, true, true);
        return wanted;
    };

    EXPECT_EQ (juce::Rectangle<int> (0, 0, 1000, 640), constrained ({ 0, 0, 1000, 640 }));
    // Each side is limited by itself, 3000 to 2880 and 300 to 384, and the proportions are left as
    // they come out.
    EXPECT_EQ (juce::Rectangle<int> (0, 0, 2880, 384), constrained ({ 0, 0, 3000, 300 }));

    dragging = true;
    const auto dragged = constrained ({ 0, 0, 1200, 700 });
    EXPECT_NEAR (1.5, (double) dragged.getWidth() / dragged.getHeight(), 0.01);
    EXPECT_EQ (1.5, e.constrainer.getFixedAspectRatio());
}

//==============================================================================
// The host's display scale, and the editor's own fill under its content.

// The component painted over `under`, with its children or alone.
juce::Image paintedOver (juce::Component& c, juce::Colour under, bool withChildren)
{
    // Pixels the component leaves alone keep the colour `under`, so painting over two different
    // colours reveals what it did not cover.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    image.clear (image.getBounds(), under);
    juce::Graphics g (image);

    if (withChildren)
        c.paintEntireComponent (g, true);
    else
        c.paint (g);

    return image;
}

TEST_F (EditorShell, TheEditorFillsOnlyWhatItsContentLeavesUncovered)
{
    struct Case
    {
        const char* name;
        float hostScale;
        juce::Point<int> size;
    };

    // In the third case the width gives 1315 / 960, about 1.3698, and the content is then about
    // 876.7 pixels high in a window of 877. The strip it covers partly is where a gap would show.
    const Case cases[] = {
        { "200 %", 1.0f, { 1920, 1280 } },
        { "wider than the proportions", 1.0f, { 1000, 640 } },
        { "137 %, an edge on a fraction of a pixel", 1.0f, { 1315, 877 } },
        { "host scale 2", 2.0f, { 960, 640 } },
        { "host scale 1.25, wider", 1.25f, { 1100, 700 } },
    };

    const auto magenta = juce::Colours::magenta;
    const auto isMagenta = [magenta] (juce::Colour c) { return c == magenta; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& e = open();
        e.setSize (c.size.x, c.size.y);
        e.setScaleFactor (c.hostScale);
        // This render starts the cached plates, and the wait lets them finish. Otherwise the two
        // images compared below could be drawn from different stages.
        testsupport::renderComponent (e);
        ASSERT_TRUE (testsupport::waitForPlates());

        // What shows is what the whole fill showed: no pixel is left unfilled.
        const auto filled = paintedOver (e, velko::onyx::colours::stone, true);
        // If the result does not depend on the colour underneath, no pixel was left open or half
        // open.
        EXPECT_TRUE (testsupport::identical (filled, paintedOver (e, magenta, true)));

        // The editor's own fill stays off the content and covers everything around it.
        const auto own = paintedOver (e, magenta, false);
        const auto content = e.content.getBoundsInParent();
        const auto within = [&own] (juce::Rectangle<int> area, auto holds) {
            return testsupport::countPixels (own.getClippedImage (area), holds);
        };
        // The content's outermost pixel is left out, since the editor may fill there where the
        // edge falls within a pixel.
        EXPECT_EQ (0, within (content.reduced (1), [&] (juce::Colour p) { return ! isMagenta (p); }));
        // As many magenta pixels inside the content as in the whole image means there are none
        // outside it, so the editor has filled all of the surroundings.
        EXPECT_EQ (within (content, isMagenta), within (own.getBounds(), isMagenta)) << "outside the content";
    }
}

// Stands in for JUCE's VST3 wrapper, the editor's parent in a host: an opaque component
// that fills black under the editor, and the steps it takes for the host's scale, for a
// host's resize and for a size the host asks about.
struct ScaleWrapper : juce::Component
{
    // The scale is set before the editor is added, so the wrapper's first size already includes
    // it. The wrapper holds a reference and does not own the editor.
    ScaleWrapper (juce::AudioProcessorEditor& editorToHold, float scale) : editor (editorToHold)
    {
        setOpaque (true);
        editor.setScaleFactor (scale);
        addAndMakeVisible (editor);
        lastBounds = sizeToContain();
        setBounds (lastBounds);
    }

    // Converts through the editor's transform, so the result is right whether the scale sits in
    // the transform or in the editor's own size.
    juce::Rectangle<int> sizeToContain() { return getLocalArea (&editor, editor.getLocalBounds()); }

    void rescale (float scale)
    {
        // Has to be taken before the scale changes, because the conversion uses the transform the
        // editor has at that moment.
        const auto previous = editor.getLocalArea (this, lastBounds);
        {
            // Keeps childBoundsChanged from resizing the wrapper half-way through, while the scale
            // is new and the bounds are still old. The wrapper takes its size once, after the
            // block.
            const juce::ScopedValueSetter<bool> resizing (resizingChild, true);
            editor.setScaleFactor (scale);
            editor.setBounds (previous.withPosition (0, 0));
        }
        lastBounds = sizeToContain();
        setBounds (lastBounds);
    }

    void hostResize (int width, int height)
    {
        setSize (width, height);
        const juce::ScopedValueSetter<bool> resizing (resizingChild, true);
        editor.setBounds (editor.getLocalArea (this, getLocalBounds()).withPosition (0, 0));
        // Keeps the size the host gave, not the size the editor needs. The two can differ by
        // rounding, and the next rescale starts from this one.
        lastBounds = getLocalBounds();
    }

    // The editor's own resizes: the host's window follows.
    void childBoundsChanged (juce::Component*) override
    {
        if (resizingChild)
            return;

        lastBounds = sizeToContain();
        setBounds (lastBounds);
    }

    // The arithmetic of the wrapper's answer to a size the host asks about.
    juce::Point<int> constrain (juce::Point<int> asked)
    {
        // Works in the editor's units and converts at the end. At scale 1 a wish for 3000 x 1000
        // is first limited to 2880 x 1000; that is wider than 3:2, so the width becomes 1000 x 1.5
        // and the answer is 1500 x 1000.
        auto& c = *editor.getConstrainer();
        const auto wanted = editor.getLocalArea (this, juce::Rectangle<int> (asked.x, asked.y).toFloat());
        const auto minW = (float) c.getMinimumWidth(), maxW = (float) c.getMaximumWidth();
        const auto minH = (float) c.getMinimumHeight(), maxH = (float) c.getMaximumHeight();
        auto width = juce::jlimit (minW, maxW, wanted.getWidth());
        auto height = juce::jlimit (minH, maxH, wanted.getHeight());
        const auto aspect = (float) c.getFixedAspectRatio();

        if (width / height > aspect)
        {
            width = height * aspect;
            // The side worked out from the proportions can itself fall outside the limits. It is
            // then limited again and the other side is worked out from it.
            if (width > maxW || width < minW)
            {
                width = juce::jlimit (minW, maxW, width);
                height = width / aspect;
            }
        }
        else
        {
            height = width / aspect;
            if (height > maxH || height < minH)
            {
                height = juce::jlimit (minH, maxH, height);
                width = height * aspect;
            }
        }

        // Rounds outwards to whole pixels, so a fraction of a pixel gives a size one larger.
        const auto r = getLocalArea (&editor, juce::Rectangle<float> (width, height)).getSmallestIntegerContainer();
        return { juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()) };
    }

    void paint (juce::Graphics& g) override
    {
        // Counts how often JUCE has to paint the wrapper at all. It skips a parent that opaque
        // children cover completely.
        ++paints;
        g.fillAll (juce::Colours::black);
    }

    juce::AudioProcessorEditor& editor;
    juce::Rectangle<int> lastBounds;
    bool resizingChild = false;
    int paints = 0;
};

// An editor that leaves the host's scale to JUCE's transform, with the shell's limits.
struct TransformedEditor : juce::AudioProcessorEditor
{
    // The proportions and limits are set before the constrainer is attached and the size given.
    // 576 x 384 to 2880 x 1920 is 0.6 to 3 times the design size, as in the shell.
    explicit TransformedEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
    {
        constrainer.setFixedAspectRatio (1.5);
        constrainer.setSizeLimits (576, 384, 2880, 1920);
        setConstrainer (&constrainer);
        setResizable (true, false);
        setSize (960, 640);
    }

    juce::ComponentBoundsConstrainer constrainer;
};

juce::Point<int> sizeOf (const juce::Rectangle<int>& r)
{
    // Drops the position, so bounds can be compared by size alone.
    return { r.getWidth(), r.getHeight() };
}

TEST_F (EditorShell, AtTheHostsScaleTheHostSeesTheSizesOfJucesTransform)
{
    for (const auto scale : { 2.0f, 1.5f, 1.25f, 1.75f })
    {
        SCOPED_TRACE (scale);
        // The pass before ended with 1.25 saved on the same processor, and each pass has to open
        // at 960 x 640.
        processor.setUiScale (1.0f);
        auto& e = open();
        TransformedEditor reference (processor);
        // The shell gets the scale as it is put into its wrapper, while the reference starts at 1
        // and is rescaled. Both ways have to lead to the same window size.
        ScaleWrapper wrapper (e, scale), referenceWrapper (reference, 1.0f);
        referenceWrapper.rescale (scale);

        // At a power of two the editor takes the scale itself; elsewhere JUCE's transform stays.
        EXPECT_EQ (scale == 2.0f, e.getTransform().isIdentity());
        EXPECT_EQ (sizeOf (referenceWrapper.sizeToContain()), sizeOf (wrapper.sizeToContain())) << "opening";
        EXPECT_FLOAT_EQ (1.0f, processor.getUiScale());

        int differing = 0;
        // For each width the heights are flatter than 3:2, about 3:2 and square, so both branches
        // of `constrain` and its limits are run through. All mismatches are counted, but just the
        // first four are written out.
        for (int width = 500; width <= 3400; width += 7)
            for (const auto height : { width / 2, width * 2 / 3, width })
                if (wrapper.constrain ({ width, height }) != referenceWrapper.constrain ({ width, height }) && ++differing < 5)
                    ADD_FAILURE() << width << "x" << height << ": " << wrapper.constrain ({ width, height }).toString() << " instead of "
                                  << referenceWrapper.constrain ({ width, height }).toString();
        EXPECT_EQ (0, differing) << "the sizes the host is told it may have";

        for (const auto& asked : { juce::Point<int> (1501, 1001), { 2000, 1333 }, { 777, 519 } })
        {
            wrapper.hostResize (asked.x, asked.y);
            referenceWrapper.hostResize (asked.x, asked.y);
            EXPECT_EQ (sizeOf (referenceWrapper.sizeToContain()), sizeOf (wrapper.sizeToContain())) << asked.toString();
            // The logical size leaves out the host's scale, so it must equal the size of the
            // reference, which keeps that scale in its transform.
            EXPECT_EQ (sizeOf (reference.getLocalBounds()), e.getLogicalSize()) << asked.toString();
        }

        // The menu's pick, and the host's scale going back to 1 and up again.
        e.applyScale (1.25f);
        // 1200 x 800 is the design size at 1.25, the same pick made by hand on the reference.
        reference.setSize (1200, 800);
        EXPECT_EQ (sizeOf (referenceWrapper.sizeToContain()), sizeOf (wrapper.sizeToContain())) << "picked";

        // Goes down to 1 and back up, so a size lost to rounding on the way would show as a
        // difference.
        for (const auto next : { 1.0f, scale })
        {
            wrapper.rescale (next);
            referenceWrapper.rescale (next);
            EXPECT_EQ (sizeOf (referenceWrapper.sizeToContain()), sizeOf (wrapper.sizeToContain())) << next;
        }

        EXPECT_FLOAT_EQ (1.25f, processor.getUiScale()) << "the host's scale is not the user's";
        EXPECT_EQ (sizeOf (reference.getLocalBounds()), e.getLogicalSize());

        // Untransformed and opaque, the editor leaves the wrapper nothing to paint.
        testsupport::renderComponent (wrapper);
        testsupport::renderComponent (referenceWrapper);
        EXPECT_EQ (scale == 2.0f ? 0 : 1, wrapper.paints);
        EXPECT_EQ (1, referenceWrapper.paints) << "under JUCE's transform it fills the whole window";
        editor.reset();
    }
}

TEST_F (EditorShell, AtTheHostsScaleTheCornerHasItsSizeAndFollowsTheMouse)
{
    auto& e = open();
    e.setScaleFactor (2.0f);
    ASSERT_NE (nullptr, e.resizableCorner);
    // The corner measures 18 units and is drawn at twice that, 36 pixels, in the lower right: 1920
    // - 36 = 1884 and 1280 - 36 = 1244.
    EXPECT_EQ (juce::Rectangle<int> (1884, 1244, 36, 36), e.resizableCorner->getBoundsInParent());
    EXPECT_EQ (juce::Rectangle<int> (0, 0, 1920, 1280), e.content.getBoundsInParent());

    // 50 of the corner's units are 100 of the editor's pixels.
    e.constrainer.isDraggingCorner = [] { return true; };
    testsupport::MouseDriver mouse (*e.resizableCorner);
    // The mouse moves sideways only. The height has to follow from the proportions, from 1280 to
    // about 2020 / 1.5 = 1347.
    mouse.down ({ 9.0f, 9.0f });
    mouse.drag ({ 59.0f, 9.0f });
    mouse.up ({ 59.0f, 9.0f });
    EXPECT_EQ (2020, e.getWidth());
    EXPECT_NEAR (2020.0 / 1.5, e.getHeight(), 2.0) << "in whole pixels of the editor's own";
    EXPECT_EQ (juce::Point<int> (1010, e.getHeight() / 2), e.getLogicalSize());
    EXPECT_EQ (juce::Rectangle<int> (2020 - 36, e.getHeight() - 36, 36, 36), e.resizableCorner->getBoundsInParent());
}

//==============================================================================
// The footer's chips on the processor.

TEST_F (EditorShell, BypassClickIsOneGestureOnTheBypassParameter)
{
    auto& e = open();
    testsupport::GestureCounter host (processor);
    testsupport::MouseDriver mouse (e.bypassChip);

    mouse.click ({ 40.0f, 11.0f });
    EXPECT_EQ (1.0f, bypassValue());
    EXPECT_TRUE (e.bypassChip.isOn());
    // The host must see one begin and one matching end, and the click must be a single step to
    // undo.
    EXPECT_EQ (1, host.begins);
    EXPECT_EQ (1, host.ends);
    EXPECT_EQ (1, testsupport::GestureCounter::undoSteps (processor.undoManager));
    EXPECT_FALSE (processor.matchEnabled.load()) << "a plain click is no comparison";
}

TEST_F (EditorShell, BypassComparisonByAltOrRightClick)
{
    auto& e = open();
    testsupport::MouseDriver mouse (e.bypassChip);

    for (const auto& [how, modifiers] : { std::pair { "Alt-click", juce::ModifierKeys (juce::ModifierKeys::altModifier) },
                                          std::pair { "right click", juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier) } })
    {
        SCOPED_TRACE (how);
        // A new counter for each pass, so the two begins and ends expected below are the click
        // that starts the comparison and the one that ends it.
        testsupport::GestureCounter host (processor);

        mouse.click ({ 40.0f, 11.0f }, modifiers);
        EXPECT_EQ (1.0f, bypassValue());
        EXPECT_TRUE (processor.matchEnabled.load());
        EXPECT_TRUE (e.bypassChip.isOn());
        EXPECT_TRUE (e.matchChip.isOn()) << "at once, not at the next readout";
        EXPECT_EQ (juce::String ("Match 0.0"), e.matchChip.getLabel());

        // The same click again ends the comparison. Match was off before it began, so it goes off
        // again together with bypass.
        mouse.click ({ 40.0f, 11.0f }, modifiers);
        EXPECT_EQ (0.0f, bypassValue());
        EXPECT_FALSE (processor.matchEnabled.load()) << "Match as it was before";
        EXPECT_FALSE (e.matchChip.isOn());
        EXPECT_EQ (juce::String ("Match"), e.matchChip.getLabel());
        EXPECT_EQ (2, host.begins);
        EXPECT_EQ (2, host.ends);
    }
}

TEST_F (EditorShell, MatchClickEndsTheComparisonWithoutRestoringAnything)
{
    auto& e = open();
    testsupport::MouseDriver bypass (e.bypassChip), match (e.matchChip);

    bypass.click ({ 40.0f, 11.0f }, juce::ModifierKeys::altModifier);
    ASSERT_TRUE (processor.bypassCompareActive);

    // Clicking Match during a comparison gives up the state that was to be restored: Match goes
    // off, and bypass keeps the value the comparison gave it.
    match.click ({ 50.0f, 11.0f });
    EXPECT_FALSE (processor.bypassCompareActive);
    EXPECT_FALSE (processor.matchEnabled.load());
    EXPECT_EQ (1.0f, bypassValue()) << "bypass stays";

    // The next Alt-click starts a new comparison.
    bypass.click ({ 40.0f, 11.0f }, juce::ModifierKeys::altModifier);
    EXPECT_TRUE (processor.bypassCompareActive);
    EXPECT_TRUE (processor.matchEnabled.load());
}

TEST_F (EditorShell, DeltaAndMatchChipsDriveAndFollowTheirFlags)
{
    // Set before the editor is opened, so the chip has to read the flag as it is built and not
    // wait for a click.
    processor.deltaEnabled = true;
    auto& e = open();
    EXPECT_TRUE (e.deltaChip.isOn()) << "starts as the processor is";
    EXPECT_FALSE (e.matchChip.isOn());

    testsupport::MouseDriver delta (e.deltaChip), match (e.matchChip);
    delta.click ({ 40.0f, 11.0f });
    EXPECT_FALSE (processor.deltaEnabled.load());
    match.click ({ 50.0f, 11.0f });
    EXPECT_TRUE (processor.matchEnabled.load());
    EXPECT_TRUE (e.matchChip.isOn());
    EXPECT_EQ (0, testsupport::GestureCounter::undoSteps (processor.undoManager)) << "flags, not parameters";

    // Match changed elsewhere: the chip follows within a readout period.
    processor.matchEnabled = false;
    EXPECT_TRUE (pumpUntil ([&] { return ! e.matchChip.isOn(); }, 1000));
}

TEST_F (EditorShell, MatchReadoutShowsThePublishedGainInHalfDecibels)
{
    auto& e = open();
    processor.matchEnabled = true;

    // The gain is rounded to the nearest half decibel, with halves going away from zero. 0.24 is
    // 0.48 steps and gives 0.0, 0.25 is half a step and gives +0.5; -1.75 is -3.5 steps and gives
    // -2.0. Zero carries no sign.
    for (const auto& [gain, label] : { std::pair { 0.24f, "Match 0.0" }, std::pair { 0.25f, "Match +0.5" },
                                       std::pair { -1.74f, "Match -1.5" }, std::pair { -1.75f, "Match -2.0" } })
    {
        processor.loudnessMatch.gainDb = gain;
        EXPECT_TRUE (pumpUntil ([&] { return e.matchChip.getLabel() == label; }, 1000)) << gain;
    }

    processor.matchEnabled = false;
    // Called directly, so the label without a number is checked without waiting for the next
    // readout.
    e.updateMatchReadout();
    EXPECT_EQ (juce::String ("Match"), e.matchChip.getLabel());
}

TEST_F (EditorShell, ChipsAndBodyCarryTheirHelp)
{
    auto& e = open();
    EXPECT_EQ (juce::String ("Bypass: effect off, no clicks. Alt-click = A/B at equal loudness (Match)"),
               velko::FooterBar::helpFor (&e.bypassChip));
    EXPECT_EQ (juce::String ("Delta: listen to what the effect adds or removes (wet minus dry)"),
               velko::FooterBar::helpFor (&e.deltaChip));
    EXPECT_EQ (juce::String ("Match: level the effect to the input's loudness for a fair bypass A/B"),
               velko::FooterBar::helpFor (&e.matchChip));
    // Asking at the plate's legend gives the help stored on the plate itself.
    EXPECT_EQ (e.plate.getProperties()[velko::helpProperty].toString(), velko::FooterBar::helpFor (&e.plate.legend));
    EXPECT_TRUE (velko::FooterBar::helpFor (&e.screen).isEmpty());
}

//==============================================================================
TEST_F (EditorShell, OpeningAndClosingFiftyTimesLeavesJucesDefaultLookAndFeelValid)
{
    for (int i = 0; i < 50; ++i)
    {
        ShellTestEditor shown (processor);
        ASSERT_NE (nullptr, dynamic_cast<velko::LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()));
        testsupport::renderComponent (shown, 1.0f);
        // Pumps for longer in one round out of ten, so editors are closed both soon after opening
        // and after their messages have had time to run.
        testsupport::pumpMessages (i % 10 == 0 ? 30 : 0);
    }

    EXPECT_EQ (nullptr, dynamic_cast<velko::LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()));

    // Two editors at once: the shared look-and-feel stays the default until the last closes.
    auto first = std::make_unique<ShellTestEditor> (processor);
    testsupport::TestProduct other;
    auto second = std::make_unique<ShellTestEditor> (other);
    EXPECT_EQ (&first->getLookAndFeel(), &second->getLookAndFeel());
    // The editor opened first closes first, so the shared look-and-feel must not depend on the one
    // that happened to create it.
    first.reset();
    EXPECT_EQ (&second->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    second.reset();

    // What JUCE draws with afterwards is alive.
    juce::TextButton button ("after");
    // A plain button draws with JUCE's default look-and-feel, so this would touch one that had
    // been left behind after its last editor was gone.
    button.setSize (80, 24);
    EXPECT_FALSE (testsupport::renderComponent (button).isNull());
    EXPECT_TRUE (testsupport::waitForPlates());
}

} // namespace
