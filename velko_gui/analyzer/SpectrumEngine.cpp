#include "velko_gui/analyzer/SpectrumEngine.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velko
{

namespace
{
    constexpr int ringMask = SpectrumEngine::fftSize - 1;
    constexpr float minPower = 1.0e-14f;   // reads as the floor (-140 dB)
    constexpr float flushPower = 1.0e-20f; // 60 dB below the floor

    // A stream counts as stopped after 2.5 times its recent longest gap, within these bounds.
    constexpr float minGraceSeconds = 0.12f;
    constexpr float maxGapSeconds = 0.5f;
    constexpr float gapDecaySeconds = 3.0f;
    constexpr float fadePerSecond = 2.0f; // a full stall fade lasts 0.5 s
    constexpr float stallFallDbPerSecond = 150.0f;
    constexpr float holdFallDbPerSecond = 9.0f;
    // A point falling this close to the floor over a zero average is put on it.
    constexpr float settleDb = 0.01f;

    float powerToDb (float power) noexcept
    {
        return std::max (10.0f * std::log10 (std::max (power, minPower)), SpectrumEngine::floorDb);
    }
} // namespace

SpectrumEngine::Feel SpectrumEngine::feelForSpeed (int speed, float tiltDbPerOct) noexcept
{
    if (speed == 0)
        return { 110.0f, 35.0f, 650.0f, tiltDbPerOct, 1.0f / 8 };
    if (speed == 2)
        return { 20.0f, 8.0f, 130.0f, tiltDbPerOct, 1.0f / 12 };
    return { 50.0f, 20.0f, 300.0f, tiltDbPerOct, 1.0f / 12 };
}

SpectrumEngine::SpectrumEngine()
    : splitTwiddles ((size_t) numBins),
      ring ((size_t) fftSize, 0.0f),
      window ((size_t) fftSize, 0.0f),
      work ((size_t) fftSize * 2, 0.0f),
      averagedPower ((size_t) numBins, 0.0f),
      peakPower ((size_t) numBins, 0.0f),
      prefix ((size_t) numBins + 1, 0.0f)
{
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) fftSize,
                                                              juce::dsp::WindowingFunction<float>::blackmanHarris,
                                                              false);

    // A full-scale sine centred on a bin then reads 0 dB in that bin: the window's
    // sum is its coherent gain, and the one-sided spectrum carries half the amplitude.
    gain = 2.0f / std::accumulate (window.begin(), window.end(), 0.0f);

    for (size_t k = 0; k < splitTwiddles.size(); ++k)
        splitTwiddles[k] = std::polar (1.0, -juce::MathConstants<double>::twoPi * (double) k / fftSize);
}

void SpectrumEngine::write (const float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        ring[(size_t) writePos] = samples[i];
        writePos = (writePos + 1) & ringMask;
        zeroRun = samples[i] == 0.0f ? std::min (zeroRun + 1, fftSize) : 0;
    }

    newSamples += numSamples;
    pending += numSamples;
}

void SpectrumEngine::setDisplay (float minHz, float maxHz, int numPoints)
{
    numPoints = std::max (numPoints, 0);
    if (minHz == fMin && maxHz == fMax && (size_t) numPoints == displayPoints.size())
        return;

    fMin = minHz;
    fMax = maxHz;
    displayPoints.assign ((size_t) numPoints, floorDb);
    displayHold.assign ((size_t) numPoints, floorDb);
    geometry.resize ((size_t) numPoints);
    geometryRate = 0.0f; // recomputed on the next advance
    atRest = false;
}

void SpectrumEngine::restart() noexcept
{
    std::fill (displayPoints.begin(), displayPoints.end(), floorDb);
    std::fill (displayHold.begin(), displayHold.end(), floorDb);
    std::fill (ring.begin(), ring.end(), 0.0f);
    std::fill (averagedPower.begin(), averagedPower.end(), 0.0f);
    std::fill (peakPower.begin(), peakPower.end(), 0.0f);
    std::fill (prefix.begin(), prefix.end(), 0.0f);
    newSamples = 0;
    hasSpectrum = false;
    stalled = true;
    fade = 0.0f;
    silentTime = 1000.0f;
    atRest = false;
}

