#include "velko_gui/editor/VelkoEditor.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/FrameCallback.h"
#include "velko_gui/Icons.h"
#include "velko_gui/NativeWindow.h"
#include "velko_gui/UserSettings.h"
#include "velko_gui/editor/ShellRules.h"
#include "velko_gui/onyx/OnyxColours.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace velko
{

namespace
{
    // Editors of every product open in this process; the shared look-and-feel is JUCE's
    // default while there is one.
    int openEditors = 0;

    constexpr int settleMs = 180, hostResyncMs = 250;

    // A host answers a size the editor asks for within a few turns of its event loop
    // (Ardour: about 50 ms); each answer waits this long for the next one.
    constexpr int pickAnswerMs = 500;

    // A host sizes its window around the editor within a few turns of its event loop once
    // the editor is in it; until then the window system cannot tell what the window adds.
    constexpr int hostRoomCheckMs = 100, hostRoomChecksAtMost = 30;

    // Once it is known, the host's window gets that long to follow the size the editor
    // takes in it before its place on the screen is checked.
    constexpr int onScreenCheckMs = 100, onScreenChecksAtMost = 10;

    // Opening the window gives no control the keyboard focus; Tab still moves through
    // the controls in JUCE's usual order.
    class NoDefaultFocusTraverser : public juce::KeyboardFocusTraverser
    {
    public:
        juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
    };

    class PeerEngines : public VelkoEditor::RenderingEngines
    {
    public:
        explicit PeerEngines (juce::Component& editorToWatch) : editor (editorToWatch) {}

        juce::StringArray names() override
        {
            if (auto* peer = editor.getPeer())
                return peer->getAvailableRenderingEngines();

            return {};
        }

        int current() override
        {
            if (auto* peer = editor.getPeer())
                return peer->getCurrentRenderingEngine();

            return -1;
        }

        void select (int index) override
        {
            if (auto* peer = editor.getPeer())
                peer->setCurrentRenderingEngine (index);
        }

    private:
        juce::Component& editor;
    };

    // The whole areas of the displays in physical pixels, as JUCE knows them now, in
    // JUCE's order.
    std::vector<juce::Rectangle<int>> physicalScreens()
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        std::vector<juce::Rectangle<int>> screens;

        for (const auto& display : displays.displays)
            screens.push_back (displays.logicalToPhysical (display.totalArea, &display));

        return screens;
    }

    // Whether any display shows part of `bounds` (physical pixels).
    bool liesOnADisplay (juce::Rectangle<int> bounds)
    {
        const auto screens = physicalScreens();
        return std::any_of (screens.begin(), screens.end(), [bounds] (const auto& screen) { return screen.intersects (bounds); });
    }

    // The user area of the display the editor is on (the one at its position before it
    // has a window); empty when there is no display.
    juce::Rectangle<int> userAreaAround (const juce::Component& editor, juce::Point<int> size)
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* display = displays.getDisplayForRect (editor.getScreenBounds().withSize (size.x, size.y));
        return display != nullptr ? display->userArea : juce::Rectangle<int>();
    }
} // namespace

//==============================================================================
/** JUCE's resize corner, drawn at the host's display scale. Its own drag measures the
    mouse in the corner's units, which the scale makes larger than the editor's pixels:
    this one measures it in the editor's, so that the corner stays under the mouse. */
class VelkoEditor::Corner : public juce::ResizableCornerComponent
{
public:
    Corner (VelkoEditor& editorToResize, juce::ComponentBoundsConstrainer& constrainerToUse)
        : juce::ResizableCornerComponent (&editorToResize, &constrainerToUse),
          editor (editorToResize),
          constrainer (constrainerToUse)
    {
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // The drag stops at the screen the window is on now, its host's window included.
        editor.updateSizeLimits (true);
        juce::ResizableCornerComponent::mouseDown (e);
        startBounds = editor.getBounds();
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        const auto inEditor = e.getEventRelativeTo (&editor);
        constrainer.setBoundsForComponent (&editor,
                                           startBounds.withSize (startBounds.getWidth() + inEditor.getDistanceFromDragStartX(),
                                                                 startBounds.getHeight() + inEditor.getDistanceFromDragStartY()),
                                           false, false, true, true);
    }

private:
    VelkoEditor& editor;
    juce::ComponentBoundsConstrainer& constrainer;
    juce::Rectangle<int> startBounds;
};

