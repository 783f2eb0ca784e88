#include "velko_gui/editor/HeaderBar.h"

#include "velko_gui/onyx/OnyxColours.h"

namespace velko
{

HeaderBar::HeaderBar (VelkoProcessor& processorToShow, const juce::String& productTitle)
    : processor (processorToShow), title (productTitle)
{
}

HeaderBar::~HeaderBar() = default;

void HeaderBar::paint (juce::Graphics& g)
{
    const auto& theme = Theme::get();
    const auto width = (float) getWidth(), height = (float) getHeight();

    switch (theme.skin)
    {
        case Skin::onyx:
            g.fillAll (onyx::colours::stone);
            g.setColour (theme.line);
            g.fillRect (0.0f, height - 1.0f, width, 1.0f);
            break;

        case Skin::dark:
            g.setGradientFill (juce::ColourGradient::vertical (theme.well.withAlpha (0.9f), 0.0f,
                                                               theme.window.withAlpha (0.9f), height));
            g.fillAll();
            g.setColour (theme.line);
            g.fillRect (0.0f, height - 1.0f, width, 1.0f);
            break;

        case Skin::instrument:
            // No fill: the content's light panel shows through above the rule.
            g.setColour (theme.text);
            g.fillRect (0.0f, height - 2.0f, width, 1.5f);
            break;
    }
}

} // namespace velko
