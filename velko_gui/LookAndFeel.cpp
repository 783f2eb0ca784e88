/*
 * Answers JUCE's painting and measuring callbacks with the colours, fonts and metrics of the
 * current theme. Colours travel by two routes: refreshColours copies them into JUCE's colour
 * scheme and ids, where JUCE's own painting and drawTooltip look them up, while the other draw
 * methods read Theme::get() at each call. Measuring and painting work in pairs that must agree on
 * fonts and padding: getIdealPopupMenuItemSize with menuItemLayout and drawPopupMenuItem, and
 * getTooltipBounds with drawTooltip. Changing a number on one side of a pair means changing the
 * other.
 */
#include "velko_gui/LookAndFeel.h"

#include "velko_gui/Draw.h"
#include "velko_gui/Fonts.h"
#include "velko_gui/Text.h"

namespace velko
{

namespace
{
    // The font of ticked menu items; ideal widths always measure with it, so a
    // menu does not change width when an item gets its tick.
    juce::Font tickedMenuFont() { return Theme::font (13.0f, Weight::semiBold); }

    // Shared by getTooltipBounds and drawTooltip, so the box is measured with the font its text is
    // drawn in.
    juce::Font tooltipFont() { return Theme::font (12.5f, Weight::regular); }

    float textWidth (const juce::Font& font, const juce::String& text)
    {
        return stringBounds (font, text).getWidth();
    }
} // namespace

LookAndFeel::LookAndFeel()
{
    refreshColours();
}

LookAndFeel::~LookAndFeel()
{
    // When something else is the default it stays in place. Passing nullptr makes JUCE fall back
    // to its own built-in look-and-feel.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

juce::Colour LookAndFeel::menuHighlight()
{
    const auto& theme = Theme::get();

    // Two translucent layers stay translucent: 20% accent under 4% text colour is about 23%
    // opaque, so the menu's surface still shows through the highlight.
    if (draw::lightSkin())
        return onLightAccent (theme.accent).withAlpha (0.2f).overlaidWith (theme.text.withAlpha (0.04f));

    return theme.accent.main.withAlpha (0.16f);
}

void LookAndFeel::refreshColours()
{
    const auto& t = Theme::get();
    const auto light = draw::lightSkin();
    const auto accent = draw::accent();

    // The scheme has to come first: setting it makes JUCE reinitialise its colour ids, which would
    // wipe out the individual ones set below. The nine colours are matched by position, so their
    // order matters.
    setColourScheme ({ t.window, t.widget, t.surface, t.line, t.text, t.surface, t.base, t.accent.main, t.text });

    const std::pair<int, juce::Colour> colourIds[] = {
        { juce::PopupMenu::backgroundColourId, t.surface },
        { juce::PopupMenu::textColourId, t.text },
        { juce::PopupMenu::highlightedBackgroundColourId, menuHighlight() },
        { juce::PopupMenu::highlightedTextColourId, t.text },
        { juce::TextEditor::backgroundColourId, t.base },
        { juce::TextEditor::textColourId, t.text },
        { juce::TextEditor::highlightColourId, accent.withAlpha (0.35f) },
        // Selected text stays in the editor's text colour: the scheme's highlighted text
        // (the deepest background) vanishes over the translucent accent of the dark skins.
        { juce::TextEditor::highlightedTextColourId, t.text },
        { juce::TextEditor::outlineColourId, t.lineStrong },
        { juce::TextEditor::focusedOutlineColourId, accent },
        { juce::CaretComponent::caretColourId, light ? t.text : t.accent.main },
        { juce::AlertWindow::backgroundColourId, t.surface },
        { juce::AlertWindow::textColourId, t.text },
        { juce::AlertWindow::outlineColourId, t.lineStrong },
        { juce::TextButton::buttonColourId, t.raised },
        { juce::TextButton::textColourOffId, t.text },
        { juce::TextButton::textColourOnId, t.text },
        { juce::ScrollBar::thumbColourId, t.lineStrong },
        // Light skin: a dark tooltip on the light panel; otherwise a raised surface.
        { juce::TooltipWindow::backgroundColourId, light ? t.text : t.surface },
        { juce::TooltipWindow::textColourId, light ? t.surface : t.text },
        { juce::TooltipWindow::outlineColourId, t.lineStrong },
    };

    for (const auto& [id, colour] : colourIds)
        setColour (id, colour);
}

juce::Typeface::Ptr LookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // JUCE's own widgets ask for the default sans-serif: give them the theme's face.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
    {
        // The onyx skin uses one face whatever the weight; the other skins tell bold from the
        // rest.
        auto face = Theme::get().skin == Skin::onyx ? plateFace (0) : geistFace (font.isBold() ? 2 : 0);

        // A null face falls through to JUCE's lookup, so the text still gets a typeface.
        if (face != nullptr)
            return face;
    }

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

//==============================================================================
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool isMouseOver, bool isButtonDown)
{
    // The background colour JUCE passes in is ignored, so giving a single button its own colour id
    // has no effect on its face.
    const auto& t = Theme::get();
    const auto b = draw::outlineArea (button.getLocalBounds().toFloat());

    if (! draw::lightSkin())
    {
        // Pressed is tested before hover, because a button held down is normally under the mouse
        // as well.
        g.setColour (isButtonDown ? t.surface : (isMouseOver ? t.raisedHi : t.raised));
        g.fillRoundedRectangle (b, 5.0f);
        g.setColour (t.lineStrong);
        g.drawRoundedRectangle (b, 5.0f, 1.0f);
        return;
    }

    // A key body whose face sinks while pressed, above the space its side needs.
    auto body = b.reduced (1.0f);
    // With an outline area 24 high, the inset leaves 22 and this leaves a body of 19. The clamp
    // keeps a very low button from getting a negative height.
    body = body.withHeight (juce::jmax (0.0f, body.getHeight() - 3.0f));
    draw::raised (g, body, 4.0f, isMouseOver ? t.raisedHi : t.raised, isButtonDown ? 0.7f : 0.0f);

    // The ring traces the body's edge: further out it would leave the button's bounds.
    if (button.hasKeyboardFocus (false))
        draw::focusRing (g, body.reduced (3.0f), 1.0f);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return Theme::font (13.0f, Weight::medium);
}

//==============================================================================
void LookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const auto& t = Theme::get();
    const auto bounds = alert.getLocalBounds().toFloat();

