#pragma once

#include "velko_gui/LookAndFeel.h"
#include "velko_gui/PixelGrid.h"
#include "velko_gui/Theme.h"
#include "velko_gui/TimedCallback.h"
#include "velko_gui/ViewablePoll.h"
#include "velko_gui/ToggleChip.h"
#include "velko_gui/editor/FooterBar.h"
#include "velko_gui/editor/HeaderBar.h"
#include "velko_gui/editor/PlacementProbe.h"
#include "velko_plugin/VelkoProcessor.h"
#include <functional>
#include <memory>
#include <optional>

namespace velko
{

/** The editor window of every product of the framework.

    A product editor derives from it, adds its body to `content`, implements
    `layoutBody` and calls `finishSetup` last in its constructor. The shell supplies the
    rest: the look-and-feel shared by all open editors, the skin and theme, the header
    and the footer with the "Bypass", "Delta" and "Match" chips and the match readout,
    content drawn at the design size and scaled as a whole to the window, the size
    limits and the aspect rule of the resize corner, the live resize (cached pictures
    keep their scale while the window is dragged), the request for the design
    proportions once a host's resize has settled, the nudge that makes a host re-read
    the size, and a window that gives no control the keyboard focus when it opens.
    Message thread only.
*/
class VelkoEditor : public juce::AudioProcessorEditor,
                    public CacheScaleHost
{
public:
    /** The component that holds the header, the footer and the product's body. It keeps
        the design size and is shown scaled and centred in the editor. */
    class Content : public juce::Component
    {
    public:
        Content();

        /** Lays out the children in the given local bounds; set by the editor. */
        std::function<void (juce::Rectangle<int>)> onLayout;

        /** The light skin's panel; empty in the other skins. */
        juce::Rectangle<float> inset;

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        /** The dark skin's grain: a 128-pixel tile of faint white noise, the same for
            every editor. */
        static juce::Image makeGrain();
        void paintAnalog (juce::Graphics&);

        juce::Image grain;

        JUCE_DECLARE_NON_COPYABLE (Content)
    };

    /** A ComponentBoundsConstrainer that holds the aspect ratio only while the resize
        corner is dragged: a host resizing the window is kept within the size limits
        but not held to the proportions (the editor restores them once it settles). */
    class Constrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        std::function<bool()> isDraggingCorner;

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;
    };

    /** The window's rendering engines as its peer offers them; a test puts in a fake. */
    class RenderingEngines
    {
    public:
        virtual ~RenderingEngines() = default;
        /** Empty when the window has no peer. */
        virtual juce::StringArray names() = 0;
        virtual int current() = 0;
        virtual void select (int index) = 0;
    };

    VelkoEditor (VelkoProcessor& processorToEdit, const juce::String& productTitle, Accent productAccent,
                 int designWidthInPixels, int designHeightInPixels);
    ~VelkoEditor() override;

    /** The last call of a product editor's constructor, after its body is in `content`:
        sets the size limits and the aspect rule, makes the window resizable and opens it
        at the saved UI scale (smaller when that would not fit the display). */
    void finishSetup();

    /** Places the product's components in `body`, in `content` coordinates. */
    virtual void layoutBody (juce::Rectangle<int> body) = 0;

    /** A scale picked by the user: the editor takes the design size times `scale` (within
        0.6 to 3), smaller in proportion where that would not fit the display, and saves
        `scale`. The pick stays saved when the host answers with a size of its own (a host
        that never shrinks a window below the size it opened at), so the editor opens at
        it next time. */
    void applyScale (float scale);

    /** Whether the host may resize the window by its edges. Not in Ardour: there the window
        of a resizable view never shrinks below the size it opened at, while a fixed-size
        view's window follows every size the view asks for, so the editor offers Ardour a
        fixed size and is resized by its corner and the menu. Empty: decided by the host;
        tests put in an answer before they open an editor. */
    static std::optional<bool>& hostResizesWindow();

    /** Shows `skin` (an effective skin: the caller has applied the lock and override). */
    void applySkin (Skin skin);

    /** Brings the "Match" chip in step with the processor's Match flag and shows the
        published match gain on it. */
    void updateMatchReadout();

