/*
 * Turns drags, wheel notches, keys, typed or pasted text and accessibility calls into changes of
 * one parameter, and shows where that parameter stands. Each of these inputs ends in
 * setNormalised, which works on the 0 to 1 scale, limits the value and writes it through the
 * attachment inside a host gesture. The stored value is not set there: the attachment calls
 * parameterChanged, which sets it along with the animation's target, so changes by the host and by
 * the user come in the same way. advanceFrame then moves the shown position, hover and press
 * towards their targets and repaints what changed. resized stores the areas that painting and text
 * entry read. A drag keeps one gesture open from engaging until mouseUp or endDrag closes it.
 */
#include "velko_gui/controls/Knob.h"

#include "velko_gui/Clipboard.h"
#include "velko_gui/controls/KnobSkins.h"
#include "velko_gui/WheelNotches.h"

#include <cmath>

namespace velko
{

namespace
{
    // Time constants handed to the animations in advanceFrame: a smaller one follows its target
    // faster.
    constexpr double shownSeconds = 0.045, hoverSeconds = 0.08, pressSeconds = 0.06;

    constexpr float dragEngagePixels = 3.0f;
    // Vertical travel for the whole range. Sideways travel counts a quarter, so it takes 880
    // pixels, and Shift makes the vertical way 2200.
    constexpr float dragPixelsPerRange = 220.0f;
    constexpr float horizontalDragShare = 0.25f, fineDragFactor = 0.1f;

    // Bounds the loop in wheelTarget, so a rule whose steps stay too small to register cannot hold
    // up the message thread.
    constexpr int maxRuleRetries = 64;
    // Applies only where no rule is set; a rule is told of the fine mode and picks its own step.
    constexpr float fineWheelFactor = 0.125f;

    // Shares of the whole range: 50 plain key presses, or 200 with Shift, go from one end to the
    // other.
    constexpr float keyStep = 0.02f, fineKeyStep = 0.005f, pageStep = 0.1f;

    constexpr int maxValueTextLength = 32;

    bool containsDigit (const juce::String& text)
    {
        return text.containsAnyOf ("0123456789");
    }

