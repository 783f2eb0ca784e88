/*
 * Sends copy and paste to the current Substitute, or to the system clipboard when there is none;
 * Substitutes form a stack linked through `previous`.
 */
#include "velko_gui/Clipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velko::clipboard
{

namespace
{
    Substitute*& current()
    {
        static Substitute* substitute = nullptr;
        return substitute;
    }
} // namespace

void copyText (const juce::String& text)
{
    if (auto* substitute = current())
        substitute->contents = text;
    else
        juce::SystemClipboard::copyTextToClipboard (text);
}

juce::String text()
{
    if (auto* substitute = current())
        return substitute->contents;

    return juce::SystemClipboard::getTextFromClipboard();
}

Substitute::Substitute (juce::String initialContents)
    : contents (std::move (initialContents)), previous (current())
{
    current() = this;
}

Substitute::~Substitute()
{
    // Substitutes must go in the reverse order of their making, or this puts back the wrong one.
    current() = previous;
}

} // namespace velko::clipboard