//==============================================================================
VelkoEditor::Content::Content() : grain (makeGrain())
{
    setOpaque (true);
}

juce::Image VelkoEditor::Content::makeGrain()
{
    juce::Image tile (juce::Image::ARGB, 128, 128, true);
    juce::Random random (0x5eed);

    for (int y = 0; y < tile.getHeight(); ++y)
        for (int x = 0; x < tile.getWidth(); ++x)
            tile.setPixelAt (x, y, juce::Colours::white.withAlpha ((juce::uint8) random.nextInt (7)));

    return tile;
}

void VelkoEditor::Content::paint (juce::Graphics& g)
{
    const auto& theme = Theme::get();
    const auto bounds = getLocalBounds().toFloat();
    const auto w = bounds.getWidth(), h = bounds.getHeight();

    switch (theme.skin)
    {
        case Skin::onyx:
            g.fillAll (onyx::colours::stone);
            break;

        case Skin::dark:
            g.setGradientFill (juce::ColourGradient::vertical (theme.window, 0.0f, theme.base, h));
            g.fillRect (bounds);
            g.setGradientFill (juce::ColourGradient (theme.accent.main.withAlpha (0.1f), 0.18f * w, 0.05f * h,
                                                     juce::Colours::transparentBlack, 0.18f * w, 0.75f * h, true));
            g.fillRect (bounds);
            g.setGradientFill (juce::ColourGradient (theme.accent.second.withAlpha (0.06f), 0.9f * w, h,
                                                     juce::Colours::transparentBlack, 0.9f * w, 0.35f * h, true));
            g.fillRect (bounds);
            g.setTiledImageFill (grain, 0, 0, 1.0f);
            g.fillRect (bounds);
            break;

        case Skin::instrument:
            paintAnalog (g);
            break;
    }
}

void VelkoEditor::Content::paintAnalog (juce::Graphics& g)
{
    const auto& theme = Theme::get();
    g.fillAll (theme.frame);

    if (inset.getWidth() <= 0.0f || inset.getHeight() <= 0.0f)
        return;

    const auto x = inset.getX(), y = inset.getY(), w = inset.getWidth(), h = inset.getHeight();
    constexpr float corner = 14.0f;

    g.setColour (juce::Colours::black.withAlpha (0.1f));
    g.fillRoundedRectangle (x - 2.0f, y + 10.0f, std::max (w + 4.0f, 0.0f), std::max (h, 0.0f), corner);
    g.setColour (theme.base);
    g.fillRoundedRectangle (x, y + 6.0f, w, h, corner);
    g.setColour (theme.widget);
    g.fillRoundedRectangle (x, y, w, h, corner);

    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.fillRect (x + 14.0f, y + 1.0f, std::max (w - 28.0f, 0.0f), 1.0f);

    // The grip mark in the panel's bottom-right corner.
    const auto right = x + w, bottom = y + h;
    constexpr float diameter = 2.4f;
    g.setColour (theme.textFaint);
    for (const auto centre : { juce::Point<float> (right - 9.0f, bottom - 9.0f),
                               juce::Point<float> (right - 14.0f, bottom - 9.0f),
                               juce::Point<float> (right - 9.0f, bottom - 14.0f) })
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
}

void VelkoEditor::Content::resized()
{
    if (onLayout != nullptr)
        onLayout (getLocalBounds());
}