bool SpectrumEngine::advance (float dt, float sampleRate, const Feel& feel) noexcept
{
    if (displayPoints.empty())
        return false;

    const int arrived = pending;
    pending = 0;
    gapEstimate *= std::exp (-dt / gapDecaySeconds);

    if (arrived <= 0)
    {
        silentTime += dt;

        if (! stalled)
        {
            const auto grace = std::clamp (2.5f * gapEstimate, minGraceSeconds, SpectrumEngine::maxGraceSeconds);
            if (silentTime > grace)
                stalled = true;
        }

        if (stalled)
            return fall (dt);
    }
    else if (stalled && fade <= 0.0f)
    {
        // The stream comes back after the curves have fully fallen: start a fresh
        // average from the newest samples only, so nothing stale is analysed.
        silentTime = 0.0f;
        const int kept = std::min (arrived, fftSize);
        for (int i = 0; i < fftSize - kept; ++i)
            ring[(size_t) ((writePos + i) & ringMask)] = 0.0f;

        newSamples = kept;
        std::fill (averagedPower.begin(), averagedPower.end(), 0.0f);
        std::fill (peakPower.begin(), peakPower.end(), 0.0f);
        std::fill (prefix.begin(), prefix.end(), 0.0f);
        hasSpectrum = false;
        stalled = false;
    }
    else
    {
        // Running, or back in the middle of a fall: the averages carry on.
        gapEstimate = std::max (gapEstimate, std::min (silentTime, maxGapSeconds));
        silentTime = 0.0f;
        stalled = false;
    }

    const auto rate = std::max (sampleRate, 1000.0f);
    fade = 1.0f;

    if (newSamples >= hopSamples)
        takeTransform (rate, feel.avgMs);
    else if (! hasSpectrum)
        return false;

    // Curves at rest on the floor over a zero average stay there: until a transform
    // brings signal back or the tilt moves the floor, a frame has nothing to compute
    // and nothing to repaint.
    if (atRest && averageIsZero && feel.tiltDbPerOct == restingTilt)
        return false;

    updateGeometry (rate, feel.smoothOct);

    const auto aCoef = std::exp (-1000.0f * dt / std::max (feel.attackMs, 0.1f));
    const auto rCoef = std::exp (-1000.0f * dt / std::max (feel.releaseMs, 0.1f));
    const auto holdFall = holdFallDbPerSecond * dt;

    // Silence keeps arriving while a host's transport stands: the averages decay to
    // zero and the curves settle on the floor (see below).
    const auto zero = averageIsZero;
    bool moved = false, resting = zero;

    for (size_t i = 0; i < displayPoints.size(); ++i)
    {
        // The tilt comes after the floor, so tilted levels may lie below it at the low end.
        const auto tilt = geometry[i].octavesFrom1k * feel.tiltDbPerOct;
        const auto level = (zero ? floorDb : powerToDb (bandPower ((int) i))) + tilt;
        auto& point = displayPoints[i];
        const auto before = point, holdBefore = displayHold[i];
        const auto coef = level > point ? aCoef : rCoef;
        point += (1.0f - coef) * (level - point);

        // The ballistics only approach the floor: the last hundredth of a dB, which no
        // pixel shows, is taken in one step, so that the curves come to rest.
        if (zero && std::abs (point - level) < settleDb)
            point = level;

        displayHold[i] = std::max (displayHold[i] - holdFall, point);
        moved = moved || point != before || displayHold[i] != holdBefore;
        resting = resting && point == level && displayHold[i] == point;
    }

    atRest = resting;
    restingTilt = feel.tiltDbPerOct;
    return moved;
}

