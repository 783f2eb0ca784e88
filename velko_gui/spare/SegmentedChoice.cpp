/*
 * Draws a choice parameter as a row of segments and turns pointer, key and accessibility input
 * into parameter changes. Input never writes `selected` itself: it goes through select() to the
 * attachment, whose callback stores the new index, moves the highlight's target and repaints, so
 * changes from the host take the same path. Frame callbacks then glide the highlight, which the
 * dark painter draws at fractional positions while the light painter goes by `selected` alone.
 * Hover is a separate state that affects the drawing, cursor and help text but not the parameter.
 */
#include "velko_gui/spare/SegmentedChoice.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/Draw.h"
#include "velko_gui/Text.h"

namespace velko
{

namespace
{
    constexpr double glideSeconds = 0.07;
    constexpr float lightSegmentLimit = 236.0f;

    constexpr KeyTable keys { .leftRightStep = true, .upDown = KeyTable::UpDown::listOrder };
} // namespace

// The attachment's callback touches `selected` and `highlight`, so both must stay declared before
// `attachment` in the class.
SegmentedChoice::SegmentedChoice (juce::AudioParameterChoice& parameter, juce::UndoManager* undoManager,
                                  const juce::StringArray& segmentLabels)
    : labels (segmentLabels.isEmpty() ? parameter.choices : segmentLabels),
      state (*this, keys),
      attachment (
          parameter,
          [this] (float value) {
              // The attachment passes the plain value, which for a choice parameter is its index
              // as a float.
              selected = juce::roundToInt (value);
              highlight.target = (float) selected;
              repaint();
          },
          undoManager)
{
    setTitle (parameter.getName (64));

    // Runs the callback once with the current value. The snap has to come after it, since the
    // target is set there; the control then opens on its selection instead of gliding from segment
    // 0.
    attachment.sendInitialUpdate();
    highlight.snap();
}

SegmentedChoice::~SegmentedChoice() = default;

void SegmentedChoice::setSegmentHelp (juce::StringArray help)
{
    segmentHelp = std::move (help);
    updateHelp();
}

void SegmentedChoice::updateHelp()
{
    // On a mismatch the component keeps the help it had. Ruling out zero labels also keeps the
    // upper limit below from becoming -1.
    if (segmentHelp.size() != labelCount() || labelCount() == 0)
        return;

    const auto index = juce::jlimit (0, labelCount() - 1, hovered >= 0 ? hovered : selected);
    setHelp (*this, segmentHelp[index]);
}

//==============================================================================
float SegmentedChoice::segmentWidth() const
{
    const auto width = (float) getWidth() / (float) juce::jmax (1, labelCount());
    // With 3 labels in a width of 900, each light key gets 236 rather than 300; the last 192 units
    // stay empty and indexAt() gives -1 there.
    return draw::lightSkin() ? juce::jmin (width, lightSegmentLimit) : width;
}

juce::Rectangle<float> SegmentedChoice::segmentBounds (float position) const
{
    if (draw::lightSkin())
        return { position * segmentWidth(), 0.0f, segmentWidth(), (float) getHeight() };

    // The frame takes 3 units on every side; the segments share what is inside.
    const auto width = juce::jmax ((float) getWidth() - 6.0f, 0.0f) / (float) juce::jmax (1, labelCount());
    // At a width of 306 with 3 labels each segment is 100 wide, so position 1.5, halfway through a
    // glide from 1 to 2, starts at x = 153.
    return { 3.0f + position * width, 3.0f, width, juce::jmax ((float) getHeight() - 6.0f, 0.0f) };
}

// Divides the full width, without the dark frame's inset, so the frame's edges count as part of
// the segments. With 3 segments of 100, x = 250 gives 2 and x = 300 gives -1. An x left of the
// control gives 0.
int SegmentedChoice::indexAt (juce::Point<float> position) const
{
    const auto width = segmentWidth();
    // A control with no width yet would otherwise divide by zero.
    if (! (width > 0.0f))
        return -1;

    const auto k = position.x / width;
    if (k >= (float) labelCount())
        return -1;

    return juce::jmax (0, (int) k);
}

//==============================================================================
void SegmentedChoice::select (int index)
{
    // A selection that changes nothing sends no gesture: hosts would show it as a touch.
    if (index != selected)
        attachment.setValueAsCompleteGesture ((float) index);
}

void SegmentedChoice::setHover (int index)
{
    // Mouse moves arrive in quick succession; those within one segment end here without a repaint.
    if (index == hovered)
        return;

    hovered = index;
    setMouseCursor (hovered < 0 ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    updateHelp();
    repaint();
}

void SegmentedChoice::mouseMove (const juce::MouseEvent& e)
{
    setHover (state.canAct() ? indexAt (e.position) : -1);
}

void SegmentedChoice::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    updateHelp();
    repaint();
}

void SegmentedChoice::mouseUp (const juce::MouseEvent& e)
{
    if (! state.mouseUp (e))
        return;

    // The segment under the release point counts, wherever the press began.
    if (const auto index = indexAt (e.position); index >= 0)
        select (index);
}

void SegmentedChoice::enablementChanged()
{
    // Its hover is the segment under the pointer, kept here rather than in `state`.
    hovered = -1;
    state.enablementChanged();
}

bool SegmentedChoice::keyPressed (const juce::KeyPress& key)
{
    return state.keyPressed (key, {}, [this] (int step) {
        // Stepping stops at the ends without wrapping: with 4 labels and 3 selected, a step of +1
        // is clamped back to 3, and select() then sends nothing. The outer limit keeps an empty
        // list at 0.
        select (juce::jmax (0, juce::jmin (labelCount() - 1, selected + step)));
    });
}

std::unique_ptr<juce::AccessibilityHandler> SegmentedChoice::createAccessibilityHandler()
{
    return choiceHandler (
        *this, [this] { return labels[selected]; },
        [this] (const juce::String& text) {
            // Matches the whole label, ignoring case. Unknown text is ignored, and of two equal
            // labels the first is selected.
            if (const auto index = labels.indexOf (text, true); index >= 0)
                select (index);
        });
}

//==============================================================================
void SegmentedChoice::advanceFrame (double seconds)
{
    if (highlight.advance (clock.tick (seconds), glideSeconds))
        repaint();
}

void SegmentedChoice::paint (juce::Graphics& g)
{
    // Needs a name: a temporary would be gone before either painter draws.
    const draw::DisabledLayer dimmed (g, ! isEnabled());

    if (draw::lightSkin())
        paintLight (g);
    else
        paintDark (g);
}

void SegmentedChoice::paintDark (juce::Graphics& g)
{
    const auto& theme = Theme::get();
    const auto frame = draw::outlineArea (getLocalBounds().toFloat());

    g.setColour (theme.base.withAlpha (0.6f));
    g.fillRoundedRectangle (frame, 8.0f);
    g.setColour (hasKeyboardFocus (false) ? theme.accent.main : theme.line);
    g.drawRoundedRectangle (frame, 8.0f, 1.0f);

    // Drawn before the highlight, which therefore covers it when gliding across.
    if (hovered >= 0 && hovered != selected)
    {
        g.setColour (theme.raised.withAlpha (0.6f));
        g.fillRoundedRectangle (segmentBounds ((float) hovered), 5.0f);
    }

    const auto position = highlight.value;
    const auto lit = segmentBounds (position);
    // The corners come from `lit`, so the colours travel with the highlight.
    const auto gradient = [&] (float alpha) {
        return juce::ColourGradient (theme.accent.main.withMultipliedAlpha (alpha), lit.getTopLeft(),
                                     theme.accent.second.withMultipliedAlpha (alpha), lit.getBottomRight(), false);
    };
    g.setGradientFill (gradient (0.22f));
    g.fillRoundedRectangle (lit, 5.0f);
    g.setGradientFill (gradient (0.7f));
    g.drawRoundedRectangle (draw::outlineArea (lit), 5.0f, 1.0f);

    // Labels cross-fade to full strength as the highlight passes over them.
    for (int i = 0; i < labelCount(); ++i)
    {
        // At position 1.25, label 1 gets 0.75, label 2 gets 0.25 and label 0 is clamped to 0. A
        // hovered label already starts at full strength.
        const auto lift = juce::jlimit (0.0f, 1.0f, 1.0f - std::abs (position - (float) i));
        g.setColour ((i == hovered ? theme.text : theme.textDim).interpolatedWith (theme.text, lift));
        g.setFont (Theme::font (12.0f, i == selected ? Weight::semiBold : Weight::medium));
        text::drawText (g, printCase (labels[i]), segmentBounds ((float) i), juce::Justification::centred, true);
    }
}

void SegmentedChoice::paintLight (juce::Graphics& g)
{
    const auto& theme = Theme::get();
    const auto keyHeight = juce::jmin (34.0f, (float) getHeight());
    // The 3 units left under the body are the travel of the key: even fully pressed, the face
    // would stay within `keyHeight`.
    const auto bodyHeight = juce::jmax (keyHeight - 3.0f, 0.0f);

    for (int i = 0; i < labelCount(); ++i)
    {
        const auto isSelected = i == selected;
        const auto isHovered = i == hovered && ! isSelected;
        const auto s = segmentBounds ((float) i);
        const auto body = juce::Rectangle<float> (s.getX() + 4.0f, s.getY() + 0.5f * (s.getHeight() - keyHeight),
                                                  s.getWidth() - 8.0f, bodyHeight);

        // The selected key is held down, its face 2.1 units into its side.
        const auto pressed = isSelected ? 0.7f : 0.0f;
        const auto face = body.translated (0.0f, 3.0f * pressed);
        const auto colour = isSelected ? draw::accent() : (isHovered ? theme.raisedHi : theme.raised);
        draw::raised (g, body, 4.0f, colour, pressed);

        if (isHovered)
            draw::hoverEdge (g, face, 4.0f, 1.0f);

        draw::led (g, { body.getRight() - 8.5f, face.getY() + 8.5f }, isSelected, draw::ledOnColour (colour));

        // The ring traces the face's edge: 3 units outside it, it would leave the
        // control's bounds at the top and never show.
        if (isSelected && hasKeyboardFocus (false))
            draw::focusRing (g, face.reduced (3.0f), 1.0f);

        // Leaves room for the lamp: in a body 92 wide the text runs from 11 to 73, and the lamp's
        // centre is at 83.5.
        const auto textArea = juce::Rectangle<float> (face.getX() + 11.0f, face.getY(),
                                                      juce::jmax (juce::jmax (body.getWidth() - 22.0f, 0.0f) - 8.0f, 0.0f),
                                                      bodyHeight);
        g.setColour (theme.text);
        g.setFont (Theme::font (13.0f, isSelected ? Weight::semiBold : Weight::medium));
        text::drawFittedText (g, printCase (labels[i]), textArea.toNearestInt(), juce::Justification::centredLeft, 1, 0.85f);
    }
}

} // namespace velko
