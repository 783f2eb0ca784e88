/*
 * Builds one list of a plugin's factory and user presets and uses it to load, step through,
 * search, save, rename and delete them. `rescan` rebuilds that list, and everything else addresses
 * presets by index into it, so an index is good only until the next rescan. Loading pushes values
 * into the parameter tree and stores the preset's name as a property of its state; `rescan`,
 * `revert` and `isModified` find their way back to the preset through that name. Files are written
 * to a temporary file first and then moved into place. Favourites are kept as name-based keys in a
 * text file of their own.
 */
#include "velko_plugin/PresetManager.h"
#include "velko_plugin/ParameterSnapshot.h"
#include "velko_plugin/Trash.h"
#include "velko_plugin/XmlLimits.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace velko
{

namespace
{
    const juce::String presetExtension { ".velkopreset" };
    const juce::Identifier presetNameProp { "presetName" };

    // A preset is a few kilobytes. Anything far larger is not one of ours, and
    // parsing it would only cost memory and time on the message thread.
    constexpr juce::int64 maxPresetFileBytes = 1 << 20;

    // Returns an empty string for a file that is missing or larger than the limit, which the
    // callers treat as having no preset; a file of exactly 1,048,576 bytes is still read.
    juce::String readPresetText (const juce::File& file)
    {
        if (! file.existsAsFile() || file.getSize() > maxPresetFileBytes)
            return {};

        return file.loadFileAsString();
    }

    // The nesting check runs on the raw text, before the parser builds any elements from it. Null
    // stands for a missing, oversized, too deeply nested or malformed file alike.
    std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file)
    {
        const auto text = readPresetText (file);

        if (text.isEmpty() || ! xmlNestingWithinLimit (text))
            return nullptr;

        return juce::parseXML (text);
    }

    // Only the root's attributes are needed for the description: the children
    // are not parsed at all.
    juce::String readDescription (const juce::File& file)
    {
        const auto text = readPresetText (file);
        if (text.isEmpty())
            return {};

        juce::XmlDocument document (text);
        if (auto root = document.getDocumentElement (true))
            return root->getStringAttribute ("description");

        return {};
    }

    // The values a preset file holds, read exactly as loading it reads them, so that
    // a preset just loaded never counts as modified.
    std::map<juce::String, float> valuesOf (const juce::XmlElement& root)
    {
        std::map<juce::String, float> values;

        for (auto* child : root.getChildIterator())
        {
            float value = 0.0f;
            const auto id = child->getStringAttribute (ParameterSnapshot::idProp);

            // Children without an id or with an unreadable number are left out, and `isModified`
            // then compares those parameters with their defaults. If an id occurs twice, the last
            // value wins.
            if (id.isNotEmpty() && ParameterSnapshot::readNumber (child->getStringAttribute (ParameterSnapshot::valueProp), value))
                values[id] = value;
        }

        return values;
    }

    // Control characters are removed as well as the characters JUCE considers
    // illegal; a name made only of dots would name the folder itself or its parent.
    juce::String legalPresetName (const juce::String& name)
    {
        juce::String cleaned;
        for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p >= 0x20 && *p != 0x7f)
                cleaned += *p;

        // Trimmed a second time because dropping illegal characters can expose a space: "* Bass"
        // becomes " Bass" and then "Bass". A name such as ".." ends up empty, which `presetFileIn`
        // turns into an empty file.
        const auto legal = juce::File::createLegalFileName (cleaned.trim()).trim();

        if (legal.isEmpty() || legal.containsOnly ("."))
            return {};

        return legal;
    }

    // The preset file for a legal name, or the empty file when it would not lie
    // directly inside the folder.
    juce::File presetFileIn (const juce::File& folder, const juce::String& legalName)
    {
        if (legalName.isEmpty())
            return {};

        // Joined by hand: getChildFile would read a leading "~" as the home folder.
        const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + legalName + presetExtension);

        // Checks the path as `juce::File` understood it: a name containing a separator would have
        // a different parent folder and file name, and is refused.
        if (file.getParentDirectory() != folder || file.getFileName() != legalName + presetExtension)
            return {};

        return file;
    }

    // Replaces a file only once its new content is completely written: the bytes
    // go to a temporary file in the same folder (with an extension no scan lists),
    // which is then moved over the target. A failed write leaves the old file.
    bool replaceFileSafely (const juce::File& target, const juce::MemoryBlock& content)
    {
        const auto folder = target.getParentDirectory();
        // Gives names like ".Warm.velkopreset-1a2b3c4d.tmp". The random part makes it unlikely
        // that two plugin instances saving the same preset at once pick the same temporary file,
        // since the existence check alone does not reserve a name.
        const auto temporary = folder.getNonexistentChildFile ("." + target.getFileName() + "-"
                                                                   + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()),
                                                               ".tmp", false);
        // Deletes the temporary file on destruction if it is still there, so the early returns
        // below leave nothing behind.
        juce::TemporaryFile temp (target, temporary);

        {
            // The stream lives in its own block so that the file is closed before the move;
            // Windows does not let a file that is open for writing be renamed.
            juce::FileOutputStream out (temp.getFile());
            if (! out.openedOk())
                return false;

            if (! out.write (content.getData(), content.getSize()))
                return false;

            // `write` may only have filled the stream's buffer, so an error such as a full disk
            // can first show up here. The status has to be read after the flush, before the old
            // file is replaced.
            out.flush();
            if (out.getStatus().failed())
                return false;
        }

        return temp.overwriteTargetFileWithTemporary();
    }

    bool writeXmlSafely (const juce::XmlElement& xml, const juce::File& target)
    {
        juce::MemoryOutputStream stream;
        xml.writeTo (stream);
        return replaceFileSafely (target, stream.getMemoryBlock());
    }

    // The release tie of products that have both "release" and "autoRelease".
    void applyReleaseConvention (juce::AudioProcessorValueTreeState& apvts)
    {
        // Both values are normalised: 0.5 and above means the switch is on, and 0 is the minimum
        // of the release range. The tie is applied in one direction only, from "autoRelease" to
        // "release"; a release already at its minimum is left alone, so the host gets no needless
        // notification.
        auto* autoRelease = apvts.getParameter (ParameterSnapshot::autoReleaseId);
        auto* release = apvts.getParameter (ParameterSnapshot::releaseId);

        if (autoRelease != nullptr && release != nullptr
            && autoRelease->getValue() >= 0.5f && release->getValue() > 0.0001f)
            release->setValueNotifyingHost (0.0f);
    }
} // namespace

