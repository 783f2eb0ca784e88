#include "support/gui/DisplayFlush.h"

// Apart from the other helpers: JUCE's X11 declarations bring Xlib's macros (None,
// Bool, Status), which clash with names in gtest.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{

void flushDisplay()
{
    if (auto* system = juce::XWindowSystem::getInstanceWithoutCreating(); system != nullptr && system->getDisplay() != nullptr)
        juce::X11Symbols::getInstance()->xFlush (system->getDisplay());
}

} // namespace testsupport
