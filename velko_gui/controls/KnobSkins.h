#pragma once

#include "velko_gui/controls/Knob.h"

namespace velko::knobskins
{

/** One frame of a knob as the skins paint it: where its parts go, the eased amounts
    and what its owner set. The knob fills it in paint; the painters read nothing else,
    so a skin can be drawn and probed without a parameter behind it. */
struct Face
{
    juce::Rectangle<int> bounds;
    juce::Rectangle<float> knobArea;
    juce::Rectangle<int> legendArea, valueArea;

    /** The shown value, hover and press, each 0..1. */
    float shown = 0.0f, hover = 0.0f, press = 0.0f;

    Knob::Style style = Knob::fromMinimum;
    Knob::Emphasis emphasis = Knob::normal;
    Accent accent;

    juce::String label;
    /** The value's text; only read when it is drawn (showValue, and no typed entry). */
    juce::String valueText;

    bool enabled = true, focused = false, compact = false, showValue = true;
    /** A typed-value entry covers the value: its text is left out. */
    bool editing = false;

    bool drawsValueText() const noexcept { return showValue && ! editing; }
};

/** Paints the knob in `skin`: the knob itself (dimmed as a whole while disabled), then
    its legend and its value (the value window in onyx, plain texts in the others). */
void paint (juce::Graphics& g, Skin skin, const Face& face);

/** Where the pixels that follow the shown value lie in `skin` (the pointer and what
    turns with it): a knob easing towards a new value repaints only there. */
juce::Rectangle<int> turningArea (Skin skin, const Face& face);

/** Where a new value's text changes the pixels in `skin`: a new value repaints there at
    once. */
juce::Rectangle<int> valueTextArea (Skin skin, const Face& face);

} // namespace velko::knobskins
