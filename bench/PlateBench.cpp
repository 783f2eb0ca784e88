// Cost of the onyx skin's stone plates: the renderer for the product's two plates, the
// band screen's stone background, the shadow blur against JUCE's own, and what the
// message thread spends on the editor's first paint with the plates rendered there or
// on the cache's background threads. The editor's targets: its first paint at 1x
// (plates at scale 2) under 150 ms, a finish change under 300 ms.
#include <benchmark/benchmark.h>

#include <chrono>

#include "velko_gui/onyx/DropShadows.h"
#include "velko_gui/onyx/PlateCache.h"
#include "velko_gui/onyx/PlateRenderer.h"

using namespace velko::onyx;

namespace
{
using clock = std::chrono::steady_clock;

const juce::Point<int> controlPlate { 562, 133 }; // the control plate at the design size
const juce::Point<int> outputStrip { 76, 536 };   // the output strip
const juce::Rectangle<float> bandScreen { 0.0f, 0.0f, 872.0f, 556.0f };

juce::Image render (juce::Point<int> size, float scale, int variant)
{
    return renderPlate (size, scale, Finish::purple, variant, { 0.3f * (float) size.x, 6.4f },
                        size.x < 120 ? 12.0f : 18.0f);
}

/** The band screen caches its background at the cache scale. */
juce::Image stoneBackground (float scale)
{
    juce::Image image (juce::Image::RGB, juce::roundToInt (bandScreen.getWidth() * scale),
                       juce::roundToInt (bandScreen.getHeight() * scale), false);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paintStone (g, bandScreen);
    return image;
}

double msSince (clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (clock::now() - start).count();
}
}

static void BM_RenderPlate (benchmark::State& state)
{
    const bool control = state.range (0) == 0;
    const auto scale = (float) state.range (1);

    for (auto _ : state)
        benchmark::DoNotOptimize (render (control ? controlPlate : outputStrip, scale, control ? 11 : 37));

    state.SetLabel (control ? "control plate" : "output strip");
}
BENCHMARK (BM_RenderPlate)->ArgsProduct ({ { 0, 1 }, { 2, 4 } })->Unit (benchmark::kMillisecond);

static void BM_PaintStone (benchmark::State& state)
{
    const auto scale = (float) state.range (0);

    for (auto _ : state)
        benchmark::DoNotOptimize (stoneBackground (scale));

    state.SetLabel ("band screen 872 x 556");
}
BENCHMARK (BM_PaintStone)->Arg (2)->Arg (4)->Unit (benchmark::kMillisecond);

// The control plate's ambient shadow (radius 30 in design units) through our row-wise
// blur and through juce::DropShadow, alternating; the pixels are the same.
static void BM_PlateShadowRatio (benchmark::State& state)
{
    const auto outline = chamfered (0.0f, 0.0f, 702.5f, 166.25f, 18.0f);
    const juce::DropShadow shadow (juce::Colours::black.withAlpha (0.55f), 30, {});
    juce::Image image (juce::Image::ARGB, 1252, 394, true);
    const auto plateTransform = juce::AffineTransform::translation (40.0f, 40.0f).scaled (1.6f);
    double oursMs = 0.0, juceMs = 0.0;

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (plateTransform);
        auto start = clock::now();
        drawDropShadow (g, outline, shadow);
        oursMs += msSince (start);
        start = clock::now();
        shadow.drawForPath (g, outline);
        juceMs += msSince (start);
    }

    const auto n = (double) state.iterations();
    state.counters["ours_ms"] = oursMs / n;
    state.counters["juce_ms"] = juceMs / n;
    state.counters["ratio"] = oursMs / juceMs;
}
BENCHMARK (BM_PlateShadowRatio)->Unit (benchmark::kMillisecond);

// The message thread's share of the editor's first paint at 1x, as far as the stone goes:
// the band screen's background and the two plates, rendered in the paint (reference) or
// handed to the plate caches' threads. `ready_ms` is when both cached plates are there.
static void BM_FirstPaintMessageThread (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::Image target (juce::Image::ARGB, 960, 640, true);
    juce::Component controlOwner, stripOwner;
    double inPaintMs = 0.0, cachedMs = 0.0, readyMs = 0.0;

    for (auto _ : state)
    {
        auto start = clock::now();
        benchmark::DoNotOptimize (stoneBackground (2.0f));
        benchmark::DoNotOptimize (render (controlPlate, 2.0f, 11));
        benchmark::DoNotOptimize (render (outputStrip, 2.0f, 37));
        inPaintMs += msSince (start);

        PlateCache control, strip;
        juce::Graphics g (target);
        start = clock::now();
        benchmark::DoNotOptimize (stoneBackground (2.0f));
        control.paint (g, controlOwner, { { 0, 0 }, controlPlate }, Finish::purple, 11);
        strip.paint (g, stripOwner, { { 0, 0 }, outputStrip }, Finish::purple, 37);
        cachedMs += msSince (start);
        PlateCache::waitForRenders (10000);
        readyMs += msSince (start);
    }

    const auto n = (double) state.iterations();
    state.counters["in_paint_ms"] = inPaintMs / n;
    state.counters["cached_ms"] = cachedMs / n;
    state.counters["ready_ms"] = readyMs / n;
    state.counters["ratio"] = cachedMs / inPaintMs;
}
BENCHMARK (BM_FirstPaintMessageThread)->Unit (benchmark::kMillisecond)->Iterations (10);
