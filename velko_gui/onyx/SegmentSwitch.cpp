/*
 * Turns clicks, keys and accessibility presses on a row of segments into one index, and ties that
 * index to a parameter. Input works out a new index, `store` clamps it and repaints, and `report`
 * hands it to `onChange`; `setIndex` stops after `store`. With an attachment, `onChange` writes
 * the parameter and the parameter's callback returns through `setIndex`, so an update from the
 * parameter is not sent back to it. Painting reads the same index and relies on `fitLabels` having
 * prepared the fonts before the labels are drawn.
 */
#include "velko_gui/onyx/SegmentSwitch.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Draw.h"
#include "velko_gui/Fonts.h"
#include "velko_gui/Scratch.h"
#include "velko_gui/Text.h"
#include "velko_gui/onyx/DropShadows.h"
#include "velko_gui/onyx/Painters.h"
#include "velko_gui/onyx/WidgetParts.h"

namespace velko::onyx
{

int segmentAt (float x, float width, int count)
{
    // The negated comparison turns away a NaN width as well as zero and negative ones.
    if (count <= 0 || ! (width > 0.0f))
        return -1;

    // Three segments over a width of 90: x = 65 gives 2.17, so segment 2; x = 90 gives 3, which
    // the limit brings back to 2.
    return juce::jlimit (0, count - 1, (int) ((float) count * (x / width)));
}

juce::Font fitSegmentLabel (const juce::Font& font, const juce::String& label, float segmentWidth)
{
    const auto room = segmentWidth - 2.0f;
    const auto widthIn = [&label] (const juce::Font& f) { return std::ceil (stringBounds (f, label).getWidth()); };

    if (widthIn (font) <= room)
        return font;

    const auto untracked = font.withExtraKerningFactor (0.0f);
    const auto width = widthIn (untracked);

    if (width <= room)
        return untracked;

    // With a room of 40, a label 50 wide gets 0.8 of the height; one 80 wide would need 0.5, stops
    // at 0.72 and remains too wide.
    return untracked.withHeight (untracked.getHeight() * std::max (room / width, 0.72f));
}

//==============================================================================
namespace
{
    // Return steps to the next segment; Left and Right step along a row of two or more.
    // By its design a disabled switch still takes these keys and does nothing.
    KeyTable switchKeys (int labelCount)
    {
        // Return is off without labels, where `(index + 1) % count()` in keyPressed would divide
        // by zero.
        return { .returnActivates = labelCount > 0, .leftRightStep = labelCount >= 2, .takesKeysWhileDisabled = true };
    }
} // namespace

// `labels` is declared before `index` and `state`, so their initialisers read the filled member;
// `segmentLabels` has been moved from by then.
SegmentSwitch::SegmentSwitch (juce::StringArray segmentLabels, bool, const juce::String& title)
    : labels (std::move (segmentLabels)), index (labels.size() == 1 ? -1 : 0), state (*this, switchKeys (labels.size()))
{
    setTitle (title);
}

SegmentSwitch::~SegmentSwitch() = default;

int SegmentSwitch::clamped (int i) const noexcept
{
    // A switch without labels has no index to move to.
    return count() == 0 ? index : juce::jlimit (lowest(), count() - 1, i);
}

void SegmentSwitch::store (int newIndex)
{
    newIndex = clamped (newIndex);

    if (newIndex != index)
    {
        index = newIndex;
        repaint();
    }
}

void SegmentSwitch::report()
{
    if (onChange)
        onChange (index);
}

int SegmentSwitch::toggled() const noexcept
{
    // One label swaps 0 and -1, two labels swap 0 and 1. The callers come here only with one or
    // two labels; an index of 2 would give -1.
    return count() == 1 ? (index == 0 ? -1 : 0) : 1 - index;
}

void SegmentSwitch::setIndex (int newIndex)
{
    store (newIndex);
}

void SegmentSwitch::set (int newIndex)
{
    // The comparison uses the index before clamping: with three labels and index 2, `set (7)`
    // keeps 2 but still reports it.
    if (newIndex == index || ! state.canAct())
        return;

    store (newIndex);
    report();
}

//==============================================================================
void SegmentSwitch::mouseDown (const juce::MouseEvent& e)
{
    if (count() == 1 || labels == juce::StringArray { "OFF", "ON" })
    {
        // On/off switches flip wherever they are clicked, and report even an
        // unchanged index.
        if (state.canAct())
        {
            store (count() == 1 ? toggled() : (index == 1 ? 0 : 1));
            report();
        }
        return;
    }

    // The full width is divided here, so the margin around the painted row belongs to the end
    // segments. An empty row gives -1 and the click does nothing.
    if (const auto segment = segmentAt (e.position.x, (float) getWidth(), count()); segment >= 0)
        set (segment);
}

bool SegmentSwitch::keyPressed (const juce::KeyPress& key)
{
    // Return goes round the row, while Left and Right stop at its ends: from index 2 of three,
    // Return goes to 0, but Right asks for 3 and `store` holds it at 2.
    return state.keyPressed (
        key,
        [this] { set (count() == 1 ? toggled() : (index + 1) % count()); },
        [this] (int step) {
            // Left and Right report even at the ends, where the index stays.
            store (step < 0 ? (index <= lowest() ? lowest() : std::min (count(), index) - 1) : index + 1);
            report();
        });
}

std::unique_ptr<juce::AccessibilityHandler> SegmentSwitch::createAccessibilityHandler()
{
    // A toggle has only two states to announce, so a longer row is presented as a combo box whose
    // value is the selected label and whose press moves on one segment, wrapping at the end.
    if (count() > 2)
    {
        std::unique_ptr<juce::AccessibilityValueInterface> selected =
            std::make_unique<TextValue> ([this] { return index >= 0 ? labels[index] : juce::String(); });

        return pressHandler (
            *this, juce::AccessibilityRole::comboBox,
            [this] { set ((index + 1) % count()); }, {}, std::move (selected));
    }

    return pressHandler (
        *this, juce::AccessibilityRole::toggleButton,
        [this] {
            // Without this return an empty switch would keep its index but still report it.
            if (count() == 0)
                return;

            store (toggled());
            report();
        },
        [this] {
            // The last index counts as on: 0 with one label, where off is -1, and 1 with two,
            // where off is 0.
            const auto checkable = juce::AccessibleState().withCheckable();
            return count() > 0 && index == count() - 1 ? checkable.withChecked() : checkable;
        });
}

//==============================================================================
void SegmentSwitch::paint (juce::Graphics& g)
{
    // Named so that it lives until paint returns; a temporary would be destroyed at the end of
    // this statement.
    const draw::DisabledLayer dimmed (g, ! isEnabled());
    const auto b = getLocalBounds().toFloat();
    const juce::Rectangle<float> glass (b.getX() + 1.0f, b.getY() + 1.0f, std::max (b.getWidth() - 2.0f, 0.0f),
                                        std::max (b.getHeight() - 2.0f, 0.0f));
    paintGlass (g, glass, finishOr (getFinish));

    if (count() > 0)
    {
        const float x0 = glass.getX() + 2.4f, y0 = glass.getY() + 2.4f;
        // At a width of 100 the glass is 98 wide, which leaves 93.2 for the row: two segments of
        // 46.6 each, the first starting at 3.4. The limit keeps a tiny switch from getting
        // negative widths.
        const float s = std::max ((glass.getWidth() - 4.8f) / (float) count(), 0.0f);
        const float sh = std::max (glass.getHeight() - 4.8f, 0.0f);
        const auto segment = [&] (int i) { return juce::Rectangle<float> (x0 + (float) i * s, y0, s, sh); };

        if (index >= 0)
        {
            const auto r = segment (index);
            static ScratchPool<juce::Path> paths; // reused: a frame may repaint the switch
            const auto lease = paths.lend();
            auto& lit = *lease;
            // A reused path may still hold the segment of an earlier paint.
            lit.clear();
            lit.addRoundedRectangle (r, 2.0f);
            // The shadow goes down before the fill, which then covers the part lying under the
            // segment.
            drawShadow (g, lit, juce::Colours::black.withAlpha (0.7f), 3, { 0, 1 }, "segment");

            draw::setGradientFill (g, { 0.0f, y0 }, { 0.0f, y0 + sh },
                                   { { 0.0, juce::Colours::white }, { 0.55, juce::Colour (0xffe2e2e6) }, { 1.0, juce::Colour (0xffb3b3ba) } });
            g.fillPath (lit);

            g.setColour (juce::Colours::white.withAlpha (0.9f));
            // Rounding puts the one-unit highlight on a whole coordinate: y0 = 3.4 gives 4.1,
            // drawn at 4. It stops 2 units short of either side, the corner radius, to keep off
            // the curves.
            g.fillRect (r.getX() + 2.0f, std::round (y0 + 0.7f), std::max (r.getWidth() - 4.0f, 0.0f), 1.0f);
        }

        // Must precede the loop, which indexes the two vectors that this call sizes.
        fitLabels (s);

        for (int i = 0; i < count(); ++i)
        {
            g.setFont (labelFonts[(size_t) i]);
            g.setColour (i == index ? juce::Colour (0xff1c1c20) : juce::Colour (0xffc8c8d0).withAlpha (0.8f));
            labelTexts[(size_t) i].draw (g, labels[i], segment (i), juce::Justification::centred, true);
        }
    }

    if (hasKeyboardFocus (false))
        paintFocusRing (g, *this, 3.5f);
}

void SegmentSwitch::fitLabels (float segmentWidth)
{
    // The fonts are fitted again only for a new segment width or skin, not on every
    // paint: making and measuring a font allocates.
    const auto skin = Theme::get().skin;
    // `labels` is const, so the size differs only before the first fit. Comparing the floats
    // exactly is enough, since unchanged bounds give the same width again.
    if (labelFonts.size() == (size_t) count() && segmentWidth == fittedWidth && skin == fittedSkin)
        return;

    const auto font = legendFace (10.5f, Weight::bold);
    labelFonts.clear();
    for (const auto& label : labels)
        labelFonts.push_back (fitSegmentLabel (font, label, segmentWidth));

    labelTexts.resize ((size_t) count());
    fittedWidth = segmentWidth;
    fittedSkin = skin;
}

//==============================================================================
namespace
{
    /** The switch's onChange as an attachment installs it: a named type, so that the
        attachment can tell whether the switch still holds it. */
    struct ReportTo
    {
        const SwitchAttachment* owner;
        std::function<void (int)> send;

