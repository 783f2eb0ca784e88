#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace velko
{

/** The keys a focusable control takes.

    One rule holds for every control of the framework, as for the knob: a key is read
    by its key code alone, so a held Shift, Ctrl, Alt or Command does not change what
    it does; Left steps back and Right on; and a disabled control lets its keys pass
    on to its parent. A control's table names which keys it takes, and the few
    exceptions its own design fixes (each says so where its table is made).
*/
struct KeyTable
{
    /** How Up and Down step a control that takes them. */
    enum class UpDown
    {
        ignored,
        listOrder, ///< Up to the entry before, Down to the next, as the control lists them
        valueOrder ///< Up to a larger value, Down to a smaller one, as on the knob
    };

    /** Return runs the control's action (a click, a toggle, its menu, the next segment). */
    bool returnActivates = false;
    /** So does Space. Most controls leave it to the host, which often starts and stops
        its transport with it. */
    bool spaceActivates = false;
    /** A Return with a modifier held is not the control's. */
    bool plainReturnOnly = false;
    bool leftRightStep = false;
    UpDown upDown = UpDown::ignored;
    /** While disabled the control still takes its keys and does nothing with them,
        instead of letting them pass on. */
    bool takesKeysWhileDisabled = false;
};

/** What a key asks of a control: whether keyPressed takes it, and then whether it runs
    the control's action or steps it (-1 back, +1 on). A disabled control's key asks
    for neither. */
struct KeyIntent
{
    bool taken = false;
    bool activates = false;
    int step = 0;
};

/** What every focusable control of the framework shares, held by the control (its base
    class stays its own): whether the pointer is over it and whether a button went down
    on it, the rules that a disabled control shows neither and acts on nothing, the
    repaints when either or the keyboard focus changes, and its key table.

    The control forwards its mouse, enablement and focus overrides here. Making one
    gives the control the pointing-hand cursor and the keyboard focus a person reaches
    with Tab, never with a click (a click must not move the focus from where they
    typed).
*/
class ControlState
{
public:
    ControlState (juce::Component& owner, KeyTable keys);

    bool isHovered() const noexcept { return hovered; }
    bool isPressed() const noexcept { return pressed; }

    /** Whether input may act on the control. JUCE 7 delivers mouse events to disabled
        components, so every mouse path asks. */
    bool canAct() const { return owner.isEnabled(); }

    void mouseEnter();
    void mouseExit();
    void mouseDown();

    /** Ends a press; true when the release is a click: the control is enabled and the
        pointer is still over it. */
    bool mouseUp (const juce::MouseEvent&);

    /** Drops the hover and press a disabled control must not show, and repaints it in
        its new look. */
    void enablementChanged();

    /** Repaints the control for its focus ring. */
    void focusChanged();

    /** What `key` asks of the control by its table. */
    KeyIntent readKey (const juce::KeyPress& key) const;

    /** Does what `key` asks: `activate` for an activating key, `step` with -1 or +1 for
        a stepping one. Returns whether the key is taken. The action may delete the
        control, and this with it: nothing is touched after it. */
    bool keyPressed (const juce::KeyPress& key, const std::function<void()>& activate,
                     const std::function<void (int step)>& step = {}) const;

private:
    void setFlag (bool& flag, bool value);

    juce::Component& owner;
    const KeyTable keys;
    bool hovered = false, pressed = false;

    JUCE_DECLARE_NON_COPYABLE (ControlState)
};

} // namespace velko