//==============================================================================
void VelkoEditor::Constrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                            const juce::Rectangle<int>& limits, bool isStretchingTop,
                                            bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    if (isDraggingCorner != nullptr && isDraggingCorner())
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop,
                                                 isStretchingLeft, isStretchingBottom, isStretchingRight);
        return;
    }

    // A host resizing the window: the size limits only.
    const auto ratio = getFixedAspectRatio();
    setFixedAspectRatio (0.0);
    ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, false, false, false, false);
    setFixedAspectRatio (ratio);
}

//==============================================================================
VelkoEditor::VelkoEditor (VelkoProcessor& processorToEdit, const juce::String& productTitle, Accent productAccent,
                          int designWidthInPixels, int designHeightInPixels)
    : juce::AudioProcessorEditor (processorToEdit),
      processor (processorToEdit),
      designWidth (designWidthInPixels),
      designHeight (designHeightInPixels),
      accent (productAccent),
      header (processorToEdit, productTitle),
      footer (content),
      bypassChip ("Bypass", dynamic_cast<juce::RangedAudioParameter*> (processorToEdit.getBypassParameter()),
                  &processorToEdit.undoManager),
      deltaChip ("Delta", nullptr, nullptr),
      matchChip ("Match", nullptr, nullptr),
      matchPoll (*this, [this] { updateMatchReadout(); }),
      renderingEngines (std::make_unique<PeerEngines> (*this)),
      resizeSettled ([this] { endLiveResize(); }),
      hostResync ([this] { resyncHostSize(); }),
      pickAnswered ([this] { pickAnswered.stopTimer(); }),
      hostRoom (shell::fallbackHostRoom),
      hostRoomCheck ([this] { checkHostRoom(); }),
      onScreenCheck ([this] { placeOnScreen(); })
{
    isMouseButtonDown = [] { return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown(); };

    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    Theme::apply (Theme::effectiveSkin (UserSettings::getSkin()), accent);
    lookAndFeel->refreshColours();
    setLookAndFeel (&lookAndFeel.get());
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get());
    ++openEditors;

    addAndMakeVisible (content);
    content.addAndMakeVisible (header);
    content.addAndMakeVisible (footer);

    bypassChip.icon = icons::power();
    bypassChip.hasIcon = true;
    bypassChip.danger = true;
    setHelp (bypassChip, "Bypass: effect off, no clicks. Alt-click = A/B at equal loudness (Match)");
    bypassChip.onAltClick = [this] {
        processor.toggleBypassCompare();
        updateMatchReadout();
    };
    footer.addItem (bypassChip, 96);

    setHelp (deltaChip, "Delta: listen to what the effect adds or removes (wet minus dry)");
    deltaChip.setOn (processor.deltaEnabled.load());
    deltaChip.onToggle = [this] (bool isOn) { processor.deltaEnabled.exchange (isOn); };
    footer.addItem (deltaChip, 84);

    setHelp (matchChip, "Match: level the effect to the input's loudness for a fair bypass A/B");
    matchChip.setOn (processor.matchEnabled.load());
    matchChip.onToggle = [this] (bool isOn) {
        // Choosing Match by hand ends a bypass comparison without restoring anything.
        processor.bypassCompareActive = false;
        processor.matchEnabled.exchange (isOn);
        updateMatchReadout();
    };
    footer.addItem (matchChip, 104);

    matchPoll.onHidden = [this] { windowHidden(); };
    matchPoll.onShownAgain = [this] { windowShownAgain(); };
    matchPoll.startHz (4);

    header.onScale = [this] (float scale) { applyScale (scale); };
    header.onSkin = [this] (Skin skin) {
        UserSettings::setSkin (skin); // the user's choice is kept even under a lock
        applySkin (Theme::effectiveSkin (skin));
    };

    content.onLayout = [this] (juce::Rectangle<int> bounds) { layoutContent (bounds); };
}

