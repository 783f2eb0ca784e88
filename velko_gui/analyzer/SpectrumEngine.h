#pragma once

#include <juce_dsp/juce_dsp.h>
#include <complex>
#include <span>
#include <utility>
#include <vector>

namespace velko
{

/** Turns a stream of mono samples into a smoothed log-frequency level curve for
    display, plus a slowly falling peak-hold curve.

    A 4096-point Blackman-Harris transform is taken whenever at least 512 new
    samples have arrived; the power spectrum is averaged over time, and each
    display point reads either an interpolated bin (narrow points at the low end)
    or the mean power over its band (wide points), through prefix sums so that a
    band of any width costs the same. A stream that stops delivering is treated
    as stalled after a grace time that adapts to how bursty the delivery has been;
    the curves then fall to the floor over half a second.

    Message thread only. Every buffer is allocated in the constructor; only
    setDisplay() allocates afterwards, and only when the point count changes. */
class SpectrumEngine
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;   // 4096
    static constexpr int numBins = fftSize / 2 + 1; // 2049, DC to Nyquist
    static constexpr int hopSamples = 512;          // new samples needed for a transform
    static constexpr float floorDb = -140.0f;
    /** The longest time a stream may pause before its curves start to fall. */
    static constexpr float maxGraceSeconds = 0.4f;

    /** How the curve moves: averaging, point ballistics, display tilt and smoothing. */
    struct Feel
    {
        float avgMs = 50.0f;         // time constant of the power average (below 1 counts as 1)
        float attackMs = 20.0f;      // a display point rising (below 0.1 counts as 0.1)
        float releaseMs = 300.0f;    // a display point falling (below 0.1 counts as 0.1)
        float tiltDbPerOct = 0.0f;   // display tilt around 1 kHz
        float smoothOct = 1.0f / 12; // smoothing width (negative counts as 0)
    };

    /** The feels of the analyzer's speeds: 0 slow, 2 fast, anything else medium. */
    static Feel feelForSpeed (int speed, float tiltDbPerOct) noexcept;

    SpectrumEngine();

    /** Appends samples to the input history (oldest first). Never allocates. */
    void write (const float* samples, int numSamples) noexcept;

    /** Sets the frequency span and the number of display points. Both curves are
        set to the floor when anything differs; allocates only when the count changes. */
    void setDisplay (float minHz, float maxHz, int numPoints);

    /** Returns the engine to its initial, stalled and faded state, as when it was
        built, keeping the write position, the samples not yet advanced over and
        the gap estimate. */
    void restart() noexcept;

    /** One display frame: takes a transform when enough samples have arrived and
        moves the display points. Returns true when a curve changed. */
    bool advance (float dtSeconds, float sampleRate, const Feel& feel) noexcept;

    /** The frequency and untilted level of the strongest peak between two
        frequencies, refined between bins; {0, floorDb} before any transform. */
    std::pair<float, float> refinePeak (float lowHz, float highHz, float sampleRate, bool fromHold) const noexcept;

    std::span<const float> points() const noexcept { return displayPoints; }
    std::span<const float> holdPoints() const noexcept { return displayHold; }
    std::span<const float> power() const noexcept { return averagedPower; }
    float getFade() const noexcept { return fade; }
    bool hasTransform() const noexcept { return hasSpectrum; }

private:
    void takeTransform (float rate, float avgMs) noexcept;
    void transformWindowedInput() noexcept;
    void updateGeometry (float rate, float smoothOct) noexcept;
    float bandPower (int point) const noexcept;
    bool fall (float dtSeconds) noexcept;

    // The real 4096-point transform is taken as a 2048-point complex transform of
    // the even and odd samples, then split: half the work of JUCE's portable
    // real-only transform, which transforms all 4096 points as complex values.
    juce::dsp::FFT halfFft { fftOrder - 1 };
    std::vector<std::complex<float>> splitTwiddles; // e^(-2 pi i k / 4096), k = 0..2048
    std::vector<float> ring, window, work, averagedPower, peakPower, prefix;
    std::vector<float> displayPoints, displayHold;

    // What each display point reads, in bins, for the current span, rate and smoothing.
    struct PointGeometry
    {
        float loBin = 0.0f, hiBin = 0.0f, centreBin = 0.0f;
        float octavesFrom1k = 0.0f; // log2 (centre / 1000), for the tilt
    };
    std::vector<PointGeometry> geometry;
    float geometryRate = 0.0f, geometrySmoothOct = -1.0f;

    float fMin = 20.0f, fMax = 20000.0f;
    int writePos = 0;
    int zeroRun = 0; // the last samples written that were zero, up to fftSize
    int newSamples = 0;
    int pending = 0;
    float gain = 1.0f;
    bool hasSpectrum = false;
    bool spectrumIsZero = false; // every averaged and peak power is 0
    bool averageIsZero = false;  // every averaged power is 0
    // The curves lie on the floor (tilted by restingTilt) and a zero average keeps
    // them there: a frame has nothing to move.
    bool atRest = false;
    float restingTilt = 0.0f;
    bool stalled = true;
    float fade = 0.0f;
    float silentTime = 1000.0f;
    float gapEstimate = 0.0f;
};

} // namespace velko
