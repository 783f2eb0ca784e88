// Cost of the output strip on the message thread, per display frame at 60 fps, at the
// product's size (76 x 536, two knobs) and at 1x and 2x: the frame update (meter,
// holds, lamps, readout) and the paint of what it asked to repaint, into an image on
// the software renderer, as a window paints it. Its meter follows a mix whose peaks
// move every frame, so every frame repaints the bars. The reference, measured in the
// same run, is one translucent fill of the strip's frame area: the least any repaint
// of the meter costs. Compare the ratio of frame to reference between builds.
#include <benchmark/benchmark.h>
#include "FrameTimer.h"
#include "kavri/KavriProcessor.h"
#include "support/gui/RepaintRecorder.h"
#include "velko_gui/controls/Knob.h"
#include "velko_gui/Theme.h"
#include "velko_gui/controls/OutputStrip.h"
#include "velko_gui/onyx/PlateCache.h"

#include <cmath>

namespace
{
using benchsupport::framesPerSecond;

struct StripRig
{
    StripRig()
    {
        velko::Theme::apply (velko::Skin::onyx, {});
        strip.setSize (76, 536);
        strip.setVisible (true);
        strip.setCachedComponentImage (recorder);
    }

    /** One frame of audio into the output meter: peaks that swing by some dB a frame. */
    void feed()
    {
        const auto phase = (float) frames++ / (float) framesPerSecond;
        block.clear();
        block.setSample (0, 10, 0.3f + 0.25f * std::sin (5.0f * phase));
        block.setSample (1, 20, 0.3f + 0.25f * std::sin (4.0f * phase + 1.0f));
        processor.outputMeter.feed (block, 2, block.getNumSamples());
    }

    void frame() { strip.onFrame (now += 1.0 / framesPerSecond); }

    void paintAsked (juce::Image& image, float scale)
    {
        const auto asked = recorder->whole > 0 ? juce::RectangleList<int> (strip.getLocalBounds()) : recorder->parts;
        recorder->clear();
        if (asked.isEmpty())
            return;

        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (asked);
        strip.paintEntireComponent (g, false);
    }

    kavri::KavriProcessor processor;
    velko::Knob output { *processor.outputParam, &processor.undoManager, "Output", velko::Knob::fromCentre };
    velko::Knob mix { *processor.mixParam, &processor.undoManager, "Mix", velko::Knob::fromMinimum };
    velko::onyx::OutputStrip strip { processor.outputMeter, { &output, &mix }, "Peak" };
    testsupport::RepaintRecorder* recorder = new testsupport::RepaintRecorder(); // owned by the strip
    juce::AudioBuffer<float> block { 2, 800 };
    int frames = 0;
    double now = 100.0;
};

juce::Image stripImage (float scale)
{
    return juce::Image (juce::Image::RGB, juce::roundToInt (76 * scale), juce::roundToInt (536 * scale), true,
                        juce::SoftwareImageType());
}

void BM_OutputStripFrame (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto scale = (float) state.range (0);
    StripRig rig;
    auto image = stripImage (scale);

    // The fixed parts rendered and cached, the readout's readings seen once.
    rig.paintAsked (image, scale);
    velko::onyx::PlateCache::waitForRenders (10000);
    for (int f = 0; f < 240; ++f)
    {
        rig.feed();
        rig.frame();
        rig.paintAsked (image, scale);
    }

    benchsupport::FrameSections sections (state);
    for (auto _ : state)
    {
        rig.feed();
        sections.measure ([&] {
            rig.frame();
            rig.paintAsked (image, scale);
        });
    }
}

void BM_OutputStripAreaFillReference (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto scale = (float) state.range (0);
    StripRig rig;
    auto image = stripImage (scale);
    const auto area = rig.strip.frameArea();

    benchsupport::FrameSections sections (state);
    for (auto _ : state)
    {
        sections.measure ([&] {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.fillRect (area);
        });
    }
}

BENCHMARK (BM_OutputStripAreaFillReference)->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_OutputStripFrame)->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

} // namespace