VelkoEditor::~VelkoEditor()
{
    setLookAndFeel (nullptr);

    if (--openEditors == 0)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    matchPoll.stop();
    resizeSettled.stopTimer();
    hostResync.stopTimer();
    pickAnswered.stopTimer();
    hostRoomCheck.stopTimer();
    onScreenCheck.stopTimer();
}

std::optional<bool>& VelkoEditor::hostResizesWindow()
{
    static std::optional<bool> answer;
    return answer;
}

void VelkoEditor::finishSetup()
{
    setOpaque (true);

    constrainer.setFixedAspectRatio ((double) designWidth / (double) designHeight);
    updateSizeLimits();
    constrainer.isDraggingCorner = [this] {
        return resizableCorner != nullptr && resizableCorner->isMouseButtonDown (false);
    };
    setConstrainer (&constrainer);
    setResizable (hostResizesWindow().value_or (! juce::PluginHostType().isArdour()), false);
    resizableCorner = std::make_unique<Corner> (*this, constrainer);
    addChildComponent (*resizableCorner);
    resizableCorner->setAlwaysOnTop (true);
    resizableCorner->setVisible (true);

    content.setSize (designWidth, designHeight);

    // A window larger than the screen would hide its resize corner: it opens smaller,
    // and the saved scale stays for a larger screen.
    const auto savedScale = processor.getUiScale();
    const auto size = shell::sizeOnDisplay (savedScale, designSize(), areaForEditor (designSize(), true));
    setLogicalSize (size);
    placeCorner();

    if (size != shell::sizeAtScale (savedScale, designSize()))
        processor.setUiScale (savedScale);

    settledSize = openingSize = logicalSize;
}

void VelkoEditor::applyScale (float scale)
{
    // As when it opens, the window stays within the display and the pick is saved for a
    // larger one.
    const auto pickedScale = shell::clampScale (scale);
    const auto size = shell::sizeOnDisplay (pickedScale, designSize(),
                                            areaForEditor (shell::sizeAtScale (pickedScale, designSize()), true));
    pickAnswered.startTimer (pickAnswerMs);
    setLogicalSize (size);
    processor.setUiScale (pickedScale);
}

void VelkoEditor::applySkin (Skin skin)
{
    Theme::apply (skin, accent);
    lookAndFeel->refreshColours();

    if (content.onLayout != nullptr)
        content.onLayout (content.getLocalBounds());

    sendLookAndFeelChange();
    content.repaint();
}

void VelkoEditor::updateMatchReadout()
{
    // Match also changes without a click on its chip (the bypass comparison).
    const auto matchOn = processor.matchEnabled.load();
    if (matchOn != matchChip.isOn())
        matchChip.setOn (matchOn);

    const auto label = shell::matchLabel (matchOn, processor.loudnessMatch.getGainDb());
    if (label != matchChip.getLabel())
        matchChip.setLabel (label);
}

float VelkoEditor::scaleForCaches (float scale)
{
    if (liveResize && recordedCacheScale > 0.0f)
        return recordedCacheScale;

    recordedCacheScale = scale;
    return scale;
}

void VelkoEditor::setRenderingEngines (std::unique_ptr<RenderingEngines> engines)
{
    renderingEngines = std::move (engines);
}

void VelkoEditor::setScaleFactor (float newScale)
{
    if (! (newScale > 0.0f) || ! std::isfinite (newScale))
        return;

    // Where the editor cannot take the scale itself, JUCE's transform does as always.
    const auto ownScale = shell::takesHostScaleItself (newScale) ? newScale : 1.0f;
    const auto transformScale = newScale / ownScale;
    if (ownScale == hostScale && getTransform() == juce::AffineTransform::scale (transformScale))
        return;

    // JUCE's VST3 wrapper sets the editor back to the bounds it had, read in the units of
    // the old scale, right after this call: the editor keeps the size it takes here.
    const juce::Point<int> before { getWidth(), getHeight() };
    juce::AudioProcessorEditor::setScaleFactor (transformScale);
    hostScale = ownScale;
    updateSizeLimits();
    setLogicalSize (logicalSize);
    placeCorner();

    if (getParentComponent() != nullptr && before != juce::Point<int> (getWidth(), getHeight()))
        sizeBeforeRescale = before;
}

