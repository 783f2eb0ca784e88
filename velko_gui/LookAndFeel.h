#pragma once

#include "velko_gui/Theme.h"

namespace velko
{

/** Restyles the JUCE widgets the framework uses without painting them itself
    (popup menus, text editors, alert windows, text buttons, tooltips and the
    corner resizer) to match the theme.

    One instance is shared by all open editors through
    juce::SharedResourcePointer<LookAndFeel>; an editor also makes it JUCE's
    default look-and-feel while it is open. Its colour ids follow the theme at the
    last refreshColours(); everything else reads the main theme when it draws.
    Message thread only.
*/
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    /** Resets JUCE's default look-and-feel first when it is this one, so that JUCE
        never keeps a destroyed default. */
    ~LookAndFeel() override;

    /** Takes the JUCE colour scheme and colour ids from the main theme; call it after
        every Theme::apply. */
    void refreshColours();

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOver, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& name) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> mousePos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawCornerResizer (juce::Graphics&, int width, int height, bool isMouseOver, bool isMouseDragging) override;

    //==============================================================================
    /** The widest a tooltip's text runs before it is fitted into its line. */
    static constexpr int maxTooltipTextWidth = 336;

    /** The background of a highlighted menu item. */
    static juce::Colour menuHighlight();

    /** The columns of a popup-menu item: the rounded body `row`, the tick column
        and the text column. */
    struct MenuItemLayout
    {
        juce::Rectangle<float> row, tick, text;
    };
    static MenuItemLayout menuItemLayout (juce::Rectangle<int> area);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace velko
