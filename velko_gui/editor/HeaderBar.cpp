/*
 * Shows the brand, the preset field, undo and redo, the A/B chips and the settings button, and
 * passes their clicks on to the processor's preset manager, undo manager and A/B compare. State
 * flows back through change broadcasts into refresh(), which repaints only what differs; the
 * edited star is also polled. resized() places the children and the brand area, and paint() draws
 * the frame and one of three brand designs around those bounds. The preset browser and the prompts
 * are owned here but placed in components further up, so their callbacks hold safe pointers and
 * their deletion is put off to a later message.
 */
#include "velko_gui/editor/HeaderBar.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Draw.h"
#include "velko_gui/FrameCallback.h"
#include "velko_gui/Icons.h"
#include "velko_gui/Text.h"
#include "velko_gui/editor/HeaderRules.h"
#include "velko_gui/editor/MenuPresenter.h"
#include "velko_gui/editor/ShellRules.h"
#include "velko_gui/onyx/OnyxColours.h"
#include "velko_gui/onyx/Painters.h"
#include "velko_plugin/VelkoProcessor.h"
#include <VelkoAssets.h>
#include <cmath>

namespace velko
{

namespace
{
    // The path is taken by value, so the transform changes a copy. It is applied before stroking,
    // which keeps the line thickness in pixels: an icon scaled to half its size is still stroked
    // at the full thickness given.
    void strokeIcon (juce::Graphics& g, juce::Path icon, const juce::AffineTransform& placement, float thickness)
    {
        icon.applyTransform (placement);
        g.strokePath (icon, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
} // namespace

//==============================================================================
HeaderBar::PresetField::PresetField()
{
    setTitle ("Presets");
    setHelp (*this, "Presets: click to browse and search; * = edited (Revert in the panel)");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Font HeaderBar::PresetField::nameFont() { return Theme::font (14.0f, Weight::medium); }
juce::Font HeaderBar::PresetField::starFont() { return Theme::font (15.0f, Weight::bold); }

juce::String HeaderBar::PresetField::shownText() const
{
    // Repeats the fitting that paint() does, so the two must change together or this no longer
    // reports the text on the screen.
    const auto room = header::fieldText (getLocalBounds(), modified, starFont());
    return header::fitName (name, nameFont(), room.textWidth - room.starReserve);
}

void HeaderBar::PresetField::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void HeaderBar::PresetField::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void HeaderBar::PresetField::mouseDown (const juce::MouseEvent&)
{
    // JUCE delivers mouse events to disabled components, so the check is ours.
    if (isEnabled() && onClick != nullptr)
        onClick();
}

std::unique_ptr<juce::AccessibilityHandler> HeaderBar::PresetField::createAccessibilityHandler()
{
    return pressHandler (*this, juce::AccessibilityRole::button, [this] {
        if (isEnabled() && onClick != nullptr)
            onClick();
    });
}

void HeaderBar::PresetField::paint (juce::Graphics& g)
{
    const auto& theme = Theme::get();
    const auto light = theme.skin == Skin::instrument;
    const auto w = getWidth(), h = getHeight();

    if (hovered)
    {
        g.setColour (light ? juce::Colours::black.withAlpha (0.05f) : theme.raised.withAlpha (0.7f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);
    }

    // The chevron at the right end of the padded area, its 24-unit box centred in its slot.
    const auto padded = juce::jmax (w - 20, 0);
    // In a field 200 wide and 30 high, padded is 180 and the slot 12, so the scale is 12 / 24 =
    // 0.5 and the slot starts at 10 + 180 - 12 = 178. A field too small for that shrinks the
    // chevron, down to nothing, instead of giving a negative size.
    const auto slot = (float) juce::jmin (padded, 12);
    const auto k = juce::jmin ((float) juce::jmax (h, 0), slot) / 24.0f;
    const auto slotX = 10.0f + (float) padded - slot;
    g.setColour (theme.textDim);
    strokeIcon (g, icons::chevronDown(),
                juce::AffineTransform::scale (k).translated (slotX + (slot - 24.0f * k) / 2.0f, ((float) h - 24.0f * k) / 2.0f),
                1.8f);

    const auto font = nameFont();
    const auto room = header::fieldText (getLocalBounds(), modified, starFont());
    const auto shown = header::fitName (name, font, room.textWidth - room.starReserve);
    const auto shownWidth = header::textWidth (font, shown);
    // The name is fitted into the width without the star's reserve but centred in the whole text
    // width. The star is then placed from the name's end, 3 pixels further right.
    const auto left = (float) room.textLeft + (float) room.textWidth / 2.0f - (float) shownWidth / 2.0f;
    // Centres the box from ascent to descent on the field's middle: height 30, ascent 13 and
    // descent 5 give 15 + 4 = 19, so the text spans 6 to 24.
    const auto baseline = shell::roundHalfEven ((float) h / 2.0f + (font.getAscent() - font.getDescent()) / 2.0f);

    g.setFont (font);
    g.setColour (theme.text);
    text::drawSingleLineText (g, shown, shell::roundHalfEven (left), baseline);

    if (modified)
    {
        g.setFont (starFont());
        g.setColour (light ? onLightAccent (theme.accent) : theme.accent.main);
        text::drawSingleLineText (g, "*", shell::roundHalfEven (left + (float) shownWidth + 3.0f), baseline);
    }
}

//==============================================================================
/** The maker's mark, decoded when the first header opens (never in a paint) and shared
    by every header open at a time; it goes with the last of them. Not juce::ImageCache:
    that keeps an image for seconds after its last user on a timer of its own, and a host
    that unloads the plug-in meanwhile deletes the running timer off the message thread,
    where JUCE asserts. A mark that cannot be decoded leaves its slot empty. */
struct HeaderBar::DecodedMark
{
    const juce::Image image = juce::ImageFileFormat::loadFrom (VelkoAssets::morrickb_png,
                                                               (size_t) VelkoAssets::morrickb_pngSize);
};

// promptDialogs() runs while the header is still being built. That works because it only stores
// this in callbacks and reads no member. The processor must outlive the header, which keeps
// references into it and unregisters from it in the destructor.
HeaderBar::HeaderBar (VelkoProcessor& processorToShow, const juce::String& productTitle)
    : processor (processorToShow),
      title (productTitle),
      prevButton (icons::chevronLeft(), "Previous preset"),
      nextButton (icons::chevronRight(), "Next preset"),
      saveButton (icons::save(), "Save: store the current settings as a user preset"),
      undoButton (icons::undo(), "Undo"),
      redoButton (icons::redo(), "Redo"),
      aChip ("A", nullptr, nullptr),
      bChip ("B", nullptr, nullptr),
      copyButton (icons::copy(), "Copy A to B (or B to A)"),
      settingsButton (icons::settings(), "Settings: interface size, skin and default preset"),
      presetPrompts (processor.presetManager, promptDialogs())
{
    for (auto* child : std::initializer_list<juce::Component*> { &presetField, &prevButton, &nextButton, &saveButton,
                                                                 &undoButton, &redoButton, &aChip, &bChip,
                                                                 &copyButton, &settingsButton })
        addAndMakeVisible (child);

    auto& presets = processor.presetManager;
    presetField.onClick = [this] { showPresetBrowser ({}); };
    prevButton.onClick = [&presets] { presets.step (-1); };
    nextButton.onClick = [&presets] { presets.step (1); };
    saveButton.onClick = [this] { showSaveDialog(); };
    undoButton.onClick = [this] { processor.undoManager.undo(); };
    redoButton.onClick = [this] { processor.undoManager.redo(); };

    // A pair of radio buttons: clicking the lit chip leaves it lit.
    for (auto* chip : { &aChip, &bChip })
        setHelp (*chip, "A/B: switch between two settings to compare them");
    // The chip's new state is ignored, since a click on either chip means selecting it. refresh()
    // is called directly so that a lit chip that switched itself off is lit again even if the
    // selection did not change.
    aChip.onToggle = [this] (bool) { processor.abCompare.select (0); refresh(); };
    bChip.onToggle = [this] (bool) { processor.abCompare.select (1); refresh(); };

    copyButton.onClick = [this] { processor.abCompare.copyActiveToOther(); };
    settingsButton.onClick = [this] { showSettingsMenu(); };

    presets.addChangeListener (this);
    // At four polls a second the star may trail an edit by about a quarter of a second.
    modifiedPoll.startHz (4);
    processor.undoManager.addChangeListener (this);
    processor.abCompare.addChangeListener (this);

    // Fills in the name, the star, the undo and redo looks and the chips now, without waiting for
    // a first broadcast.
    refresh();
}

HeaderBar::~HeaderBar()
{
    // A menu window still on the screen would outlive the editor's look-and-feel.
    if (settingsMenuOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    // The browser was built with a reference to the preset field, so it goes while the field still
    // exists. The listeners are removed because the broadcasters belong to the processor and would
    // otherwise call a deleted header.
    browser.reset();
    prompt.reset();
    modifiedPoll.stop();
    processor.presetManager.removeChangeListener (this);
    processor.undoManager.removeChangeListener (this);
    processor.abCompare.removeChangeListener (this);
}

void HeaderBar::refresh()
{
    // Called for every change of the undo history, which a host's automation changes
    // many times a second: only what shows differently is repainted.
    auto& presets = processor.presetManager;
    auto name = presets.getCurrentName();
    const auto modified = presets.isModified();
    if (name != presetField.name || modified != presetField.modified)
    {
        presetField.name = std::move (name);
        presetField.modified = modified;
        presetField.repaint();
    }

    undoButton.setEnabledLook (processor.undoManager.canUndo());
    redoButton.setEnabledLook (processor.undoManager.canRedo());

    // A click on the lit chip may have switched it off itself: it is lit again here.
    const auto active = processor.abCompare.getActive();
    // With 0 active the pairs ask for A lit and B unlit; with 1 the reverse. Chips already in the
    // right state are left alone.
    for (auto [chip, lit] : { std::pair { &aChip, active == 0 }, std::pair { &bChip, active == 1 } })
        if (chip->isOn() != lit)
            chip->setOn (lit);
}

void HeaderBar::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The sender does not matter: presets, undo history and A/B compare all lead to the same full
    // comparison.
    refresh();
}

void HeaderBar::pollModified()
{
    // Edits send no broadcast: the star follows them from here, while it can be seen.
    const auto modified = processor.presetManager.isModified();
    // Only the star is checked here; a changed name is picked up by refresh().
    if (modified != presetField.modified)
    {
        presetField.modified = modified;
        presetField.repaint();
    }
}

//==============================================================================
juce::Rectangle<int> HeaderBar::presetGroup() const
{
    // A union also covers what lies between its parts, so the next button is included as long as
    // the layout keeps it between the field and the save button. The result is meaningful only
    // after resized().
    return presetField.getBounds().getUnion (prevButton.getBounds()).getUnion (saveButton.getBounds());
}

void HeaderBar::resized()
{
    // The skin is an input to the layout, so after a change of skin the header needs a new layout
    // and not just a repaint.
    const auto l = header::layout (getLocalBounds(), Theme::get().skin);
    brandArea = l.brand;
    prevButton.setBounds (l.prev);
    presetField.setBounds (l.field);
    nextButton.setBounds (l.next);
    saveButton.setBounds (l.save);
    undoButton.setBounds (l.undo);
    redoButton.setBounds (l.redo);
    aChip.setBounds (l.a);
    bChip.setBounds (l.b);
    copyButton.setBounds (l.copy);
    settingsButton.setBounds (l.settings);
}

void HeaderBar::paint (juce::Graphics& g)
{
    const auto& theme = Theme::get();
    const auto width = (float) getWidth(), height = (float) getHeight();
    const auto group = presetGroup().toFloat();
    // Half a pixel in on each side, so that a 1 pixel stroke fills whole pixels: a group from 100
    // to 300 gets an outline from 100.5 to 299.5, whose stroke covers 100 to 101 and 299 to 300.
    const auto outline = juce::Rectangle<float> (group.getX() + 0.5f, group.getY() + 0.5f,
                                                 juce::jmax (group.getWidth() - 1.0f, 0.0f),
                                                 juce::jmax (group.getHeight() - 1.0f, 0.0f));

    switch (theme.skin)
    {
        // The background fill has to come first in each skin that has one, as it covers the whole
        // header. The buttons and the preset field are children and are drawn after this method,
        // on top of the group's frame.
        case Skin::onyx:
            g.fillAll (onyx::colours::stone);
            g.setColour (theme.line);
            g.fillRect (0.0f, height - 1.0f, width, 1.0f);
            paintOnyxBrand (g);
            g.setColour (theme.line);
            g.drawRoundedRectangle (outline, 4.0f, 1.0f);
            break;

        case Skin::dark:
            g.setGradientFill (juce::ColourGradient::vertical (theme.well.withAlpha (0.9f), 0.0f,
                                                               theme.window.withAlpha (0.9f), height));
            g.fillAll();
            g.setColour (theme.line);
            g.fillRect (0.0f, height - 1.0f, width, 1.0f);
            paintDarkBrand (g);
            g.setColour (theme.base.withAlpha (0.55f));
            g.fillRoundedRectangle (group, 8.0f);
            g.setColour (theme.line);
            g.drawRoundedRectangle (outline, 8.0f, 1.0f);
            break;

        case Skin::instrument:
            // No fill: the content's light panel shows through above the rule.
            paintLightBrand (g);
            g.setColour (theme.text);
            g.fillRect (0.0f, height - 2.0f, width, 1.5f);
            draw::raised (g, group.withHeight (juce::jmax (group.getHeight() - 3.0f, 0.0f)), 4.0f, theme.raised, 0.0f);
            break;
    }
}

void HeaderBar::paintOnyxBrand (juce::Graphics& g)
{
    const auto& theme = Theme::get();
    const auto brand = brandArea.toFloat();
    const auto bx = brand.getX(), by = brand.getY(), bw = brand.getWidth(), bh = brand.getHeight();

    // The brand area is cut up from left to right, and each slot takes at most what the ones
    // before it left over, so no width turns negative. With 50 pixels the mark takes 46 and the
    // gap 4, and the slots for the word and the titles come out as 0.
    const auto markSlot = juce::jmin (bw, 46.0f);
    if (const auto& markImage = mark->image; markImage.isValid())
    {
        // The height follows the header up to 42 and the width keeps the image's proportions. A
        // square mark in a brand area 60 high is 42 by 42 and sits 2 pixels inside its 46 pixel
        // slot. Without a valid image the slot stays reserved, so the word does not shift.
        const auto mh = juce::jmin (bh - 8.0f, 42.0f);
        const auto mw = (float) markImage.getWidth() * mh / (float) markImage.getHeight();
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.setOpacity (1.0f); // images take the current colour's alpha
        g.drawImage (markImage, { bx + markSlot / 2.0f - mw / 2.0f, by + bh / 2.0f - mh / 2.0f, mw, mh },
                     juce::RectanglePlacement::stretchToFit);
    }

    // The family word, handwritten, tilted by 3 degrees and filled with nacre.
    const auto wordFont = Theme::hand (31.0f, true);
    const auto gap1 = juce::jmin (bw - markSlot, 8.0f);
    const auto wordX = bx + markSlot + gap1;
    const auto midY = by + bh / 2.0f;
    const juce::String word { "Orvena" };

    juce::GlyphArrangement glyphs;
    // The word becomes a path because it is rotated and filled with a gradient. Its baseline lies
    // 0.36 of the ascent below the middle, so 9 pixels for an ascent of 25.
    glyphs.addLineOfText (wordFont, word, wordX, midY + 0.36f * wordFont.getAscent());
    juce::Path wordPath;
    glyphs.createPath (wordPath);

    const auto wordSlot = juce::jmin (bw - markSlot - gap1, std::ceil (wordFont.getStringWidthFloat (word)) + 8.0f);
    // The angle is in radians and negative, which tilts the word anticlockwise, its right end up,
    // around the middle of its slot. The gradient is made afterwards because it is sized from the
    // bounds of the tilted path.
    wordPath.applyTransform (juce::AffineTransform::rotation (-0.05235988f, wordX + wordSlot / 2.0f, midY));
    g.setGradientFill (onyx::nacre (wordPath.getBounds(), 1.0f));
    g.fillPath (wordPath);

    // The product's title over the maker's name.
    const auto gap2 = juce::jmin (bw - markSlot - gap1 - wordSlot, 10.0f);
    // Whatever the mark, the word and the gaps leave over goes to the two text lines. They meet at
    // 52 percent of the height, the title sitting on that line and the maker's name hanging from
    // it: at 50 pixels high they get 26 and 24.
    const auto tx = wordX + wordSlot + gap2;
    const auto tw = bw - markSlot - gap1 - wordSlot - gap2;

    g.setFont (Theme::font (14.0f, Weight::bold));
    g.setColour (theme.text);
    text::drawText (g, header::displayName (title), juce::Rectangle<float> (tx, by, tw, juce::jmax (0.52f * bh, 0.0f)),
                    juce::Justification::bottomLeft, true);

    g.setFont (Theme::font (11.0f, Weight::semiBold));
    g.setColour (theme.textFaint);
    text::drawText (g, "Morrick Engineering", juce::Rectangle<float> (tx, by + 0.52f * bh, tw, juce::jmax (0.48f * bh, 0.0f)),
                    juce::Justification::topLeft, true);
}

void HeaderBar::paintDarkBrand (juce::Graphics& g)
{
    const auto& theme = Theme::get();
    const auto brand = brandArea.toFloat();
    const auto bx = brand.getX(), by = brand.getY(), bw = brand.getWidth(), bh = brand.getHeight();

    // The badge with the product's glyph.
    const auto badgeSlot = juce::jmin (bw, 34.0f);
    // Centres the 32 pixel badge in its 34 pixel slot and in the height: with 40 pixels of height
    // it starts 1 pixel in and 4 down.
    const juce::Point<float> origin { bx + (badgeSlot - 32.0f) / 2.0f, by + (bh - 32.0f) / 2.0f };
    g.setGradientFill (juce::ColourGradient (theme.accent.main.withMultipliedAlpha (0.2f), origin,
                                             theme.accent.second.withMultipliedAlpha (0.2f), origin + juce::Point<float> (32.0f, 32.0f),
                                             false));
    g.fillRoundedRectangle ({ origin.x, origin.y, 32.0f, 32.0f }, 8.0f);
    g.setColour (theme.accent.main);
    // The 24-unit glyph scaled by 0.8333 is 20 pixels wide, and the offset of 6 leaves the same
    // margin on both sides: 6 + 20 + 6 = 32.
    strokeIcon (g, icons::product (title), juce::AffineTransform::scale (0.8333333f).translated (origin + juce::Point<float> (6.0f, 6.0f)), 2.0f);

    // The maker's line above the title.
    const auto gx = juce::jmin (bw - badgeSlot, 10.0f);
    // The maker's line gets the upper 40 percent and the title the rest, for example 16 and 24
    // pixels of 40.
    const auto gy = 0.4f * bh;
    const juce::Rectangle<float> strip { bx + badgeSlot + gx, by, bw - badgeSlot - gx, gy };
    const juce::Rectangle<float> titleArea { bx + badgeSlot + gx, by + gy, bw - badgeSlot - gx, bh - gy };

    const auto markSlot = juce::jmin (strip.getWidth(), 12.0f);
    g.setColour (theme.textFaint);
    strokeIcon (g, icons::brandMark(),
                juce::AffineTransform::scale (0.5f).translated (strip.getX() + (markSlot - 12.0f) / 2.0f, by + (gy - 12.0f) / 2.0f), 1.8f);

    const auto gap = juce::jmin (strip.getWidth() - markSlot, 4.0f);
    g.setFont (Theme::label (9.5f));
    text::drawText (g, "VELKO AUDIO", strip.withTrimmedLeft (markSlot + gap), juce::Justification::centredLeft, true);

    g.setFont (Theme::font (17.0f, Weight::bold));
    g.setColour (theme.text);
    text::drawText (g, header::displayName (title), titleArea, juce::Justification::topLeft, true);
}

void HeaderBar::paintLightBrand (juce::Graphics& g)
{
    const auto& theme = Theme::get();
    const auto brand = brandArea.toFloat();
    const auto bx = brand.getX(), by = brand.getY(), bw = brand.getWidth(), bh = brand.getHeight();

    const auto glyphSlot = juce::jmin (bw, 26.0f);
    g.setColour (theme.text);
    strokeIcon (g, icons::product (title),
                juce::AffineTransform::translation (bx + (glyphSlot - 24.0f) / 2.0f, by + (bh - 24.0f) / 2.0f), 2.1f);

    // The name in the display face, as large as fits before the preset group.
    const auto name = header::displayName (title).toLowerCase();
    const auto textX = bx + glyphSlot + juce::jmin (bw - glyphSlot, 10.0f);
    // Measured up to the preset group and not to the end of the brand area, so this depends on
    // resized() having placed the previous button.
    const auto available = (float) prevButton.getX() - 16.0f - textX;

    auto size = 26.0f;
    auto font = Theme::display (size, 800.0f);
    // Goes down in whole steps from 26 and stops at 17 at the latest. A name still too wide at 17
    // is drawn at that size.
    while ((float) header::textWidth (font, name) > available && size > 17.0f)
        font = Theme::display (--size, 800.0f);

    g.setFont (font);
    text::drawSingleLineText (g, name, shell::roundHalfEven (textX),
                              shell::roundHalfEven (by + bh / 2.0f + (font.getAscent() - font.getDescent()) / 2.0f));

    // The maker's name right-aligned before undo, when there is room for all of it.
    const auto makerFont = Theme::font (11.5f, Weight::medium);
    const juce::String maker { "velko audio" };
    // The 26 pixels are the margins, 14 after the save button and 12 before undo. With save ending
    // at 500 and undo starting at 626 the space is 100, and the text is right-aligned in 514 to
    // 614.
    const auto space = undoButton.getX() - saveButton.getRight() - 26;
    if (space >= header::textWidth (makerFont, maker))
    {
        g.setFont (makerFont);
        g.setColour (theme.textDim);
        text::drawText (g, maker, juce::Rectangle<int> (saveButton.getRight() + 14, 0, space, getHeight()),
                        juce::Justification::centredRight, true);
    }
}

//==============================================================================
void HeaderBar::showSettingsMenu()
{
    // Set before the menu is shown, so that the destructor knows to dismiss it. The callback
    // clears it whatever the result, and does nothing once the header is gone.
    settingsMenuOpen = true;
    MenuPresenter::show (createSettingsMenu(), juce::PopupMenu::Options().withTargetComponent (&settingsButton),
                         [safe = juce::Component::SafePointer<HeaderBar> (this)] (int) {
                             if (safe != nullptr)
                                 safe->settingsMenuOpen = false;
                         });
}

juce::PopupMenu HeaderBar::createSettingsMenu()
{
    // Every action in the menu goes through this pointer, since an item may be chosen after the
    // header has been deleted. The header does not apply size and skin itself: it hands them to
    // onScale and onSkin, and a choice has no effect while those are unset.
    const juce::Component::SafePointer<HeaderBar> safe (this);
    const auto uiScale = processor.getUiScale();

    juce::PopupMenu sizes;
    for (const auto scale : header::menuScales)
        sizes.addItem (header::scaleItemText (scale), true, header::scaleTicked (uiScale, scale), [safe, scale] {
            if (safe != nullptr && safe->onScale != nullptr)
                safe->onScale (scale);
        });

    juce::PopupMenu menu;
    menu.addSectionHeader (header::displayName (title) + "  v" + processor.getVersionString());
    menu.addSubMenu ("Interface size", sizes, true);

    // With a locked skin there is nothing to choose, so the submenu is left out.
    if (! Theme::lockedSkin().has_value())
    {
        const auto pick = [safe] (Skin skin) {
            return [safe, skin] {
                if (safe != nullptr && safe->onSkin != nullptr)
                    safe->onSkin (skin);
            };
        };

        // Any skin other than the instrument one puts the tick on the dark entry.
        const auto light = Theme::get().skin == Skin::instrument;
        juce::PopupMenu skins;
        skins.addItem ("Instrument (light)", true, light, pick (Skin::instrument));
        skins.addItem ("Studio (dark)", true, ! light, pick (Skin::dark));
        menu.addSubMenu ("Skin", skins, true);
    }

    // Entries added from outside land between the submenus and the default preset item. The menu
    // is passed while it is still being built, so the extension can add to it but must not keep
    // the reference.
    if (extendSettingsMenu != nullptr)
        extendSettingsMenu (menu);

    menu.addItem ("Load Default preset", [safe] {
        if (safe != nullptr)
            safe->processor.presetManager.loadDefault();
    });

    return menu;
}

//==============================================================================
void HeaderBar::showPresetBrowser (const juce::String& query)
{
    // A second click on the field closes the open browser.
    if (browser != nullptr)
    {
        // This path ignores the query: a call while the browser is open only closes it.
        browser.reset();
        return;
    }

    // The browser is a sibling of the header, because as a child it would be clipped to the
    // header's strip. A header without a parent has nowhere to put it.
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    browser = std::make_unique<PresetBrowser> (processor, presetField);

    const juce::Component::SafePointer<HeaderBar> safe (this);
    const juce::Component::SafePointer<PresetBrowser> opened (browser.get());

    // Deleted at the next turn of the message loop, never inside its own handlers; a
    // late message leaves a browser opened since then alone.
    browser->onClose = [safe, opened] {
        // The message may arrive when the header is gone, when this browser is already deleted, or
        // when another one has taken its place. The three checks cover these cases, and only the
        // browser that asked to be closed is deleted.
        juce::MessageManager::callAsync ([safe, opened] {
            if (safe != nullptr && opened != nullptr && safe->browser.get() == opened.getComponent())
                safe->browser.reset();
        });
    };
    browser->onSave = [safe] { if (safe != nullptr) safe->showSaveDialog(); };
    browser->onRename = [safe] (int entry) { if (safe != nullptr) safe->showRenameDialog (entry); };
    browser->onNotice = [safe] (const juce::String& noticeTitle, const juce::String& message) {
        if (safe != nullptr)
            safe->showNotice (noticeTitle, message);
    };

    parent->addAndMakeVisible (*browser);
    // getBounds() is relative to the parent, like the result, while presetGroup() is in the
    // header's own coordinates.
    browser->setBounds (header::browserBounds ({ parent->getWidth(), parent->getHeight() }, getBounds(), presetGroup()));
    browser->toFront (false);

    if (query.isNotEmpty())
        browser->setQuery (query);

    // Left until the browser is in its parent, has its bounds and is in front, as JUCE gives
    // keyboard focus only to a component that is showing.
    browser->focusSearch();
}

//==============================================================================
void HeaderBar::showSaveDialog()
{
    presetPrompts.save();
}

void HeaderBar::showRenameDialog (int entry)
{
    presetPrompts.rename (entry);
}

PresetPrompts::Dialogs HeaderBar::promptDialogs()
{
    // The prompts' answers reach the flows only while the header lives (openPrompt),
    // and the flows are the header's own member.
    PresetPrompts::Dialogs dialogs;
    // These callbacks hold a plain this, unlike those of the browser and the menu, so whatever
    // calls them must not outlive the header.
    dialogs.askText = [this] (const juce::String& promptTitle, const juce::String& initialText, const juce::String& buttonLabel,
                              std::function<void (const juce::String&)> onConfirm, const juce::String& message) {
        showTextPrompt (promptTitle, initialText, buttonLabel, std::move (onConfirm), message);
    };
    dialogs.askConfirmation = [this] (const juce::String& promptTitle, const juce::String& message,
                                      const juce::String& buttonLabel, std::function<void()> onConfirm) {
        showConfirmation (promptTitle, message, buttonLabel, std::move (onConfirm));
    };
    dialogs.tell = [this] (const juce::String& noticeTitle, const juce::String& message) { showNotice (noticeTitle, message); };
    return dialogs;
}

void HeaderBar::showTextPrompt (const juce::String& promptTitle, const juce::String& initialText,
                                const juce::String& buttonLabel, std::function<void (const juce::String&)> onConfirm,
                                const juce::String& message)
{
    // Passes the address of the caller's string, which openPrompt reads only before it returns.
    // The pointer also tells it to add a text field, so an empty initial text still gives an empty
    // field.
    openPrompt (promptTitle, message, &initialText, { buttonLabel, "Cancel" }, std::move (onConfirm));
}

void HeaderBar::showConfirmation (const juce::String& promptTitle, const juce::String& message,
                                  const juce::String& buttonLabel, std::function<void()> onConfirm)
{
    // No text pointer means no field. openPrompt hands every confirmation a string, which is
    // always empty here and is dropped by the wrapper.
    openPrompt (promptTitle, message, nullptr, { buttonLabel, "Cancel" },
                [onConfirm = std::move (onConfirm)] (const juce::String&) { if (onConfirm != nullptr) onConfirm(); });
}

void HeaderBar::showNotice (const juce::String& noticeTitle, const juce::String& message)
{
    openPrompt (noticeTitle, message, nullptr, { "OK" }, {});
}

// Builds the alert window, shows it centred over the top-level component and returns at once; the
// answer comes later through the modal callback. Only one prompt exists at a time. When a new one
// replaces it, the old callback finds its window gone and returns without confirming. Where no
// prompt can be shown the method returns silently and onConfirm is never called.
void HeaderBar::openPrompt (const juce::String& promptTitle, const juce::String& message, const juce::String* text,
                            const juce::StringArray& buttons, std::function<void (const juce::String&)> onConfirm)
{
    // An alert window measures itself against the display it is on; without one
    // (headless) there is nothing to show it on.
    auto* top = getTopLevelComponent();
    if (top == this || juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return;

    // Replaces (and deletes) any earlier prompt.
    prompt = std::make_unique<juce::AlertWindow> (promptTitle, message, juce::MessageBoxIconType::NoIcon);
    promptMessage = message;

    if (text != nullptr)
        prompt->addTextEditor ("text", *text, {}, false);

    // The button values decide the outcome, since only 1 confirms. A single button returns 0 for
    // both Return and Escape, so a notice just closes; with two, the first returns 1 and the
    // second 0. Entries after the second are not used.
    if (buttons.size() == 1)
    {
        prompt->addButton (buttons[0], 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    }
    else
    {
        prompt->addButton (buttons[0], 1, juce::KeyPress (juce::KeyPress::returnKey));
        prompt->addButton (buttons[1], 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }

    // The content is drawn scaled to the window; the prompt keeps the same scale.
    const auto scale = top->getLocalArea (this, getLocalBounds()).toFloat().getWidth() / (float) juce::jmax (1, getWidth());
    // A header 800 wide that covers 1200 in the window gives 1.5. A header without width gives 0
    // and sets no transform, and the tolerance ignores differences too small to see.
    if (scale > 0.0f && std::abs (scale - 1.0f) > 0.001f)
        prompt->setTransform (juce::AffineTransform::scale (scale));

    // Added to the top-level component so that the header's bounds do not clip it. This has to
    // come before the centring and the isShowing() check, which both depend on where the prompt
    // sits.
    top->addAndMakeVisible (*prompt);
    prompt->setCentrePosition (top->getLocalBounds().getCentre()); // through the transform

    // Only a prompt on the screen can take the focus (an editor may not be in a window yet).
    const auto takesFocus = prompt->isShowing();
    if (auto* editor = prompt->getTextEditor ("text"))
    {
        // With the suggested text selected, typing replaces it at once.
        editor->selectAll();
        if (takesFocus)
            editor->grabKeyboardFocus();
    }

    const juce::Component::SafePointer<HeaderBar> safe (this);
    const juce::Component::SafePointer<juce::AlertWindow> window (prompt.get());
    // The callback keeps only this flag: the string behind the pointer belongs to the caller and
    // may be gone when the answer comes.
    const auto needsText = text != nullptr;

    // The last argument tells JUCE not to delete the window on dismissal, because the unique
    // pointer owns it.
    prompt->enterModalState (takesFocus, juce::ModalCallbackFunction::create ([safe, window, needsText, onConfirm] (int result) {
                                 if (safe == nullptr || window == nullptr || safe->prompt.get() != window.getComponent())
                                     return;

                                 // Read before anything can delete the window. Trimming makes a
                                 // text of nothing but spaces count as blank.
                                 const auto entered = needsText ? window->getTextEditorContents ("text").trim() : juce::String();

                                 // Deletion waits for a later message because the window is still
                                 // being dismissed when this callback runs. onConfirm below may
                                 // open another prompt, for example a confirmation after a text;
                                 // the pending message then finds a different window and leaves
                                 // the new one open.
                                 juce::MessageManager::callAsync ([safe, window] {
                                     if (safe != nullptr && window != nullptr && safe->prompt.get() == window.getComponent())
                                         safe->prompt.reset();
                                 });

                                 // Cancel, Escape and a blank text only close the prompt.
                                 if (result == 1 && onConfirm != nullptr && (entered.isNotEmpty() || ! needsText))
                                     onConfirm (entered);
                             }),
                             false);
}

} // namespace velko
