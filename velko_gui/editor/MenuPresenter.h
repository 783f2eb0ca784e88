#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace velko
{

/** Shows the editor's popup menus asynchronously. JUCE's own asynchronous menu needs a
    display; tests put in a presenter of their own that keeps the menu and answers later,
    as a person would after the editor has perhaps gone. Message thread only. */
struct MenuPresenter
{
    /** Called with the chosen item's id, or 0 when the menu was dismissed. */
    using Completion = std::function<void (int result)>;
    using Presenter = std::function<void (juce::PopupMenu, const juce::PopupMenu::Options&, Completion)>;

    /** Empty: menus open through juce::PopupMenu::showMenuAsync. */
    static Presenter& replacement();

    static void show (juce::PopupMenu menu, const juce::PopupMenu::Options& options, Completion completion);
};

} // namespace velko
