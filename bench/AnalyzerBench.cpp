// Cost of the spectrum analyzer on the message thread, per display frame at 60 fps:
// feeding and advancing both traces' engines (the transform and the display points
// of a 900-pixel-wide analyzer), and painting both traces into 900 x 300 pixels on
// the software renderer, against a bare 4096-point transform measured in the same
// run. The budget is 1 % of one core: 167 us per frame. A whole paint of both traces
// is measured, and a frame as a window runs it: the update and a paint of what it asked
// to repaint, at 1x and 2x. Each paint is measured three ways: the analyzer's
// rasteriser drawing into a copy of an opaque backdrop (as the product shows it), the
// rasteriser's layer drawn over what lies beneath, and the reference, the same layers
// drawn as JUCE paths over the backdrop (how the analyzer drew them before): the ratio
// of the first to the last is what the rasteriser saves.
#include <benchmark/benchmark.h>
#include "FrameTimer.h"
#include "velko_gui/Theme.h"
#include "velko_gui/analyzer/SpectrumAnalyzer.h"
#include "support/Signals.h"
#include "support/gui/ReferenceTraces.h"
#include "support/gui/RepaintRecorder.h"

#include <vector>

namespace
{
constexpr int analyzerWidth = 900;
using benchsupport::framesPerSecond;
using benchsupport::FrameTimer;

// The analyzer as the product shows it (both traces, no grid, trace opacity 0.45) at
// 900 x 300 pixels, on two queues at 48 kHz that a block feeds alike.
struct ProductAnalyzer
{
    ProductAnalyzer()
    {
        preQueue.sampleRate = postQueue.sampleRate = 48000.0;
        analyzer.setSize (analyzerWidth, 300);
        analyzer.setVisible (true);
        analyzer.setShowGrid (false);
        analyzer.setOpacity (0.45f);
    }

    void push (const juce::AudioBuffer<float>& block)
    {
        preQueue.push (block);
        postQueue.push (block);
    }

    /** How the traces are painted: 0 by the rasteriser into a copy of the backdrop, 1 by
        the rasteriser over what lies beneath, 2 as JUCE paths over the backdrop. */
    void paintTheWay (int way, float scale)
    {
        if (way != 1)
        {
            backdrop = juce::Image (juce::Image::RGB, juce::roundToInt (analyzerWidth * scale), juce::roundToInt (300 * scale),
                                    false, juce::SoftwareImageType());
            juce::Graphics g (backdrop);
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (40, 40, 46), 0.0f, juce::Colour (8, 8, 10),
                                                               (float) backdrop.getHeight()));
            g.fillAll();
            analyzer.setBackdrop (backdrop, scale);
        }
        if (way == 2)
            analyzer.setTracePainter (testsupport::paintReferenceTraces);
    }

    static const char* nameOf (int way)
    {
        return way == 0 ? "rasteriser into the backdrop" : way == 1 ? "rasteriser over what lies beneath"
                                                                    : "JUCE paths (reference)";
    }

    velko::AnalyzerFifo preQueue, postQueue;
    velko::SpectrumAnalyzer analyzer { &preQueue, &postQueue };
    juce::Image backdrop;
};

// Both traces for one frame: rate / 60 new samples each, one advance each.
void BM_AnalyzerEnginesFrame (benchmark::State& state)
{
    const auto rate = (float) state.range (0);
    const auto perFrame = (int) (rate / framesPerSecond);
    const auto source = testsupport::noise (perFrame * 64, 5, 0.5f);
    const auto feel = velko::SpectrumEngine::feelForSpeed (1, 4.5f);

    velko::SpectrumEngine pre, post;
    for (auto* e : { &pre, &post })
        e->setDisplay (20.0f, 20000.0f, analyzerWidth / 2);

    size_t offset = 0;
    const FrameTimer timer (state);
    for (auto _ : state)
    {
        pre.write (source.data() + offset, perFrame);
        post.write (source.data() + offset, perFrame);
        benchmark::DoNotOptimize (pre.advance (1.0f / 60, rate, feel));
        benchmark::DoNotOptimize (post.advance (1.0f / 60, rate, feel));
        offset = (offset + (size_t) perFrame) % (source.size() - (size_t) perFrame);
    }
}

// The reference: one bare 4096-point magnitude transform, what each trace
// needs about once per frame at 48 kHz.
void BM_Fft4096Reference (benchmark::State& state)
{
    juce::dsp::FFT fft (velko::SpectrumEngine::fftOrder);
    const auto source = testsupport::noise (velko::SpectrumEngine::fftSize, 6, 0.5f);
    std::vector<float> work ((size_t) velko::SpectrumEngine::fftSize * 2);

    const FrameTimer timer (state);
    for (auto _ : state)
    {
        std::copy (source.begin(), source.end(), work.begin());
        fft.performFrequencyOnlyForwardTransform (work.data(), true);
        benchmark::DoNotOptimize (work.data());
        benchmark::ClobberMemory();
    }
}
// A whole paint of the analyzer as the product shows it (both traces, no grid, trace
// opacity 0.45) into 900 x 300 pixels, as after a fade or a new view: the opacity
// changes at every paint, so that all of the traces are drawn again; with the hover's
// peak-hold line when asked.
void BM_AnalyzerPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    velko::Theme::apply (velko::Skin::onyx, {});
    const auto product = std::make_unique<ProductAnalyzer>();
    auto& analyzer = product->analyzer;
    if (state.range (0) != 0)
        analyzer.setHoverX (450.0f);
    const auto way = (int) state.range (1);
    product->paintTheWay (way, 1.0f);

    // Two seconds of noise, loud enough to fill half the height.
    const auto source = testsupport::noise (800 * 120, 8, 0.5f);
    juce::AudioBuffer<float> block (1, 800);
    for (int f = 0; f < 120; ++f)
    {
        block.copyFrom (0, 0, source.data() + f * 800, 800);
        product->push (block);
        analyzer.onFrame (10.0 + f / framesPerSecond);
    }

    juce::Image image (juce::Image::RGB, analyzerWidth, 300, true, juce::SoftwareImageType());
    int paints = 0;
    const FrameTimer timer (state);
    for (auto _ : state)
    {
        analyzer.setOpacity (++paints % 2 == 0 ? 0.45f : 0.5f);
        juce::Graphics g (image);
        analyzer.paint (g);
        benchmark::ClobberMemory();
    }
    state.SetLabel (ProductAnalyzer::nameOf (way));
}

