#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <memory>
#include <optional>

namespace velko
{

/** A global mouse listener that reports every press anywhere while registered. */
class OutsideClickWatcher : public juce::MouseListener
{
public:
    OutsideClickWatcher() = default;
    ~OutsideClickWatcher() override;

    void mouseDown (const juce::MouseEvent& e) override;

    std::function<void (const juce::MouseEvent&)> onPress;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (OutsideClickWatcher)
};

/** The in-place editor a control opens over itself to take a typed value.

    It opens with the value's text selected and the keyboard focus (when on screen).
    Return hands the text to `onReturn` and closes it; Escape, losing the focus or a
    press anywhere outside it close it without. Those closes are always posted, never
    done inside the editor's own callbacks, and a posted close that arrives after a
    newer editor has opened leaves that one alone. Closing gives the owner's focus away
    and repaints it. Message thread only.
*/
class TypedValueEntry
{
public:
    explicit TypedValueEntry (juce::Component& owner);
    ~TypedValueEntry();

    /** Gets the editor's text when Return is pressed in it. */
    std::function<void (const juce::String& text)> onReturn;

    /** Opens the editor over `bounds` in the owner, holding `text` all selected, titled
        `title`; does nothing while one is open. */
    void open (const juce::String& text, const juce::String& title, juce::Rectangle<int> bounds);

    /** Closes at once: stops watching presses, deletes the editor, gives the owner's
        focus away and repaints the owner. */
    void close();

    /** An editor is open, or the press watcher still runs. */
    bool isOpen() const noexcept { return editor != nullptr || watcher.active; }
    juce::TextEditor* getEditor() const noexcept { return editor.get(); }

    /** The normalised value typed text asks `parameter` for, read in its units ("-12",
        "-12 dB", "1.5k"). None for text that is blank or, for a float parameter, holds
        no digit (other than "inf" or the infinity sign): a float parameter's parser reads
        any text as some number, often 0, and such text is a slip, not that request. */
    static std::optional<float> read (const juce::RangedAudioParameter& parameter, const juce::String& text);

private:
    void postClose();

    juce::Component& owner;
    std::unique_ptr<juce::TextEditor> editor;
    int editorNumber = 0; // tells a late close of an earlier editor from one for this
    OutsideClickWatcher watcher;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TypedValueEntry)
    JUCE_DECLARE_NON_COPYABLE (TypedValueEntry)
};

} // namespace velko
