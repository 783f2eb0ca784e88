/*
 * Keeps a control's hover and press flags and reads its keys by its table. Mouse changes pass
 * through setFlag, which repaints the owner only when a flag really changes. Keys pass through
 * readKey, which decides without side effects, and then keyPressed, which runs the matching
 * callback.
 */
#include "velko_gui/ControlState.h"

namespace velko
{

namespace
{
    bool isReturn (const juce::KeyPress& key, const KeyTable& keys)
    {
        return key.getKeyCode() == juce::KeyPress::returnKey
               && ! (keys.plainReturnOnly && key.getModifiers().isAnyModifierKeyDown());
    }

    bool activates (const juce::KeyPress& key, const KeyTable& keys)
    {
        return (keys.returnActivates && isReturn (key, keys))
               || (keys.spaceActivates && key.getKeyCode() == juce::KeyPress::spaceKey);
    }

    int stepOf (int keyCode, const KeyTable& keys)
    {
        if (keys.leftRightStep && (keyCode == juce::KeyPress::leftKey || keyCode == juce::KeyPress::rightKey))
            return keyCode == juce::KeyPress::leftKey ? -1 : 1;

        if (keys.upDown == KeyTable::UpDown::ignored || (keyCode != juce::KeyPress::upKey && keyCode != juce::KeyPress::downKey))
            return 0;

        // Down gives +1 in list order and -1 in value order; Up gives the opposite.
        const auto downward = keyCode == juce::KeyPress::downKey ? 1 : -1;
        return keys.upDown == KeyTable::UpDown::listOrder ? downward : -downward;
    }
} // namespace

ControlState::ControlState (juce::Component& ownerComponent, KeyTable keyTable)
    : owner (ownerComponent), keys (keyTable)
{
    owner.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    owner.setWantsKeyboardFocus (true);
    owner.setMouseClickGrabsKeyboardFocus (false);
}

void ControlState::setFlag (bool& flag, bool value)
{
    if (flag != value)
    {
        flag = value;
        owner.repaint();
    }
}

void ControlState::mouseEnter() { setFlag (hovered, canAct()); }
void ControlState::mouseExit() { setFlag (hovered, false); }
void ControlState::mouseDown() { setFlag (pressed, canAct()); }

bool ControlState::mouseUp (const juce::MouseEvent& e)
{
    // Cleared before the click test, so a release outside the control or after it was disabled
    // also ends the press.
    setFlag (pressed, false);
    return canAct() && owner.getLocalBounds().toFloat().contains (e.position);
}

void ControlState::enablementChanged()
{
    // Not done through setFlag: the look changes with enablement even when neither flag was set,
    // so the repaint must not depend on them.
    hovered = pressed = false;
    owner.repaint();
}

void ControlState::focusChanged()
{
    owner.repaint();
}

KeyIntent ControlState::readKey (const juce::KeyPress& key) const
{
    const auto activating = activates (key, keys);
    const auto step = stepOf (key.getKeyCode(), keys);

    if (! activating && step == 0)
        return {};

    // Only keys of the table get this far; others have already been returned as not taken.
    if (! canAct())
        return { keys.takesKeysWhileDisabled, false, 0 };

    return { true, activating, activating ? 0 : step };
}

bool ControlState::keyPressed (const juce::KeyPress& key, const std::function<void()>& activate,
                               const std::function<void (int)>& step) const
{
    // Kept in a local, since the return value is read after an action that may have deleted this
    // object.
    const auto intent = readKey (key);

    if (intent.activates && activate)
        activate();
    else if (intent.step != 0 && step)
        step (intent.step);

    return intent.taken;
}

} // namespace velko
