#pragma once

#include <optional>

namespace juce
{
template <typename ValueType>
class Point;
template <typename ValueType>
class Rectangle;
}

namespace juce
{
class ComponentPeer;
}

namespace velko
{

/** Whether the window system shows `peer`'s window at all. On X11: the window and
    every window it sits in are mapped (map_state IsViewable; a host that hides a
    plug-in's window unmaps its own window around it), and it is not minimised.

    A round trip to the display server, on a connection of its own: ask a few times a
    second, not every frame. True where it cannot tell (no display, a window that has
    gone). Message thread only.
*/
bool isPeerViewable (juce::ComponentPeer& peer);

/** The size on the screen, in physical pixels, of the top-level window that `peer`'s
    window sits in, with the window manager's frame: the size of the window just below
    the root (a reparenting window manager's frame), plus the frame extents the window
    manager announces on it where it draws the frame outside the window
    (_NET_FRAME_EXTENTS). For a window that is itself top-level this is its own size and
    frame.

    A round trip on the same connection of its own as isPeerViewable, whose errors (a
    window destroyed meanwhile) are kept from the process's X error handler. Nothing
    where it cannot tell. Message thread only.
*/
std::optional<juce::Point<int>> outerWindowSize (juce::ComponentPeer& peer);

/** Where that top-level window is on the screen, with the window manager's frame, in
    physical pixels from the root window's top-left corner. Nothing where it cannot tell.
    Same connection and thread as outerWindowSize.
*/
std::optional<juce::Rectangle<int>> outerWindowBounds (juce::ComponentPeer& peer);

/** Where that top-level window itself is, its top-left corner (border included, no frame
    the window manager announces outside it) in physical pixels from the root's. A window
    manager that hides a window it framed gives it back to the root at its frame's place
    and frames it there again when it shows (ICCCM, by the window's gravity: the default
    keeps the top-left corner), so a window shown again where it was hidden has the same
    place, whether or not a frame is around it at the moment. Nothing where it cannot
    tell. Same connection and thread as outerWindowSize.
*/
std::optional<juce::Point<int>> outerWindowPlace (juce::ComponentPeer& peer);

/** Asks for that top-level window to be moved so that its frame's top-left corner is at
    `topLeft` (physical pixels from the root's top-left), as its own toolkit moves it: the
    window manager, where there is one, moves the frame; without one the window moves
    itself. The host hears of the move as of any the window manager makes. False where
    nothing was asked (no display, a window gone). Same connection and thread as
    outerWindowSize.
*/
bool moveOuterWindow (juce::ComponentPeer& peer, juce::Point<int> topLeft);

} // namespace velko
