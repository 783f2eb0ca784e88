/*
 * Draws the control plate over the lower part of the screen and connects its controls to the
 * processor's parameters. The knobs of all four bands exist side by side, and choosing a band only
 * switches which five are visible, while one solo key and one bypass key serve whichever band is
 * shown. Layout starts from the plate's rectangle: resized() computes it first, then places
 * controls and legends from it, and painting, hit testing and the opaque area read it afterwards.
 * The two keys have no attachment, so a poll compares their parameters with the last drawn state
 * and repaints on a difference.
 */
#include "kavri/editor/KavriPlate.h"
#include "velko_gui/Draw.h"

#include "kavri/KavriProcessor.h"
#include "velko_gui/Accessibility.h"
#include "velko_gui/FrameCallback.h"
#include "velko_gui/Icons.h"
#include "velko_gui/Wheel.h"
#include "velko_gui/onyx/Painters.h"
#include "velko_gui/onyx/WidgetParts.h"

#include <cmath>
#include <limits>

namespace kavri
{

namespace
{
    using velko::onyx::Finish;

    // The plate as one row of the onyx plate layout, in design units.
    constexpr float plateWidthUnits = 702.0f, plateHeightUnits = 166.0f, plateGapUnits = 18.0f;
    constexpr int plateVariant = 11;
    // At 15 polls a second, a solo or bypass change made by the host shows on the keys after about
    // 67 ms at the latest while the window is viewable.
    constexpr int pollHz = 15;

    const char* const soloIconPath = "M16.2 7.6 C15.4 5.9 13.9 5 12 5 C9.6 5 7.9 6.4 7.9 8.4 C7.9 12.9 16.2 11.2 "
                                     "16.2 15.7 C16.2 17.8 14.4 19 12 19 C9.9 19 8.4 18 7.7 16.3";

    // One knob column, shared by the four bands. The help text starts with a space because the
    // constructor puts the band's name in front of it.
    struct KnobSpec
    {
        const char* label;
        velko::Knob::Style style;
        const char* help;
    };

    // The order is tied to the parameter array built in the constructor (threshold, ratio, attack,
    // release, gain) and to the check for column 1 there. Moving a row without the others would
    // put a label on the wrong parameter.
    const std::array<KnobSpec, 5> knobSpecs { {
        { "Thresh", velko::Knob::fromMinimum,
          " threshold: where this band starts compressing. Drag its diamond on the screen too" },
        { "Ratio", velko::Knob::fromMinimum,
          " ratio: how strongly the band is compressed above the threshold" },
        { "Attack", velko::Knob::fromMinimum, " attack: how fast the band reacts to peaks" },
        { "Release", velko::Knob::fromMinimum, " release: how fast the band's gain reduction recovers" },
        { "Gain", velko::Knob::fromCentre,
          " gain: level of this band after compression. A narrow band (an octave or less) gets only part of it "
          "(Dynamic 12 dB about half; Shelf 24 dB or Crossover keep more)" },
    } };

    const juce::StringArray phaseHelp {
        "Phase Dynamic: the signal is untouched until a band acts (no crossover phase shift, no latency)",
        "Phase Crossover: classic Linkwitz-Riley split, no latency, but it turns the phase about 180 degrees at "
        "each crossover, also at Mix 0. Not for one mic of several (snare with overheads): use Dynamic or Linear there",
        "Phase Linear: the same split with no phase turn (the bands sum back to the input). Adds about 96 ms of "
        "latency (the host compensates it); low bass notes get a little pre-echo when a band works hard"
    };

    const juce::StringArray slopeHelp {
        "Shelf slope 12 dB/oct (Dynamic mode): gentle, but narrow bands reach only part of their reduction and Gain",
        "Shelf slope 24 dB/oct (Dynamic mode): steeper, narrow bands keep more of their reduction and Gain"
    };

    const juce::StringArray detectionHelp {
        "Detection Peak: the bands react to peaks (fast, precise)",
        "Detection RMS: the bands react to average level (smoother, less distortion on bass)"
    };

    const char* const extScHelp =
        "Ext SC: the bands react to the plugin's own input (OFF) or to the track you send to its sidechain input "
        "(ON, inputs 3/4), split at the same crossovers. The reduction still lands on this track. With ON and "
        "nothing routed in, nothing is compressed";