void VelkoEditor::setLogicalSize (juce::Point<int> size)
{
    logicalSize = size;
    const auto pixels = shell::physicalSize (size, hostScale);

    if (pixels == juce::Point<int> (getWidth(), getHeight()))
        resized();
    else
        setSize (pixels.x, pixels.y);
}

juce::Rectangle<int> VelkoEditor::areaForEditor (juce::Point<int> size, bool measureNow)
{
    if (measureNow)
        if (const auto measured = measureHostRoom())
            hostRoom = *measured;

    return shell::areaForEditor (userAreaAround (*this, size), hostRoom);
}

std::optional<juce::Point<int>> VelkoEditor::measureHostRoom()
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return {};

    // A view its host has not sized yet tells nothing: Ardour 7 gives a view it shows
    // again a moment of 1 x 1 pixels before it reads the view's size.
    const auto smallest = shell::sizeAtScale (shell::minimumScale, designSize());
    if (logicalSize.x < smallest.x || logicalSize.y < smallest.y)
        return {};

    const auto outer = outerWindowSize (*peer);
    if (! outer.has_value())
        return {};

    // The editor's size in the window system's pixels, whatever transform it has.
    const auto inPeer = peer->getComponent().getLocalArea (this, getLocalBounds().toFloat());
    const auto pixelsPerUnit = (float) peer->getPlatformScaleFactor();
    const auto room = *outer - juce::Point<int> (juce::roundToInt (inPeer.getWidth() * pixelsPerUnit), juce::roundToInt (inPeer.getHeight() * pixelsPerUnit));

    // A host window not yet sized around the editor tells nothing: one smaller than the
    // editor, or one that leaves more around it than half the editor's size, which is no
    // toolbar and frame but a window the editor has not been fitted to yet (Ardour's
    // moment of 1 x 1 pixels leaves the editor at its smallest size in a window of the
    // size before) or one it is docked in.
    const auto editorPixels = juce::Point<float> (inPeer.getWidth(), inPeer.getHeight()) * pixelsPerUnit;
    if (room.x < 0 || room.y < 0 || ! (pixelsPerUnit > 0.0f) || (float) room.x * 2.0f > editorPixels.x
        || (float) room.y * 2.0f > editorPixels.y)
        return {};

    return juce::Point<int> ((int) std::ceil ((float) room.x / pixelsPerUnit), (int) std::ceil ((float) room.y / pixelsPerUnit));
}

void VelkoEditor::checkHostRoom()
{
    const auto measured = measureHostRoom();

    if (! measured.has_value())
    {
        if (++hostRoomChecks >= hostRoomChecksAtMost)
        {
            hostRoomCheck.stopTimer();
            placementProbe.measured (false);
        }

        return;
    }

    hostRoomCheck.stopTimer();
    hostRoomMeasured = true;
    hostRoom = *measured;
    updateSizeLimits();
    checkPlaceOnScreen();
    placementProbe.measured (true);

    // The editor opened with room assumed for the host's window: the saved scale now gets
    // what the window really leaves, unless the size has changed since it opened.
    if (logicalSize != openingSize || liveResize)
        return;

    const auto savedScale = processor.getUiScale();
    const auto size = shell::sizeOnDisplay (savedScale, designSize(), areaForEditor (logicalSize, false));

    if (size == logicalSize)
        return;

    setLogicalSize (size);
    processor.setUiScale (savedScale);
    settledSize = openingSize = logicalSize;
}

