/*
 * Copies a rectangle of the X11 root window into a row-by-row buffer of opaque 0xAARRGGBB pixels.
 * The rectangle is clipped to the screen, read as one image, and each pixel's channels are scaled
 * to 8 bits through the image's colour masks. Failures return false with a reason in error.
 */
#include "tools/ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>

namespace velko::host
{

namespace
{
    /** The shift that moves a channel mask's lowest bit to bit 0. */
    int shiftOf (unsigned long mask)
    {
        int shift = 0;

        // The zero test ends the loop for an empty mask, which has no set bit to find. A mask of
        // 0xff00 gives 8.
        while (mask != 0 && (mask & 1u) == 0)
        {
            mask >>= 1;
            ++shift;
        }

        return shift;
    }

    std::uint32_t channel (unsigned long pixel, unsigned long mask)
    {
        // Scaled to 8 bits whatever the mask's width (8 bits on every display we use).
        const auto value = (pixel & mask) >> shiftOf (mask);
        const auto maximum = mask >> shiftOf (mask);
        // Adding half the maximum rounds to nearest: with mask 0xf800 the maximum is 31, so a
        // value of 16 becomes (4080 + 15) / 31 = 132. An empty mask gives 0 instead of dividing by
        // zero.
        return maximum == 0 ? 0u : (std::uint32_t) ((value * 255u + maximum / 2) / maximum);
    }
} // namespace

bool grabScreen (int x, int y, int width, int height, std::vector<std::uint32_t>& pixels, std::string& error)
{
    // Filled before any check, so parts off the screen stay opaque black and the buffer has the
    // requested size even on failure.
    pixels.assign ((size_t) std::max (0, width) * (size_t) std::max (0, height), 0xff000000u);

    if (width <= 0 || height <= 0)
    {
        error = "nothing to grab";
        return false;
    }

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        error = "cannot open the X display";
        return false;
    }

    const auto root = DefaultRootWindow (display);
    const int screenWidth = DisplayWidth (display, DefaultScreen (display));
    const int screenHeight = DisplayHeight (display, DefaultScreen (display));

    // XGetImage fails for a rectangle that leaves the screen: read the part on it.
    const int left = std::max (0, x), top = std::max (0, y);
    const int right = std::min (screenWidth, x + width), bottom = std::min (screenHeight, y + height);
    bool ok = right > left && bottom > top;

    if (! ok)
        error = "the rectangle is off the screen";

    if (ok)
    {
        auto* image = XGetImage (display, root, left, top, (unsigned int) (right - left), (unsigned int) (bottom - top),
                                 AllPlanes, ZPixmap);

        if (image == nullptr)
        {
            error = "XGetImage failed";
            ok = false;
        }
        else
        {
            for (int row = top; row < bottom; ++row)
            {
                for (int column = left; column < right; ++column)
                {
                    const auto pixel = XGetPixel (image, column - left, row - top);
                    // The image starts at the clipped corner, the buffer at the requested one.
                    // With x = -10, screen column 0 is image column 0 but buffer column 10.
                    pixels[(size_t) (row - y) * (size_t) width + (size_t) (column - x)] =
                        0xff000000u | (channel (pixel, image->red_mask) << 16)
                        | (channel (pixel, image->green_mask) << 8) | channel (pixel, image->blue_mask);
                }
            }

            XDestroyImage (image);
        }
    }

    // Reached on success and failure alike once the display is open.
    XCloseDisplay (display);
    return ok;
}

} // namespace velko::host