//==============================================================================
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameters, const juce::String& name,
                              const juce::String& vendor, const juce::String& version,
                              std::vector<FactoryPreset> presets, juce::CriticalSection* lock)
    : factoryPresets (std::move (presets)),
      apvts (&parameters), pluginName (name), vendorName (vendor), versionString (version),
      stateLock (lock != nullptr ? lock : &ownStateLock)
{
    // The list and the favourites are read before any value is touched. The parameter tree, and
    // the lock if one is passed in, are held by pointer and must outlive this object.
    rescan();
    loadFavourites();

    if (hasUserDefault())
    {
        applyUserDefault();

        // Applying the user's default at start-up should not be something the user can undo, so
        // the history is emptied afterwards.
        if (auto* undo = apvts->undoManager)
        {
            const juce::ScopedLock sl (*stateLock);
            undo->clearUndoHistory();
        }
    }
}

void PresetManager::setPresetName (const juce::String& name)
{
    const juce::ScopedLock sl (*stateLock);
    // No undo manager is passed, so the name change does not become an undo step of its own.
    apvts->state.setProperty (presetNameProp, name, nullptr);
}

// The undo manager is also written by a host saving the state from another
// thread (the parameter tree flushes its values through it), so its
// transactions are opened under the state lock too.
void PresetManager::beginTransaction (const juce::String& name)
{
    if (auto* undo = apvts->undoManager)
    {
        const juce::ScopedLock sl (*stateLock);
        undo->beginNewTransaction (name);
    }
}

bool PresetManager::isValidIndex (int index) const
{
    return index >= 0 && index < (int) entries.size();
}

juce::File PresetManager::userPresetFile (const juce::String& legalName) const
{
    return presetFileIn (getUserDirectory(), legalName);
}

