#include "velko_plugin/VelkoProcessor.h"
#include "velko_plugin/ParameterSnapshot.h"

namespace velko
{

namespace
{
    const juce::Identifier paramType { "PARAM" };
    const juce::Identifier idProp { "id" };
    const juce::Identifier valueProp { "value" };
    const juce::Identifier uiScaleId { "uiScale" };
    const juce::Identifier stateVersionId { "stateVersion" };
    const juce::Identifier savedById { "savedBy" };

    const juce::String releaseId { "release" };
    const juce::String autoReleaseId { "autoRelease" };

    // The version of the stored layout; states without one come from before
    // versions were written and are migrated from 0.
    constexpr int currentStateVersion = 1;

    // Parameters are normalised 0..1; "release" counts as at its minimum at or
    // below this, where the automatic release takes over.
    constexpr float releaseMinimumNormalised = 1.0e-4f;

    juce::RangedAudioParameter* rangedParameter (juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
    {
        return apvts.getParameter (id);
    }
} // namespace

//==============================================================================
void VelkoProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Hosts ask from threads other than the message thread while the editor
    // and the presets write the live tree there: the copy is taken under the
    // lock every writer holds (copyState adds the tree's own lock).
    juce::ValueTree copy;
    {
        const juce::ScopedLock sl (stateLock);
        copy = apvts.copyState();
    }

    auto* release = rangedParameter (apvts, releaseId);
    auto* autoRelease = rangedParameter (apvts, autoReleaseId);

    if (release != nullptr && autoRelease != nullptr)
    {
        auto child = paramChild (copy, autoReleaseId);
        if (child.isValid())
            child.setProperty (valueProp, release->getValue() <= releaseMinimumNormalised ? 1 : 0, nullptr);
    }

    copy.appendChild (abCompare.toState(), nullptr);
    copy.setProperty (stateVersionId, currentStateVersion, nullptr);
    copy.setProperty (savedById, versionString, nullptr);

    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void VelkoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    for (int version = getStateVersion (tree); version < currentStateVersion; ++version)
        migrateState (tree, version);

    // Repair: parameters added since the state was saved take their defaults.
    // A stored value that is not a finite number (a damaged file) is treated
    // the same way, instead of reaching the parameter as 0 or NaN; values out
    // of range are clamped, so the live tree agrees with the parameters.
    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        const auto id = ranged->getParameterID();
        const auto defaultValue = ranged->convertFrom0to1 (ranged->getDefaultValue());
        auto child = paramChild (tree, id);

        if (! child.hasType (paramType))
        {
            child = juce::ValueTree (paramType);
            child.setProperty (idProp, id, nullptr);
            child.setProperty (valueProp, defaultValue, nullptr);
            tree.appendChild (child, nullptr);
            continue;
        }

        float stored = 0.0f;
        if (! ParameterSnapshot::readNumber (child[valueProp], stored))
            child.setProperty (valueProp, defaultValue, nullptr);
        else
            child.setProperty (valueProp, ranged->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, ranged->convertTo0to1 (stored))), nullptr);
    }

    auto* release = rangedParameter (apvts, releaseId);
    auto* autoRelease = rangedParameter (apvts, autoReleaseId);

    if (release != nullptr && autoRelease != nullptr)
    {
        auto releaseChild = paramChild (tree, releaseId);
        auto autoChild = paramChild (tree, autoReleaseId);

        if (releaseChild.isValid() && autoChild.isValid() && (double) autoChild[valueProp] >= 0.5
            && release->convertTo0to1 ((float) releaseChild[valueProp]) > releaseMinimumNormalised)
            releaseChild.setProperty (valueProp, release->convertFrom0to1 (0.0f), nullptr);
    }

    tree.removeProperty (stateVersionId, nullptr);
    tree.removeProperty (savedById, nullptr);

    const auto abState = tree.getChildWithName (ABCompare::stateType);
    tree.removeChild (abState, nullptr);

    {
        const juce::ScopedLock sl (stateLock);
        apvts.replaceState (tree);
    }

    abCompare.fromState (abState);
}

//==============================================================================
float VelkoProcessor::getUiScale() const
{
    const juce::ScopedLock sl (stateLock);
    return (float) apvts.state.getProperty (uiScaleId, 1.0f);
}

void VelkoProcessor::setUiScale (float scale)
{
    const juce::ScopedLock sl (stateLock);
    apvts.state.setProperty (uiScaleId, scale, nullptr);
}

int VelkoProcessor::getStateVersion (const juce::ValueTree& state)
{
    return (int) state.getProperty (stateVersionId, 0);
}

juce::ValueTree VelkoProcessor::paramChild (const juce::ValueTree& tree, const juce::String& id)
{
    return tree.getChildWithProperty (idProp, id);
}

} // namespace velko