    g.setColour (t.surface);
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (t.lineStrong);
    g.drawRoundedRectangle (draw::outlineArea (bounds), 8.0f, 1.0f);

    // JUCE has already laid the text out with the title and message fonts below, so it is only
    // placed here. No icon is drawn, whatever type the alert has.
    textLayout.draw (g, textArea.toFloat());
}

juce::Font LookAndFeel::getAlertWindowTitleFont() { return Theme::font (16.0f, Weight::semiBold); }
juce::Font LookAndFeel::getAlertWindowMessageFont() { return Theme::font (14.0f, Weight::regular); }
juce::Font LookAndFeel::getAlertWindowFont() { return Theme::font (13.5f, Weight::regular); }

//==============================================================================
void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // Reads the theme rather than the editor's background colour id, so a colour set on one editor
    // does not show here.
    g.setColour (Theme::get().base);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 5.0f);
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true also counts focus held by a child component of the editor.
    g.setColour (editor.hasKeyboardFocus (true) ? draw::accent() : Theme::get().lineStrong);
    g.drawRoundedRectangle (draw::outlineArea ({ (float) width, (float) height }), 5.0f, 1.0f);
}

//==============================================================================
void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto& t = Theme::get();
    g.setColour (t.surface);
    g.fillRect (0, 0, width, height);
    g.setColour (t.lineStrong);
    g.drawRect (0, 0, width, height, 1);
}

