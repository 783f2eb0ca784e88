#pragma once

// Every icon of the set by name, for the tests that go through all of them.

#include "velko_gui/Icons.h"

#include <utility>
#include <vector>

namespace icontest
{

inline std::vector<std::pair<const char*, juce::Path>> allIcons()
{
    namespace icons = velko::icons;
    return {
        { "chevronLeft", icons::chevronLeft() },
        { "chevronRight", icons::chevronRight() },
        { "chevronDown", icons::chevronDown() },
        { "undo", icons::undo() },
        { "redo", icons::redo() },
        { "headphones", icons::headphones() },
        { "cross", icons::cross() },
        { "save", icons::save() },
        { "settings", icons::settings() },
        { "power", icons::power() },
        { "copy", icons::copy() },
        { "logoMark", icons::logoMark() },
        { "brandMark", icons::brandMark() },
        { "kavri", icons::product ("Kavri") },
    };
}

} // namespace icontest
