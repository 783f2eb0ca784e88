/*
 * Runs a temporary text editor inside an owner component and turns typed text into a normalised
 * parameter value. Opening creates the editor, numbers it and registers a global press listener.
 * Return, Escape, lost focus and outside presses all meet in one posted close, which takes down
 * listener and editor together. Parsing is separate and static, so it needs no open editor.
 */
#include "velko_gui/controls/TypedValueEntry.h"

#include "velko_gui/Theme.h"

namespace velko
{

namespace
{
    const juce::String infinitySign { juce::CharPointer_UTF8 ("\xe2\x88\x9e") };
} // namespace

//==============================================================================
OutsideClickWatcher::~OutsideClickWatcher()
{
    if (active)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void OutsideClickWatcher::mouseDown (const juce::MouseEvent& e)
{
    if (onPress != nullptr)
        onPress (e);
}

//==============================================================================
TypedValueEntry::TypedValueEntry (juce::Component& ownerComponent) : owner (ownerComponent) {}

// Members go in reverse order of declaration, so the watcher unregisters while the editor still
// exists.
TypedValueEntry::~TypedValueEntry() = default;

void TypedValueEntry::open (const juce::String& text, const juce::String& title, juce::Rectangle<int> bounds)
{
    if (editor != nullptr)
        return;

    editor = std::make_unique<juce::TextEditor>();
    editor->setFont (Theme::numeric (13.0f, Weight::semiBold));
    editor->setJustification (juce::Justification::centred);
    editor->setText (text, false);
    editor->selectAll();
    editor->setBounds (bounds);
    editor->setTitle (title);

    // Counted up before the callbacks are set, so each close they post carries this editor's
    // number.
    ++editorNumber;
    auto* const entry = editor.get();

    // The watcher is this entry's own and unregisters before it goes.
    watcher.onPress = [this, entry] (const juce::MouseEvent& e) {
        // A press on the text lands on a child of the editor, so children count as inside too.
        if (editor.get() == entry && e.eventComponent != entry && ! entry->isParentOf (e.eventComponent))
            postClose();
    };
    juce::Desktop::getInstance().addGlobalMouseListener (&watcher);
    watcher.active = true;

    entry->onReturnKey = [this, entry] {
        if (onReturn != nullptr)
            onReturn (entry->getText());
        postClose();
    };
    entry->onEscapeKey = [this] { postClose(); };
    entry->onFocusLost = [this] { postClose(); };

    owner.addAndMakeVisible (*entry);
    // Focus goes only to what is on screen; a control painted off-screen has nowhere to type.
    if (entry->isShowing())
        entry->grabKeyboardFocus();
    owner.repaint();
}

void TypedValueEntry::postClose()
{
    // Never from inside the editor's own callbacks: it is deleted later, and only if it
    // is still the one this close was meant for.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<TypedValueEntry> (this), number = editorNumber] {
        // Several closes can queue for one editor: the first empties the pointer and the rest do
        // nothing. If editor 2 has opened meanwhile, a close carrying 1 fails the number test.
        if (weak != nullptr && weak->editor != nullptr && weak->editorNumber == number)
            weak->close();
    });
}

void TypedValueEntry::close()
{
    if (watcher.active)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (&watcher);
        watcher.active = false;
    }

    editor.reset();
    owner.giveAwayKeyboardFocus();
    owner.repaint();
}

std::optional<float> TypedValueEntry::read (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return std::nullopt;

    // Only float parameters are filtered, so other kinds can still take words: for a float, "abc"
    // gives none, while "-inf" and "1.5k" reach the parser.
    if (dynamic_cast<const juce::AudioParameterFloat*> (&parameter) != nullptr && ! trimmed.containsAnyOf ("0123456789")
        && ! trimmed.containsIgnoreCase ("inf") && ! trimmed.contains (infinitySign))
        return std::nullopt;

    return parameter.getValueForText (trimmed);
}

} // namespace velko