bool SpectrumEngine::fall (float dt) noexcept
{
    if (fade <= 0.0f)
        return false;

    fade = std::max (fade - fadePerSecond * dt, 0.0f);
    atRest = false;

    if (fade <= 0.0f)
    {
        std::fill (displayPoints.begin(), displayPoints.end(), floorDb);
        std::fill (displayHold.begin(), displayHold.end(), floorDb);
        return true;
    }

    const auto drop = stallFallDbPerSecond * dt;
    for (size_t i = 0; i < displayPoints.size(); ++i)
    {
        displayPoints[i] = std::max (displayPoints[i] - drop, floorDb);
        displayHold[i] = std::max (displayHold[i] - drop, floorDb);
    }

    return true;
}

void SpectrumEngine::takeTransform (float rate, float avgMs) noexcept
{
    const auto hopSeconds = (float) newSamples / rate;
    newSamples = 0;

    // A host with its transport stopped keeps sending silence: a window of zeros has a
    // spectrum of zeros, so no transform is needed for it, and once the averages have
    // decayed to nothing there is nothing left to update either.
    const auto silentWindow = zeroRun >= fftSize;
    if (silentWindow && hasSpectrum && spectrumIsZero)
        return;

    if (silentWindow)
        std::fill (work.begin(), work.begin() + numBins, 0.0f);
    else
        transformWindowedInput();

    // The first transform after a restart is taken whole; the peak spectrum
    // falls at 9 dB per second.
    const auto alpha = hasSpectrum ? std::exp (-1000.0f * hopSeconds / std::max (avgMs, 1.0f)) : 0.0f;
    const auto decay = std::pow (10.0f, -0.9f * hopSeconds);
    hasSpectrum = true;

    // Powers far below the floor read as the floor: they are let go to zero instead of
    // decaying through the slow denormal range.
    const auto flush = [] (float power) { return power < flushPower ? 0.0f : power; };
    bool allZero = true, averageZero = true;

    prefix[0] = 0.0f;
    for (size_t k = 0; k < (size_t) numBins; ++k)
    {
        averagedPower[k] = flush (work[k] * gain * gain * (1.0f - alpha) + averagedPower[k] * alpha);
        peakPower[k] = flush (std::max (peakPower[k] * decay, averagedPower[k]));
        prefix[k + 1] = prefix[k] + averagedPower[k];
        allZero = allZero && peakPower[k] == 0.0f;
        averageZero = averageZero && averagedPower[k] == 0.0f;
    }

    spectrumIsZero = allZero;
    averageIsZero = averageZero;
}

void SpectrumEngine::transformWindowedInput() noexcept
{
    // The windowed input, oldest sample first (writePos is the oldest entry of the
    // ring), packed as 2048 complex values x[2n] + i x[2n+1] in the first half of work.
    for (int i = 0; i < fftSize; ++i)
        work[(size_t) i] = ring[(size_t) ((writePos + i) & ringMask)] * window[(size_t) i];

    auto* packed = reinterpret_cast<std::complex<float>*> (work.data());
    auto* z = packed + fftSize / 2;
    halfFft.perform (packed, z, false);

    // Split into the spectra of the even and odd samples and combine them:
    // X[k] = E[k] + W^k O[k], with E[k] = (Z[k] + conj Z[M-k]) / 2 and
    // O[k] = (Z[k] - conj Z[M-k]) / 2i, M = 2048 and Z[M] = Z[0]. The squared
    // magnitudes of bins 0..2048 are kept, in the first floats of work. (Written
    // out in real arithmetic: a complex product checks for infinities.)
    constexpr int m = fftSize / 2;
    for (int k = 0; k <= m; ++k)
    {
        const auto a = z[k == m ? 0 : k];
        const auto b = z[k == 0 ? 0 : m - k];
        const auto evenRe = 0.5f * (a.real() + b.real());
        const auto evenIm = 0.5f * (a.imag() - b.imag());
        const auto oddRe = 0.5f * (a.imag() + b.imag());
        const auto oddIm = -0.5f * (a.real() - b.real());
        const auto w = splitTwiddles[(size_t) k];
        const auto re = evenRe + w.real() * oddRe - w.imag() * oddIm;
        const auto im = evenIm + w.real() * oddIm + w.imag() * oddRe;
        work[(size_t) k] = re * re + im * im;
    }
}

