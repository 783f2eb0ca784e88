#pragma once

// The editor shell around a small stand-in body, on the framework's test product: a
// plate with a help text and a legend inside it that has none, and a screen area
// without help.

#include "velko_gui/Accessibility.h"
#include "velko_gui/Theme.h"
#include "velko_gui/editor/VelkoEditor.h"
#include "velko_gui/onyx/Painters.h"
#include "velko_gui/onyx/PlateCache.h"
#include "support/TestProduct.h"
#include "support/gui/EditorFixtures.h"
#include "support/gui/GuiTestSupport.h"

#include <functional>
#include <vector>

namespace shelltest
{

/** Runs the message loop until `done` holds, allowing the editor's timers a few of their
    periods on a busy machine. */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 3000)
{
    return testsupport::pumpUntil (done, timeoutMs);
}

/** Rendering engines that only record the editor's picks: the software renderer picked
    marks the start of a live resize, the engine picked back its end. */
struct FakeEngines : velko::VelkoEditor::RenderingEngines
{
    FakeEngines (juce::StringArray available, int selected, std::vector<int>& log)
        : engines (std::move (available)), currentIndex (selected), selections (log) {}

    juce::StringArray names() override { return engines; }
    int current() override { return currentIndex; }
    void select (int index) override
    {
        currentIndex = index;
        selections.push_back (index);
    }

    juce::StringArray engines;
    int currentIndex;
    std::vector<int>& selections;
};

/** A stone plate with a legend on it; the legend is a child without help of its own. */
class Plate : public juce::Component
{
public:
    Plate()
    {
        velko::setHelp (*this, "Plate: a stand-in for the product's controls");
        addAndMakeVisible (legend);
    }

    void resized() override { legend.setBounds (getLocalBounds().removeFromTop (40).reduced (40, 8)); }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        cache.paint (g, *this, getLocalBounds(), velko::onyx::Finish::purple, 0);
    }

    struct Legend : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            velko::onyx::paintLegend (g, "Test body", (float) getWidth() * 0.5f, (float) getHeight() - 6.0f,
                                      12.0f, 0.9f, 0.0f);
        }
    };

    velko::onyx::PlateCache cache;
    Legend legend;
    // Its cache asks the editor for a scale on every paint.
    int paints = 0;
};

/** A screen area that draws a faint grid and carries no help. */
class Screen : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.setColour (velko::Theme::get().line);
        for (int x = 40; x < getWidth(); x += 80)
            g.fillRect (x, 0, 1, getHeight());
        for (int y = 40; y < getHeight(); y += 80)
            g.fillRect (0, y, getWidth(), 1);
    }
};

class ShellTestEditor : public velko::VelkoEditor
{
public:
    explicit ShellTestEditor (velko::VelkoProcessor& p)
        : VelkoEditor (p, "Testee", accent(), 960, 640)
    {
        content.addAndMakeVisible (screen);
        content.addAndMakeVisible (plate);
        finishSetup();
    }

    static velko::Accent accent()
    {
        return { juce::Colour (0xff5ac8ff), juce::Colour (0xffff5ac8), juce::Colour (0xff1fb5cf), juce::Colour (0xffa6bfdf) };
    }

    void layoutBody (juce::Rectangle<int> area) override
    {
        body = area;
        ++bodyLayouts;
        screen.setBounds (area);
        plate.setBounds (area.withTrimmedTop (area.getHeight() / 2).reduced (60, 24));
    }

    juce::Rectangle<int> body;
    int bodyLayouts = 0;
    Screen screen;
    Plate plate;
};

} // namespace shelltest
