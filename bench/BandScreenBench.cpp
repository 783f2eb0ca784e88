// Cost of the band screen on the message thread, per display frame at 60 fps, at the
// design size (872 x 556) and at 1x and 2x: the frame update (meters, curtains, held
// labels, and the analyzer reading and advancing both traces) and the repaint it
// asks for, painted on the software renderer into an image the way the window paints
// it (the control plate's area is never asked for). Four bands compress by moving
// amounts, with both traces moving, and with the traces frozen. A frame repaints only
// the spans where the traces moved and what else changed; a full repaint of the area
// outside the plate is measured apart, with the bands' shading baked under the traces
// and laid over them. The references, measured in the same run: one translucent fill
// of that area, and the analyzer's share of a frame that repaints all of it (its
// update and its paint over the area). The budget is 3 % of one core: 500 us per
// frame.
//
// The frames and the full repaint are measured with the analyzer's rasteriser and with
// the reference, the same traces drawn as JUCE paths as the analyzer drew them before
// (paths 1): the ratio is what the rasteriser saves in the whole frame.
//
// With constant meters and frozen traces a frame must ask for no repaint at all; the
// idle benchmark counts the repaints per frame.
#include <benchmark/benchmark.h>
#include "FrameTimer.h"
#include "kavri/KavriProcessor.h"
#include "kavri/editor/KavriScreen.h"
#include "support/Signals.h"
#include "support/gui/ReferenceTraces.h"
#include "support/gui/RepaintRecorder.h"
#include "velko_gui/Theme.h"
#include "velko_gui/analyzer/AnalyzerSettings.h"
#include "velko_gui/onyx/PlateCache.h"

#include <cmath>

namespace
{
using benchsupport::framesPerSecond;
using benchsupport::FrameTimer;

constexpr int samplesPerFrame = 800; // 48 kHz at 60 frames per second

/** A screen at the design size on a prepared processor, with the plate's area
    occluded as the editor sets it, and the audio side feeding both analyzer queues. */
struct ScreenRig
{
    explicit ScreenRig (bool paths = false)
    {
        if (paths)
            screen.getAnalyzer().setTracePainter (testsupport::paintReferenceTraces);

        velko::Theme::apply (velko::Skin::onyx, {});
        velko::AnalyzerSettings::reset();
        processor.inputFifo.sampleRate = processor.outputFifo.sampleRate = 48000.0;

        screen.setSize (872, 556);
        screen.setVisible (true);
        velko::onyx::plates::addOpaque (plate, { 155, 399, 562, 133 });
        screen.setOccluded (plate);

        visible.add (screen.getLocalBounds());
        for (const auto& r : plate)
            visible.subtract (r);

        screen.setCachedComponentImage (recorder);
    }

    /** The audio of one frame into both queues, and the meters of four compressing bands. */
    void feed()
    {
        const auto offset = (size_t) ((frames * samplesPerFrame) % (int) (music.size() - samplesPerFrame));
        block.copyFrom (0, 0, music.data() + offset, samplesPerFrame);
        processor.inputFifo.push (block);
        processor.outputFifo.push (block);

        const auto phase = (float) frames / (float) framesPerSecond;
        for (size_t b = 0; b < 4; ++b)
        {
            processor.gainReductionDb[b] = -6.0f - 5.0f * std::sin (3.0f * phase + (float) b);
            processor.bandLevelDb[b] = -24.0f + 12.0f * std::sin (2.0f * phase + (float) b);
        }
        ++frames;
    }

    double nextFrameTime() { return now += 1.0 / framesPerSecond; }

    /** Paints the component within `region`, as a window repaints it. */
    static void paint (juce::Image& image, float scale, juce::Component& component, const juce::RectangleList<int>& region)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (region);
        component.paintEntireComponent (g, false);
    }

