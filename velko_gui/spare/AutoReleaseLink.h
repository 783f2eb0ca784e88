#pragma once

#include "velko_gui/controls/Knob.h"

namespace velko
{

/** Ties a release-time knob to an on/off auto-release parameter: turning the knob
    fully down switches auto release on, turning it up again switches it off, and at
    its minimum the knob reads "Auto" instead of a time.

    Not a component: it installs the knob's `onChange` and `textOverride` and repaints
    the knob when either parameter changes. Only the knob's own edits switch auto
    release; a release value from the host, a preset or undo does not.

    The owner creates the link after the knob. Either may go first: the link removes
    its hooks when it goes, and stops repainting a knob that has gone.
*/
class AutoReleaseLink
{
public:
    /** At or below this normalised release value the release counts as at its minimum. */
    static constexpr float minimumThreshold = 1.0e-4f;

    AutoReleaseLink (Knob& knob, juce::RangedAudioParameter& release, juce::AudioParameterBool& autoRelease,
                     juce::UndoManager* undoManager);
    ~AutoReleaseLink();

private:
    bool releaseAtMinimum() const;
    void followKnob();
    void repaintKnob();

    juce::RangedAudioParameter* release;
    juce::AudioParameterBool* autoRelease;
    juce::Component::SafePointer<Knob> knob;
    juce::ParameterAttachment autoAttachment, releaseAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoReleaseLink)
};

} // namespace velko
