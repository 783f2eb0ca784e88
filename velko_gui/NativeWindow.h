#pragma once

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

} // namespace velko
