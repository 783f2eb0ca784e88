#include "kavri/editor/KavriEditor.h"

#include "velko_gui/Accessibility.h"
#include "velko_gui/onyx/Finish.h"

namespace kavri
{

namespace
{
    // The selected band in the processor's state tree: a view preference, never undone.
    const juce::Identifier selectedId { "kavriSelected" };

    constexpr int editorWidth = 960, editorHeight = 640;
    constexpr int stripSide = 88;

    // The onyx skin replaces these with its own colours: they show in no skin this
    // product opens in, but the shell needs a product accent.
    velko::Accent productAccent()
    {
        return { juce::Colour (0xff5ac8ff), juce::Colour (0xffff5ac8), juce::Colour (0xff1fb5cf),
                 juce::Colour (0xffa6bfdf) };
    }
} // namespace

KavriEditor::KavriEditor (KavriProcessor& p)
    : VelkoEditor (p, "Kavri", productAccent(), editorWidth, editorHeight),
      screen (p),
      plate (p),
      outputKnob (*p.outputParam, &p.undoManager, "Output", velko::Knob::fromCentre),
      mixKnob (*p.mixParam, &p.undoManager, "Mix", velko::Knob::fromMinimum),
      outputStrip (p.outputMeter, { &outputKnob, &mixKnob }, "Peak")
{
    content.addAndMakeVisible (screen);
    content.addAndMakeVisible (plate);
    content.addAndMakeVisible (outputStrip);

    const auto finish = [this] { return getFinish(); };
    plate.getFinish = finish;
    outputStrip.getFinish = finish;

    screen.onBandPicked = [this] (int band) { selectBand (band); };
    plate.onBandPicked = [this] (int band) { selectBand (band); };

    plate.onLayout = [this] {
        auto covered = plate.opaqueArea();
        covered.offsetAll (plate.getPosition() - screen.getPosition());
        screen.setOccluded (covered);
        screen.repaint();
    };

    velko::setHelp (outputKnob, "Output: level after processing");
    velko::setHelp (mixKnob, "Mix: dry/wet balance for parallel compression (phase matched)");

    header.extendSettingsMenu = [this] (juce::PopupMenu& menu) { extendSettingsMenu (menu); };

    // A band stored out of range (or damaged) opens as the nearest band and is stored
    // back as shown.
    const auto band = [this] {
        const juce::ScopedLock sl (processor.getStateLock());
        return storedBand (processor.apvts.state);
    }();
    screen.setSelected (band);
    plate.setBand (band);
    storeBand (band);

    finishSetup();
}

KavriEditor::~KavriEditor()
{
    header.extendSettingsMenu = nullptr;
}

int KavriEditor::storedBand (const juce::ValueTree& state)
{
    return juce::jlimit (0, 3, (int) state.getProperty (selectedId, 0));
}

void KavriEditor::storeBand (int band)
{
    // A host may copy the state on another thread at any time: write under its lock.
    const juce::ScopedLock sl (processor.getStateLock());
    processor.apvts.state.setProperty (selectedId, band, nullptr);
}

void KavriEditor::selectBand (int band)
{
    screen.setSelected (band);
    plate.setBand (band);
    storeBand (band);
}

velko::onyx::Finish KavriEditor::getFinish() const
{
    const juce::ScopedLock sl (processor.getStateLock());
    return velko::onyx::finishOf (processor.apvts.state);
}

void KavriEditor::extendSettingsMenu (juce::PopupMenu& menu)
{
    juce::Component::SafePointer<KavriEditor> safe (this);

    velko::onyx::addFinishMenu (
        menu, processor.apvts.state, [safe] {
            if (safe != nullptr)
                safe->content.repaint();
        },
        processor.getStateLock());

    menu.addSubMenu ("Spectrum", screen.getAnalyzer().createSettingsMenu(), true);
}

KavriEditor::BodyLayout KavriEditor::layoutFor (juce::Rectangle<int> body)
{
    const int x = body.getX(), y = body.getY(), w = body.getWidth(), h = body.getHeight();
    const int side = juce::jmin (stripSide, w);

    return { { x, y, w - side, h },
             { x + w - side + 6, y + 10, juce::jmax (0, side - 12), juce::jmax (0, h - 20) } };
}

void KavriEditor::layoutBody (juce::Rectangle<int> body)
{
    const auto layout = layoutFor (body);
    screen.setBounds (layout.screen);
    plate.setBounds (layout.screen);
    outputStrip.setBounds (layout.strip);
}

} // namespace kavri
