/*
 * Turns mouse, wheel, keyboard, menu, typed and accessibility input into changes of one host
 * parameter, and draws its state in three skins. Input ends in `setNormalised`, which writes
 * through the attachment; the attachment reports back to `parameterChanged`, which updates `value`
 * and the target of the eased `shown`. `advanceFrame` moves the eased values and `paint` reads
 * them, in the areas `resized` stored. `dragging` stands for an open host gesture, so whatever
 * clears it must also end the gesture.
 */
#include "velko_gui/Knob.h"

#include "velko_gui/Clipboard.h"
#include "velko_gui/Draw.h"
#include "velko_gui/Text.h"
#include "velko_gui/WheelNotches.h"
#include "velko_gui/onyx/OnyxColours.h"
#include "velko_gui/onyx/Painters.h"

#include <cmath>

namespace velko
{

namespace
{
    constexpr double shownSeconds = 0.045, hoverSeconds = 0.08, pressSeconds = 0.06;

    constexpr float dragEngagePixels = 3.0f;
    // A vertical drag of 220 pixels covers the whole range. Sideways movement counts a quarter, so
    // the same change takes 880 pixels, and Shift makes either ten times longer.
    constexpr float dragPixelsPerRange = 220.0f;
    constexpr float horizontalDragShare = 0.25f, fineDragFactor = 0.1f;

    // Bounds the inner loop of `wheelTarget`, so a rule that creeps forward in tiny steps cannot
    // hold up the message thread.
    constexpr int maxRuleRetries = 64;
    // Applies only where the parameter has no wheel rule; a rule is handed the fine flag and
    // decides for itself.
    constexpr float fineWheelFactor = 0.125f;

    constexpr float keyStep = 0.02f, fineKeyStep = 0.005f, pageStep = 0.1f;

    constexpr int maxValueTextLength = 32;

    // The pointer sweeps 270 degrees, from -135 (value 0) to +135 (value 1).
    constexpr float pointerSweep = 4.712389f, pointerStart = -2.3561945f;

    const juce::String infinitySign { juce::CharPointer_UTF8 ("\xe2\x88\x9e") };

    bool containsDigit (const juce::String& text)
    {
        return text.containsAnyOf ("0123456789");
    }

    bool clipboardHasNumber()
    {
        return Knob::isPastableNumber (clipboard::text());
    }

    // Angle 0 is straight up and angles grow clockwise, as in `addCentredArc`, so points and arcs
    // given the same angle line up. A quarter turn gives (centre.x + radius, centre.y).
    juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
    {
        return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
    }

    // Takes a diameter, while the two helpers around it take a radius.
    juce::Rectangle<float> circle (juce::Point<float> centre, float diameter)
    {
        return { centre.x - 0.5f * diameter, centre.y - 0.5f * diameter, diameter, diameter };
    }

