/*
 * Draws a glass selector and connects it to a choice parameter. A click, an activating key or an
 * accessibility press opens an asynchronous menu, while a stepping key goes through stepChoice to
 * onSelect; the component reads its text, index and count through functions and stores no choice
 * itself. ChoiceAttachment supplies those functions, and both its menu items and its onSelect end
 * in choose, which sets the parameter. The parameter's change callback then repaints the dropdown,
 * so the picture follows the parameter and not the click.
 */
#include "velko_gui/onyx/GlassDropdown.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/onyx/OnyxColours.h"
#include "velko_gui/onyx/Painters.h"
#include "velko_gui/onyx/WidgetParts.h"

namespace velko::onyx
{

namespace
{
    constexpr float valueSize = 14.0f;
    constexpr float chevronSide = 8.8f;

    /** The open V of the chevron on its 24-unit grid, scaled into a square of
        `chevronSide` at `topLeft`. */
    juce::Path chevron (juce::Point<float> topLeft)
    {
        // The scale is 8.8 / 24, so the grid point (12, 15) lands 4.4 across and 5.5 down from
        // topLeft.
        juce::Path v;
        v.startNewSubPath (6.0f, 9.0f);
        v.lineTo (12.0f, 15.0f);
        v.lineTo (18.0f, 9.0f);
        v.applyTransform (juce::AffineTransform::scale (chevronSide / 24.0f).translated (topLeft));
        return v;
    }

    juce::PathStrokeType roundStroke (float width)
    {
        return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    constexpr KeyTable keys { .returnActivates = true, .leftRightStep = true, .upDown = KeyTable::UpDown::listOrder };
} // namespace

ValueAndUnit splitValueAndUnit (const juce::String& text)
{
    // The index is -1 without a space and 0 for a leading one, and both leave the text whole. "1.5
    // kHz" has its space at 3 and gives "1.5" and "kHz"; a later space stays in the unit.
    const auto space = text.indexOfChar (' ');

    if (space > 0 && text.substring (0, space).containsOnly ("0123456789."))
        return { text.substring (0, space), text.substring (space + 1) };

    return { text, {} };
}

int steppedIndex (int current, int step, int count)
{
    // With five choices, 4 + 1 gives min (5, 4) = 4 and 0 - 1 gives 0, so the ends do not wrap. A
    // count of 0 would give -1 for a step forward, which is why stepChoice turns empty lists away
    // first.
    const auto target = current + step;
    return target < 0 ? 0 : std::min (target, count - 1);
}

//==============================================================================
GlassDropdown::GlassDropdown() : state (*this, keys) {}

GlassDropdown::~GlassDropdown() = default;

juce::PopupMenu GlassDropdown::createMenu() const
{
    juce::PopupMenu menu;

    if (fillMenu)
        fillMenu (menu);

    return menu;
}

void GlassDropdown::showMenu()
{
    if (! state.canAct() || ! fillMenu)
        return;

    // The items carry their own actions, so the menu needs no result callback.
    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()));
}

bool GlassDropdown::keyPressed (const juce::KeyPress& key)
{
    // The arrows pass on while there is nothing to step through, which the key table
    // cannot know.
    const auto intent = state.readKey (key);

    if (intent.activates)
        showMenu();
    else if (intent.step != 0)
        return stepChoice (intent.step);

    return intent.taken;
}

bool GlassDropdown::stepChoice (int step)
{
    if (! getIndex || ! getCount || ! onSelect)
        return false;

    // Without choices there is nothing to step to (and no index -1 to report).
    const auto count = getCount();
    if (count <= 0)
        return false;

    const auto current = getIndex();
    const auto next = steppedIndex (current, step, count);

    // At either end the step leads back to the current index. Skipping onSelect there avoids an
    // empty gesture, yet the key still counts as used.
    if (next != current)
        onSelect (next);

    return true;
}

std::unique_ptr<juce::AccessibilityHandler> GlassDropdown::createAccessibilityHandler()
{
    // getText is tested when the value is asked for, because an attachment can fill or empty it
    // after this handler was made.
    std::unique_ptr<juce::AccessibilityValueInterface> value =
        std::make_unique<TextValue> ([this] { return getText ? getText() : juce::String(); });
    return pressHandler (
        *this, juce::AccessibilityRole::comboBox, [this] { showMenu(); }, {}, std::move (value));
}

