#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{

/** Records what a component and its children ask to repaint, through the cached-image hook every
    repaint of a visible component passes. The component owns the recorder. */
struct RepaintRecorder : public juce::CachedComponentImage
{
    /** Installs a new recorder on `component` (which must be visible to repaint). */
    static RepaintRecorder& attach (juce::Component& component)
    {
        auto* recorder = new RepaintRecorder();
        component.setCachedComponentImage (recorder);
        recorder->clear();
        return *recorder;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++whole;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        parts.add (area);
        return true;
    }
    void releaseResources() override {}

    int whole = 0;
    juce::RectangleList<int> parts;
    void clear()
    {
        whole = 0;
        parts.clear();
    }
    bool any() const { return whole > 0 || ! parts.isEmpty(); }
};

} // namespace testsupport