    void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float width)
    {
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
} // namespace

//==============================================================================
Knob::Knob (juce::RangedAudioParameter& p, juce::UndoManager* undoManager, const juce::String& labelText, Style knobStyle)
    : parameter (p),
      attachment (p, [this] (float plainValue) { parameterChanged (plainValue); }, undoManager),
      label (labelText),
      style (knobStyle)
{
    // Hover and press are eased values that repaint from `advanceFrame`, so JUCE's own repaint on
    // mouse activity is not needed.
    setRepaintsOnMouseActivity (false);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle (label);

    // The rule may be empty; `wheelTarget` then moves by `wheelStep` in normalised units.
    wheelRule = wheel::defaultFor (parameter);

    // A new knob shows where the parameter stands; it does not sweep there.
    attachment.sendInitialUpdate();
    // Has to follow the initial update, which sets the target through `parameterChanged`. That
    // function snaps by itself only during a drag.
    shown.snap();
}

Knob::~Knob()
{
    // Closing the editor (or the host's window) mid-drag must not leave the host
    // inside an open gesture, nor the pointer hidden and locked.
    endDrag();
}

// Ends a drag from outside the mouse callbacks, so it uses the desktop's main mouse source for
// want of an event. With no drag open it just clears the flags. `mouseUp` has its own ending,
// which also puts the pointer back on the knob.
void Knob::endDrag()
{
    if (dragging)
    {
        attachment.endGesture();
        juce::Desktop::getInstance().getMainMouseSource().enableUnboundedMouseMovement (false);
    }

    // Clearing `armed` too means that a button still held down cannot start another drag until the
    // next press.
    armed = dragging = false;
}

//==============================================================================
void Knob::setLabel (const juce::String& newLabel)
{
    label = newLabel;
    setTitle (label);
    repaint();
}

void Knob::setAccent (std::optional<Accent> newAccent)
{
    accent = newAccent;
    repaint();
}

void Knob::setEmphasis (Emphasis newEmphasis)
{
    emphasis = newEmphasis;
    // The emphasis feeds `layoutFor`, but the bounds have not changed, so JUCE would not call this
    // by itself.
    resized();
    repaint();
}

juce::Point<int> Knob::idealSize (Emphasis e)
{
    // The width never falls below 68 + 16, to leave the texts room under a small knob: small gives
    // 84 x 92, normal 86 x 110 and large 116 x 140.
    const int diameter = e == large ? 100 : e == small ? 52 : 70;
    return { juce::jmax (diameter, 68) + 16, diameter + 40 };
}

juce::String Knob::valueText() const
{
    return parameter.getText (value, maxValueTextLength);
}

juce::String Knob::displayText() const
{
    // An override that returns an empty string falls back to the parameter's own text. The text
    // entry and the copy command use `valueText`, so an override does not end up in them.
    if (textOverride != nullptr)
        if (auto text = textOverride(); text.isNotEmpty())
            return text;

    return valueText();
}

//==============================================================================
void Knob::setNormalised (float v, bool inGesture)
{
    v = juce::jlimit (0.0f, 1.0f, v);

    // The hook gets the clamped request and the parameter's present value, both normalised. Its
    // answer is clamped again because it may lie outside 0 to 1.
    if (constrain != nullptr)
        v = juce::jlimit (0.0f, 1.0f, constrain (v, parameter.getValue()));

    // From here on the value is in the parameter's own units, which is what the attachment takes.
    const auto plain = parameter.convertFrom0to1 (v);

    // A wheel notch, key press or typed value is a complete gesture of its own. A drag passes
    // true, because `mouseDrag` opened one gesture for the whole movement.
    if (! inGesture)
        attachment.beginGesture();

    attachment.setValueAsPartOfGesture (plain);

    // Runs after the value is written but, for a single change, before its gesture ends.
    if (onChange != nullptr)
        onChange();

    if (! inGesture)
        attachment.endGesture();
}

void Knob::resetToDefault()
{
    // The custom default is in plain units and has to be converted; the parameter's own default is
    // already normalised.
    const auto v = defaultValue != nullptr ? parameter.convertTo0to1 (defaultValue()) : parameter.getDefaultValue();
    setNormalised (v, false);
}

void Knob::parameterChanged (float plainValue)
{
    // `setNormalised` does not write `value` itself: it changes here, when the attachment reports,
    // so host automation and the knob's own edits take the same path.
    value = parameter.convertTo0to1 (plainValue);
    shown.target = value;

    // The pointer stays under the mouse while dragging.
    if (dragging)
        shown.snap();

    repaint();
}

void Knob::advanceFrame (double seconds)
{
    const auto dt = clock.tick (seconds);
    bool moving = false;

    // The pairs hold pointers, so `advance` works on the members although each pair is a copy. An
    // animation counts as finished when its value equals its target exactly; once all three are
    // there, a frame costs no repaint.
    for (auto [animated, tau] : { std::pair { &shown, shownSeconds }, { &hover, hoverSeconds }, { &press, pressSeconds } })
    {
        if (animated->value != animated->target)
        {
            // Set before advancing, so the step that reaches the target is still painted.
            moving = true;
            animated->advance (dt, tau);
        }
    }

    if (moving)
        repaint();
}

//==============================================================================
float Knob::dragDelta (juce::Point<int> offset, juce::Point<int> anchor, bool fine) noexcept
{
    const auto k = fine ? fineDragFactor : 1.0f;
    // Screen y grows downwards, so the vertical difference is taken the other way round to make up
    // positive. Moving 44 pixels up gives 44 / 220 = 0.2, moving 44 right gives 0.05, and Shift
    // turns these into 0.02 and 0.005.
    return k * ((float) (offset.x - anchor.x) * horizontalDragShare + (float) (anchor.y - offset.y)) / dragPixelsPerRange;
}

float Knob::wheelTarget (const juce::RangedAudioParameter& parameter, float value, int steps, bool fine,
                         const wheel::Rule& rule, float step)
{
    const int direction = steps > 0 ? 1 : -1;
    const auto& range = parameter.getNormalisableRange();
    auto v = value;

    // Goes notch by notch, so that a rule sees every intermediate value and can change its step on
    // the way.
    for (int i = 0; i < std::abs (steps); ++i)
    {
        if (rule == nullptr)
        {
            // Without a rule the step is in normalised units: a step of 0.08 moves 0.01 per notch
            // when fine.
            v = juce::jlimit (0.0f, 1.0f, v + step * (float) direction * (fine ? fineWheelFactor : 1.0f));
            continue;
        }

        // A rule's step can be finer than the parameter resolves (a whole dB on a very
        // wide range); it is then asked again from its own result.
        auto plain = parameter.convertFrom0to1 (v);
        // Stays at the current value if the rule has nowhere to go, which avoids a round trip
        // through plain units that could shift it slightly.
        auto next = v;

        for (int attempt = 0; attempt < maxRuleRetries; ++attempt)
        {
            const auto proposed = juce::jlimit (range.start, range.end, rule (plain, direction, fine));

            // At an end of the range the clamp gives the same value back, so the notch has no
            // effect.
            if (proposed == plain)
                break;

            // The next attempt starts from the rule's own result and not from the converted one,
            // so steps too small to register still add up.
            plain = proposed;
            next = parameter.convertTo0to1 (proposed);

            // On a linear range 2,500,000 wide, a rule step of 1 moves 0.0000004. The first two
            // attempts are too small, and the third, 0.0000012 away, ends the loop.
            if (std::abs (next - v) >= 1.0e-6f)
                break;
        }

        v = juce::jlimit (0.0f, 1.0f, next);
    }

    return v;
}

// Works from its arguments alone, with no access to the knob or the theme. `isCompact` matters
// only to the onyx skin, and the emphasis only to the last branch.
Knob::Layout Knob::layoutFor (Skin skin, juce::Rectangle<int> bounds, bool isCompact, Emphasis e)
{
    const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    Layout layout;

    if (skin == Skin::onyx)
    {
        if (isCompact)
        {
            // The value window takes the whole bounds, while knob and legend keep their default
            // rectangles; the compact onyx painting uses neither.
            layout.value = bounds;
            return layout;
        }

        const int legendHeight = juce::jmin (h, 16);
        layout.legend = { x, y, w, legendHeight };

        // Legend on top, value window at the bottom, knob in between. At 86 x 110 the window is 58
        // x 19 at (14, 91), and the knob gets 94 - 19 - 4 = 71 pixels of height, capped to a side
        // of 64, at (11, 19). Under 62 wide, the window keeps 2 pixels free on either side.
        const int windowWidth = w < 62 ? w - 4 : 58;
        const int below = h - legendHeight;
        const int windowHeight = juce::jmin (below, 19);
        // The window stays 19 high even when there is less room, and is centred on the strip that
        // is left: with 9 pixels it starts 14 above the bottom edge and ends 5 below it.
        layout.value = { x + (w - windowWidth) / 2, y + h - windowHeight - (19 - windowHeight) / 2, windowWidth, 19 };

        // The gap of 4 above the window shrinks with the space left, so the knob's height cannot
        // become negative.
        const int knobSpace = below - windowHeight - juce::jmin (below - windowHeight, 4);
        const int side = juce::jmin (knobSpace, w, 64);
        layout.knob = juce::Rectangle<int> (x + (w - side) / 2, y + legendHeight + (knobSpace - side) / 2, side, side).toFloat();
        return layout;
    }

    if (skin == Skin::dark)
    {
        // The lowest 36 pixels belong to two text lines of 17. A height of 110 leaves 74 for the
        // knob; at 36 or less the knob is empty and the legend starts at the top.
        const int d = juce::jmax (h - 36, 0), side = juce::jmin (d, w);
        layout.knob = juce::Rectangle<int> (x + (w - side) / 2, y + (d - side) / 2, side, side).toFloat();
        const int textTop = y + h - juce::jmin (h, 36);
        layout.legend = { x, textTop, w, juce::jmin (h, 17) };
        layout.value = { x, textTop + juce::jmin (h, 17), w, 17 };
        return layout;
    }

    const int cap = e == large ? 100 : e == small ? 52 : 70;
    // The emphasis caps the knob here, and knob and texts are centred together as a block of side
    // + 40. At normal emphasis and 86 x 150 the side is 70, the knob starts 20 down and the legend
    // at 20 + 70 + 4 = 94.
    const int side = juce::jmin (cap, juce::jmax (h - 36, 0), w);
    layout.knob = juce::Rectangle<int> (x + w / 2 - side / 2, y + juce::jmax ((h - side - 40) / 2, 0), side, side).toFloat();
    const int textTop = juce::roundToInt (layout.knob.getY() + (float) side + 4.0f);
    layout.legend = { 0, textTop, w, 17 };
    layout.value = { 0, textTop + 17, w, 17 };
    return layout;
}

juce::Rectangle<int> Knob::textEntryBounds (juce::Rectangle<int> area, int knobWidth)
{
    // The entry may be larger than the value area and is centred over it. An area of 86 x 17 at y
    // = 91 in an 86 wide knob gives a field of 84 x 20 at y = 90.
    const int w = juce::jmin (knobWidth, 84), h = 20;
    return { area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2, w, h };
}

Knob::ValueParts Knob::splitValueText (const juce::String& text)
{
    const auto trimmed = text.trim();
    const int lastSpace = trimmed.lastIndexOfChar (' ');

    // "-6.0 dB" splits into "-6.0" and "dB". In "1 / 4" the last word holds a digit, so the text
    // stays whole, as does text without a space.
    if (lastSpace > 0)
    {
        const auto unit = trimmed.substring (lastSpace + 1);
        if (! containsDigit (unit))
            return { trimmed.substring (0, lastSpace), unit };
    }

    return { trimmed, {} };
}

bool Knob::isPastableNumber (const juce::String& clipboardText)
{
    const auto trimmed = clipboardText.trim();
    // A rough filter for the menu: up to 23 characters after trimming, with a digit somewhere.
    // Turning the text into a value is left to the parameter's own parser.
    return trimmed.length() <= 23 && containsDigit (trimmed);
}

//==============================================================================
bool Knob::applyTypedText (const juce::String& text)
{
    const auto trimmed = text.trim();

    // False tells the caller that the parameter was not touched.
    if (trimmed.isEmpty() || ! isEnabled())
        return false;

    // A float parameter's parser reads any text as some number (often 0): text
    // without a number is a slip, not a request for that value.
    if (dynamic_cast<juce::AudioParameterFloat*> (&parameter) != nullptr && ! containsDigit (trimmed)
        && ! trimmed.containsIgnoreCase ("inf") && ! trimmed.contains (infinitySign))
        return false;

    // The parser already answers in normalised units, so there is nothing to convert.
    setNormalised (parameter.getValueForText (trimmed), false);
    return true;
}

juce::PopupMenu Knob::createMenu()
{
    // The menu is shown asynchronously and may outlive the knob. Its actions therefore hold a safe
    // pointer and do nothing once the knob is gone.
    const juce::Component::SafePointer<Knob> safe (this);
    const auto whenAlive = [safe] (auto action)
    {
        return [safe, action]
        {
            if (auto* knob = safe.getComponent())
                action (*knob);
        };
    };

    juce::PopupMenu menu;
    menu.addSectionHeader (parameter.getName (64));

    // With a custom default the item does not promise the parameter's own default, because
    // `resetToDefault` goes elsewhere.
    juce::PopupMenu::Item reset (defaultValue != nullptr ? "Reset" : "Reset to default");
    reset.itemID = 1;
    reset.action = whenAlive ([] (Knob& knob) { knob.resetToDefault(); });
    menu.addItem (std::move (reset));

    juce::PopupMenu::Item enter ("Enter value...");
    enter.itemID = 2;
    enter.action = whenAlive ([] (Knob& knob) { knob.showTextEntry(); });
    menu.addItem (std::move (enter));

    menu.addSeparator();

    juce::PopupMenu::Item copy ("Copy value");
    copy.itemID = 3;
    copy.action = whenAlive ([] (Knob& knob) { clipboard::copyText (knob.valueText()); });
    menu.addItem (std::move (copy));

    // The clipboard may change while the menu is open: the paste checks it again.
    juce::PopupMenu::Item paste ("Paste value");
    paste.itemID = 4;
    paste.isEnabled = clipboardHasNumber();
    paste.action = whenAlive ([] (Knob& knob)
    {
        if (clipboardHasNumber())
            knob.applyTypedText (clipboard::text());
    });
    menu.addItem (std::move (paste));

    return menu;
}

void Knob::showMenu()
{
    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
}

//==============================================================================
void Knob::showTextEntry()
{
    // One entry at a time: a second request leaves the open editor and its text alone.
    if (! isEnabled() || editor != nullptr)
        return;

    editor = std::make_unique<juce::TextEditor>();
    editor->setFont (Theme::numeric (13.0f, Weight::semiBold));
    editor->setJustification (juce::Justification::centred);
    editor->setText (valueText(), false);
    editor->selectAll();
    editor->setBounds (textEntryBounds (valueArea, getWidth()));
    editor->setTitle (label);

    // Gives this entry its own number, so a close still queued for an earlier entry cannot shut
    // this one.
    ++textEntryNumber;
    auto* const entry = editor.get();

    // Reacts to a press anywhere except in the editor and its children. The comparison with the
    // current editor comes first, so `entry` is used only while it is alive.
    watcher.onPress = [safe = juce::Component::SafePointer<Knob> (this), entry] (const juce::MouseEvent& e)
    {
        if (safe != nullptr && safe->editor.get() == entry && e.eventComponent != entry
            && ! entry->isParentOf (e.eventComponent))
            safe->postTextEntryClose();
    };
    juce::Desktop::getInstance().addGlobalMouseListener (&watcher);
    // Records the registration, so that `closeTextEntry` and the watcher's destructor know whether
    // there is a listener to remove.
    watcher.active = true;

    entry->onReturnKey = [this, entry]
    {
        // Return is the one way to apply the text; Escape, losing focus and a press elsewhere
        // discard it. Text that is refused closes the entry as well.
        applyTypedText (entry->getText());
        postTextEntryClose();
    };
    entry->onEscapeKey = [this] { postTextEntryClose(); };
    entry->onFocusLost = [this] { postTextEntryClose(); };

    addAndMakeVisible (*entry);
    // Focus goes only to what is on screen; a knob painted off-screen has nowhere to type.
    if (entry->isShowing())
        entry->grabKeyboardFocus();
    repaint();
}

// May be called more than once for the same entry, for instance by Return and then by the loss of
// focus. The first call to arrive closes it, and later ones find no editor or another number.
void Knob::postTextEntryClose()
{
    // Never from inside the editor's own callbacks: it is deleted later, and only if it
    // is still the one this close was meant for.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Knob> (this), number = textEntryNumber]
    {
        if (safe != nullptr && safe->editor != nullptr && safe->textEntryNumber == number)
            safe->closeTextEntry();
    });
}

