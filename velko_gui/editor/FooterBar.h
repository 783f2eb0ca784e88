#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <optional>
#include <vector>

namespace velko
{

/** The strip along the bottom of an editor: items packed from the right (the shell's
    "Bypass", "Delta" and "Match" chips) and, left of them, one line of help, the
    "velkoHelp" text of whatever the mouse is over anywhere in the watched component,
    or a reminder of the knob gestures when that has none. Message thread only.
*/
class FooterBar : public juce::Component
{
public:
    /** Follows the mouse over `watched` and all its nested children. */
    explicit FooterBar (juce::Component& watched);
    ~FooterBar() override;

    /** Appends an item (not owned) of the given width; the first added sits rightmost. */
    void addItem (juce::Component& item, int width);

    /** The help shown for the component under the mouse: its own or its nearest
        ancestor's "velkoHelp" text, else empty. */
    static juce::String helpFor (const juce::Component* componentUnderMouse);

    //==============================================================================
    // The layout and the choice of text, for the component and its tests.

    /** Bounds of items of the given widths in a footer of `bounds`: packed from the
        right end of the row towards the left, cut where the row runs out. */
    static std::vector<juce::Rectangle<int>> itemBounds (juce::Rectangle<int> bounds, const std::vector<int>& widths);

    /** The help area's left edge and width in a footer `width` wide whose leftmost
        visible item starts at `leftmostItemX` (none when no item is visible). */
    static juce::Range<int> helpArea (int width, std::optional<int> leftmostItemX);

    /** What the help area shows: the text and the font it is drawn in, and whether it
        goes on up to two fitted lines because it is wider than the area. */
    struct HelpLine
    {
        juce::String text;
        juce::Font font;
        bool isHint = false;
        bool twoLines = false;
    };

    /** The line for `help` (the hint when it is empty) in an area `width` wide, in the
        main theme's skin; nothing in an area narrower than 90 pixels. */
    static std::optional<HelpLine> helpLine (const juce::String& help, int width);

    static const juce::String hint, shortHint;

    //==============================================================================
    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** The help text of the component under the mouse, as last seen. */
    const juce::String& getHelpText() const noexcept { return helpText; }

private:
    struct Item
    {
        juce::Component::SafePointer<juce::Component> component;
        int width;
    };

    void showHelpOf (const juce::MouseEvent&);

    juce::Component& watched;
    std::vector<Item> items;
    juce::String helpText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterBar)
};

} // namespace velko
