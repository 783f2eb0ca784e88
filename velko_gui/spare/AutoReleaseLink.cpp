#include "velko_gui/spare/AutoReleaseLink.h"

namespace velko
{

AutoReleaseLink::AutoReleaseLink (Knob& releaseKnob, juce::RangedAudioParameter& releaseParameter,
                                  juce::AudioParameterBool& autoReleaseParameter, juce::UndoManager* undoManager)
    : release (&releaseParameter),
      autoRelease (&autoReleaseParameter),
      knob (&releaseKnob),
      autoAttachment (
          autoReleaseParameter, [this] (float) { repaintKnob(); }, undoManager),
      releaseAttachment (
          releaseParameter, [this] (float) { repaintKnob(); }, undoManager)
{
    releaseKnob.onChange = [this] { followKnob(); };
    releaseKnob.textOverride = [this] { return releaseAtMinimum() ? juce::String ("Auto") : juce::String(); };
}

AutoReleaseLink::~AutoReleaseLink()
{
    if (knob != nullptr)
    {
        knob->onChange = nullptr;
        knob->textOverride = nullptr;
    }
}

bool AutoReleaseLink::releaseAtMinimum() const
{
    return release->getValue() <= minimumThreshold;
}

void AutoReleaseLink::followKnob()
{
    const auto atMinimum = releaseAtMinimum();
    const auto autoOn = autoRelease->get();
    if (atMinimum == autoOn)
        return;

    // Straight on the parameter, not through the attachment: the attachment would start
    // a new undo transaction, and the switch belongs to the knob's edit that caused it,
    // inside whose gesture it runs.
    autoRelease->beginChangeGesture();
    autoRelease->setValueNotifyingHost (atMinimum ? 1.0f : 0.0f);
    autoRelease->endChangeGesture();
}

void AutoReleaseLink::repaintKnob()
{
    if (knob != nullptr)
        knob->repaint();
}

} // namespace velko
