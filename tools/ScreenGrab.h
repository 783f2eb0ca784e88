#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velko::host
{

/** Reads what the X display shows in the rectangle (x, y, width, height) of its root
    window, as 0xAARRGGBB pixels row by row (opaque). The part of the rectangle outside
    the screen is left black. Knows nothing of JUCE, whose headers clash with Xlib's
    macros. False, with the reason in `error`, when there is no display or the read
    failed.
*/
bool grabScreen (int x, int y, int width, int height, std::vector<std::uint32_t>& pixels, std::string& error);

} // namespace velko::host