void SpectrumEngine::updateGeometry (float rate, float smoothOct) noexcept
{
    if (rate == geometryRate && smoothOct == geometrySmoothOct)
        return;

    geometryRate = rate;
    geometrySmoothOct = smoothOct;

    const double binHz = rate / (double) fftSize;
    const double widen = std::exp2 (std::max ((double) smoothOct, 0.0) / 2.0);
    const double ratio = (double) fMax / (double) fMin;
    const double n = (double) geometry.size();

    for (size_t i = 0; i < geometry.size(); ++i)
    {
        const auto fc = fMin * std::pow (ratio, ((double) i + 0.5) / n);
        const auto fLo = fMin * std::pow (ratio, (double) i / n);
        const auto fHi = fMin * std::pow (ratio, ((double) i + 1.0) / n);

        // The band a point reads is widened to at least the smoothing width.
        auto& g = geometry[i];
        g.centreBin = (float) (fc / binHz);
        g.loBin = (float) (std::min (fLo, fc / widen) / binHz);
        g.hiBin = (float) (std::max (fHi, fc * widen) / binHz);
        g.octavesFrom1k = (float) std::log2 (fc / 1000.0);
    }
}

float SpectrumEngine::bandPower (int point) const noexcept
{
    const auto& g = geometry[(size_t) point];
    const auto width = g.hiBin - g.loBin;

    if (width < 1.5f)
    {
        // Narrower than the bins: interpolate between the two nearest.
        const auto x = std::clamp (g.centreBin, 0.0f, (float) (numBins - 2));
        const auto k = (int) x;
        return averagedPower[(size_t) k] + (x - (float) k) * (averagedPower[(size_t) k + 1] - averagedPower[(size_t) k]);
    }

    // The mean power over the band, bin k covering [k - 0.5, k + 0.5).
    auto cumulative = [this] (float t) {
        const auto j = std::min ((int) t, numBins - 1);
        return prefix[(size_t) j] + (t - (float) j) * averagedPower[(size_t) j];
    };

    const auto a = std::clamp (g.loBin + 0.5f, 0.0f, (float) numBins);
    const auto b = std::clamp (g.hiBin + 0.5f, 0.0f, (float) numBins);
    return (cumulative (b) - cumulative (a)) / width;
}

std::pair<float, float> SpectrumEngine::refinePeak (float lowHz, float highHz, float sampleRate, bool fromHold) const noexcept
{
    if (! hasSpectrum)
        return { 0.0f, floorDb };

    const auto& spectrum = fromHold ? peakPower : averagedPower;
    const auto binHz = std::max (sampleRate, 1000.0f) / (float) fftSize;

    auto clampBin = [] (float bin) { return (int) std::clamp (bin, 1.0f, (float) (numBins - 2)); };
    const auto lo = clampBin (std::floor (lowHz / binHz));
    const auto hi = clampBin (std::ceil (highHz / binHz));

    int k = lo;
    for (int i = lo + 1; i <= hi; ++i)
        if (spectrum[(size_t) i] > spectrum[(size_t) k])
            k = i;

    // Parabolic interpolation over the dB values of the peak bin and its neighbours.
    const auto a = powerToDb (spectrum[(size_t) k - 1]);
    const auto b = powerToDb (spectrum[(size_t) k]);
    const auto c = powerToDb (spectrum[(size_t) k + 1]);
    const auto d = a - 2.0f * b + c;
    const auto delta = std::abs (d) <= 1.0e-6f ? 0.0f : std::clamp (0.5f * (a - c) / d, -0.5f, 0.5f);

    return { binHz * ((float) k + delta), b - 0.25f * (a - c) * delta };
}

} // namespace velko