//==============================================================================
void PresetManager::rescan()
{
    // Factory presets come first, in the order they were given, followed by the user's files
    // sorted by path without regard to case. Only files directly in the folder are listed, not
    // those in subfolders.
    entries.clear();

    for (size_t i = 0; i < factoryPresets.size(); ++i)
    {
        const auto& preset = factoryPresets[i];
        entries.push_back ({ preset.name, preset.category, true, (int) i, {}, preset.description });
    }

    auto files = getUserDirectory().findChildFiles (juce::File::findFiles, false, "*" + presetExtension);

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });

    for (const auto& file : files)
        entries.push_back ({ file.getFileNameWithoutExtension(), "User", false, -1, file, readDescription (file) });

    // The files may have changed on disk, so `isModified` has to read its reference values again
    // even if the preset name is still the same.
    referenceValid = false;

    // Indices may have shifted, so the current one is looked up again from the stored name. It
    // stays -1 when no entry has that name.
    const auto name = getCurrentName();
    current = -1;
    for (int i = (int) entries.size(); --i >= 0;)
    {
        if (entries[(size_t) i].name == name)
        {
            current = i;
            break;
        }
    }

    sendChangeMessage();
}

juce::String PresetManager::getCurrentName() const
{
    // Made once: a var made from a literal on every call would allocate its text, and
    // the header asks for the name a few times a second.
    static const juce::var defaultName { "Default" };
    return apvts->state.getProperty (presetNameProp, defaultName).toString();
}

void PresetManager::setCurrent (int index, const juce::String& name)
{
    // An index of -1 marks a state that is not in the list, as after `loadDefault` and `loadInit`.
    current = index;
    setPresetName (name);
    sendChangeMessage();
}

juce::String PresetManager::displayCategory (const Entry& entry)
{
    return entry.category.isEmpty() ? juce::String ("Factory") : entry.category;
}

//==============================================================================
void PresetManager::load (int index)
{
    if (! isValidIndex (index))
        return;

    // Opened before the first value changes, so that the load is not merged into whatever the user
    // did last.
    beginTransaction ("Load preset");

    // A copy rather than a reference, so the name used at the end stays valid even if a parameter
    // listener causes a rescan while the values are being set.
    const auto entry = entries[(size_t) index];

    if (entry.isFactory)
    {
        // A preset need not list every parameter. Resetting first gives the ones it omits their
        // defaults instead of leftovers from the previous preset, which is also what `isModified`
        // assumes. Ids the product does not have are skipped below.
        ParameterSnapshot::resetToDefaults (*apvts);

        if (entry.factoryIndex >= 0 && entry.factoryIndex < (int) factoryPresets.size())
            for (const auto& [id, value] : factoryPresets[(size_t) entry.factoryIndex].values)
                if (auto* parameter = apvts->getParameter (id))
                    ParameterSnapshot::setValue (*parameter, value);
    }
    else if (auto xml = readPresetXml (entry.file))
    {
        ParameterSnapshot::resetToDefaults (*apvts);
        ParameterSnapshot::apply (*apvts, juce::ValueTree::fromXml (*xml));
    }

    // Has to follow the values, because it looks at both "autoRelease" and "release" as the preset
    // left them.
    applyReleaseConvention (*apvts);
    setCurrent (index, entry.name);
}

void PresetManager::loadDefault()
{
    // Without a user default file this amounts to resetting every snapshot parameter, as
    // `applyUserDefault` starts from the defaults.
    beginTransaction ("Load default");
    applyUserDefault();
    setCurrent (-1, "Default");
}

void PresetManager::loadInit()
{
    beginTransaction ("Load init");
    ParameterSnapshot::resetToDefaults (*apvts);
    setCurrent (-1, "Init");
}

void PresetManager::revert()
{
    // Works from the stored name, not from `current`. A name that no entry has, such as that of a
    // deleted preset, falls through to `loadDefault`, which also changes the name to "Default".
    const auto name = getCurrentName();

    if (name == "Init")
    {
        loadInit();
        return;
    }

    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].name == name)
        {
            load ((int) i);
            return;
        }
    }

    loadDefault();
}

