#pragma once

#include <juce_core/juce_core.h>

namespace velko
{

/** Copy and paste of plain text for the controls.

    Normally this is the system clipboard (X11's CLIPBOARD selection on Linux). Without
    a display there is no X11 clipboard at all, and JUCE would dereference a missing
    display, so headless tests put a Substitute in place. Message thread only.
*/
namespace clipboard
{
    void copyText (const juce::String& text);
    juce::String text();

    /** While one lives, copy and paste use its `contents` instead of the system
        clipboard. The newest one wins; each restores the previous one when it goes. */
    class Substitute
    {
    public:
        explicit Substitute (juce::String initialContents = {});
        ~Substitute();

        juce::String contents;

    private:
        Substitute* previous;

        JUCE_DECLARE_NON_COPYABLE (Substitute)
    };
} // namespace clipboard

} // namespace velko