    // The offset is rounded before the whole-pixel origin is added, so the spacing between
    // controls stays the same wherever the plate stands. An offset of 8.8 becomes 9 for any
    // origin.
    juce::Rectangle<int> placed (juce::Point<int> origin, float dx, float dy, int width, int height)
    {
        return { origin.x + juce::roundToInt (dx), origin.y + juce::roundToInt (dy), width, height };
    }
} // namespace

//==============================================================================
namespace plate
{
    // The first six steps are present whatever the maximum. From 6 on the steps are 2 apart, so a
    // maximum of 10 ends the list with 6, 8, 10.
    std::vector<float> ratioSteps (float maximum)
    {
        std::vector<float> steps { 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f };

        // The small margin keeps the last step when the range's end is stored a hair below a whole
        // number.
        for (float r = 6.0f; r <= maximum + 0.001f; r += 2.0f)
            steps.push_back (r);

        return steps;
    }

    const std::vector<float>& ratios (const juce::RangedAudioParameter& ratioParameter)
    {
        // Every band's ratio has the same range: the first plate's parameter decides.
        static const auto steps = ratioSteps (ratioParameter.getNormalisableRange().end);
        // The list is static, so the reference stays valid for the knobs' callbacks that hold it.
        // Later calls ignore their argument.
        return steps;
    }

    // Both the proposed and the returned value are normalised, 0 to 1. Distances are therefore
    // measured along the range's own mapping, not in ratio units. On a linear range of 1 to 20, a
    // proposed 0.09 lies 0.011 from step 2.5 (0.079) and 0.015 from step 3 (0.105), so it becomes
    // 0.079.
    float snapToSteps (float proposed, const std::vector<float>& steps, const juce::NormalisableRange<float>& range)
    {
        // With an empty list the proposed value comes back unchanged.
        auto best = proposed;
        auto bestDistance = std::numeric_limits<float>::max();

        for (const auto step : steps)
        {
            const auto normalised = range.convertTo0to1 (step);
            const auto distance = std::abs (normalised - proposed);

            // The strict comparison gives a tie to the earlier step, the lower one in an ascending
            // list.
            if (distance < bestDistance)
            {
                best = normalised;
                bestDistance = distance;
            }
        }

        return best;
    }

    Layout layoutControls (juce::Point<int> p)
    {
        Layout layout;
        layout.bandPicker = placed (p, 8.8f, 36.8f, 82, 22);
        layout.soloKey = placed (p, 24.0f, 83.2f, 22, 22);
        layout.bypassKey = placed (p, 52.8f, 83.2f, 22, 22);

        // Each column is centred on 131.36 + 70.72 k and 64 wide, hence the 32 taken off. The left
        // edges round to 99, 170, 241, 312 and 382, so the last column ends at 446, short of the
        // divider at 452.8.
        for (int k = 0; k < 5; ++k)
            layout.knobColumns[(size_t) k] = placed (p, 131.36f + 70.72f * (float) k - 32.0f, 27.2f - 12.0f, 64, 106);

        layout.phaseBox = placed (p, 456.8f, 36.8f, 101, 22);
        layout.slopeBox = placed (p, 456.8f, 61.6f, 101, 22);
        layout.detectionBox = placed (p, 456.8f, 86.4f, 101, 22);
        layout.extScSwitch = placed (p, 507.2f, 111.2f, 50, 22);
        return layout;
    }