void Knob::closeTextEntry()
{
    // Tested apart from the editor, because a registered watcher has to be removed even if there
    // is no editor.
    if (watcher.active)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (&watcher);
        watcher.active = false;
    }

    editor.reset();
    giveAwayKeyboardFocus();
    repaint();
}

Knob::OutsideClickWatcher::~OutsideClickWatcher()
{
    // The desktop keeps a plain pointer to its listeners, so the watcher must not be destroyed
    // while registered.
    if (active)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void Knob::OutsideClickWatcher::mouseDown (const juce::MouseEvent& e)
{
    if (onPress != nullptr)
        onPress (e);
}

//==============================================================================
void Knob::mouseEnter (const juce::MouseEvent&)
{
    if (isEnabled())
        hover.target = 1.0f;
}

void Knob::mouseExit (const juce::MouseEvent&)
{
    // Not tied to the enabled state, so a highlight cannot stay behind when the pointer leaves a
    // disabled knob.
    hover.target = 0.0f;
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    // Cleared first, so a press that is ignored, opens the menu or resets the value cannot turn
    // into a drag.
    armed = false;

    // JUCE delivers mouse events to disabled components, so the check is ours.
    if (! isEnabled())
        return;

    // On Linux Ctrl is the command key, and window managers often take Alt-click:
    // the menu's first item and Backspace reset too.
    if (e.mods.isCtrlDown() || e.mods.isRightButtonDown())
        showMenu();
    else if (e.mods.isAltDown() || e.mods.isCommandDown())
        resetToDefault();
    else
        armed = e.getNumberOfClicks() == 1; // the second press of a double click never drags
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    const auto fine = e.mods.isShiftDown();
    const auto offset = e.getOffsetFromDragStart();

    if (armed && ! dragging)
    {
        // Until the pointer is 3 pixels away no gesture is opened, so a plain click leaves no
        // trace in the host.
        if (e.position.getDistanceFrom (e.mouseDownPosition) < dragEngagePixels)
            return;

        // Counted from here, so the knob does not jump by the pixels it took to engage.
        dragging = true;
        // If the drag engages 3 pixels up, that offset is the new zero: at 25 pixels up the value
        // has moved by 22 / 220 = 0.1.
        dragAnchor = offset;
        anchorValue = value;
        fineAtAnchor = fine;
        press.target = 1.0f;
        attachment.beginGesture();
        // Hides the pointer and lets it run on past the screen's edge, so a long drag is not cut
        // short.
        e.source.enableUnboundedMouseMovement (true, false);
    }

    if (! dragging)
        return;

    // Measured from the anchor and not from the previous event, so rounding and the `constrain`
    // hook do not add up over a drag. Overshoot counts too: from 0.9, a drag of 0.3 stops at 1 and
    // must come back 44 pixels before the value leaves it.
    const auto d = dragDelta (offset, dragAnchor, fine);

    // Shift pressed or released mid-drag: carry on from the current value at the new rate.
    if (fine != fineAtAnchor)
    {
        fineAtAnchor = fine;
        // Picks the anchor that gives the present value at the new rate. After 110 pixels up from
        // 0 the value is 0.5; with Shift the same distance is worth 0.05, so the anchor becomes
        // 0.45.
        anchorValue = value - d;
    }

    setNormalised (anchorValue + d, true);
}

void Knob::mouseUp (const juce::MouseEvent& e)
{
    armed = false;

    if (! dragging)
        return;

    dragging = false;
    press.target = 0.0f;
    attachment.endGesture();

    // The pointer was hidden and wandered off: it shows again on the knob. Only a source
    // that really went unbounded has a pointer to bring back.
    auto source = e.source;
    // Has to be read before the next call, which switches the mode off.
    const auto wasUnbounded = source.isUnboundedMouseMovementEnabled();
    source.enableUnboundedMouseMovement (false);

    if (wasUnbounded)
        source.setScreenPosition (localPointToGlobal (knobArea.getCentre()));
}

void Knob::mouseDoubleClick (const juce::MouseEvent& e)
{
    // With a modifier the presses have already reset the value or opened the menu, so the double
    // click adds nothing.
    const auto withModifier = e.mods.isCtrlDown() || e.mods.isAltDown() || e.mods.isCommandDown()
                              || e.mods.isRightButtonDown();

    if (isEnabled() && ! withModifier)
        showTextEntry();
}

void Knob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled())
    {
        // The base class hands the event on to the parent, so a scrolling view can still move with
        // the pointer over a disabled knob.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    const auto steps = velko::wheel::notches (wheel, wheelRest);
    if (steps == 0)
        return;

    const auto target = wheelTarget (parameter, value, steps, e.mods.isShiftDown(), wheelRule, wheelStep);

    // At an end of the range the target equals the value, and no empty gesture is sent to the
    // host.
    if (target != value)
        setNormalised (target, false);
}