    /** Paints what the screen and its analyzer asked to repaint since the last call;
        returns how many rectangles that was. */
    int paintAsked (juce::Image& image, float scale)
    {
        const auto asked = recorder->whole > 0 ? juce::RectangleList<int> (screen.getLocalBounds()) : recorder->parts;
        const auto count = recorder->whole + recorder->parts.getNumRectangles();
        recorder->clear();
        if (! asked.isEmpty())
            paint (image, scale, screen, asked);

        auto visibleAsked = asked;
        for (const auto& r : plate)
            visibleAsked.subtract (r);
        for (const auto& r : visibleAsked)
            repaintedPixels += (double) r.getWidth() * r.getHeight();
        return count;
    }

    /** The share of the area outside the plate that the frames since `frames` repainted. */
    double repaintedShare (int since) const
    {
        double visiblePixels = 0.0;
        for (const auto& r : visible)
            visiblePixels += (double) r.getWidth() * r.getHeight();
        return repaintedPixels / (visiblePixels * std::max (1, frames - since));
    }

    double repaintedPixels = 0.0;

    kavri::KavriProcessor processor;
    kavri::KavriScreen screen { processor };
    testsupport::RepaintRecorder* recorder = new testsupport::RepaintRecorder(); // owned by the screen
    juce::RectangleList<int> plate, visible;
    const testsupport::Signal music = testsupport::modulatedNoise (samplesPerFrame * 600, 3);
    juce::AudioBuffer<float> block { 1, samplesPerFrame };
    int frames = 0;
    double now = 100.0;
};

juce::Image frameImage (float scale)
{
    return juce::Image (juce::Image::RGB, juce::roundToInt (872 * scale), juce::roundToInt (556 * scale), true,
                        juce::SoftwareImageType());
}

// One whole frame: update the screen and its analyzer, then paint what they asked
// for; with the traces moving (0) or frozen (1), drawn by the rasteriser or as paths.
void BM_BandScreenFrame (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto scale = (float) state.range (0);
    const bool frozen = state.range (1) != 0;
    const bool paths = state.range (2) != 0;
    ScreenRig rig (paths);
    auto image = frameImage (scale);

    // Traces up, curtains moving, the background rendered once.
    for (int f = 0; f < 120; ++f)
    {
        rig.feed();
        velko::FrameCallback::frameAll (rig.screen, rig.nextFrameTime());
    }
    velko::AnalyzerSettings::setFrozen (frozen);
    rig.paintAsked (image, scale);
    rig.repaintedPixels = 0.0;
    const auto firstFrame = rig.frames;

    {
        const FrameTimer timer (state);
        for (auto _ : state)
        {
            rig.feed();
            velko::FrameCallback::frameAll (rig.screen, rig.nextFrameTime());
            rig.paintAsked (image, scale);
            benchmark::ClobberMemory();
        }
    }
    state.counters["repainted_share"] = rig.repaintedShare (firstFrame);
    velko::AnalyzerSettings::reset();
    state.SetLabel (juce::String (scale, 0).toStdString() + (frozen ? "x, frozen traces" : "x")
                    + (paths ? ", JUCE paths (reference)" : ""));
}

// A host's automation lane on a crossover, 200 changes a second (three or four a frame)
// handed to the parameter on the message thread as JUCE's VST3 wrapper does, with the
// traces moving: compare with BM_BandScreenFrame at the same scale.
void BM_BandScreenAutomatedFrame (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto scale = (float) state.range (0);
    ScreenRig rig;
    auto image = frameImage (scale);
    // As a host reaches it: through the base class, where setValue is public.
    juce::AudioProcessorParameter& crossover = *rig.processor.crossoverParams[1];
    int changes = 0;

    const auto frame = [&] {
        rig.feed();
        for (const auto due = rig.frames * 200 / (int) framesPerSecond; changes < due; ++changes)
        {
            const auto value = 0.35f + 0.25f * (float) std::sin (0.05 * changes);
            crossover.setValue (value);
            crossover.sendValueChangedMessageToListeners (value);
        }
        velko::FrameCallback::frameAll (rig.screen, rig.nextFrameTime());
        rig.paintAsked (image, scale);
    };

    for (int f = 0; f < 120; ++f)
        frame();

    {
        const FrameTimer timer (state);
        for (auto _ : state)
        {
            frame();
            benchmark::ClobberMemory();
        }
    }
    state.SetLabel (juce::String (scale, 0).toStdString() + "x, 200 crossover changes a second");
}