// One display frame as the analyzer runs in a window: both traces fed and advanced,
// then a paint of what the frame asked to repaint (the spans where the curves moved),
// at 900 x 300 as the product shows it.
void BM_AnalyzerFrame (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    velko::Theme::apply (velko::Skin::onyx, {});
    const auto scale = (float) state.range (0);
    const auto way = (int) state.range (1);
    const auto product = std::make_unique<ProductAnalyzer>();
    auto& analyzer = product->analyzer;
    auto* recorder = new testsupport::RepaintRecorder();
    analyzer.setCachedComponentImage (recorder);
    product->paintTheWay (way, scale);

    const auto source = testsupport::modulatedNoise (800 * 600, 8);
    juce::AudioBuffer<float> block (1, 800);
    juce::Image image (juce::Image::RGB, juce::roundToInt (analyzerWidth * scale), juce::roundToInt (300 * scale), true,
                       juce::SoftwareImageType());
    int frame = 0;
    double repainted = 0.0;
    const auto runFrame = [&] {
        const auto offset = (frame % 590) * 800;
        block.copyFrom (0, 0, source.data() + offset, 800);
        product->push (block);
        analyzer.onFrame (10.0 + frame++ / framesPerSecond);

        const auto asked = recorder->whole > 0 ? juce::RectangleList<int> (analyzer.getLocalBounds()) : recorder->parts;
        recorder->clear();
        for (const auto& r : asked)
            repainted += (double) r.getWidth() * r.getHeight();
        if (asked.isEmpty())
            return;
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (asked);
        g.fillAll (juce::Colours::black);
        analyzer.paintEntireComponent (g, false);
    };

    for (int f = 0; f < 120; ++f)
        runFrame();
    repainted = 0.0;
    const auto first = frame;

    {
        const FrameTimer timer (state);
        for (auto _ : state)
        {
            runFrame();
            benchmark::ClobberMemory();
        }
    }
    state.counters["repainted_share"] = repainted / ((double) analyzerWidth * 300.0 * std::max (1, frame - first));
    state.SetLabel (juce::String (scale, 0).toStdString() + "x, " + ProductAnalyzer::nameOf (way));
}

// The post trace's fill, as the analyzer draws it (a vertical gradient) and two ways
// of drawing the same gradient from a cached image: an image fill, and the image drawn
// through the curve as a clip. The gradient is the fastest of the three.
void BM_TraceFill (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    velko::Theme::apply (velko::Skin::onyx, {});
    auto queue = std::make_unique<velko::AnalyzerFifo>();
    queue->sampleRate = 48000.0;
    velko::SpectrumAnalyzer analyzer (nullptr, queue.get());
    analyzer.setSize (analyzerWidth, 300);
    analyzer.setVisible (true);

    const auto source = testsupport::noise (800 * 120, 8, 0.5f);
    juce::AudioBuffer<float> block (1, 800);
    for (int f = 0; f < 120; ++f)
    {
        block.copyFrom (0, 0, source.data() + f * 800, 800);
        queue->push (block);
        analyzer.onFrame (10.0 + f / framesPerSecond);
    }

    const auto area = analyzer.getLocalBounds().toFloat();
    const auto curve = analyzer.buildPath (analyzer.getPost().engine.points(), area, true);
    const auto& accent = velko::Theme::screen().accent;
    const juce::ColourGradient gradient (accent.main.withAlpha (0.135f), 0.0f, 75.0f, accent.second.withAlpha (0.02f), 0.0f, 300.0f, false);
    juce::Image cached (juce::Image::ARGB, analyzerWidth, 300, true, juce::SoftwareImageType());
    {
        juce::Graphics g (cached);
        g.setGradientFill (gradient);
        g.fillAll();
    }

    juce::Image image (juce::Image::RGB, analyzerWidth, 300, true, juce::SoftwareImageType());
    const auto way = state.range (0);
    const FrameTimer timer (state);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        if (way == 0)
        {
            g.setGradientFill (gradient);
            g.fillPath (curve);
        }
        else if (way == 1)
        {
            g.setFillType (juce::FillType (cached, {}));
            g.fillPath (curve);
        }
        else
        {
            g.reduceClipRegion (curve);
            g.drawImageAt (cached, 0, 0);
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel (way == 0 ? "gradient" : way == 1 ? "image fill"
                                                     : "image through the curve");
}
} // namespace

BENCHMARK (BM_Fft4096Reference);
BENCHMARK (BM_AnalyzerFrame)->ArgNames ({ "scale", "way" })->ArgsProduct ({ { 1, 2 }, { 0, 1, 2 } });
BENCHMARK (BM_TraceFill)->ArgName ("way")->DenseRange (0, 2);
BENCHMARK (BM_AnalyzerPaint)->ArgNames ({ "hover", "way" })->ArgsProduct ({ { 0, 1 }, { 0, 1, 2 } });
BENCHMARK (BM_AnalyzerEnginesFrame)->Arg (48000)->Arg (96000);