void VelkoEditor::windowHidden()
{
    // Where the window was left: shown again there, it may stay (see isWhereTheUserLeftIt).
    auto* peer = getPeer();
    placeWhenHidden = peer != nullptr ? outerWindowPlace (*peer) : std::nullopt;
    placementProbe.windowHidden();
}

void VelkoEditor::windowShownAgain()
{
    if (hostRoomMeasured && ! isWhereTheUserLeftIt())
        checkPlaceOnScreen();

    // Once the check is under way (see PlacementProbe).
    placementProbe.windowShownAgain();
}

bool VelkoEditor::isWhereTheUserLeftIt()
{
    // Shown again where it was hidden, the window is where the user left it, past the
    // screen's edge or not, unless its place was never checked (it was hidden before its
    // check could run: the host's room around it may take seconds to measure on a busy
    // machine) or no display shows any of it any more (one was removed, or its resolution
    // lowered, while the window was hidden). Anywhere else the host has placed it anew:
    // Ardour 7 at the place a session save worked out meanwhile for the closed window, as
    // after a reload.
    auto* peer = getPeer();
    if (peer == nullptr || placeToCheck || ! placeWhenHidden.has_value() || outerWindowPlace (*peer) != placeWhenHidden)
        return false;

    const auto bounds = outerWindowBounds (*peer);
    return ! bounds.has_value() || liesOnADisplay (*bounds);
}

void VelkoEditor::checkPlaceOnScreen()
{
    placeToCheck = true;
    onScreenChecks = 0;
    onScreenCheck.startTimer (onScreenCheckMs);
    placementProbe.checking();
}

void VelkoEditor::placeOnScreen()
{
    const auto lastCheck = ++onScreenChecks >= onScreenChecksAtMost;
    const auto result = checkPlace (lastCheck);

    if (result == PlaceCheck::again && ! lastCheck)
        return;

    onScreenCheck.stopTimer();
    placementProbe.checked (result == PlaceCheck::moved);
}

VelkoEditor::PlaceCheck VelkoEditor::checkPlace (bool lastCheck)
{
    // A host can open its window at a place worked out for another size: Ardour 7, after
    // a session saved while the window was closed, places it for its toolbar alone, and
    // the editor then reaches past the screen's edge. Checked once each time the host
    // opens the window or shows it at a new place, when it has taken the editor's size;
    // a window the user moves stays where it is put.
    auto* peer = getPeer();

    // A held button may be moving the window already.
    if (peer == nullptr || (isMouseButtonDown != nullptr && isMouseButtonDown()))
        return PlaceCheck::again;

    // The editor may just have taken its saved size in the room measured: the host's
    // window first follows it. A room that cannot be measured (a window far larger than
    // the editor, as a host's main window it is docked in, or one not sized around it
    // yet) is no window of the editor's to place, however long it stays so.
    const auto room = measureHostRoom();
    if (! room.has_value() || (*room != hostRoom && ! lastCheck))
        return PlaceCheck::again;

    // A hidden window keeps its place to be checked when it shows again.
    if (! isPeerViewable (*peer))
        return PlaceCheck::done;

    placeToCheck = false;

    const auto bounds = outerWindowBounds (*peer);
    if (! bounds.has_value())
        return PlaceCheck::done;

    // JUCE's display for a rectangle on none of them is the last it lists, which may be
    // far away; a window no display shows any more goes to the nearest.
    const auto index = shell::screenForWindow (*bounds, physicalScreens());
    if (index < 0)
        return PlaceCheck::done;

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = &displays.displays.getReference (index);

    const auto position = shell::positionOnScreen (*bounds, displays.logicalToPhysical (display->userArea, display));
    return position.has_value() && moveOuterWindow (*peer, *position) ? PlaceCheck::moved : PlaceCheck::done;
}