bool Knob::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    const auto code = key.getKeyCode();
    // Shift affects the arrow keys; the page keys keep their step of 0.1. A sum past the range is
    // clamped in `setNormalised`, so Up at 0.99 gives 1.
    const auto step = key.getModifiers().isShiftDown() ? fineKeyStep : keyStep;

    if (code == juce::KeyPress::returnKey)
        showTextEntry();
    else if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        resetToDefault();
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        setNormalised (value + step, false);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        setNormalised (value - step, false);
    else if (code == juce::KeyPress::homeKey)
        setNormalised (0.0f, false);
    else if (code == juce::KeyPress::endKey)
        setNormalised (1.0f, false);
    else if (code == juce::KeyPress::pageUpKey)
        setNormalised (value + pageStep, false);
    else if (code == juce::KeyPress::pageDownKey)
        setNormalised (value - pageStep, false);
    else
        return false;

    return true;
}

void Knob::enablementChanged()
{
    if (! isEnabled())
    {
        // `mouseDrag` ignores a disabled knob, so without this the gesture would stay open until
        // the button is released.
        endDrag();
        hover.target = press.target = 0.0f;

        // Closing the entry gives the keyboard focus away too, so both branches leave the knob
        // without it.
        if (editor != nullptr || watcher.active)
            closeTextEntry();
        else
            giveAwayKeyboardFocus();
    }

    repaint();
}

