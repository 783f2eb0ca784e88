/*
 * Opens popup menus through one static presenter slot, or through JUCE's asynchronous menu while
 * that slot is empty.
 */
#include "velko_gui/editor/MenuPresenter.h"

namespace velko
{

MenuPresenter::Presenter& MenuPresenter::replacement()
{
    static Presenter presenter;
    return presenter;
}

void MenuPresenter::show (juce::PopupMenu menu, const juce::PopupMenu::Options& options, Completion completion)
{
    if (auto& presenter = replacement())
        presenter (std::move (menu), options, std::move (completion));
    else
        menu.showMenuAsync (options, [completion = std::move (completion)] (int result) {
            // A caller may pass no completion; calling an empty std::function would throw.
            if (completion != nullptr)
                completion (result);
        });
}

} // namespace velko
