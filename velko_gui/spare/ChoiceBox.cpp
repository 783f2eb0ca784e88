/*
 * Shows a choice parameter as a box that opens a popup menu and also steps by wheel and keys. Menu
 * results, steps and accessibility text all end in `choose`, which only sends the new value to the
 * parameter; the attachment's callback then stores the index and repaints. A change from the host
 * or from undo takes that same way back, so the box follows the parameter and not the input.
 * `getIdealWidth` and `paint` share the fonts and text helpers and have to agree on the spacing.
 */
#include "velko_gui/spare/ChoiceBox.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Draw.h"
#include "velko_gui/Fonts.h"
#include "velko_gui/Icons.h"
#include "velko_gui/Text.h"

namespace velko
{

namespace
{
    juce::Font valueFont() { return draw::lightSkin() ? Theme::font (13.0f, Weight::semiBold) : Theme::font (12.5f, Weight::semiBold); }
    juce::Font labelFont() { return draw::lightSkin() ? Theme::font (11.5f, Weight::medium) : Theme::font (11.0f, Weight::medium); }

    // The light skin prints choices in its label casing; the others show them as written.
    juce::String valueText (const juce::String& choice) { return draw::lightSkin() ? printCase (choice) : choice; }

    // Rounded up to a whole number, so the casts to int in `getIdealWidth` cut nothing off.
    float textWidth (const juce::Font& font, const juce::String& text)
    {
        return std::ceil (stringBounds (font, text).getWidth());
    }

    constexpr KeyTable keys { .returnActivates = true, .upDown = KeyTable::UpDown::listOrder };
} // namespace

ChoiceBox::ChoiceBox (juce::AudioParameterChoice& choiceParameter, juce::UndoManager* undoManager, const juce::String& labelText)
    : parameter (choiceParameter),
      label (labelText),
      state (*this, keys),
      attachment (
          choiceParameter,
          [this] (float value) {
              // The attachment delivers the unnormalised value, which for a choice parameter is
              // the index as a float.
              index = juce::roundToInt (value);
              repaint();
          },
          undoManager)
{
    // The title is what assistive technology reads, so a box without a label takes up to 64
    // characters of the parameter's name.
    setTitle (label.isNotEmpty() ? label : parameter.getName (64));
    attachment.sendInitialUpdate();
}

ChoiceBox::~ChoiceBox() = default;

int ChoiceBox::getIdealWidth() const
{
    const auto font = valueFont();
    float widest = 0.0f;
    for (const auto& choice : parameter.choices)
        widest = juce::jmax (widest, textWidth (font, valueText (choice)));

    // `paint` spends 40 of the 44: 22 on side margins, 12 on the chevron and 6 on the gap beside
    // it. The other 4 are slack, of which the light skin's box inset uses 2. A widest choice of 60
    // gives 104; a label 30 wide makes it 140.
    auto width = (int) widest + 44;
    if (label.isNotEmpty())
        width += (int) textWidth (labelFont(), printCase (label)) + 6;

    return width;
}

// Leaves `index` alone: it changes when the attachment calls back with the new value.
void ChoiceBox::choose (int newIndex)
{
    // Picking the current choice again sends nothing: hosts would show an empty touch.
    if (newIndex != index)
        attachment.setValueAsCompleteGesture ((float) newIndex);
}

void ChoiceBox::step (int delta)
{
    // Steps stop at the ends: with four choices, one down from index 3 asks for 4, is held at 3,
    // and `choose` sends nothing. The inner jmax keeps the limits in order when there are no
    // choices.
    choose (juce::jlimit (0, juce::jmax (0, parameter.choices.size() - 1), index + delta));
}

juce::PopupMenu ChoiceBox::createMenu() const
{
    juce::PopupMenu menu;
    // Item ids start at 1 because a popup menu returns 0 when it is dismissed; `menuFinished`
    // takes the 1 off again.
    for (int i = 0; i < parameter.choices.size(); ++i)
        menu.addItem (i + 1, parameter.choices[i], true, i == index);

    return menu;
}

void ChoiceBox::showMenu()
{
    // The callback runs only while the box still exists.
    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()),
                                juce::ModalCallbackFunction::forComponent (menuFinished, this));
}

void ChoiceBox::menuFinished (int result, ChoiceBox* box)
{
    if (box != nullptr && result > 0)
        box->choose (result - 1);
}

//==============================================================================
void ChoiceBox::mouseDown (const juce::MouseEvent&)
{
    if (state.canAct())
        showMenu();
}

void ChoiceBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! state.canAct())
    {
        juce::Component::mouseWheelMove (e, wheel); // on to the parent, which may scroll
        return;
    }

    // One step per event, whatever its size; a horizontal-only movement moves down.
    step (wheel.deltaY > 0.0f ? -1 : 1);
}

bool ChoiceBox::keyPressed (const juce::KeyPress& key)
{
    return state.keyPressed (
        key, [this] { showMenu(); }, [this] (int delta) { step (delta); });
}

std::unique_ptr<juce::AccessibilityHandler> ChoiceBox::createAccessibilityHandler()
{
    return choiceHandler (
        *this, [this] { return parameter.choices[index]; },
        [this] (const juce::String& text) {
            // Matching ignores case and takes the first hit; text that names no choice changes
            // nothing.
            if (const auto choice = parameter.choices.indexOf (text, true); choice >= 0)
                choose (choice);
        },
        [this] { showMenu(); });
}

//==============================================================================
void ChoiceBox::paint (juce::Graphics& g)
{
    const draw::DisabledLayer dimmed (g, ! isEnabled());
    const auto& theme = Theme::get();
    const auto light = draw::lightSkin();
    const auto r = draw::outlineArea (getLocalBounds().toFloat());
    const auto hover = state.isHovered();
    const auto boxColour = hover ? theme.raisedHi : theme.raised;

    juce::Rectangle<float> box;
    if (light)
    {
        // The light box gives up 1 unit on each side and 3 more at the bottom, so an area 28 high
        // leaves a box 23 high. The nested limits keep a very small control from going negative.
        box = { r.getX() + 1.0f, r.getY() + 1.0f, juce::jmax (0.0f, r.getWidth() - 2.0f),
                juce::jmax (0.0f, juce::jmax (0.0f, r.getHeight() - 2.0f) - 3.0f) };
        draw::raised (g, box, 4.0f, boxColour, 0.0f);
        if (hover)
            draw::hoverEdge (g, box, 4.0f, 1.0f);
    }
    else
    {
        box = r;
        g.setColour (boxColour);
        g.fillRoundedRectangle (box, 5.0f);
        g.setColour (theme.line);
        g.drawRoundedRectangle (box, 5.0f, 1.0f);
    }

    // The ring traces the box's edge: 3 units outside it, it would leave the control's
    // bounds and never show.
    if (hasKeyboardFocus (false))
        draw::focusRing (g, box.reduced (3.0f), light ? 1.0f : 2.0f);

    // From here `x` and `width` describe the space still free, and each part takes its share: a
    // box 140 wide starts with 118, has 100 after the chevron and its gap, and 64 after a label 30
    // wide with its 6 units of spacing.
    auto x = box.getX() + 11.0f;
    auto width = juce::jmax (box.getWidth() - 22.0f, 0.0f);

    const auto chevronSlot = juce::jmin (width, 12.0f);
    // The icon stays 12 units wide and is centred on its slot, so in a slot of only 4 it sticks
    // out by 4 on either side.
    const auto chevron = juce::Rectangle<float> (x + width - chevronSlot + 0.5f * (chevronSlot - 12.0f),
                                                 box.getY() + 0.5f * (box.getHeight() - 12.0f) + 0.5f, 12.0f, 12.0f);
    icons::draw (g, icons::chevronDown(), chevron, hover ? theme.text : theme.textDim, 1.7f);
    width -= chevronSlot;
    // Takes the gap only as far as there is width left, so the remainder cannot fall below zero.
    width -= juce::jmin (width, 6.0f);

    if (label.isNotEmpty())
    {
        const auto font = labelFont();
        const auto text = printCase (label);
        // A label too long for the box takes what is left, and the choice then gets a width of
        // zero.
        const auto labelWidth = juce::jmin (textWidth (font, text) + 6.0f, width);
        g.setColour (theme.textFaint);
        g.setFont (font);
        text::drawText (g, text, juce::Rectangle<float> (x, box.getY(), labelWidth, box.getHeight()),
                        juce::Justification::centredLeft, true);
        x += labelWidth;
        width -= labelWidth;
    }

    g.setColour (theme.text);
    g.setFont (valueFont());
    text::drawFittedText (g, valueText (parameter.choices[index]),
                          juce::Rectangle<float> (x, box.getY(), width, box.getHeight()).toNearestInt(),
                          juce::Justification::centredLeft, 1, 0.85f);
}

} // namespace velko
