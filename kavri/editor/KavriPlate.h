#pragma once

#include "velko_gui/controls/Knob.h"
#include "velko_gui/onyx/GlassDropdown.h"
#include "velko_gui/onyx/Painters.h"
#include "velko_gui/onyx/PearlKey.h"
#include "velko_gui/onyx/PlateCache.h"
#include "velko_gui/onyx/SegmentSwitch.h"
#include "velko_gui/ViewablePoll.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace kavri
{

class KavriProcessor;

/** The control plate: a chamfered stone plate over the lower middle of the band screen
    with the selected band's five knobs, its solo and bypass keys, a band picker, the
    phase-mode, slope and detection dropdowns and the external-sidechain switch.

    The component covers the band screen's whole rectangle so that both share one
    coordinate system, but it paints and takes the mouse only inside its plate: around
    the plate the screen stays reachable. Solo and bypass reach the plate without any
    call when a host automates them, so it polls the shown band's two keys at 15 Hz and
    repaints them only when they changed. Message thread only.
*/
class KavriPlate : public juce::Component
{
public:
    explicit KavriPlate (KavriProcessor& processor);
    ~KavriPlate() override;

    /** The plate finish; purple while empty (the editor installs it). */
    std::function<velko::onyx::Finish()> getFinish;
    /** Called with the band the user picked on the band picker. */
    std::function<void (int band)> onBandPicked;
    /** Called at the end of every layout. */
    std::function<void()> onLayout;

    /** Shows band 0..3 (held to that range) without reporting it. */
    void setBand (int band);
    int getBand() const noexcept { return band; }

    /** Flips a switch parameter as one undo step, opened under the name that says what
        the click does. */
    void toggle (juce::AudioParameterBool& parameter, const juce::String& onName, const juce::String& offName);

    /** The plate without its chamfered corners, in the plate component's coordinates:
        what the screen underneath never needs to paint. */
    juce::RectangleList<int> opaqueArea() const;
    juce::Rectangle<int> getPlateBounds() const noexcept { return plateRect; }

    /** The knob of band 0..3 in column 0..4 (threshold, ratio, attack, release, gain). */
    velko::Knob& knob (int bandIndex, int column) const;

    // The plate's controls, public for the editor's tests and for assistive technology.
    velko::onyx::SegmentSwitch bandPicker;
    velko::onyx::PearlKey soloKey, bypassKey;
    velko::onyx::GlassDropdown phaseBox, slopeBox, detectionBox;
    velko::onyx::SegmentSwitch extScSwitch;

    /** The poll: repaints the keys when the shown band's solo or bypass changed. */
    void pollKeys();
    const velko::ViewablePoll& getKeysPoll() const noexcept { return keysPoll; }

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    velko::onyx::Finish finish() const;
    void updateKeyHelp();

    KavriProcessor& processor;
    int band = 0;
    juce::Rectangle<int> plateRect;
    int keysState = -1; // the shown band's solo (1) and bypass (2) as last shown; -1 before

    std::array<std::array<std::unique_ptr<velko::Knob>, 5>, 4> knobs;
    std::unique_ptr<velko::onyx::ChoiceAttachment> phaseAttachment, slopeAttachment, detectionAttachment;
    std::unique_ptr<velko::onyx::SwitchAttachment> extScAttachment;
    velko::onyx::PlateCache plateCache;

    /** An engraved legend placed by its offset from the plate's top-left corner. A knob
        that moves repaints the plate beneath it many times a second: a legend is laid
        out once, and painted again only where a repaint reaches it. */
    struct Legend
    {
        juce::String text;
        float x, y, size, alpha;
        velko::onyx::CachedLegend cache {};
        juce::Rectangle<int> bounds {}; // what it may cover, set with the plate's layout
    };

    // Those left of the divider between the band's controls and the global ones first.
    std::array<Legend, 5> legends { Legend { "Band", 49.6f, 27.2f, 11.5f, 0.92f }, Legend { "Solo", 35.2f, 120.0f, 10.5f, 0.6f },
                                    Legend { "Byp", 64.0f, 120.0f, 10.5f, 0.6f }, Legend { "Phase", 507.2f, 27.2f, 11.0f, 0.8f },
                                    Legend { "Ext SC", 480.8f, 125.6f, 11.0f, 0.8f } };
    void paintLegends (juce::Graphics& g, size_t first, size_t end);

    velko::ViewablePoll keysPoll { *this, [this] { pollKeys(); } }; // last: goes first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavriPlate)
};

//==============================================================================
// The plate's rules, free of any component.
namespace plate
{
    /** The ratio knob's steps up to `maximum`: 1, 1.5, 2, 2.5, 3, 4, then every even
        number from 6 while it is at most maximum (+0.001 for rounding). */
    std::vector<float> ratioSteps (float maximum);

    /** The process-wide steps of the product's ratio range, built on first use. */
    const std::vector<float>& ratios (const juce::RangedAudioParameter& ratioParameter);

    /** The normalised value of the step nearest to `proposed` in the parameter's
        normalised range (the smaller step wins a tie); `proposed` when there are no steps. */
    float snapToSteps (float proposed, const std::vector<float>& steps, const juce::NormalisableRange<float>& range);

    /** Where each control goes for a plate whose top-left corner is `plateTopLeft`. */
    struct Layout
    {
        juce::Rectangle<int> bandPicker, soloKey, bypassKey;
        std::array<juce::Rectangle<int>, 5> knobColumns;
        juce::Rectangle<int> phaseBox, slopeBox, detectionBox, extScSwitch;
    };

    Layout layoutControls (juce::Point<int> plateTopLeft);

    /** The plate's rectangle in an area the size of the band screen. */
    juce::Rectangle<int> plateBounds (juce::Rectangle<int> screenArea);
} // namespace plate

} // namespace kavri