void Knob::focusGained (FocusChangeType) { repaint(); }
void Knob::focusLost (FocusChangeType)   { repaint(); }

void Knob::resized()
{
    // The result depends on the skin as well as on the size, so a change of skin needs another
    // call here before the stored areas fit.
    const auto layout = layoutFor (Theme::get().skin, getLocalBounds(), compact, emphasis);
    knobArea = layout.knob;
    legendArea = layout.legend;
    valueArea = layout.value;
}

//==============================================================================
Knob::ValueInterface::ValueInterface (Knob& owner) : knob (owner) {}

bool Knob::ValueInterface::isReadOnly() const { return ! knob.isEnabled(); }
// Assistive technology sees the normalised value as the number, while the string is the text shown
// on the knob, override included.
double Knob::ValueInterface::getCurrentValue() const { return knob.value; }
juce::String Knob::ValueInterface::getCurrentValueAsString() const { return knob.displayText(); }

void Knob::ValueInterface::setValue (double newValue)
{
    if (knob.isEnabled())
        knob.setNormalised ((float) newValue, false);
}

void Knob::ValueInterface::setValueAsString (const juce::String& newValue)
{
    if (knob.isEnabled())
        knob.setNormalised (knob.parameter.getValueForText (newValue), false);
}

juce::AccessibilityValueInterface::AccessibleValueRange Knob::ValueInterface::getRange() const
{
    return { { 0.0, 1.0 }, 0.01 };
}

