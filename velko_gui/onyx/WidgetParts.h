#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

#include "velko_gui/onyx/Finish.h"

// Small pieces the onyx widgets share.

namespace velko::onyx
{

/** The finish a widget's `getFinish` gives, purple when it is empty. */
inline Finish finishOr (const std::function<Finish()>& getFinish)
{
    return getFinish ? getFinish() : Finish::purple;
}

/** The keyboard-focus outline of an onyx widget: the local bounds inset by half a
    pixel, in pearl, 1.5 pixels wide. */
void paintFocusRing (juce::Graphics& g, const juce::Component& widget, float cornerSize);

} // namespace velko::onyx
