// The processor's editor is made here, in the editor layer, so that the audio side
// (kavri/) never sees an editor header: the plug-in links both layers.
#include "kavri/KavriProcessor.h"
#include "kavri/editor/KavriEditor.h"
#include "velko_gui/Theme.h"

namespace kavri
{

juce::AudioProcessorEditor* KavriProcessor::createEditor()
{
    // The product has one look: whatever skin a user's settings name, its editor opens
    // in onyx. The lock is process-wide and stays.
    velko::Theme::lockedSkin() = velko::Skin::onyx;
    return new KavriEditor (*this);
}

} // namespace kavri