std::unique_ptr<juce::AccessibilityHandler> Knob::createAccessibilityHandler()
{
    auto actions = juce::AccessibilityActions().addAction (juce::AccessibilityActionType::showMenu, [this]
    {
        if (isEnabled())
            showMenu();
    });

    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::slider, std::move (actions),
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<ValueInterface> (*this) });
}

//==============================================================================
void Knob::paint (juce::Graphics& g)
{
    const auto skin = Theme::get().skin;
    // Uses the eased value, so the pointer glides to a new setting. At 0.5 the angle is 0,
    // straight up.
    const auto angle = shown.value * pointerSweep + pointerStart;

    {
        // The braces limit the dimming to the knob's body. The texts come after it and choose
        // their own disabled colours, so they are not dimmed twice.
        const draw::DisabledLayer dimmed (g, ! isEnabled());

        if (skin == Skin::onyx)
            paintOnyx (g);
        else if (skin == Skin::dark)
            paintDarkKnob (g, angle);
        else
            paintLightKnob (g, angle);
    }

    if (skin == Skin::dark)
    {
        paintTexts (g, 12.0f, 13.0f);
        return;
    }

    if (skin == Skin::instrument)
    {
        if (emphasis == large)
            paintTexts (g, 14.0f, 15.0f);
        else if (emphasis == small)
            paintTexts (g, 12.0f, 12.5f);
        else
            paintTexts (g, 12.5f, 13.5f);
        return;
    }

    const auto enabled = isEnabled();

    if (! compact)
        onyx::paintLegend (g, label, (float) (legendArea.getX() + legendArea.getWidth() / 2),
                           (float) (legendArea.getBottom() - 4), 11.5f, enabled ? 0.92f : 0.5f, (float) getWidth() - 10.0f);

    if (showValue)
    {
        // The value window is black glass on either plate finish.
        onyx::paintGlass (g, valueArea.toFloat(), onyx::Finish::black);

        // While the entry is open the window stays empty, or the old value would show around the
        // editor.
        if (editor == nullptr)
        {
            const auto parts = splitValueText (displayText());
            onyx::paintGlassText (g, valueArea.toFloat(), parts.number, 13.0f, parts.unit, enabled ? 1.0f : 0.5f,
                                  juce::Justification::centred, onyx::colours::pearlBright);
        }
    }
}

void Knob::paintOnyx (juce::Graphics& g)
{
    const auto ring = onyx::colours::pearl.withAlpha (0.7f);

    if (compact)
    {
        // A compact knob draws no cap, so the focus ring goes round the whole component; the value
        // window follows in `paint`.
        if (hasKeyboardFocus (false))
        {
            g.setColour (ring);
            g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 3.5f, 1.2f);
        }
        return;
    }

    const auto centre = knobArea.getCentre().translated (0.0f, -1.0f);
    // The radius leaves space for the focus ring: an area 64 wide gives about 22, and the ring's
    // diameter of about 51 still fits.
    const auto radius = 0.5f * knobArea.getWidth() / 1.45f;
    onyx::paintPearlKnob (g, centre, radius, shown.value, true, hover.value);

    if (hasKeyboardFocus (false))
    {
        g.setColour (ring);
        g.drawEllipse (circle (centre, 2.0f * radius + 7.0f), 1.2f);
    }
}

Accent Knob::accentColours() const
{
    return accent.value_or (Theme::get().accent);
}

