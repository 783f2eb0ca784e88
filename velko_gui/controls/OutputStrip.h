#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "velko_gui/Animation.h"
#include "velko_gui/FrameCallback.h"
#include "velko_gui/onyx/Finish.h"
#include "velko_gui/onyx/Painters.h"
#include "velko_gui/onyx/PlateCache.h"
#include "velko_plugin/Meters.h"

namespace velko
{
class Knob;
}

namespace velko::onyx
{

class SegmentSwitch;

/** The meter of the output strip: two peak bars that rise at once and fall at 15 dB
    per second, a hold marker per bar that waits 1.5 s before it drops to the bar,
    clip lamps that stay lit until reset, and the highest peak for the readout.

    It takes what the audio thread accumulated in a LevelMeterSource once per display
    frame, by atomic exchange; a mono source drives both bars. Message thread only.
*/
class StripMeter
{
public:
    static constexpr float silenceDb = -120.0f;
    static constexpr float fallDbPerSecond = 15.0f;
    static constexpr double holdSeconds = 1.5;
    /** Peaks from here up count as clipped: full scale within a float's rounding. */
    static constexpr float clipDb = -0.001f;
    /** After frames stop for longer (a hidden window, a stalled message thread) the
        bars and holds start again from silence. */
    static constexpr double pauseSeconds = 0.4;

    struct Channel
    {
        float level = silenceDb; // the bar
        float hold = silenceDb;  // the hold marker
        double holdTime = 0.0;   // the meter's clock when the hold was last set
        bool clip = false;       // the latched lamp
    };

    /** Empties the source: what it holds was measured before anyone looked, possibly
        long ago, and would show as a stale peak or light a lamp for audio nobody saw. */
    explicit StripMeter (LevelMeterSource& source);

    /** One display frame at `seconds`. */
    void onFrame (double seconds);

    /** The reset click: lamps off, holds down to their bars, readout cleared. */
    void reset();

    /** When set, the readout shows its value, read once per frame, instead of the
        highest peak. */
    std::function<float()> heldReading;

    const Channel& channel (int index) const { return channels[(size_t) juce::jlimit (0, 1, index)]; }
    float getMaxReading() const noexcept { return maxReading; }

private:
    LevelMeterSource& source;
    std::array<Channel, 2> channels;
    float maxReading = silenceDb;
    double clock = 0.0; // seconds, summed from frame intervals
    FrameClock frames;
};

//==============================================================================
/** The narrow onyx panel at the right edge of an editor: an engraved title, a glass
    readout of the highest peak, two clip lamps, a stereo peak meter with its scale,
    and below them a column of knobs that the owner passes in (and keeps alive for as
    long as the strip). A click on the strip itself resets the peak holds, the
    readout and the lamps.

    It reads the output LevelMeterSource once per display frame and repaints the meter
    and readout when what they show has changed (an idle strip costs its window
    nothing). Everything but the bars, holds, lit lamps and the readout's text is
    cached as one image on the window's pixels, which a repaint copies.
*/
class OutputStrip : public juce::Component
{
public:
    /** `knobs`, first at the top, become children; they are not owned. */
    OutputStrip (LevelMeterSource& source, std::vector<Knob*> knobs, const juce::String& label);
    ~OutputStrip() override;

    std::function<Finish()> getFinish; // empty: purple

    /** Places `key` (not owned; may be null) under knob `row` and lays out again. */
    void setAutoKey (SegmentSwitch* key, int row);

    /** Shows `reading` in the readout in place of the highest peak, and runs `reset`
        on the reset click as well. */
    void setHeldReading (std::function<float()> reading, std::function<void()> reset);

    /** One display frame at `seconds`: takes the meter source and repaints what moved
        of the bars, holds, lamps and readout (all of frameArea on the first frame). */
    void onFrame (double seconds);

    /** Off, the fixed parts (plate, engravings, scale, glasses, unlit lamps and tubes)
        are painted in every paint instead of being copied from the image they are
        cached in; the strip looks the same either way. On by default. */
    void setCachesFixedParts (bool shouldCache);

