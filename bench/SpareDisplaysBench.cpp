// Cost of the framework's further displays on the message thread, per display frame
// at 60 fps and a display scale of 1, with programme material running: the frame
// update plus the paint of what the display asked to repaint, into an image on the
// software renderer, as a window would (what the audio side writes is not counted).
// With "full" the whole display is painted every frame instead, the worst case.
// The reference, measured in the same run, is one translucent fill of a display's
// whole area: the least any full repaint costs. The budget is 0.5 % of one core per
// display: 83 us per frame.
#include <benchmark/benchmark.h>
#include "FrameTimer.h"
#include "support/gui/ProgrammeFeeds.h"
#include "support/gui/RepaintRecorder.h"
#include "velko_gui/Theme.h"
#include "velko_gui/spare/DynamicsCurve.h"
#include "velko_gui/spare/GainReductionMeter.h"
#include "velko_gui/spare/Goniometer.h"
#include "velko_gui/spare/LevelMeter.h"
#include "velko_gui/spare/LoudnessDisplay.h"
#include "velko_gui/spare/ScrollingGraph.h"

namespace
{
using benchsupport::FrameSections;
using benchsupport::framesPerSecond;

enum Display
{
    levelMeter,
    gainReductionMeter,
    dynamicsCurve,
    loudnessDisplay,
    goniometer,
    scrollingGraph,
    numDisplays
};

// Sizes a product would give them in an editor of the design size.
const juce::Rectangle<int> sizes[numDisplays] = { { 44, 220 }, { 28, 220 }, { 180, 180 }, { 220, 300 }, { 180, 206 }, { 360, 140 } };
const char* const names[numDisplays] = { "level meter", "gain-reduction meter", "dynamics curve", "loudness display", "goniometer",
                                         "history graph" };

std::unique_ptr<juce::Component> create (Display display, testsupport::ProgrammeFeeds& feeds)
{
    // The history graph's dashed line follows a threshold parameter.
    static juce::AudioParameterFloat threshold (juce::ParameterID { "threshold", 1 }, "Threshold",
                                                juce::NormalisableRange<float> (-60.0f, 0.0f), -20.0f);

    switch (display)
    {
        case levelMeter: return std::make_unique<velko::LevelMeter> (feeds.meter, "Out");
        case gainReductionMeter: return std::make_unique<velko::GainReductionMeter> (feeds.gainChange, 12.0f);
        case dynamicsCurve: return std::make_unique<velko::DynamicsCurve> (&testsupport::ProgrammeFeeds::curve, &feeds.inputLevel);
        case loudnessDisplay: return std::make_unique<velko::LoudnessDisplay> (feeds.loudness);
        case goniometer: return std::make_unique<velko::Goniometer> (*feeds.scope);
        case scrollingGraph:
        {
            auto graph = std::make_unique<velko::ScrollingGraph> (*feeds.history, 4.0);
            graph->setThresholdParameter (&threshold, nullptr);
            return graph;
        }
        case numDisplays: break;
    }
    return {};
}

/** Arguments: display, skin (0 light, 2 onyx), full (1 = paint everything every frame). */
void BM_SpareDisplayFrame (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto display = (Display) state.range (0);
    velko::Theme::apply ((velko::Skin) state.range (1), { juce::Colour (0xffff9a3c), juce::Colour (0xffff3d6e), {}, {} });
    const bool full = state.range (2) != 0;
    state.SetLabel (names[display]);

    testsupport::ProgrammeFeeds feeds;
    auto component = create (display, feeds);
    component->setBounds (sizes[display]);
    component->setVisible (true);
    auto& recorder = testsupport::RepaintRecorder::attach (*component);

    // Two seconds of music first, so that every display is in its running state.
    double now = 100.0;
    for (int f = 0; f < 120; ++f)
    {
        feeds.runFrame();
        velko::FrameCallback::frameAll (*component, now += 1.0 / framesPerSecond);
    }

    juce::Image image (juce::Image::ARGB, component->getWidth(), component->getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        component->paint (g); // static layers rendered before timing starts
    }

    FrameSections timer (state);
    for (auto _ : state)
    {
        feeds.runFrame();
        recorder.clear();

        timer.measure ([&] {
            velko::FrameCallback::frameAll (*component, now += 1.0 / framesPerSecond);
            if (! full && ! recorder.any())
                return;

            juce::Graphics g (image);
            if (! full && recorder.whole == 0)
                g.reduceClipRegion (recorder.parts);
            component->paint (g);
        });
        benchmark::ClobberMemory();
    }
}

/** The reference: one translucent fill of the display's whole area. */
void BM_DisplayAreaFillReference (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto display = (Display) state.range (0);
    state.SetLabel (names[display]);
    juce::Image image (juce::Image::ARGB, sizes[display].getWidth(), sizes[display].getHeight(), true, juce::SoftwareImageType());

    FrameSections timer (state);
    for (auto _ : state)
    {
        timer.measure ([&] {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white.withAlpha (0.3f));
            g.fillRect (image.getBounds());
        });
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (BM_DisplayAreaFillReference)->ArgName ("display")->DenseRange (0, numDisplays - 1);
BENCHMARK (BM_SpareDisplayFrame)
    ->ArgNames ({ "display", "skin", "full" })
    ->ArgsProduct ({ { levelMeter, gainReductionMeter }, { 0, 2 }, { 0, 1 } })
    ->ArgsProduct ({ { dynamicsCurve, loudnessDisplay, goniometer, scrollingGraph }, { 2 }, { 0, 1 } })
    ->ArgsProduct ({ { scrollingGraph }, { 0 }, { 0 } });
