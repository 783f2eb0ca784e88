#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <vector>

namespace velko::host
{

/** One class a VST3 module's factory declares, as a host reads it. */
struct Vst3ClassInfo
{
    juce::String kind;    // the VST3 class category: "Audio Module Class", "Component Controller Class"
    juce::String classId; // the 16-byte class id as 32 upper-case hex digits
    juce::String name;
    juce::String subCategories; // "Fx|Dynamics" and the like; empty when the factory has no class info 2
    juce::String vendor;
    juce::String version;
    juce::String sdkVersion;
};

/** What a VST3 module's factory tells a host before any instance exists. */
struct Vst3FactoryInfo
{
    juce::String vendor;
    juce::String url;
    juce::String email;
    std::vector<Vst3ClassInfo> classes;
};

/** The same file with "." and ".." segments resolved ("x.vst3/Contents/x86_64-linux/../.."
    names the bundle x.vst3); a bundle's name is what its module binary is called after.
*/
juce::File normalisedFile (const juce::File& file);

/** Finds the shared object inside a Linux VST3 bundle
    (Contents/<arch>-linux/<bundle name>.so); returns a non-existent file when there is none.
*/
juce::File findModuleBinary (const juce::File& bundle);

/** Opens the bundle's module the way a VST3 host does (ModuleEntry, GetPluginFactory),
    reads the factory and every class it declares, then lets go of the module again.
    JUCE's PluginDescription keeps only a part of this (no class ids, no SDK version).
*/
bool readFactory (const juce::File& bundle, Vst3FactoryInfo& info, juce::String& error);

/** Loads the bundle's module as a plain VST3 host does, with no hosting library around it
    (ModuleEntry, GetPluginFactory), creates an instance of its first audio module class,
    sets it up for real-time processing in 32-bit float at sampleRate with blocks of at
    most blockSize, activates it (a JUCE plug-in prepares to play there) and calls
    whileActive; with processSilence, blocks of silence are processed meanwhile in real
    time on a thread named hostAudioThreadName, as a host does while its transport is
    stopped. Then it deactivates and releases the instance and unloads the module
    (ModuleExit, dlclose): a plug-in whose threads do not end on that hangs here.
*/
bool runActivatedInstance (const juce::File& bundle, double sampleRate, int blockSize, bool processSilence,
                           const std::function<void()>& whileActive, juce::String& error);

/** The program list a VST3 host sees through the plug-in's IUnitInfo: JUCE's own host only
    lists programs when the plug-in also has a program-change parameter, which a plug-in
    with a single program does not have. Empty when the plug-in has no program list.
*/
juce::StringArray readProgramNames (juce::AudioPluginInstance& instance);

/** Upper-case hex of a class id built from four 32-bit words, in the byte order of a
    non-COM platform (Linux): each word big-endian, one after the other.
*/
juce::String classIdFromWords (juce::uint32 w1, juce::uint32 w2, juce::uint32 w3, juce::uint32 w4);

} // namespace velko::host