    const StripMeter& getMeter() const noexcept { return meter; }
    juce::Rectangle<float> getMeterArea() const noexcept { return meterArea; }
    juce::Rectangle<float> getReadoutArea() const noexcept { return readoutArea; }

    /** What a frame repaints: the meter and the readout with a 4-pixel margin, up to
        the top edge. */
    juce::Rectangle<int> frameArea() const;

    /** What the meter and readout show, as far as painting can tell: bar and hold
        positions to a sixteenth of a pixel (finer than any display's pixel), the
        lamps, the readout's text and whether it shows a clip. A frame repaints only
        when it changed. */
    struct Shown
    {
        std::array<int, 2> bar {}, hold {};
        std::array<bool, 2> clip {}, holdClipped {};
        juce::String readout;
        bool readoutClipped = false;

        bool operator== (const Shown&) const = default;
    };

    Shown shown() const;

    /** Repaints the parts of the meter and readout that differ between two frames. */
    void repaintChanges (const Shown& before, const Shown& now);

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    const juce::String& readoutFor (float reading) const;
    void paintFixedParts (juce::Graphics&, Finish);
    void paintStatic (juce::Graphics&, Finish);
    juce::ColourGradient meterGradient (float alpha) const;
    static juce::ColourGradient tubeShade (float x, float width);

    std::vector<Knob*> knobs;
    juce::String label;
    SegmentSwitch* autoKey = nullptr;
    int autoKeyRow = -1;
    std::function<void()> heldReset;
    StripMeter meter;
    juce::Rectangle<float> meterArea, readoutArea;
    std::optional<Shown> lastShown;
    // The readout's text and the reading it shows: formatted when the reading changes.
    // (Not a number at first, so that the first reading is formatted.)
    mutable float readoutReading = std::numeric_limits<float>::quiet_NaN();
    mutable juce::String readoutCache;
    PlateCache plate;

    // What paints the bars and the readout at every frame, made when the strip is laid
    // out: the bars' gradient and each tube's shade, and the readout's glyphs.
    juce::FillType barFill;
    std::array<juce::FillType, 2> tubeShades;
    GlassText readoutGlass;

    // The fixed parts as the window shows them, and what they were rendered for.
    struct FixedKey
    {
        int width = 0, height = 0;
        float scale = 0.0f;
        juce::Point<float> offset; // where the strip's origin lies in the image's first pixel
        Finish finish = Finish::purple;

        bool operator== (const FixedKey&) const = default;
    };

    juce::Image fixedImage;
    FixedKey fixedKey;
    bool cachesFixedParts = true;

    FrameCallback frames { *this, [this] (double seconds) { onFrame (seconds); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputStrip)
};

//==============================================================================
// The strip's scale, text and layout, for the strip, callers that measure and tests.

/** Where `db` lies on a meter glass `meterArea`: 0 dB at the top of the tube (4.8 px
    inside the glass), -24 dB 62 % down, -60 dB and below at the bottom. */
float meterYForDb (juce::Rectangle<float> meterArea, float db);

/** The scale's marks (dB below full scale) for a meter glass `meterHeight` pixels tall:
    ten above 300 design units (of 0.8 px), eight above 260, five otherwise. */
std::vector<int> scaleMarks (float meterHeight);

/** The readout: "-" until a reading above -100 dB, then the value with one decimal and
    a true minus sign. */
juce::String readoutText (float readingDb);

/** The strip's areas for `width` × `height` with `knobCount` knobs stacked at the bottom
    and an optional key under knob `keyRow`. */
struct StripLayout
{
    juce::Rectangle<float> readout, meter;
    std::vector<juce::Rectangle<int>> knobs; // first at the top
    juce::Rectangle<int> key;                // empty without a key
};

StripLayout layoutStrip (int width, int height, int knobCount, bool hasKey, int keyRow);

} // namespace velko::onyx