//==============================================================================
void GlassDropdown::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const juce::Rectangle<float> glass (bounds.getX() + 1.0f, bounds.getY() + 1.0f,
                                        std::max (bounds.getWidth() - 2.0f, 0.0f), std::max (bounds.getHeight() - 2.0f, 0.0f));
    paintGlass (g, glass, finishOr (getFinish));

    const float alpha = ! isEnabled() ? 0.4f : state.isHovered() ? 1.0f
                                                                 : 0.95f;
    // For a width of 100 the glass is 98 wide from x = 1, so x0 is 8.2 and w0 is 83.6. The
    // chevron's slot takes the last 8.8 of that, leaving 74.8 for icon and text.
    const float x0 = glass.getX() + 7.2f, w0 = std::max (glass.getWidth() - 14.4f, 0.0f);
    const float chevronSlot = std::min (w0, chevronSide);

    g.setColour (colours::pearl.withAlpha (0.8f * alpha));
    g.strokePath (chevron ({ x0 + w0 - chevronSlot + 0.5f * (chevronSlot - chevronSide),
                             glass.getY() + 0.5f * (glass.getHeight() - chevronSide) }),
                  roundStroke (1.6f));

    const auto [value, unit] = splitValueAndUnit (getText ? getText() : juce::String());
    juce::Rectangle<float> textArea (x0, glass.getY(), w0 - chevronSlot, glass.getHeight());

    if (getIcon)
    {
        // The unit is measured as given, the way the product's texts were fitted.
        const auto needed = layoutGlassText ({ 0.0f, 0.0f, 1.0e6f, 0.0f }, value.toUpperCase(), valueSize, unit,
                                             juce::Justification::left)
                                .totalWidth;

        // The icon's slot and gap take 19.2 + 3.2 = 22.4, with 4 to spare. `needed` comes from an
        // area too wide to cause any shrinking, so the icon gives way before the text is squeezed:
        // 74.8 of room allows the icon beside text up to 48.4 wide.
        if (textArea.getWidth() >= needed + 22.4f + 4.0f)
        {
            const float slot = std::min (textArea.getWidth(), 19.2f);
            const juce::Rectangle<float> box (textArea.getX() + 0.5f * (slot - 17.6f),
                                              glass.getY() + 0.5f * (glass.getHeight() - 12.8f), 17.6f, 12.8f);
            auto icon = getIcon();
            icon.applyTransform (icon.getTransformToScaleToFit (box, true));
            g.setColour (colours::pearlBright.withAlpha (alpha));
            g.strokePath (icon, roundStroke (1.7f));

            const float gap = std::min (textArea.getWidth() - slot, 3.2f);
            textArea.removeFromLeft (slot + gap);
        }
    }

    paintGlassText (g, textArea, value.toUpperCase(), valueSize, unit.toUpperCase(), alpha,
                    juce::Justification::left, colours::pearlBright);

    if (hasKeyboardFocus (false))
        paintFocusRing (g, *this, 3.5f);
}

//==============================================================================
namespace
{
    /** The dropdown's onSelect as a ChoiceAttachment installs it: a named type, so that
        the attachment can tell whether the dropdown still holds its functions. */
    struct SelectThrough
    {
        ChoiceAttachment* owner;
        std::function<void (int)> select;

        void operator() (int index) const { select (index); }
    };
} // namespace

// The callback uses dropdown, parameter and helpTexts, so `attachment` is declared after them: it
// is made last and stops listening before they go. The dropdown must outlive this object, since
// the destructor reads and clears its functions.
ChoiceAttachment::ChoiceAttachment (GlassDropdown& dropdownToUse, juce::AudioParameterChoice& parameterToUse,
                                    juce::UndoManager* undoManager, juce::StringArray help)
    : dropdown (dropdownToUse),
      parameter (parameterToUse),
      helpTexts (std::move (help)),
      attachment (
          parameterToUse,
          [this] (float) {
              dropdown.repaint();
              updateHelp();
          },
          undoManager)
{
    dropdown.getText = [this] { return parameter.choices[parameter.getIndex()]; };
    dropdown.getIndex = [this] { return parameter.getIndex(); };
    dropdown.getCount = [this] { return parameter.choices.size(); };
    dropdown.onSelect = SelectThrough { this, [this] (int index) { choose (index); } };
    dropdown.fillMenu = [this] (juce::PopupMenu& menu) { fillMenu (menu); };
    dropdown.setTitle (parameter.getName (32));
    // Runs the callback once with the present value, which sets the first help text and repaints
    // with the functions already in place.
    attachment.sendInitialUpdate();
}

ChoiceAttachment::~ChoiceAttachment()
{
    // The functions call into this attachment: leave none behind. A dropdown that has
    // since been bound to another attachment keeps that one's.
    const auto* select = dropdown.onSelect.target<SelectThrough>();

    // target gives null when onSelect is empty or holds another type of callable, so functions
    // that somebody else installed are left alone too.
    if (select == nullptr || select->owner != this)
        return;

    dropdown.getText = nullptr;
    dropdown.getIndex = nullptr;
    dropdown.getCount = nullptr;
    dropdown.onSelect = nullptr;
    dropdown.fillMenu = nullptr;
    dropdown.repaint();
}

void ChoiceAttachment::choose (int index)
{
    // A choice parameter's unnormalised value is its index, so the index is passed on as a float
    // without scaling.
    attachment.setValueAsCompleteGesture ((float) index);
}

void ChoiceAttachment::fillMenu (juce::PopupMenu& menu)
{
    const auto current = parameter.getIndex();

    for (int i = 0; i < parameter.choices.size(); ++i)
    {
        // The menu may outlive both the dropdown and this attachment.
        menu.addItem (parameter.choices[i], true, i == current,
                      [shown = juce::Component::SafePointer<GlassDropdown> (&dropdown),
                       self = juce::WeakReference<ChoiceAttachment> (this), i] {
                          if (shown != nullptr && self != nullptr)
                              self->choose (i);
                      });
    }
}

void ChoiceAttachment::updateHelp()
{
    const auto index = parameter.getIndex();

    if (index >= 0 && index < helpTexts.size())
        setHelp (dropdown, helpTexts[index]);
}

} // namespace velko::onyx