void PresetManager::step (int delta)
{
    const auto n = (int) entries.size();
    if (n == 0)
        return;

    // With nothing current, stepping forward starts at the first preset and stepping back at the
    // last.
    if (current < 0)
        load (delta <= 0 ? n - 1 : 0);
    else
        load (((current + delta) % n + n) % n);
}

//==============================================================================
bool PresetManager::findReference (const juce::String& name)
{
    // Fills the cache that `isModified` compares against. The name is recorded even when nothing
    // is found, and `referenceValid` alone tells whether the values can be used.
    referenceName = name;
    referenceValues.clear();
    referenceValid = false;

    if (name == "Init")
    {
        // Valid with an empty map: every parameter is then compared with its own default.
        referenceValid = true;
        return true;
    }

    if (name == "Default")
    {
        // A missing or unreadable default file leaves the map empty, matching what
        // `applyUserDefault` does in that case.
        if (auto xml = readPresetXml (getUserDefaultFile()))
            referenceValues = valuesOf (*xml);

        referenceValid = true;
        return true;
    }

    for (const auto& entry : entries)
    {
        if (entry.name != name)
            continue;

        if (entry.isFactory)
        {
            if (entry.factoryIndex >= 0 && entry.factoryIndex < (int) factoryPresets.size())
                for (const auto& [id, value] : factoryPresets[(size_t) entry.factoryIndex].values)
                    referenceValues[id] = value;

            referenceValid = true;
            return true;
        }

        if (auto xml = readPresetXml (entry.file))
        {
            referenceValues = valuesOf (*xml);
            referenceValid = true;
            return true;
        }
    }

    return false;
}

bool PresetManager::isModified()
{
    const auto name = getCurrentName();

    // The preset file is read again only after the name has changed or something has cleared
    // `referenceValid`; otherwise the cached values serve. Code that changes a preset file must
    // therefore clear the flag, as `rescan` does.
    if (name != referenceName || ! referenceValid)
        findReference (name);

    // With nothing to compare against, the state is reported as unmodified.
    if (! referenceValid)
        return false;

    // Asked a few times a second while the header shows: nothing here allocates.
    for (auto* p : apvts->processor.getParameters())
    {
        auto* parameter = ParameterSnapshot::asSnapshotParameter (p);
        if (parameter == nullptr)
            continue;

        const auto found = referenceValues.find (parameter->getParameterID());
        const auto reference = found != referenceValues.end() ? parameter->convertTo0to1 (found->second)
                                                              : parameter->getDefaultValue();

        // Compared on the normalised scale, so the tolerance is 0.05% of a parameter's travel and
        // absorbs rounding from text and range conversion. On a linear range spanning 48 dB that
        // is 0.024 dB.
        if (std::abs (parameter->getValue() - reference) > 5.0e-4f)
            return true;
    }

    return false;
}

//==============================================================================
juce::Array<int> PresetManager::search (const juce::String& query) const
{
    juce::StringArray tokens;
    // A quoted phrase stays one token: warm "sub bass" gives "warm" and "sub bass" once the quotes
    // are removed. Each token must occur somewhere in the name, category or description, ignoring
    // case, and an empty query matches every entry.
    tokens.addTokens (query.trim(), " ", "\"");

    for (auto& token : tokens)
        token = token.removeCharacters ("\"");

    juce::Array<int> result;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        const auto text = entry.name + " " + entry.category + " " + entry.description;

        const bool matches = std::all_of (tokens.begin(), tokens.end(), [&text] (const juce::String& token) {
            return token.isEmpty() || text.containsIgnoreCase (token);
        });

        if (matches)
            result.add ((int) i);
    }

    return result;
}