    bool clipboardHasNumber()
    {
        return Knob::isPastableNumber (clipboard::text());
    }
} // namespace

//==============================================================================
Knob::Knob (juce::RangedAudioParameter& p, juce::UndoManager* undoManager, const juce::String& labelText, Style knobStyle)
    : parameter (p),
      attachment (
          p, [this] (float plainValue) { parameterChanged (plainValue); }, undoManager),
      label (labelText),
      style (knobStyle)
{
    entry.onReturn = [this] (const juce::String& text) { applyTypedText (text); };

    // Hover and press are animated, and advanceFrame repaints for them, so JUCE's own repaint on
    // mouse activity would be redundant.
    setRepaintsOnMouseActivity (false);
    setWantsKeyboardFocus (true);
    // Focus can come by keyboard navigation, but a click on the knob leaves it where it was.
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle (label);

    wheelRule = wheel::defaultFor (parameter);

    // A new knob shows where the parameter stands; it does not sweep there.
    attachment.sendInitialUpdate();
    shown.snap();
}

Knob::~Knob()
{
    // Closing the editor (or the host's window) mid-drag must not leave the host
    // inside an open gesture, nor the pointer hidden and locked.
    endDrag();
}

// Can be called at any time, dragging or not: the flag makes sure a gesture is ended once only,
// since mouseUp clears it too. There is no mouse event to take the source from here, so the main
// one is released.
void Knob::endDrag()
{
    if (dragging)
    {
        attachment.endGesture();
        juce::Desktop::getInstance().getMainMouseSource().enableUnboundedMouseMovement (false);
    }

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
    // The bounds have not changed, so JUCE will not call this itself, yet the layout depends on
    // the emphasis.
    resized();
    repaint();
}

juce::Point<int> Knob::idealSize (Emphasis e)
{
    const int diameter = e == large ? 100 : e == small ? 52
                                                       : 70;
    // Leaves 40 pixels under the knob for the two lines of text, and at least 84 in width so that
    // a small knob's text still has room. A small knob gets 84 x 92; one of 70 gets 86 x 110, in
    // which layoutFor puts the knob at the very top at its full diameter.
    return { juce::jmax (diameter, 68) + 16, diameter + 40 };
}

juce::String Knob::valueText() const
{
    // The text is made again only when the value differs from the one it was made for, so repaints
    // for hover or turning cost no formatting.
    if (valueStringFor != value)
    {
        valueString = parameter.getText (value, maxValueTextLength);
        valueStringFor = value;
    }

    return valueString;
}

juce::String Knob::displayText() const
{
    // An override that returns an empty string means "nothing special to show", and the
    // parameter's own text is used.
    if (textOverride != nullptr)
        if (auto text = textOverride(); text.isNotEmpty())
            return text;

    return valueText();
}

//==============================================================================
void Knob::setNormalised (float v, bool inGesture)
{
    // Callers may pass values beyond the ends, such as value + step at the top of the range; they
    // are limited here. The constraint gets a value already in range, and its answer is limited
    // again because it may return anything.
    v = juce::jlimit (0.0f, 1.0f, v);

    if (constrain != nullptr)
        v = juce::jlimit (0.0f, 1.0f, constrain (v, parameter.getValue()));

    const auto plain = parameter.convertFrom0to1 (v);

    // Within a drag the gesture is already open, and a second begin would leave the host with
    // unbalanced calls. A single change, such as a key press, gets a gesture of its own.
    if (! inGesture)
        attachment.beginGesture();

    attachment.setValueAsPartOfGesture (plain);

    // Called before the gesture ends, and after the parameter has been set, so the owner reads the
    // new value.
    if (onChange != nullptr)
        onChange();

    if (! inGesture)
        attachment.endGesture();
}

void Knob::resetToDefault()
{
    // The owner's default is in the parameter's own units and must be converted; the parameter's
    // default is normalised already.
    const auto v = defaultValue != nullptr ? parameter.convertTo0to1 (defaultValue()) : parameter.getDefaultValue();
    setNormalised (v, false);
}

void Knob::parameterChanged (float plainValue)
{
    // The one place where value is written. During a drag the next mouseDrag still counts from
    // anchorValue, so a change by the host in between is overwritten.
    value = parameter.convertTo0to1 (plainValue);
    shown.target = value;

    // The value window shows the new value now; the knob turns to it over the next
    // frames, each repainting what turns (a host's automation sends values faster than
    // frames come). The pointer stays under the mouse while dragging.
    const auto skin = Theme::get().skin;
    const auto face = faceForPaint();
    repaint (knobskins::valueTextArea (skin, face));
    if (dragging)
    {
        shown.snap();
        repaint (knobskins::turningArea (skin, face));
    }
}

void Knob::advanceFrame (double seconds)
{
    const auto dt = clock.tick (seconds);
    bool turning = false, lighting = false;

    // The tuples hold pointers, so advancing reaches the members themselves. Hover and press share
    // one flag because either calls for the full repaint.
    for (auto [animated, tau, moving] : { std::tuple { &shown, shownSeconds, &turning }, { &hover, hoverSeconds, &lighting }, { &press, pressSeconds, &lighting } })
    {
        // The flag is set before advancing, so the frame in which a value reaches its target is
        // still repainted. A knob at rest repaints nothing.
        if (animated->value != animated->target)
        {
            *moving = true;
            animated->advance (dt, tau);
        }
    }

    // Hover and press light the legend and the value too; the value alone only turns
    // the knob.
    if (lighting)
        repaint();
    else if (turning)
        repaint (knobskins::turningArea (Theme::get().skin, faceForPaint()));
}

//==============================================================================
float Knob::dragDelta (juce::Point<int> offset, juce::Point<int> anchor, bool fine) noexcept
{
    const auto k = fine ? fineDragFactor : 1.0f;
    return k * ((float) (offset.x - anchor.x) * horizontalDragShare + (float) (anchor.y - offset.y)) / dragPixelsPerRange;
}

float Knob::wheelTarget (const juce::RangedAudioParameter& parameter, float value, int steps, bool fine,
                         const wheel::Rule& rule, float step)
{
    // With no steps the direction is meaningless, but the loop does not run and the value comes
    // back as it was.
    const int direction = steps > 0 ? 1 : -1;
    const auto& range = parameter.getNormalisableRange();
    auto v = value;

    for (int i = 0; i < std::abs (steps); ++i)
    {
        if (rule == nullptr)
        {
            v = juce::jlimit (0.0f, 1.0f, v + step * (float) direction * (fine ? fineWheelFactor : 1.0f));
            continue;
        }

        // A rule's step can be finer than the parameter resolves (a whole dB on a very
        // wide range); it is then asked again from its own result.
        auto plain = parameter.convertFrom0to1 (v);
        auto next = v;

        // The rule is asked again from its own last result, not from the normalised value, which
        // could round back to the start. On a linear range of 0 to 2,500,000 a rule adding 1 from
        // 0 proposes 1, 2, 3, or 4e-7, 8e-7 and 1.2e-6 normalised: the third passes 1e-6 and
        // counts as the notch.
        for (int attempt = 0; attempt < maxRuleRetries; ++attempt)
        {
            const auto proposed = juce::jlimit (range.start, range.end, rule (plain, direction, fine));

            // The rule has nowhere further to go, usually because the end of the range holds it.
            if (proposed == plain)
                break;

            plain = proposed;
            next = parameter.convertTo0to1 (proposed);

            if (std::abs (next - v) >= 1.0e-6f)
                break;
        }

        v = juce::jlimit (0.0f, 1.0f, next);
    }

    return v;
}

// Works from its arguments alone. Compact matters only to the onyx skin, and the emphasis only to
// the last branch, where it caps the diameter. The minimums and maximums keep the knob's side from
// going negative when the bounds are shorter than the text.
Knob::Layout Knob::layoutFor (Skin skin, juce::Rectangle<int> bounds, bool isCompact, Emphasis e)
{
    const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    Layout layout;

    if (skin == Skin::onyx)
    {
        if (isCompact)
        {
            layout.value = bounds;
            return layout;
        }

        const int legendHeight = juce::jmin (h, 16);
        layout.legend = { x, y, w, legendHeight };

        const int windowWidth = w < 62 ? w - 4 : 58;
        const int below = h - legendHeight;
        const int windowHeight = juce::jmin (below, 19);
        layout.value = { x + (w - windowWidth) / 2, y + h - windowHeight - (19 - windowHeight) / 2, windowWidth, 19 };

        // What is left between legend and value window, less a gap of up to 4. At 80 x 100 the
        // legend takes 16 and the window 19, so the space is 84 - 19 - 4 = 61; the knob's side is
        // 61, centred from column 9.
        const int knobSpace = below - windowHeight - juce::jmin (below - windowHeight, 4);
        const int side = juce::jmin (knobSpace, w, 64);
        layout.knob = juce::Rectangle<int> (x + (w - side) / 2, y + legendHeight + (knobSpace - side) / 2, side, side).toFloat();
        return layout;
    }

    if (skin == Skin::dark)
    {
        // The bottom 36 rows belong to the two lines of text and the knob gets the rest: at 70 x
        // 110 that is 74 rows, so the width limits the side to 70 and the knob starts 2 rows down.
        const int d = juce::jmax (h - 36, 0), side = juce::jmin (d, w);
        layout.knob = juce::Rectangle<int> (x + (w - side) / 2, y + (d - side) / 2, side, side).toFloat();
        const int textTop = y + h - juce::jmin (h, 36);
        layout.legend = { x, textTop, w, juce::jmin (h, 17) };
        layout.value = { x, textTop + juce::jmin (h, 17), w, 17 };
        return layout;
    }

    const int cap = e == large ? 100 : e == small ? 52
                                                  : 70;
    // The text follows the knob's bottom edge here instead of the bounds' bottom. At 86 x 110 with
    // a cap of 70 the knob fills rows 0 to 70, and the legend starts at 74 and the value at 91.
    const int side = juce::jmin (cap, juce::jmax (h - 36, 0), w);
    layout.knob = juce::Rectangle<int> (x + w / 2 - side / 2, y + juce::jmax ((h - side - 40) / 2, 0), side, side).toFloat();
    const int textTop = juce::roundToInt (layout.knob.getY() + (float) side + 4.0f);
    layout.legend = { 0, textTop, w, 17 };
    layout.value = { 0, textTop + 17, w, 17 };
    return layout;
}

// Centres the editor on the given area; at 20 pixels high it may reach past a lower area on both
// sides.
juce::Rectangle<int> Knob::textEntryBounds (juce::Rectangle<int> area, int knobWidth)
{
    const int w = juce::jmin (knobWidth, 84), h = 20;
    return { area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2, w, h };
}

Knob::ValueParts Knob::splitValueText (const juce::String& text)
{
    const auto trimmed = text.trim();
    const int lastSpace = trimmed.lastIndexOfChar (' ');

    // The last word is a unit only if it has no digit: "-12.5 dB" splits into "-12.5" and "dB",
    // while "1 000" stays whole with an empty unit.
    if (lastSpace > 0)
    {
        const auto unit = trimmed.substring (lastSpace + 1);
        if (! containsDigit (unit))
            return { trimmed.substring (0, lastSpace), unit };
    }

    return { trimmed, {} };
}

// A quick test to enable the menu item, not a parse: text with a digit may still be refused by
// applyTypedText, which then leaves the parameter alone.
bool Knob::isPastableNumber (const juce::String& clipboardText)
{
    const auto trimmed = clipboardText.trim();
    return trimmed.length() <= 23 && containsDigit (trimmed);
}

//==============================================================================
bool Knob::applyTypedText (const juce::String& text)
{
    if (! isEnabled())
        return false;

    const auto typed = TypedValueEntry::read (parameter, text);
    if (! typed.has_value())
        return false;

    setNormalised (*typed, false);
    return true;
}

juce::PopupMenu Knob::createMenu()
{
    // The menu is shown asynchronously and the knob may be deleted while it is open; an action
    // chosen after that does nothing.
    const juce::Component::SafePointer<Knob> safe (this);
    const auto whenAlive = [safe] (auto action) {
        return [safe, action] {
            if (auto* knob = safe.getComponent())
                action (*knob);
        };
    };

    juce::PopupMenu menu;
    menu.addSectionHeader (parameter.getName (64));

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
    // Copies the parameter's own text even when an override is displayed, so that what is copied
    // can be read back as a value.
    copy.action = whenAlive ([] (Knob& knob) { clipboard::copyText (knob.valueText()); });
    menu.addItem (std::move (copy));

    // The clipboard may change while the menu is open: the paste checks it again.
    juce::PopupMenu::Item paste ("Paste value");
    paste.itemID = 4;
    paste.isEnabled = clipboardHasNumber();
    paste.action = whenAlive ([] (Knob& knob) {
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
    // An editor already open is left alone, so a second request does not discard what is being
    // typed.
    if (isEnabled() && entry.getEditor() == nullptr)
        entry.open (valueText(), label, textEntryBounds (valueArea, getWidth()));
}

void Knob::closeTextEntry()
{
    entry.close();
}

//==============================================================================
void Knob::mouseEnter (const juce::MouseEvent&)
{
    if (isEnabled())
        hover.target = 1.0f;
}

void Knob::mouseExit (const juce::MouseEvent&)
{
    hover.target = 0.0f;
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    // Cleared before anything else, so a press that opens the menu, resets or meets a disabled
    // knob cannot turn into a drag.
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
        if (e.position.getDistanceFrom (e.mouseDownPosition) < dragEngagePixels)
            return;

        // Counted from here, so the knob does not jump by the pixels it took to engage.
        dragging = true;
        // On this first event the offset equals the anchor, so the delta is 0 and the value stays
        // where it was.
        dragAnchor = offset;
        anchorValue = value;
        fineAtAnchor = fine;
        press.target = 1.0f;
        attachment.beginGesture();
        // Lets the drag go on past the edge of the screen; the second argument hides the pointer
        // at once instead of when it leaves.
        e.source.enableUnboundedMouseMovement (true, false);
    }

    if (! dragging)
        return;

    const auto d = dragDelta (offset, dragAnchor, fine);

    // Shift pressed or released mid-drag: carry on from the current value at the new rate.
    if (fine != fineAtAnchor)
    {
        fineAtAnchor = fine;
        // d is already at the new rate for the whole offset, so subtracting it makes this event
        // add up to the current value. Started at 0.2 and dragged up 110 pixels the value is 0.7;
        // with Shift d falls from 0.5 to 0.05, the anchor becomes 0.65, and later pixels count a
        // tenth.
        anchorValue = value - d;
    }

    setNormalised (anchorValue + d, true);
}

void Knob::mouseUp (const juce::MouseEvent& e)
{
    armed = false;

    // Also the way out when endDrag has closed the gesture already, as when the knob was disabled
    // mid-drag.
    if (! dragging)
        return;

    dragging = false;
    press.target = 0.0f;
    attachment.endGesture();

    // The pointer was hidden and wandered off: it shows again on the knob. Only a source
    // that really went unbounded has a pointer to bring back.
    auto source = e.source;
    // Must be read before the next call turns the mode off.
    const auto wasUnbounded = source.isUnboundedMouseMovementEnabled();
    source.enableUnboundedMouseMovement (false);

    if (wasUnbounded)
        source.setScreenPosition (localPointToGlobal (knobArea.getCentre()));
}

void Knob::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto withModifier = e.mods.isCtrlDown() || e.mods.isAltDown() || e.mods.isCommandDown()
                              || e.mods.isRightButtonDown();

    if (isEnabled() && ! withModifier)
        showTextEntry();
}

void Knob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled())
    {
        // The base class hands the event to the parent, so a scrolling view around a disabled knob
        // still scrolls.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    const auto steps = velko::wheel::notches (wheel, wheelRest);
    if (steps == 0)
        return;

    const auto target = wheelTarget (parameter, value, steps, e.mods.isShiftDown(), wheelRule, wheelStep);

    // At the end of the range a further notch changes nothing, and the host gets no empty gesture.
    if (target != value)
        setNormalised (target, false);
}

