#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "velko_plugin/FactoryPreset.h"
#include <map>
#include <vector>

namespace velko
{

/** One list of presets for the editor: the product's factory presets followed
    by the user's preset files, with favourites, search, the user default and
    the modified check. Message thread only. */
class PresetManager : public juce::ChangeBroadcaster
{
public:
    struct Entry
    {
        juce::String name;
        juce::String category;
        bool isFactory = false;
        int factoryIndex = -1;
        juce::File file;
        juce::String description;
    };

    struct BrowserRow
    {
        bool header = false;
        juce::String text;
        int entry = -1;
    };

    /** The product's short name and vendor name its folder; its version is written
        into the presets it saves. `stateLock` guards writes of the state tree's
        properties against a host saving the state from another thread; may be null. */
    PresetManager (juce::AudioProcessorValueTreeState& apvts, const juce::String& pluginName,
                   const juce::String& vendorName, const juce::String& versionString,
                   std::vector<FactoryPreset> factoryPresets, juce::CriticalSection* stateLock = nullptr);

    void rescan();
    juce::String getCurrentName() const;
    void setCurrent (int index, const juce::String& name);
    static juce::String displayCategory (const Entry& entry);

    void load (int index);
    void loadDefault();
    void loadInit();
    void revert();
    void step (int delta);
    bool isModified();

    juce::Array<int> search (const juce::String& query) const;
    std::vector<BrowserRow> browse (const juce::String& query) const;

    // Files, folders and favourites.
    juce::File getPluginDirectory() const;
    juce::File getUserDirectory() const;
    juce::File getUserDefaultFile() const;
    void setUserRoot (const juce::File& root);
    bool hasUserDefault() const;
    void applyUserDefault();
    bool saveCurrentAsDefault();
    bool clearUserDefault();
    bool saveUserPreset (const juce::String& name, const juce::String& description);
    /** The file saveUserPreset would write for `name` (which may exist already), or the
        empty file when the name cannot name a preset file. Lets an editor ask before a
        save replaces another preset and say why a name is refused. */
    juce::File userPresetFileFor (const juce::String& name) const;
    bool deleteUserPreset (int index);
    bool renameUserPreset (int index, const juce::String& newName);
    juce::String favouriteKey (int index) const;
    bool isFavourite (int index) const;
    void setFavourite (int index, bool on);
    void loadFavourites();
    void saveFavourites() const;

    /** What tests measure beyond the list: the short name that names the folder and the
        files' "plugin", and the favourite keys in the order they were added. */
    struct Inspection
    {
        const juce::String& pluginName;
        const juce::StringArray& favourites;
    };

    Inspection inspect() const noexcept { return { pluginName, favourites }; }

    /** The list the header and the preset browser read: factory presets first, then
        the user's files. Read-only: rescan() and the loading operations change it. */
    const std::vector<Entry>& getEntries() const noexcept { return entries; }

    /** The index of the current entry in getEntries(), -1 for none. */
    int getCurrentIndex() const noexcept { return current; }

private:
    std::vector<FactoryPreset> factoryPresets;
    std::vector<Entry> entries;
    int current = -1;
    juce::AudioProcessorValueTreeState* apvts = nullptr;
    juce::String pluginName;
    juce::String vendorName;
    juce::String versionString;
    juce::String referenceName;
    bool referenceValid = false;
    std::map<juce::String, float> referenceValues;
    juce::StringArray favourites;
    juce::File userRoot;
    juce::CriticalSection* stateLock = nullptr; // never null: ownStateLock when none was given
    juce::CriticalSection ownStateLock;
    // Rebuilds referenceValues for a preset name; false when no entry serves.
    bool findReference (const juce::String& name);
    void setPresetName (const juce::String& name);
    void beginTransaction (const juce::String& name);
    bool isValidIndex (int index) const;
    juce::File userPresetFile (const juce::String& legalName) const;
    juce::File getFavouritesFile() const;
    std::unique_ptr<juce::XmlElement> createPresetXml (const juce::String& description) const;
};

} // namespace velko