void VelkoEditor::updateSizeLimits (bool measureNow)
{
    // The largest size is the one the menu's largest pick gets on this screen.
    const auto smallest = shell::physicalSize (shell::sizeAtScale (shell::minimumScale, designSize()), hostScale);
    const auto fitting = shell::sizeOnDisplay (shell::maximumScale, designSize(),
                                               areaForEditor (shell::sizeAtScale (shell::maximumScale, designSize()), measureNow));
    const auto largest = shell::physicalSize (fitting, hostScale);
    constrainer.setSizeLimits (smallest.x, smallest.y, std::max (smallest.x, largest.x), std::max (smallest.y, largest.y));
}

void VelkoEditor::placeCorner()
{
    // Where JUCE keeps its corner (it sets these bounds again on every resize), drawn at
    // the host's scale: the size it has always had there.
    if (resizableCorner == nullptr)
        return;

    constexpr int cornerSize = 18;
    const auto w = getWidth(), h = getHeight();
    const juce::Rectangle<int> bounds { w - cornerSize, h - cornerSize, cornerSize, cornerSize };

    if (resizableCorner->getBounds() != bounds)
        resizableCorner->setBounds (bounds);

    resizableCorner->setTransform (juce::AffineTransform::scale (hostScale, hostScale, (float) w, (float) h));
}

//==============================================================================
std::unique_ptr<juce::ComponentTraverser> VelkoEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<NoDefaultFocusTraverser>();
}

void VelkoEditor::paint (juce::Graphics& g)
{
    // JUCE leaves an opaque child out of its parent's paint only while it is not
    // transformed, and the content always is when it is scaled: the editor fills only
    // what the content does not cover, the whole pixels under it left out (JUCE keeps
    // the whole pixels within an excluded rectangle; the content's edges blend over the
    // fill).
    const juce::Graphics::ScopedSaveState keep (g);

    if (content.isVisible() && content.isOpaque())
    {
        const auto covered = content.getBounds().toFloat().transformedBy (content.getTransform());
        g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (covered.getX()), (int) std::ceil (covered.getY()),
                                                                       (int) std::floor (covered.getRight()),
                                                                       (int) std::floor (covered.getBottom())));
        if (g.isClipEmpty())
            return;
    }

    g.fillAll (Theme::get().skin == Skin::onyx ? onyx::colours::stone : Theme::get().frame);
}

void VelkoEditor::paintOverChildren (juce::Graphics&)
{
    // Called for every paint of the editor, whatever covers it: the first paint of a
    // hidden window being shown again has its frames resume at once.
    FrameCallback::windowPainted (*this);
}

void VelkoEditor::resized()
{
    const juce::Point<int> size { getWidth(), getHeight() };
    const auto restoredAfterRescale = std::exchange (sizeBeforeRescale, std::nullopt) == size;

    // A size the host or the corner set: in the editor's own units as JUCE's transform
    // would have given it, and covering what that size covers at the host's scale.
    if (! restoredAfterRescale && size != shell::physicalSize (logicalSize, hostScale))
        logicalSize = shell::logicalSize (size, hostScale);

    if (const auto pixels = shell::physicalSize (logicalSize, hostScale); pixels != size)
    {
        setSize (pixels.x, pixels.y);
        return;
    }

    placeCorner();

    // A view its host has not sized yet shows nothing: the content keeps its scale until
    // the host gives the view its size, and the saved scale stays.
    if (shell::isUnsizedView (logicalSize))
        return;

    const auto placement = shell::placeContent (logicalSize, designSize());
    content.setTransform (placement.transform().scaled (hostScale));

    // A new host scale alone leaves the size the user chose as it is.
    if (logicalSize == laidOutSize)
        return;

    laidOutSize = logicalSize;

    // The host's answers to a picked size leave the pick saved; a size dragged with the
    // mouse (the corner, a host's window edge) is the user's own.
    if (pickAnswered.isTimerRunning() && ! (isMouseButtonDown != nullptr && isMouseButtonDown()))
    {
        pickAnswered.startTimer (pickAnswerMs);
    }
    else
    {
        pickAnswered.stopTimer();
        processor.setUiScale (placement.scale);
    }

    // Once a cache has asked for a scale, every size change is part of a live resize
    // that settles 180 ms after the last one.
    if (recordedCacheScale > 0.0f)
    {
        if (! liveResize)
            beginLiveResize();

        resizeSettled.startTimer (settleMs);
    }
}

