#pragma once

#include "velko_gui/Theme.h"

namespace testsupport
{

/** Applies a skin for the length of a test and leaves the process-wide theme as a
    fresh process has it. */
class ThemeScope
{
public:
    explicit ThemeScope (velko::Skin skin, velko::Accent accent = productAccent())
    {
        velko::Theme::apply (skin, accent);
    }

    ~ThemeScope()
    {
        velko::Theme::get() = velko::Theme();
        velko::Theme::screen() = velko::Theme();
    }

    /** A product accent unlike the onyx skin's own, so a test sees which one is used. */
    static velko::Accent productAccent()
    {
        return { juce::Colour (0xff12a0e0), juce::Colour (0xffe01260), juce::Colour (0xff3060c0), juce::Colour (0xff808080) };
    }

    JUCE_DECLARE_NON_COPYABLE (ThemeScope)
};

} // namespace testsupport