        void operator() (int i) const { send (i); }
    };
} // namespace

SwitchAttachment::SwitchAttachment (SegmentSwitch& controlToUse, juce::RangedAudioParameter& parameter,
                                    juce::UndoManager* undoManager)
    : control (controlToUse),
      attachment (
          parameter,
          [this] (float value) {
              // With one label, on and off are 0 and -1 instead of 1 and 0, hence the shift by
              // one.
              const auto oneLabel = control.getLabels().size() == 1;
              control.setIndex ((value >= 0.5f ? 1 : 0) - (oneLabel ? 1 : 0));
          },
          undoManager)
{
    control.onChange = ReportTo { this, [this] (int i) {
                                     // The inverse of the callback above: an index other than the
                                     // on index sends 0.
                                     const auto onIndex = control.getLabels().size() == 1 ? 0 : 1;
                                     attachment.setValueAsCompleteGesture (i == onIndex ? 1.0f : 0.0f);
                                 } };
    // Shows the parameter's present value at once, without waiting for its first change.
    attachment.sendInitialUpdate();
}

SwitchAttachment::~SwitchAttachment()
{
    // `target` gives null for an empty or foreign callback, and the owner test spares one
    // installed by a later attachment. The switch must still exist here, so it has to outlive its
    // attachment.
    if (const auto* report = control.onChange.target<ReportTo>(); report != nullptr && report->owner == this)
        control.onChange = nullptr;
}

} // namespace velko::onyx
