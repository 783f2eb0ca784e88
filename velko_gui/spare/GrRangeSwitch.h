#pragma once

#include "velko_gui/ControlState.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>

namespace velko::onyx
{

/** A small onyx key that chooses how many dB a gain-reduction display spans. It
    shows the span with a small down triangle, opens a menu of the spans on a click,
    Return or space, and steps through them cyclically with the arrow keys.

    The switch holds no value: it reads the span through `getRange` and reports a
    choice through `setRange`, so its owner keeps the value where it belongs (for
    example in a display's settings).
*/
class GrRangeSwitch : public juce::Component
{
public:
    /** The spans offered, in dB. */
    static constexpr std::array<float, 4> ranges { 6.0f, 12.0f, 24.0f, 48.0f };

    GrRangeSwitch();
    ~GrRangeSwitch() override;

    /** The current span in dB; without it the switch shows 12 dB. */
    std::function<float()> getRange;
    /** Receives a chosen span; without it choices change nothing. */
    std::function<void (float dB)> setRange;

    /** The entry of `ranges` nearest to the current span, the earlier one on a tie. */
    int currentIndex() const;

    /** Chooses the span `delta` entries on, wrapping around the table. */
    void step (int delta);

    /** Opens the menu of spans under the switch (nothing while disabled). */
    void showMenu();

    /** The menu showMenu opens: a header and one item per span, the current one ticked. */
    juce::PopupMenu createMenu();

    //==============================================================================
    void mouseEnter (const juce::MouseEvent&) override { state.mouseEnter(); }
    void mouseExit (const juce::MouseEvent&) override { state.mouseExit(); }
    void mouseDown (const juce::MouseEvent&) override { showMenu(); } // any button
    void enablementChanged() override { state.enablementChanged(); }
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { state.focusChanged(); }
    void focusLost (FocusChangeType) override { state.focusChanged(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    float currentSpan() const;

    ControlState state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrRangeSwitch)
};

} // namespace velko::onyx