void VelkoEditor::parentSizeChanged()
{
    hostResync.startTimer (hostResyncMs);
}

void VelkoEditor::parentHierarchyChanged()
{
    if (getPeer() == nullptr)
        return;

    if (! hostRoomMeasured && ! hostRoomCheck.isTimerRunning())
    {
        hostRoomChecks = 0;
        hostRoomCheck.startTimer (hostRoomCheckMs);
        placementProbe.measuring();
    }
}

//==============================================================================
void VelkoEditor::layoutContent (juce::Rectangle<int> bounds)
{
    const auto layout = shell::layoutContent (bounds, Theme::get().skin);
    content.inset = layout.inset;
    header.setBounds (layout.header);
    footer.setBounds (layout.footer);
    layoutBody (layout.body);
}

void VelkoEditor::beginLiveResize()
{
    liveResize = true;

    // Every step of a drag is drawn on the software renderer, where the peer offers one.
    const auto software = renderingEngines->names().indexOf ("Software Renderer");
    const auto current = renderingEngines->current();

    if (software >= 0 && software != current)
    {
        savedEngine = current;
        renderingEngines->select (software);
    }
}

void VelkoEditor::endLiveResize()
{
    resizeSettled.stopTimer();

    // The user is still dragging (a host edge or the corner).
    if (isMouseButtonDown != nullptr && isMouseButtonDown())
    {
        resizeSettled.startTimer (settleMs);
        return;
    }

    // The host has not sized the view yet (a resize that settles in Ardour's moment of
    // 1 x 1): there are no proportions to ask for and no window to fill, and the host's
    // own size comes next.
    if (shell::isUnsizedView (logicalSize))
    {
        proportionPending = false;
        endLiveResizeAt (settledSize);
        return;
    }

    if (proportionPending)
    {
        proportionPending = false;

        // The host did not follow the requested size: fill its window instead, within
        // the size limits.
        if (auto* parent = getParentComponent(); parent != nullptr && parent->getLocalBounds() != getBounds())
        {
            const auto hostWindow = shell::logicalSize ({ parent->getWidth(), parent->getHeight() }, hostScale);
            setLogicalSize (shell::hostWindowFill ({ hostWindow.x, hostWindow.y }, designSize()).getBottomRight());
        }
    }

    if (requestDesignProportions())
    {
        proportionPending = true;
        return;
    }

    endLiveResizeAt (logicalSize);
}

void VelkoEditor::endLiveResizeAt (juce::Point<int> settled)
{
    liveResize = false;
    settledSize = settled;

    if (savedEngine >= 0)
        renderingEngines->select (savedEngine);

    savedEngine = -1;
    content.repaint(); // the caches render again at the true scale
}

bool VelkoEditor::requestDesignProportions()
{
    const auto size = shell::proportionRequest (logicalSize, settledSize, lastRequestedSize, designSize(),
                                                areaForEditor (logicalSize, true));
    if (! size.has_value())
        return false;

    setLogicalSize (*size);
    return true;
}

void VelkoEditor::resyncHostSize()
{
    hostResync.stopTimer();

    auto* parent = getParentComponent();
    if (parent == nullptr || liveResize)
        return;

    if (! shell::needsHostNudge ({ parent->getWidth(), parent->getHeight() }, { getWidth(), getHeight() }, lastHostSize))
        return;

    // A one-pixel nudge makes the host read the editor's size again.
    const auto size = logicalSize;
    setLogicalSize (size + juce::Point<int> (0, 1));
    setLogicalSize (size);
}

} // namespace velko
