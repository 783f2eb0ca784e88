#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{

/** Records what a component and its children ask to repaint, through the cached-image
    hook that every repaint passes. Install it with the component's
    setCachedComponentImage (which takes ownership). Painting the component directly
    (paintEntireComponent, createComponentSnapshot) does not go through it. */
struct RepaintRecorder : public juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++whole; return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { parts.add (area); return true; }
    void releaseResources() override {}

    int whole = 0;
    juce::RectangleList<int> parts;
    void clear() { whole = 0; parts.clear(); }
    bool any() const { return whole > 0 || ! parts.isEmpty(); }
};

} // namespace testsupport