// Returning false lets JUCE offer the key to the parent components. Arrow and page steps may run
// past the ends, since setNormalised limits them.
bool Knob::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    const auto code = key.getKeyCode();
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
        endDrag();
        // endDrag leaves the press light alone, so it is put out here; both fade in advanceFrame.
        hover.target = press.target = 0.0f;

        if (entry.isOpen())
            closeTextEntry();
        else
            giveAwayKeyboardFocus();
    }

    repaint();
}

void Knob::focusGained (FocusChangeType) { repaint(); }
void Knob::focusLost (FocusChangeType) { repaint(); }

// The areas are kept until this runs again, so a change of skin, compactness or emphasis needs
// another call to take effect.
void Knob::resized()
{
    const auto layout = layoutFor (Theme::get().skin, getLocalBounds(), compact, emphasis);
    knobArea = layout.knob;
    legendArea = layout.legend;
    valueArea = layout.value;
}

//==============================================================================
Knob::ValueInterface::ValueInterface (Knob& owner) : knob (owner) {}

bool Knob::ValueInterface::isReadOnly() const { return ! knob.isEnabled(); }
// Accessibility clients see the normalised value, matching getRange, and the readable text comes
// from the string version.
double Knob::ValueInterface::getCurrentValue() const { return knob.value; }
juce::String Knob::ValueInterface::getCurrentValueAsString() const { return knob.displayText(); }

