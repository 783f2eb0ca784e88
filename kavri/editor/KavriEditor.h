#pragma once

#include "kavri/KavriProcessor.h"
#include "kavri/editor/KavriPlate.h"
#include "kavri/editor/KavriScreen.h"
#include "velko_gui/controls/Knob.h"
#include "velko_gui/editor/VelkoEditor.h"
#include "velko_gui/controls/OutputStrip.h"

namespace kavri
{

/** The product's editor: the band screen, the control plate over its lower part and
    the output strip with the "Output" and "Mix" knobs at the right, inside the
    framework's shell (header, footer, scaling).

    A band picked on the screen or on the plate shows on both and is kept in the
    processor's state as "kavriSelected", so it outlives the editor and travels with
    the host's project. The screen learns which of its pixels the plate covers, the
    onyx widgets read the plate finish from the state, and the header's settings menu
    gains the "Colour" and "Spectrum" submenus. Message thread only.
*/
class KavriEditor : public velko::VelkoEditor
{
public:
    explicit KavriEditor (KavriProcessor& processor);
    ~KavriEditor() override;

    /** Shows band 0..3 on the screen and the plate and stores it in the state. */
    void selectBand (int band);

    void layoutBody (juce::Rectangle<int> body) override;

    /** The plate finish stored in the processor's state. */
    velko::onyx::Finish getFinish() const;

    /** Where the body's parts go: the screen and the plate share one rectangle, the
        strip stands at the right edge. */
    struct BodyLayout
    {
        juce::Rectangle<int> screen, strip;
    };

    static BodyLayout layoutFor (juce::Rectangle<int> body);

    /** The band stored in a state tree, held to 0..3 (0 when missing or not a number). */
    static int storedBand (const juce::ValueTree& state);

    KavriScreen screen;
    KavriPlate plate;
    velko::Knob outputKnob, mixKnob;
    velko::onyx::OutputStrip outputStrip;

private:
    void storeBand (int band);
    void extendSettingsMenu (juce::PopupMenu& menu);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavriEditor)
};

} // namespace kavri