std::vector<PresetManager::BrowserRow> PresetManager::browse (const juce::String& query) const
{
    std::vector<BrowserRow> rows;

    if (query.trim().isNotEmpty())
    {
        const auto found = search (query);
        std::vector<int> ordered (found.begin(), found.end());
        // Moves favourites to the front while both groups keep their list order: if 2, 5 and 7
        // match and 5 is a favourite, the result is 5, 2, 7.
        std::stable_partition (ordered.begin(), ordered.end(), [this] (int index) { return isFavourite (index); });

        if (ordered.empty())
            rows.push_back ({ true, "No presets match", -1 });
        else
            rows.push_back ({ true, juce::String ((int) ordered.size()) + (ordered.size() == 1 ? " preset" : " presets"), -1 });

        for (auto index : ordered)
            rows.push_back ({ false, entries[(size_t) index].name, index });

        return rows;
    }

    // The "Favourites" header is added with the first favourite, so the section is absent when
    // there are none. Favourites appear again under their own category below.
    bool headerAdded = false;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (! isFavourite ((int) i))
            continue;

        if (! headerAdded)
        {
            rows.push_back ({ true, "Favourites", -1 });
            headerAdded = true;
        }

        rows.push_back ({ false, entries[i].name, (int) i });
    }

    // Categories follow the order in which their first entry appears, not the alphabet.
    juce::StringArray categories;
    for (const auto& entry : entries)
        categories.addIfNotAlreadyThere (displayCategory (entry));

    for (const auto& category : categories)
    {
        rows.push_back ({ true, category, -1 });

        for (size_t i = 0; i < entries.size(); ++i)
            if (displayCategory (entries[i]) == category)
                rows.push_back ({ false, entries[i].name, (int) i });
    }

    return rows;
}

//==============================================================================
juce::File PresetManager::getPluginDirectory() const
{
    // A root set by `setUserRoot` takes the place of the vendor folder in Documents; the plugin's
    // own folder is appended either way.
    const auto root = userRoot != juce::File()
                          ? userRoot
                          : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (vendorName);

    return root.getChildFile (pluginName);
}

juce::File PresetManager::getUserDirectory() const
{
    return getPluginDirectory().getChildFile ("Presets");
}

juce::File PresetManager::getUserDefaultFile() const
{
    // Kept beside the "Presets" folder, not inside it, so `rescan` does not list it as a preset.
    return getPluginDirectory().getChildFile ("Default" + presetExtension);
}

juce::File PresetManager::getFavouritesFile() const
{
    return getPluginDirectory().getChildFile ("Favourites.txt");
}

void PresetManager::setUserRoot (const juce::File& root)
{
    userRoot = root;
    // Favourites belong to the root as well, so those of the previous root are dropped. JUCE
    // delivers change messages asynchronously, so on the message thread both are reloaded before
    // listeners hear of it.
    rescan();
    loadFavourites();
}

bool PresetManager::hasUserDefault() const
{
    return getUserDefaultFile().existsAsFile();
}

void PresetManager::applyUserDefault()
{
    // Only the values are set here; opening an undo transaction and setting the name are left to
    // the caller.
    ParameterSnapshot::resetToDefaults (*apvts);

    if (auto xml = readPresetXml (getUserDefaultFile()))
        ParameterSnapshot::apply (*apvts, juce::ValueTree::fromXml (*xml));
}

std::unique_ptr<juce::XmlElement> PresetManager::createPresetXml (const juce::String& description) const
{
    auto snapshot = ParameterSnapshot::capture (*apvts);

    // Attributes in a fixed order: product, format, description, writer.
    snapshot.setProperty ("plugin", pluginName, nullptr);
    snapshot.setProperty ("formatVersion", 1, nullptr);
    if (description.isNotEmpty())
        snapshot.setProperty ("description", description, nullptr);
    snapshot.setProperty ("savedBy", versionString, nullptr);

    return snapshot.createXml();
}

bool PresetManager::saveCurrentAsDefault()
{
    if (! getPluginDirectory().createDirectory())
        return false;

    auto xml = createPresetXml ({});
    if (xml == nullptr || ! writeXmlSafely (*xml, getUserDefaultFile()))
        return false;

    // If "Default" is the current name, `isModified` must compare with the file just written.
    // Neither the current name nor the list changes.
    referenceValid = false;
    return true;
}

bool PresetManager::clearUserDefault()
{
    // From here on the reference for "Default" is read anew, and once the file is gone that means
    // the parameters' own defaults.
    referenceValid = false;
    return moveToTrash (getUserDefaultFile());
}

juce::File PresetManager::userPresetFileFor (const juce::String& name) const
{
    return userPresetFile (legalPresetName (name));
}