    juce::Rectangle<int> plateBounds (juce::Rectangle<int> screenArea)
    {
        // The row holds a single plate, so its first rectangle is the whole answer.
        return velko::onyx::plates::row (screenArea, { plateWidthUnits }, plateHeightUnits, plateGapUnits).front();
    }
} // namespace plate

//==============================================================================
KavriPlate::KavriPlate (KavriProcessor& p)
    : bandPicker ({ "1", "2", "3", "4" }, false, "Band"),
      soloKey (juce::Drawable::parseSVGPath (soloIconPath), "Solo"),
      bypassKey (velko::icons::power(), "Bypass band"),
      extScSwitch ({ "OFF", "ON" }, true, "External sidechain"),
      processor (p)
{
    phaseAttachment = std::make_unique<velko::onyx::ChoiceAttachment> (phaseBox, *processor.phaseModeParam,
                                                                       &processor.undoManager, phaseHelp);
    slopeAttachment = std::make_unique<velko::onyx::ChoiceAttachment> (slopeBox, *processor.slopeParam,
                                                                       &processor.undoManager, slopeHelp);
    detectionAttachment = std::make_unique<velko::onyx::ChoiceAttachment> (detectionBox, *processor.detectionParam,
                                                                           &processor.undoManager, detectionHelp);
    extScAttachment = std::make_unique<velko::onyx::SwitchAttachment> (extScSwitch, *processor.externalScParam,
                                                                       &processor.undoManager);

    // The controls get a function, not a value: the editor assigns getFinish only after this
    // constructor has run, and a finish read here would miss it.
    const auto plateFinish = [this] { return finish(); };
    bandPicker.getFinish = plateFinish;
    phaseBox.getFinish = plateFinish;
    slopeBox.getFinish = plateFinish;
    detectionBox.getFinish = plateFinish;
    extScSwitch.getFinish = plateFinish;

    velko::setHelp (extScSwitch, extScHelp);

    slopeBox.getText = [this] { return processor.slopeParam->getCurrentChoiceName() + "/oct"; };

    // The plate switches itself first and then reports the pick, so it also works with no
    // listener. setBand() does not report, which lets the editor call it from its own handler
    // without causing another report.
    bandPicker.onChange = [this] (int index) {
        setBand (index);
        if (onBandPicked)
            onBandPicked (index);
    };
    velko::setHelp (bandPicker, "Band: which band the plate edits (or click the band on the screen)");

    // The keys act on the band shown at the moment of the click.
    soloKey.isOn = [this] { return processor.bandParams[(size_t) band].solo->get(); };
    soloKey.onClick = [this] { toggle (*processor.bandParams[(size_t) band].solo, "Solo band", "Unsolo band"); };
    bypassKey.isOn = [this] { return processor.bandParams[(size_t) band].bypass->get(); };
    bypassKey.onClick = [this] { toggle (*processor.bandParams[(size_t) band].bypass, "Bypass band", "Enable band"); };

    // Each knob is bound to one parameter for its whole life. Changing band thus never rebinds a
    // knob, and the loop makes twenty of them.
    for (size_t b = 0; b < 4; ++b)
    {
        const juce::String title (KavriProcessor::bandNames[b]);
        const auto& params = processor.bandParams[b];
        const std::array<juce::AudioParameterFloat*, 5> columns { params.threshold, params.ratio, params.attack,
                                                                  params.release, params.gain };

        for (size_t k = 0; k < knobSpecs.size(); ++k)
        {
            const auto& spec = knobSpecs[k];
            auto* parameter = columns[k];

            auto knob = std::make_unique<velko::Knob> (*parameter, &processor.undoManager, spec.label, spec.style);

            // Only the ratio moves in steps. The wheel and the constraint use the same list, so
            // both land on the same values. The lambda may refer to the list because it is static.
            if (k == 1)
            {
                const auto& steps = plate::ratios (*parameter);
                knob->wheelRule = velko::wheel::list (steps);
                knob->constrain = [parameter, &steps] (float proposed, float) {
                    return plate::snapToSteps (proposed, steps, parameter->getNormalisableRange());
                };
            }

            velko::setHelp (*knob, title + spec.help);
            // Added hidden; setBand() decides which knobs show.
            addChildComponent (*knob);
            knobs[b][k] = std::move (knob);
        }
    }

    for (auto* control : std::initializer_list<juce::Component*> { &bandPicker, &soloKey, &bypassKey, &phaseBox,
                                                                   &slopeBox, &detectionBox, &extScSwitch })
        addAndMakeVisible (control);

    // Must follow the loop above, because setBand() goes through every knob pointer. The editor
    // then replaces band 0 with the stored one.
    setBand (0);
    keysPoll.startHz (pollHz);
}

KavriPlate::~KavriPlate()
{
    // Stopped first, so that no poll runs while the controls and keys are being destroyed.
    keysPoll.stop();
}

velko::Knob& KavriPlate::knob (int bandIndex, int column) const
{
    // Both indices are clamped: knob (7, -1) returns the threshold knob of band 3.
    return *knobs[(size_t) juce::jlimit (0, 3, bandIndex)][(size_t) juce::jlimit (0, 4, column)];
}

Finish KavriPlate::finish() const
{
    return velko::onyx::finishOr (getFinish);
}

//==============================================================================
void KavriPlate::setBand (int newBand)
{
    // The clamped value is what the rest of the class uses to index the band parameters and names
    // without a further check.
    band = juce::jlimit (0, 3, newBand);
    bandPicker.setIndex (band);

    for (size_t b = 0; b < knobs.size(); ++b)
        for (auto& knob : knobs[b])
            knob->setVisible ((int) b == band);

    updateKeyHelp();
    // Real key states run from 0 to 3, so -1 matches none and forces a repaint even when the new
    // band has the same solo and bypass settings as the old one.
    keysState = -1;
    pollKeys();
}

// The keys are shared by the bands, so their help has to be rewritten at each change, unlike the
// knobs' help, which is set once.
void KavriPlate::updateKeyHelp()
{
    const juce::String title (KavriProcessor::bandNames[band]);
    velko::setHelp (soloKey, "Solo: hear only the " + title + " band (pressed in = soloed)");
    velko::setHelp (bypassKey, "Bypass: no compression in the " + title + " band, its Gain still applies (pressed in = bypassed)");
}

void KavriPlate::toggle (juce::AudioParameterBool& parameter, const juce::String& onName, const juce::String& offName)
{
    const auto wasOn = parameter.get();
    // Opened before the value changes, so that the flip is not joined to the preceding undo step.
    // The name describes the action: a parameter that was on gets the "off" name.
    processor.undoManager.beginNewTransaction (wasOn ? offName : onName);

    // The gesture pair tells the host where the edit begins and ends, and both calls are needed
    // for automation recording.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (wasOn ? 0.0f : 1.0f);
    parameter.endChangeGesture();

    // Updates the keys at once instead of at the next poll.
    pollKeys();
}

void KavriPlate::pollKeys()
{
    // Nobody sees the keys while the window is hidden (the poll stops then); a band
    // chosen meanwhile left keysState unset, so the first poll after it shows repaints
    // them.
    if (! velko::FrameCallback::isWindowViewable (*this))
        return;

    const auto& params = processor.bandParams[(size_t) band];
    // Solo is bit 0 and bypass bit 1, so a band with both on gives 3 and one comparison covers the
    // two keys.
    const int state = (params.solo->get() ? 1 : 0) | (params.bypass->get() ? 2 : 0);

    if (state == keysState)
        return;

    keysState = state;
    soloKey.repaint();
    bypassKey.repaint();
}

juce::RectangleList<int> KavriPlate::opaqueArea() const
{
    // In the plate's own coordinates; the editor shifts the area into the screen's before using
    // it.
    juce::RectangleList<int> area;
    velko::onyx::plates::addOpaque (area, plateRect);
    return area;
}

//==============================================================================
bool KavriPlate::hitTest (int x, int y)
{
    // This component spans the whole screen, so clicks outside the plate must be refused here to
    // reach the screen below. The test also gates the child controls, which have to lie inside the
    // plate.
    return plateRect.contains (x, y);
}

void KavriPlate::resized()
{
    plateRect = plate::plateBounds (getLocalBounds());

    const auto px = (float) plateRect.getX(), py = (float) plateRect.getY();
    // The bounds are kept for the clip test in paintLegends() and must use the same position and
    // size as the painting there.
    for (auto& l : legends)
        l.bounds = velko::onyx::legendBounds (velko::onyx::layoutLegend (l.text, px + l.x, l.size, 0.0f), py + l.y);

    const auto layout = plate::layoutControls (plateRect.getPosition());
    bandPicker.setBounds (layout.bandPicker);
    soloKey.setBounds (layout.soloKey);
    bypassKey.setBounds (layout.bypassKey);

    // Hidden knobs are placed too, so setBand() needs no new layout.
    for (auto& bandKnobs : knobs)
        for (size_t k = 0; k < bandKnobs.size(); ++k)
            bandKnobs[k]->setBounds (layout.knobColumns[k]);

    phaseBox.setBounds (layout.phaseBox);
    slopeBox.setBounds (layout.slopeBox);
    detectionBox.setBounds (layout.detectionBox);
    extScSwitch.setBounds (layout.extScSwitch);

    // Called last, because the listener asks for opaqueArea(), which reads the new plateRect.
    if (onLayout)
        onLayout();
}

void KavriPlate::paint (juce::Graphics& g)
{
    // The screen underneath repaints around the plate at every frame: those repaints
    // reach this component too, and must cost it nothing.
    if (! velko::draw::clipRegionIntersects (g, plateRect.expanded (32)))
        return;

    plateCache.paint (g, *this, plateRect, finish(), plateVariant);

    // A repaint confined to the outer 19 pixels ends here. The divider, from 24 to 108.8 below the
    // plate's top, lies wholly inside that border.
    if (! velko::draw::clipRegionIntersects (g, plateRect.reduced (19)))
        return;

    // The legends are laid out once: this paint runs with many frames' repaints.
    paintLegends (g, 0, 3);

    // The divider between the band's controls and the global ones: a groove with a
    // faint lit edge.
    const auto px = (float) plateRect.getX(), py = (float) plateRect.getY();
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    // The dark line and the light one beside it stand in the gap between the last knob column,
    // ending at 446, and the boxes, starting at 457.
    g.fillRect (px + 452.8f, py + 24.0f, 1.0f, 84.8f);
    g.setColour (juce::Colour (235, 235, 242).withAlpha (0.12f));
    g.fillRect (px + 453.8f, py + 24.0f, 1.0f, 84.8f);

    paintLegends (g, 3, legends.size());
}

// Paints the legends from first up to but not including end, skipping those outside the clip
// region.
void KavriPlate::paintLegends (juce::Graphics& g, size_t first, size_t end)
{
    const auto px = (float) plateRect.getX(), py = (float) plateRect.getY();
    for (auto i = first; i < end; ++i)
        if (auto& l = legends[i]; velko::draw::clipRegionIntersects (g, l.bounds))
            l.cache.paint (g, l.text, px + l.x, py + l.y, l.size, l.alpha, 0.0f);
}

} // namespace kavri