// A repaint of everything outside the plate (a threshold drag, a selection, traces
// fading in), with the bands' shading baked under the traces (1) or laid over them
// (0).
void BM_BandScreenFullRepaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto scale = (float) state.range (0);
    const bool paths = state.range (2) != 0;
    ScreenRig rig (paths);
    rig.screen.setShadingBaked (state.range (1) != 0);
    auto image = frameImage (scale);
    for (int f = 0; f < 120; ++f)
    {
        rig.feed();
        velko::FrameCallback::frameAll (rig.screen, rig.nextFrameTime());
    }
    ScreenRig::paint (image, scale, rig.screen, rig.visible);

    const FrameTimer timer (state);
    for (auto _ : state)
    {
        ScreenRig::paint (image, scale, rig.screen, rig.visible);
        benchmark::ClobberMemory();
    }
    state.SetLabel (juce::String (scale, 0).toStdString() + (state.range (1) != 0 ? "x, shading baked" : "x, shading laid over")
                    + (paths ? ", JUCE paths (reference)" : ""));
}

// A reference for the paints: one translucent fill of the area outside the plate,
// the floor of any repaint of it on the software renderer.
void BM_ScreenAreaFillReference (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto scale = (float) state.range (0);
    ScreenRig rig;
    auto image = frameImage (scale);

    const FrameTimer timer (state);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (rig.visible);
        g.setColour (juce::Colours::black.withAlpha (0.36f));
        g.fillRect (rig.screen.getLocalBounds());
        benchmark::ClobberMemory();
    }
    state.SetLabel (juce::String (scale, 0).toStdString() + "x");
}

// The reference: the analyzer's share of the same frame, its update and its paint
// over the same area.
void BM_AnalyzerShareOfTheFrame (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto scale = (float) state.range (0);
    ScreenRig rig;
    auto& analyzer = rig.screen.getAnalyzer();
    auto image = frameImage (scale);

    for (int f = 0; f < 120; ++f)
    {
        rig.feed();
        analyzer.onFrame (rig.nextFrameTime());
    }

    const FrameTimer timer (state);
    for (auto _ : state)
    {
        rig.feed();
        analyzer.onFrame (rig.nextFrameTime());
        ScreenRig::paint (image, scale, analyzer, rig.visible);
        benchmark::ClobberMemory();
    }
    state.SetLabel (juce::String (scale, 0).toStdString() + "x");
}

// Constant meters and frozen traces: the frame update alone, and how many repaints it
// asks for (none).
void BM_BandScreenIdleFrame (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ScreenRig rig;
    for (size_t b = 0; b < 4; ++b)
    {
        rig.processor.gainReductionDb[b] = -4.0f;
        rig.processor.bandLevelDb[b] = -20.0f;
    }
    velko::AnalyzerSettings::setFrozen (true);

    auto* recorder = rig.recorder;
    for (int f = 0; f < 180; ++f)
        velko::FrameCallback::frameAll (rig.screen, rig.nextFrameTime());
    recorder->clear();

    int repaints = 0;
    {
        const FrameTimer timer (state);
        for (auto _ : state)
        {
            velko::FrameCallback::frameAll (rig.screen, rig.nextFrameTime());
            repaints += recorder->whole + recorder->parts.getNumRectangles();
            recorder->clear();
        }
    }
    state.counters["repaints_per_frame"] = benchmark::Counter ((double) repaints, benchmark::Counter::kAvgIterations);
    velko::AnalyzerSettings::reset();
}
} // namespace

BENCHMARK (BM_ScreenAreaFillReference)->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_AnalyzerShareOfTheFrame)->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BandScreenFullRepaint)->ArgNames ({ "scale", "baked", "paths" })->ArgsProduct ({ { 1, 2 }, { 0, 1 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BandScreenFrame)->ArgNames ({ "scale", "frozen", "paths" })->ArgsProduct ({ { 1, 2 }, { 0, 1 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BandScreenAutomatedFrame)->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BandScreenIdleFrame)->Unit (benchmark::kMicrosecond);
