#pragma once

#include "velko_gui/Theme.h"
#include "velko_plugin/VelkoProcessor.h"
#include <functional>

namespace velko
{

/** The strip along the top of an editor, 52 pixels high at the design size, over the
    processor whose presets, undo history and A/B comparison it shows, with the
    product's title. It holds the editor's hooks for its settings menu: the shell
    answers `onScale` and `onSkin`, and a product appends its own entries through
    `extendSettingsMenu`. Message thread only.
*/
class HeaderBar : public juce::Component
{
public:
    HeaderBar (VelkoProcessor& processor, const juce::String& title);
    ~HeaderBar() override;

    /** A scale picked for the interface size. */
    std::function<void (float scale)> onScale;
    /** The product's entries of the settings menu, appended to `menu`. */
    std::function<void (juce::PopupMenu& menu)> extendSettingsMenu;
    /** A skin picked by the user. */
    std::function<void (Skin skin)> onSkin;

    //==============================================================================
    void paint (juce::Graphics&) override;

private:
    VelkoProcessor& processor;
    juce::String title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};

} // namespace velko
