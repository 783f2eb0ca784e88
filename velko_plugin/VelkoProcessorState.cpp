#include "velko_plugin/VelkoProcessor.h"
#include "velko_plugin/ParameterSnapshot.h"
#include "velko_plugin/XmlLimits.h"
#include <cstring>
#include <string>

namespace velko
{

namespace
{
    const auto& paramType = ParameterSnapshot::paramType;
    const auto& idProp = ParameterSnapshot::idProp;
    const auto& valueProp = ParameterSnapshot::valueProp;
    const juce::Identifier uiScaleId { "uiScale" };
    const juce::Identifier stateVersionId { "stateVersion" };
    const juce::Identifier savedById { "savedBy" };

    const auto& releaseId = ParameterSnapshot::releaseId;
    const auto& autoReleaseId = ParameterSnapshot::autoReleaseId;

    // The version of the stored layout; states without one come from before
    // versions were written and are migrated from 0.
    constexpr int currentStateVersion = 1;

    // Parameters are normalised 0..1; "release" counts as at its minimum at or
    // below this, where the automatic release takes over.
    constexpr float releaseMinimumNormalised = 1.0e-4f;

    // The "PARAM" entry of a parameter in a loaded tree: other children that
    // happen to carry the same "id" are not parameter entries.
    juce::ValueTree paramEntry (const juce::ValueTree& tree, const juce::String& id)
    {
        for (const auto& child : tree)
            if (child.hasType (paramType) && child[idProp].toString() == id)
                return child;

        return {};
    }

    juce::RangedAudioParameter* rangedParameter (juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
    {
        return apvts.getParameter (id);
    }

    // JUCE's binary wrapper: a magic number, the length of the text, the XML text. Text
    // that is not UTF-8 was not written by us (JUCE writes and reads UTF-8), and JUCE's
    // XML parser recurses once per nesting level: a damaged or hostile state nested far
    // deeper than any this system writes would exhaust the stack.
    bool isReadableStateText (const void* data, int sizeInBytes)
    {
        if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
            return true; // not the wrapper's text: JUCE's own reader decides

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        const auto* text = static_cast<const char*> (data) + 8;
        const auto textBytes = juce::jmin (sizeInBytes - 8, length);

        return length > 0 && juce::CharPointer_UTF8::isValidString (text, textBytes)
               && xmlNestingWithinLimit (juce::String::fromUTF8 (text, textBytes));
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
    if (data == nullptr || sizeInBytes <= 0 || ! isReadableStateText (data, sizeInBytes))
        return;

    // The root's type must match exactly, as value tree types do.
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || xml->getTagName() != apvts.state.getType().toString())
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    for (int version = getStateVersion (tree); version < currentStateVersion; ++version)
        migrateState (tree, version);

    repairParameterEntries (tree);
    applyReleaseConvention (tree);

    tree.removeProperty (stateVersionId, nullptr);
    tree.removeProperty (savedById, nullptr);

    const auto abState = tree.getChildWithName (ABCompare::stateType);
    tree.removeChild (abState, nullptr);

    replaceStateWith (tree);
    abCompare.fromState (abState);
}

// Repair. The parameter tree binds every child that carries a parameter's id, whatever
// its type, and reads them all in order, so one "PARAM" child per parameter must remain:
// the first, with a finite value within the range (a damaged value takes the default, as
// if it were missing). Duplicates and children of other types with a parameter's id are
// removed, so that nothing damaged passes through a parameter on the way. Parameters
// added since the state was saved take their defaults.
void VelkoProcessor::repairParameterEntries (juce::ValueTree& tree)
{
    juce::StringArray repaired;

    for (int i = 0; i < tree.getNumChildren();)
    {
        auto child = tree.getChild (i);
        const auto id = child[idProp].toString();
        auto* ranged = id.isNotEmpty() ? rangedParameter (apvts, id) : nullptr;

        if (ranged == nullptr)
        {
            ++i;
            continue;
        }

        if (! child.hasType (paramType) || repaired.contains (id))
        {
            tree.removeChild (i, nullptr);
            continue;
        }

        repaired.add (id);
        float stored = 0.0f;

        if (! ParameterSnapshot::readNumber (child[valueProp], stored))
            child.setProperty (valueProp, ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);
        else
            child.setProperty (valueProp, ranged->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, ranged->convertTo0to1 (stored))), nullptr);

        ++i;
    }

    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || repaired.contains (ranged->getParameterID()))
            continue;

        juce::ValueTree child (paramType);
        child.setProperty (idProp, ranged->getParameterID(), nullptr);
        child.setProperty (valueProp, ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);
        tree.appendChild (child, nullptr);
    }
}

// An "autoRelease" stored as on puts "release" at its minimum.
void VelkoProcessor::applyReleaseConvention (juce::ValueTree& tree)
{
    auto* release = rangedParameter (apvts, releaseId);
    auto* autoRelease = rangedParameter (apvts, autoReleaseId);

    if (release == nullptr || autoRelease == nullptr)
        return;

    auto releaseChild = paramEntry (tree, releaseId);
    auto autoChild = paramEntry (tree, autoReleaseId);

    if (releaseChild.isValid() && autoChild.isValid() && (double) autoChild[valueProp] >= 0.5
        && release->convertTo0to1 ((float) releaseChild[valueProp]) > releaseMinimumNormalised)
        releaseChild.setProperty (valueProp, release->convertFrom0to1 (0.0f), nullptr);
}

// The parameters take their new values before the tree is swapped, outside stateLock:
// JUCE calls parameter listeners under the parameter's own lock, and this processor's
// listener takes stateLock inside that call, so notifying them while holding stateLock
// would invert the lock order. The tree then carries exactly the values the parameters
// hold, and swapping it (under stateLock, so that no writer sees a tree mid-change)
// notifies nobody.
void VelkoProcessor::replaceStateWith (juce::ValueTree& tree)
{
    for (auto* ranged : rangedParameters())
    {
        const auto id = ranged->getParameterID();
        auto child = paramEntry (tree, id);
        const auto target = ranged->convertTo0to1 ((float) child[valueProp]);

        if (target != ranged->getValue())
            ranged->setValueNotifyingHost (target);

        if (auto* raw = apvts.getRawParameterValue (id))
            child.setProperty (valueProp, raw->load(), nullptr);
    }

    const juce::ScopedLock sl (stateLock);
    apvts.replaceState (tree);
}

juce::Array<juce::RangedAudioParameter*> VelkoProcessor::rangedParameters() const
{
    juce::Array<juce::RangedAudioParameter*> result;

    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            result.add (ranged);

    return result;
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