    /** While the window is resized live, the scale recorded before the resize began;
        otherwise records `scale` and returns it. */
    float scaleForCaches (float scale) override;

    /** Replaces the window's rendering engines (tests). */
    void setRenderingEngines (std::unique_ptr<RenderingEngines> engines);

    /** The host's display scale: instead of the scale transform JUCE would put on the
        editor, the editor takes the scale times its own size in pixels and shows its
        content at that scale, where the host then sees the same sizes (see
        shell::takesHostScaleItself; elsewhere JUCE's transform stays). An untransformed
        opaque editor is left out of the paint of the host's wrapper beneath it, which
        would otherwise fill the whole window black under it on every repaint. */
    void setScaleFactor (float newScale) override;

    /** The editor's size in its own units, which the host's display scale multiplies. */
    juce::Point<int> getLogicalSize() const noexcept { return logicalSize; }

    //==============================================================================
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override;
    void parentHierarchyChanged() override;

    //==============================================================================
    // In construction order.
    VelkoProcessor& processor;
    const int designWidth, designHeight;
    const Accent accent;
    juce::SharedResourcePointer<LookAndFeel> lookAndFeel;
    Content content;
    HeaderBar header;
    FooterBar footer;
    Constrainer constrainer;
    ToggleChip bypassChip, deltaChip, matchChip;

    /** Whether a mouse button is down right now: the real-time modifiers, unless a test
        puts in its own. */
    std::function<bool()> isMouseButtonDown;

private:
    class Corner;

    juce::Point<int> designSize() const noexcept { return { designWidth, designHeight }; }
    void setLogicalSize (juce::Point<int> size);
    juce::Rectangle<int> areaForEditor (juce::Point<int> size, bool measureNow);
    std::optional<juce::Point<int>> measureHostRoom();
    void checkHostRoom();
    void windowHidden();
    void windowShownAgain();
    bool isWhereTheUserLeftIt();
    void checkPlaceOnScreen();
    void placeOnScreen();

    // How one check of the window's place ends: to be tried again (the host's window is not
    // ready), done, or done by moving the window.
    enum class PlaceCheck
    {
        again,
        done,
        moved
    };

    PlaceCheck checkPlace (bool lastCheck);
    void updateSizeLimits (bool measureNow = false);
    void placeCorner();
    void layoutContent (juce::Rectangle<int> bounds);
    void beginLiveResize();
    void endLiveResize();
    void endLiveResizeAt (juce::Point<int> settled);
    bool requestDesignProportions();
    void resyncHostSize();

    ViewablePoll matchPoll;

    float hostScale = 1.0f;
    juce::Point<int> logicalSize, laidOutSize;
    // The size in pixels the host's wrapper sets back right after a change of the
    // host's scale (what the editor had before it); the editor keeps its new size.
    std::optional<juce::Point<int>> sizeBeforeRescale;

    bool liveResize = false;
    float recordedCacheScale = 0.0f;
    juce::Point<int> settledSize, lastRequestedSize;
    bool proportionPending = false;
    int savedEngine = -1;
    std::unique_ptr<RenderingEngines> renderingEngines;

    TimedCallback resizeSettled, hostResync;
    juce::Point<int> lastHostSize;

    // Runs while the host may still be answering a size picked from the menu.
    TimedCallback pickAnswered;

    // What the host's window takes around the editor on the screen, in the display's
    // units: assumed until the window system tells, then the last size it told.
    juce::Point<int> hostRoom;
    TimedCallback hostRoomCheck;
    int hostRoomChecks = 0;
    bool hostRoomMeasured = false;
    juce::Point<int> openingSize;

    // Runs once the host's window is known around the editor, when it opens and each time
    // the host shows it again at a new place (the match readout's poll tells): a window
    // the host placed reaching past the screen's edge is brought onto it, once.
    TimedCallback onScreenCheck;
    int onScreenChecks = 0;
    // Whether the host's place for the window is still to be checked; where the window
    // was when it was last hidden.
    bool placeToCheck = false;
    std::optional<juce::Point<int>> placeWhenHidden;

    // What a test host can follow of the above (see PlacementProbe).
    PlacementProbe placementProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelkoEditor)
};

} // namespace velko
