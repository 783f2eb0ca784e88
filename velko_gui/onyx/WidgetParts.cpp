/*
 * Draws the focus outline for onyx widgets, which call it at the end of their own paint so that it
 * lies on top.
 */
#include "velko_gui/onyx/WidgetParts.h"

#include "velko_gui/onyx/OnyxColours.h"

namespace velko::onyx
{

void paintFocusRing (juce::Graphics& g, const juce::Component& widget, float cornerSize)
{
    const auto b = widget.getLocalBounds().toFloat();
    g.setColour (colours::pearlBright);
    // Half a pixel comes off each side, hence 1.0 from each dimension, limited to zero for tiny
    // widgets.
    g.drawRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f, std::max (b.getWidth() - 1.0f, 0.0f),
                            std::max (b.getHeight() - 1.0f, 0.0f), cornerSize, 1.5f);
}

} // namespace velko::onyx