// The clamps keep the widths from going negative in narrow items. An area of 200 by 30 at the
// origin gives a row from x 4 to 196, a tick column from 14 to 26 and text from 26 to 186. At
// width 30 only 2 pixels remain inside the margins: the tick column takes both and the text column
// is empty.
LookAndFeel::MenuItemLayout LookAndFeel::menuItemLayout (juce::Rectangle<int> area)
{
    constexpr float margin = 10.0f, tickWidth = 12.0f;

    const auto row = juce::Rectangle<float> ((float) area.getX() + 4.0f, (float) area.getY() + 1.0f,
                                             (float) juce::jmax (0, area.getWidth() - 8),
                                             (float) juce::jmax (0, area.getHeight() - 2));

    const auto inner = juce::jmax (0.0f, row.getWidth() - 2.0f * margin);
    const auto tick = juce::Rectangle<float> (row.getX() + margin, row.getY(), juce::jmin (tickWidth, inner), row.getHeight());
    const auto text = juce::Rectangle<float> (tick.getRight(), row.getY(), inner - tick.getWidth(), row.getHeight());
    return { row, tick, text };
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                     bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                     const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable*, const juce::Colour*)
{
    const auto& t = Theme::get();

    if (isSeparator)
    {
        g.setColour (t.line);
        // In the 9-pixel separator that getIdealPopupMenuItemSize asks for, 9 / 2 puts the line on
        // pixel 4, the exact middle.
        g.fillRect (area.getX() + 8, area.getY() + area.getHeight() / 2, juce::jmax (area.getWidth() - 16, 0), 1);
        return;
    }

    const auto layout = menuItemLayout (area);

    // A disabled item gets no highlight under the mouse, so it does not look clickable.
    if (isHighlighted && isActive)
    {
        g.setColour (menuHighlight());
        g.fillRoundedRectangle (layout.row, draw::lightSkin() ? 4.0f : 5.0f);
    }

    if (isTicked)
    {
        const auto dot = juce::Rectangle<float> (6.0f, 6.0f).withCentre (layout.tick.getCentre());

        if (draw::lightSkin())
            g.setColour (onLightAccent (t.accent));
        else
            g.setGradientFill ({ t.accent.main, dot.getTopLeft(), t.accent.second, dot.getBottomRight(), false });

        g.fillEllipse (dot);
    }

    g.setFont (isTicked ? tickedMenuFont() : getPopupMenuFont());
    g.setColour (isActive ? t.text : t.textFaint);
    text::drawFittedText (g, text, layout.text.toNearestInt(), juce::Justification::centredLeft, 1, 0.0f);

    if (hasSubMenu)
    {
        // The chevron is centred in a strip of up to 10 pixels at the right end of the text
        // column. With that column ending at 186, it starts at 178 and its tip is at 184.
        const auto m = juce::jmin (layout.text.getWidth(), 10.0f);
        const auto x0 = layout.text.getRight() - m + (m - 6.0f) * 0.5f;
        const auto y0 = layout.row.getY() + (layout.row.getHeight() - 8.0f) * 0.5f;

        juce::Path chevron;
        chevron.startNewSubPath (x0, y0);
        chevron.lineTo (x0 + 6.0f, y0 + 4.0f);
        chevron.lineTo (x0, y0 + 8.0f);

        g.setColour (t.textDim);
        g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else if (shortcutKeyText.isNotEmpty())
    {
        // An item with a submenu shows no shortcut, since the chevron holds the right end. The
        // shortcut shares the text column with the label.
        g.setColour (t.textFaint);
        text::drawText (g, shortcutKeyText, layout.text, juce::Justification::centredRight, true);
    }
}

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& name)
{
    g.setFont (Theme::font (11.5f, Weight::semiBold));
    g.setColour (Theme::get().textFaint);
    // The inset of 14 is the row's 4 plus the margin of 10 in menuItemLayout, so headers line up
    // with the tick column, not with the labels.
    text::drawFittedText (g, name,
                          { area.getX() + 14, area.getY(), juce::jmax (area.getWidth() - 28, 0), juce::jmax (area.getHeight() - 3, 0) },
                          juce::Justification::bottomLeft, 1);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return Theme::font (13.0f, Weight::regular);
}

void LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int,
                                             int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }

    // The 56 covers the 40 pixels menuItemLayout takes off (8 outside the row, 20 of margins, 12
    // of tick) and leaves 16 spare in the text column, enough for the submenu chevron. A label 100
    // wide asks for 156 and gets a text column of 116.
    idealWidth = (int) std::ceil (textWidth (tickedMenuFont(), text)) + 56;
    idealHeight = 30;
}

int LookAndFeel::getPopupMenuBorderSize()
{
    // Keeps the items clear of the one-pixel outline that drawPopupMenuBackground draws along the
    // menu's edge.
    return 6;
}

//==============================================================================
juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> mousePos,
                                                    juce::Rectangle<int> parentArea)
{
    const auto font = tooltipFont();
    // Rounding up keeps a fraction of a pixel from squeezing the text. Longer tips stop at the cap
    // and are fitted by drawTooltip.
    const auto tw = juce::jmin ((int) std::ceil (textWidth (font, tipText)), maxTooltipTextWidth);
    const auto th = (int) std::ceil (font.getHeight());

    // Away from the mouse, towards the larger part of the parent area.
    const auto x = mousePos.x <= parentArea.getCentreX() ? mousePos.x + 24 : mousePos.x - tw - 36;
    // The offsets include the box's padding: left of the mouse, the right edge ends at x - tw - 36
    // + tw + 24, 12 pixels short of it. Above the mouse, the bottom edge ends 6 pixels short,
    // matching the 6 below.
    const auto y = mousePos.y <= parentArea.getCentreY() ? mousePos.y + 6 : mousePos.y - th - 20;

    // The extra 24 is the 12 pixels drawTooltip leaves on each side. Constraining moves the box
    // inside the parent area and shrinks it if it is larger than that.
    return juce::Rectangle<int> (x, y, tw + 24, th + 14).constrainedWithin (parentArea);
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto bounds = juce::Rectangle<float> ((float) width, (float) height);

    // These ids hold the colours of the last refreshColours, so a theme change reaches tooltips
    // only after that call.
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 5.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (draw::outlineArea (bounds), 5.0f, 1.0f);

    g.setColour (findColour (juce::TooltipWindow::textColourId));
    g.setFont (tooltipFont());
    // Undoes the padding of getTooltipBounds: a text 100 wide gets a box of 124 and 100 to draw
    // in. A box shrunk to fit its parent leaves less, and the text is fitted to that.
    text::drawFittedText (g, text, { 12, 4, juce::jmax (width - 24, 0), juce::jmax (height - 8, 0) },
                          juce::Justification::centredLeft, 1);
}

void LookAndFeel::drawCornerResizer (juce::Graphics& g, int width, int height, bool isMouseOver, bool isMouseDragging)
{
    if (draw::lightSkin())
        return;

    const auto w = (float) width, h = (float) height;
    // Dragging counts as well as hovering, so the grip stays bright if the pointer leaves it
    // during a resize.
    g.setColour (Theme::get().textDim.withAlpha (isMouseOver || isMouseDragging ? 0.9f : 0.45f));

    // Three dots 5 pixels apart form a triangle in the bottom-right corner; being measured from
    // the far edges, they stay there at any component size.
    for (const auto centre : { juce::Point<float> (w - 6.0f, h - 6.0f), { w - 11.0f, h - 6.0f }, { w - 6.0f, h - 11.0f } })
        g.fillEllipse (juce::Rectangle<float> (2.4f, 2.4f).withCentre (centre));
}

} // namespace velko