void Knob::paintLightKnob (juce::Graphics& g, float angle)
{
    const auto& theme = Theme::get();
    const auto white = juce::Colours::white, black = juce::Colours::black;
    const auto r = 0.5f * knobArea.getWidth();
    const auto c = knobArea.getCentre();
    const juce::Point<float> dir (std::sin (angle), -std::cos (angle));

    // Colours: the accent lights the large knob; the others are lit in the text colour.
    const auto a = onLightAccent (accentColours());
    const auto m = juce::jmax (press.value, hover.value);
    const auto lit = emphasis == large ? a.darker (0.2f) : theme.text;
    const auto unlit = theme.textDisabled.interpolatedWith (theme.textDim, 0.18f + 0.22f * m);

    // Eleven dots on the rim, lit over the value's range.
    const auto start = style == fromCentre ? 0.5f : 0.0f;
    // The lit range runs from the start to the value in either direction. For a knob that starts
    // at the centre, 0.3 lights 0.3 to 0.5.
    const auto lo = juce::jmin (shown.value, start), hi = juce::jmax (shown.value, start);

    for (int i = 0; i <= 10; ++i)
    {
        const auto t = 0.1f * (float) i;
        const auto major = i % 5 == 0;
        const auto diameter = major ? juce::jmax (0.068f * r, 3.4f) : juce::jmax (0.05f * r, 2.6f);
        const auto outside = t < lo ? lo - t : (t > hi ? t - hi : 0.0f);
        // A dot fades in over the last 0.05 before the value reaches it: at 0.38 the dot at 0.4 is
        // 0.02 away and 60% lit. As that is half the dot spacing, the dots light up one after
        // another.
        const auto f = juce::jlimit (0.0f, 1.0f, 1.0f - outside / 0.05f);
        g.setColour (unlit.interpolatedWith (lit, f));
        g.fillEllipse (circle (onCircle (c, r - 0.5f * diameter - 0.5f, juce::degreesToRadians (270.0f * t - 135.0f)), diameter));
    }

    // The cap, lifted off the panel; hover raises it, a press pushes it down.
    const auto capRadius = (emphasis == small ? 0.7f : 0.75f) * r;
    const auto d = 2.0f * capRadius;
    const juce::Point<float> topLeft (c.x - capRadius, c.y - capRadius);
    const auto body = emphasis == large ? a : emphasis == normal ? theme.text.brighter (0.03f) : theme.surface;
    const auto highlight = emphasis == normal ? theme.textDim : white;
    const auto face = body.interpolatedWith (highlight, 0.08f * hover.value);
    // The height sets the shadow's offset. Hover adds 30% and a press takes 45% off, so a pressed
    // knob under the pointer keeps 85%.
    const auto lift = juce::jmax (0.06f * capRadius, 1.5f) * (1.0f + 0.3f * hover.value - 0.45f * press.value);

    const auto outline = [&g] (juce::ColourGradient gradient, float x, float y, float diameter)
    {
        g.setGradientFill (gradient);
        // On a very small knob the inset makes the diameter negative, hence the floor at zero.
        g.drawEllipse (x, y, juce::jmax (diameter, 0.0f), juce::jmax (diameter, 0.0f), 1.0f);
    };

    g.setColour (black.withAlpha (0.07f));
    g.fillEllipse (topLeft.x - 1.5f, topLeft.y - 1.5f + 1.8f * lift, juce::jmax (d + 3.0f, 0.0f), juce::jmax (d + 3.0f, 0.0f));
    g.setColour (black.withAlpha (emphasis == small ? 0.24f : 0.17f));
    g.fillEllipse (topLeft.x, topLeft.y + lift, d, d);

    const auto topMix = emphasis == large ? 0.12f : emphasis == normal ? 0.07f : 0.35f;
    g.setGradientFill (juce::ColourGradient::vertical (face.interpolatedWith (white, topMix), topLeft.y,
                                                       face.darker (emphasis == small ? 0.05f : 0.08f), topLeft.y + d));
    g.fillEllipse (topLeft.x, topLeft.y, d, d);

    const auto topRim = emphasis == small ? 0.9f : emphasis == large ? 0.35f : 0.16f;
    // Two rims share the edge: a light one that fades out at the middle and a dark one that begins
    // there.
    outline (juce::ColourGradient::vertical (white.withAlpha (topRim), topLeft.y, white.withAlpha (0.0f), c.y),
             topLeft.x + 0.75f, topLeft.y + 0.75f, d - 1.5f);
    outline (juce::ColourGradient::vertical (black.withAlpha (0.0f), c.y, black.withAlpha (emphasis == small ? 0.28f : 0.22f),
                                             topLeft.y + d),
             topLeft.x + 0.5f, topLeft.y + 0.5f, d - 1.0f);

    g.setColour ((emphasis == small ? black : white).withAlpha (emphasis == large ? 0.16f : 0.08f));
    g.drawEllipse (topLeft.x + 0.15f * capRadius, topLeft.y + 0.15f * capRadius, juce::jmax (d - 0.3f * capRadius, 0.0f),
                   juce::jmax (d - 0.3f * capRadius, 0.0f), 1.0f);

    const auto pointerWidth = juce::jmax (0.095f * capRadius, 2.5f);
    juce::Path pointer;
    pointer.startNewSubPath (c + dir * (0.3f * capRadius));
    // The end stays 0.85 of the stroke width inside the cap, as the rounded end reaches out by
    // another half width.
    pointer.lineTo (c + dir * (capRadius - 0.85f * pointerWidth));
    // At normal emphasis the cap itself is in the text colour, so the pointer switches to the
    // surface colour to stand out.
    g.setColour (emphasis == normal ? theme.surface : theme.text);
    g.strokePath (pointer, juce::PathStrokeType (pointerWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (hasKeyboardFocus (false))
    {
        g.setColour (theme.text);
        g.drawEllipse (topLeft.x - 4.5f, topLeft.y - 4.5f, juce::jmax (d + 9.0f, 0.0f), juce::jmax (d + 9.0f, 0.0f), 2.0f);
    }
}

void Knob::paintDarkKnob (juce::Graphics& g, float angle)
{
    const auto& theme = Theme::get();
    const auto colours = accentColours();
    const auto white = juce::Colours::white, black = juce::Colours::black;
    const auto r = 0.5f * knobArea.getWidth();
    const auto c = knobArea.getCentre();
    const juce::Point<float> dir (std::sin (angle), -std::cos (angle));

    g.setGradientFill (juce::ColourGradient (black.withAlpha (0.55f), c.x, c.y + 0.12f * r,
                                             black.withAlpha (0.0f), c.x, c.y + 1.05f * r, true));
    g.fillEllipse (circle ({ c.x, c.y + 0.1f * r }, 2.2f * r));

    // The track, and the value's arc over it with a neon glow.
    const auto trackRadius = 0.86f * r;
    const auto trackWidth = juce::jmax (0.095f * r, 2.5f);
    const auto sweepStart = juce::degreesToRadians (-135.0f);
    g.setColour (white.withAlpha (0.06f + 0.03f * hover.value));
    strokeArc (g, c, trackRadius, sweepStart, -sweepStart, trackWidth);

    // Angle 0 is the top, which is where the value 0.5 lies.
    const auto arcStart = style == fromCentre ? 0.0f : sweepStart;

    // Without this test an arc of no length would still show as a dot, because the stroke has
    // rounded ends.
    if (std::abs (angle - arcStart) > 0.001f)
    {
        const auto glow = 0.1f + 0.1f * hover.value + 0.15f * press.value;
        const juce::ColourGradient gradient (colours.second, c.x - r, c.y + trackRadius, colours.main, c.x + r, c.y - trackRadius, false);
        // Opacity and width factor, widest and faintest first, so the solid arc lands on top. At
        // rest the glow is 0.1, which gives opacities of about 0.03, 0.05 and 0.1 beneath the full
        // one.
        const std::pair<float, float> passes[] = { { glow / 3.0f, 3.7f }, { glow / 2.0f, 2.8f }, { glow, 1.9f }, { 1.0f, 1.0f } };

        for (const auto& [opacity, widthFactor] : passes)
        {
            g.setGradientFill (gradient);
            g.setOpacity (opacity);
            // Below the centre the value's angle is smaller than the arc's start, so the two are
            // put in ascending order.
            strokeArc (g, c, trackRadius, juce::jmin (angle, arcStart), juce::jmax (angle, arcStart), widthFactor * trackWidth);
        }
    }

    const auto capRadius = 0.64f * r;
    const auto d = 2.0f * capRadius;
    const juce::Point<float> topLeft (c.x - capRadius, c.y - capRadius);
    g.setGradientFill (juce::ColourGradient::vertical (theme.raisedHi.brighter (0.05f + 0.1f * hover.value), topLeft.y,
                                                       theme.window, topLeft.y + d));
    g.fillEllipse (topLeft.x, topLeft.y, d, d);
    g.setGradientFill (juce::ColourGradient::vertical (white.withAlpha (0.16f), topLeft.y, white.withAlpha (0.0f), c.y));
    g.drawEllipse (topLeft.x + 0.5f, topLeft.y + 0.5f, juce::jmax (d - 1.0f, 0.0f), juce::jmax (d - 1.0f, 0.0f), 1.0f);

    g.setColour (theme.text.withAlpha (0.92f));
    g.drawLine ({ c + dir * (0.38f * capRadius), c + dir * (0.82f * capRadius) }, juce::jmax (0.07f * r, 2.0f));

    // The tip sits on the track at the value's end of the arc and is painted after it. Its white
    // dot is 1.24 track widths across, and the halo twice that.
    const auto tip = c + dir * trackRadius;
    const auto tipWidth = 0.62f * trackWidth;
    g.setColour (colours.main.withAlpha (0.25f + 0.25f * press.value));
    g.fillEllipse (circle (tip, 4.0f * tipWidth));
    g.setColour (white.withAlpha (0.95f));
    g.fillEllipse (circle (tip, 2.0f * tipWidth));

    if (hasKeyboardFocus (false))
    {
        g.setColour (colours.main.withAlpha (0.8f));
        g.drawEllipse (circle (c, d + 8.0f), 1.5f);
    }
}

void Knob::paintTexts (juce::Graphics& g, float labelSize, float valueSize)
{
    const auto& theme = Theme::get();
    const auto enabled = isEnabled();

    g.setFont (Theme::font (labelSize, Weight::medium));
    g.setColour (enabled ? theme.textDim.interpolatedWith (theme.text, 0.5f * juce::jmax (press.value, hover.value))
                         : theme.textFaint);
    text::drawFittedText (g, printCase (label), legendArea, juce::Justification::centred, 1, 0.75f);

    // The value is left out while the entry is open, since the editor lies over the same area.
    if (showValue && editor == nullptr)
    {
        g.setFont (Theme::numeric (valueSize, Weight::semiBold));
        g.setColour (enabled ? theme.text : theme.textFaint);
        text::drawFittedText (g, displayText(), valueArea, juce::Justification::centred, 1, 0.8f);
    }
}

} // namespace velko
