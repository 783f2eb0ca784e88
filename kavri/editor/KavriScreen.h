#pragma once

#include "kavri/editor/ScreenGeometry.h"
#include "kavri/editor/ScreenGestures.h"
#include "kavri/editor/ScreenImages.h"
#include "kavri/editor/ScreenRepaints.h"
#include "velko_gui/Animation.h"
#include "velko_gui/FrameCallback.h"
#include "velko_gui/HeldLowest.h"
#include "velko_gui/Text.h"
#include "velko_gui/Wheel.h"
#include "velko_gui/analyzer/SpectrumAnalyzer.h"
#include "velko_gui/onyx/Painters.h"
#include "velko_gui/onyx/PlateCache.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace kavri
{

class KavriProcessor;

/** The band screen: the input and output spectra behind the four bands, with the
    three crossovers as vertical lines with beads and the four thresholds as dashed
    rules with diamonds, each band's gain reduction as a curtain from the top and its
    deepest recent reduction as a held label.

    The user drags crossovers sideways and thresholds up and down (Shift for fine
    steps), turns the wheel over them, double-clicks them back to their defaults and
    clicks a band to pick it for the control plate. Every edit is one gesture on the
    parameter, so one undo step and one begin/end pair for the host.

    The control plate lies over the lower part of the screen: the screen takes no
    clicks there (the plate claims them), and its animation never repaints there. Per
    frame it reads the processor's per-band meters and repaints only when something
    visible moved. Message thread only.
*/
class KavriScreen : public juce::Component
{
public:
    using Target = ScreenTarget;

    explicit KavriScreen (KavriProcessor& processor);
    ~KavriScreen() override;

    /** Called with the band the user picked on the screen. */
    std::function<void (int band)> onBandPicked;

    /** Shows a band as selected (no callback). */
    void setSelected (int band);
    int getSelected() const noexcept { return selected; }

    /** The part of the screen the control plate covers, in the screen's coordinates. */
    void setOccluded (const juce::RectangleList<int>& area);

    /** Repaints the screen except where the plate covers it. */
    void repaintVisible();

    /** One display frame at `seconds`: smooths the meters, updates the held labels and
        repaints when something visible changed. */
    void onFrame (double seconds);

    velko::SpectrumAnalyzer& getAnalyzer() noexcept { return analyzer; }
    const ScreenGeometry& geometry() const noexcept { return geo; }
    Target getHot() const noexcept { return hot; }
    const juce::String& getHeldLabel (int band) const { return shown.held[(size_t) band]; }
    /** How many times the cached background has been rendered. */
    int backgroundRenderCount() const noexcept { return images.backgroundRenderCount(); }
    /** How many columns of pixels of the picture under the analyzer (the background with
        the selected band's light and the bands' shading) have been composed: all of
        them when it is made, the ones that changed after that. */
    juce::int64 composedColumnCount() const noexcept { return images.composedColumnCount(); }

    /** Whether the shading of the unselected, soloed-away and bypassed bands is painted
        into the picture under the analyzer (the default), so that each frame draws the
        traces there already shaded, or laid over everything at every paint, layer on
        layer; both give the same picture within a few steps of rounding. */
    void setShadingBaked (bool shouldBake);

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    juce::ParameterAttachment& attachmentFor (Target target) const;
    juce::NormalisableRange<float> rangeOf (Target target) const;
    CrossoverLimits limitsFor (int crossover) const;
    bool isHot (Target::Kind kind, int index) const noexcept;
    void setHot (Target target);
    void updateHelp();
    void updateHover (const juce::MouseEvent& e, Target target);
    void pickBand (int band);

    juce::Rectangle<int> captionArea (int band) const;
    bool anySolo() const noexcept;
    int readKeys() const noexcept;
    void refreshCaptions();
    void refreshCaptions (const std::array<juce::String, 4>& held);

    /** Reads a frame `dt` seconds after the last into `measured`: the meters smoothed,
        the held readings updated, the keys, the analyzer range and the size. */
    void readMeters (double dt);

    /** Where the captions of the bands whose held reading changed lie as shown and as
        measured; makes the captions anew for the change. */
    void placeChangedCaptions();

    ScreenOverlay overlay();
    void geometryChanged (const ScreenOverlay& before);
    void repaintOutsidePlate (juce::Rectangle<int> area);

    void updateShading (juce::Graphics& g, float physicalScale);
    void leaveTextsToTheLayers (const velko::PixelGrid& grid);
    juce::Rectangle<float> bandArea (int band) const noexcept;
    juce::Rectangle<float> nameBox (int band) const;
    juce::Rectangle<float> captionBox (int band) const;
    void paintBackground (juce::Graphics& g);
    void paintGainReduction (juce::Graphics& g, int bakedBand);
    void paintHandles (juce::Graphics& g);
    void paintReadout (juce::Graphics& g);
    const juce::String& readoutText (Target target);
    juce::Rectangle<float> readoutArea (Target target);

    KavriProcessor& processor;
    velko::SpectrumAnalyzer analyzer;
    ScreenGeometry geo;

    std::array<juce::RangedAudioParameter*, 4> thresholdParams {};
    std::array<juce::RangedAudioParameter*, 3> crossoverParams {};
    // 0..3 the thresholds of bands 1..4, 4..6 crossovers 1..3.
    std::vector<std::unique_ptr<juce::ParameterAttachment>> attachments;
    std::array<float, 3> rawCrossovers {};
    const velko::wheel::Rule thresholdWheel = velko::wheel::linear (1.0f);

    int selected = 0;
    Target hot, drag;
    gestures::Drag dragState;
    gestures::WheelRests wheelRests;

    // Frame state.
    std::array<velko::Animated, 4> grSmooth {};    // displayed gain reduction, dB
    std::array<velko::Animated, 4> levelSmooth {}; // displayed band level, dB
    std::array<velko::HeldLowest, 4> heldLowest {};
    ScreenReadings shown;    // the curtains, markers, held labels and keys as last repainted
    ScreenReadings measured; // and as the last frame read them
    velko::FrameClock frameClock;

    // The bands' captions as last made, and what they were made from.
    std::array<BandCaption, 4> captions;
    std::array<juce::String, 4> captionsHeld;
    int captionsKeys = -1, captionsSelected = -1;

    // The fonts and laid-out lines of the screen's texts: frames draw them again and
    // again.
    struct Fonts
    {
        juce::Font name, caption, readout, scale;
    };

    Fonts fonts;
    std::array<velko::text::CachedLine, 4> nameLines;
    // A caption takes turns among the held readings a mix brings: it keeps the glyphs of
    // its last few dozen.
    static constexpr int captionLayouts = 48;
    std::array<velko::text::CachedLine, 4> captionLines { velko::text::CachedLine (captionLayouts),
                                                          velko::text::CachedLine (captionLayouts),
                                                          velko::text::CachedLine (captionLayouts),
                                                          velko::text::CachedLine (captionLayouts) };
    velko::text::CachedLine readoutLine;
    juce::String readoutShown;
    Target readoutTarget;
    float readoutValue = 0.0f;

    // The handles' shapes and fills, made again only when one moves.
    struct DiamondShape
    {
        juce::Path glow, halo, face;
        juce::Point<float> centre;
        float size = 0.0f;
    };

    std::array<DiamondShape, 4> diamondShapes;
    std::array<velko::onyx::HandleShape, 3> beadShapes;
    juce::FillType curtainFill;

    juce::RectangleList<int> occluded;
    ScreenImages images;

    // The band shading of the current paint. Where a band's shading lies on whole
    // pixels it is baked into the base and the analyzer draws its traces there as seen
    // under it, so that no frame blends it over the whole band again; the rest of the
    // plot (the pixels a band's edge covers in part) is painted layer by layer.
    bool shadingBaked = true;
    ScreenImages::Shading shading {};
    juce::RectangleList<float> layered;
    juce::Point<float> gridOrigin; // the pixel corner the base's top-left pixel lies at
    std::vector<velko::SpectrumAnalyzer::Shade> analyzerShades;

    // Last member: detached before anything it calls goes.
    velko::FrameCallback frameCallback { *this, [this] (double seconds) { onFrame (seconds); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavriScreen)
};

} // namespace kavri