// An existing preset of the same name is overwritten without asking; a caller that wants to
// confirm first can check the file returned by `userPresetFileFor`.
bool PresetManager::saveUserPreset (const juce::String& name, const juce::String& description)
{
    const auto file = userPresetFileFor (name);
    if (file == juce::File() || ! getUserDirectory().createDirectory())
        return false;

    // Taken from the file so that the stored name equals the one `rescan` derives from it. Only
    // the last extension is removed, so "v1.2" survives as "v1.2".
    const auto legal = file.getFileNameWithoutExtension();

    auto xml = createPresetXml (description);
    if (xml == nullptr || ! writeXmlSafely (*xml, file))
        return false;

    // Set before the rescan, which uses the stored name to make the new preset current.
    setPresetName (legal);
    rescan();
    return true;
}

bool PresetManager::deleteUserPreset (int index)
{
    if (! isValidIndex (index) || entries[(size_t) index].isFactory)
        return false;

    // Copied because the rescan below clears the list that holds it.
    const auto entry = entries[(size_t) index];
    const bool moved = moveToTrash (entry.file);

    if (moved)
    {
        // The key goes with the file; otherwise a later preset saved under the same name would
        // start out as a favourite.
        const auto key = "U:" + entry.name;
        if (favourites.contains (key))
        {
            favourites.removeString (key);
            saveFavourites();
        }
    }

    // Also done after a failed move, since the file may have disappeared by other means. The
    // parameter values and the stored name stay as they are.
    rescan();
    return moved;
}

bool PresetManager::renameUserPreset (int index, const juce::String& newName)
{
    if (! isValidIndex (index) || entries[(size_t) index].isFactory)
        return false;

    const auto entry = entries[(size_t) index];
    const auto legal = legalPresetName (newName);
    const auto target = presetFileIn (entry.file.getParentDirectory(), legal);

    // A target that exists is refused because `moveFileTo` would replace it, losing another
    // preset.
    if (target == juce::File() || target.exists() || ! entry.file.moveFileTo (target))
        return false;

    // Must be read before the rescan, while the entry at this index still has its old name.
    // Replacing the key in place keeps the order of the favourites.
    const auto oldKey = favouriteKey (index);
    const auto position = favourites.indexOf (oldKey);
    if (position >= 0)
    {
        favourites.set (position, "U:" + legal);
        saveFavourites();
    }

    // Lets the rescan find the renamed preset as the current one. Renaming any other preset leaves
    // the stored name alone.
    if (getCurrentName() == entry.name)
        setPresetName (legal);

    rescan();
    return true;
}

//==============================================================================
juce::String PresetManager::favouriteKey (int index) const
{
    // Keys are built from names because indices change with each rescan. The prefix keeps a
    // factory and a user preset of the same name apart, as in "F:Warm" and "U:Warm". An invalid
    // index gives an empty key, which `isFavourite` reports as false.
    if (! isValidIndex (index))
        return {};

    const auto& entry = entries[(size_t) index];
    return (entry.isFactory ? "F:" : "U:") + entry.name;
}

bool PresetManager::isFavourite (int index) const
{
    const auto key = favouriteKey (index);
    return key.isNotEmpty() && favourites.contains (key);
}

void PresetManager::setFavourite (int index, bool on)
{
    const auto key = favouriteKey (index);
    // Leaving when nothing would change prevents duplicate keys and a needless write of the file.
    if (key.isEmpty() || isFavourite (index) == on)
        return;

    if (on)
        favourites.add (key);
    else
        favourites.removeString (key);

    saveFavourites();
    sendChangeMessage();
}

void PresetManager::loadFavourites()
{
    favourites.clear();

    const auto file = getFavouritesFile();
    if (! file.existsAsFile())
        return;

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    for (const auto& line : lines)
        if (line.trim().isNotEmpty())
            favourites.add (line);
}

void PresetManager::saveFavourites() const
{
    const auto file = getFavouritesFile();
    if (! file.getParentDirectory().createDirectory())
        return;

    // One key per line, every line ended by CR LF, UTF-8 without a byte-order mark.
    juce::String text;
    for (const auto& key : favourites)
        text << key << "\r\n";
    if (favourites.isEmpty())
        text = "\r\n";

    // The byte count excludes the terminating zero, so none ends up in the file.
    juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    replaceFileSafely (file, bytes);
}

} // namespace velko