void Knob::ValueInterface::setValue (double newValue)
{
    if (knob.isEnabled())
        knob.setNormalised ((float) newValue, false);
}

void Knob::ValueInterface::setValueAsString (const juce::String& newValue)
{
    // The parameter's text conversion returns a normalised value, so it goes to setNormalised
    // unconverted.
    if (knob.isEnabled())
        knob.setNormalised (knob.parameter.getValueForText (newValue), false);
}

juce::AccessibilityValueInterface::AccessibleValueRange Knob::ValueInterface::getRange() const
{
    return { { 0.0, 1.0 }, 0.01 };
}

std::unique_ptr<juce::AccessibilityHandler> Knob::createAccessibilityHandler()
{
    auto actions = juce::AccessibilityActions().addAction (juce::AccessibilityActionType::showMenu, [this] {
        if (isEnabled())
            showMenu();
    });

    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::slider, std::move (actions),
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<ValueInterface> (*this) });
}

//==============================================================================
void Knob::paint (juce::Graphics& g)
{
    auto face = faceForPaint();

    // Only the text that is drawn is asked for: an owner's override may do real work.
    if (face.drawsValueText())
        face.valueText = displayText();

    knobskins::paint (g, Theme::get().skin, face);
}

// Leaves valueText empty: parameterChanged and advanceFrame use the face only to find areas to
// repaint, and paint fills the text in when it is drawn.
knobskins::Face Knob::faceForPaint() const
{
    knobskins::Face face;
    face.bounds = getLocalBounds();
    face.knobArea = knobArea;
    face.legendArea = legendArea;
    face.valueArea = valueArea;
    face.shown = shown.value;
    face.hover = hover.value;
    face.press = press.value;
    face.style = style;
    face.emphasis = emphasis;
    face.accent = accent.value_or (Theme::get().accent);
    face.label = label;
    face.enabled = isEnabled();
    // False: focus inside a child component does not count as the knob's own.
    face.focused = hasKeyboardFocus (false);
    face.compact = compact;
    face.showValue = showValue;
    face.editing = entry.getEditor() != nullptr;
    return face;
}

} // namespace velko
