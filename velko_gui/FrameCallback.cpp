#include "velko_gui/FrameCallback.h"

#include "velko_gui/FramePacing.h"
#include "velko_gui/NativeWindow.h"

#include <algorithm>
#include <memory>

namespace velko
{

namespace
{
    // Every live frame callback of the process, oldest first. Message thread only.
    std::vector<FrameCallback*>& liveCallbacks()
    {
        static std::vector<FrameCallback*> callbacks;
        return callbacks;
    }

    // How many callbacks have been destroyed so far: a run of frames looks up whether
    // the callbacks it has yet to call are still live only when this has moved.
    juce::uint64 destroyedCallbacks = 0;

    /** Runs, in the order they were created, the callbacks live now for which `chosen`
        is true, with the frame time `seconds`; returns how many ran. A frame may create
        or destroy callbacks: new ones run from the next frame, destroyed ones never
        again. `list` is scratch space: once it is large enough, nothing allocates. */
    template <typename Chosen>
    int runFrames (std::vector<FrameCallback*>& list, double seconds, Chosen&& chosen)
    {
        const auto& live = liveCallbacks();
        list.assign (live.begin(), live.end());
        const auto destroyedBefore = destroyedCallbacks;
        int count = 0;

        for (auto* callback : list)
        {
            if (destroyedCallbacks != destroyedBefore && std::find (live.begin(), live.end(), callback) == live.end())
                continue;

            if (chosen (*callback))
            {
                callback->frame (seconds);
                ++count;
            }
        }

        return count;
    }
} // namespace

//==============================================================================
/** The display's frames of one window: a listener on its peer that paces them and
    runs the callbacks of the components in that window. One per window that has frame
    callbacks; it goes when the last of them leaves the window. Message thread only. */
class FrameCallback::Window : private juce::ComponentPeer::VBlankListener
{
public:
    explicit Window (juce::ComponentPeer& windowPeer) : peer (&windowPeer), peerId (windowPeer.getUniqueID())
    {
        peer->addVBlankListener (this);
    }

    ~Window() override
    {
        for (auto* callback : liveCallbacks())
            if (callback->window == this)
                callback->window = nullptr;

        if (isAlive())
            peer->removeVBlankListener (this);
    }

    /** Whether the window can be seen at `seconds`: the last answer, or the window
        system's when one is due. Asked by every frame, and by work on timers of its own:
        frames stop while the window is hidden (JUCE's display timer stops), and that
        work must still find out. */
    bool isViewableAt (double seconds)
    {
        return viewability.isViewable (seconds, [this] { return isPeerViewable (*peer); });
    }

    void painted() noexcept { viewability.painted(); }

    /** This window's frames, when it has frame callbacks. */
    static Window* find (const juce::ComponentPeer* windowPeer)
    {
        for (auto& window : all())
            if (window->peer == windowPeer && window->isAlive())
                return window.get();
        return nullptr;
    }

    static Window& forPeer (juce::ComponentPeer& windowPeer)
    {
        if (auto* window = find (&windowPeer))
            return *window;
        return *all().emplace_back (std::make_unique<Window> (windowPeer));
    }

    /** Lets go of the windows that have gone, and of those no callback is in any more
        (except one whose frame is running: it goes at a later call). */
    static void releaseUnused()
    {
        auto& windows = all();
        const auto& live = liveCallbacks();
        const auto unused = [&live] (const std::unique_ptr<Window>& window) {
            return ! window->ticking
                   && (! window->isAlive()
                       || std::none_of (live.begin(), live.end(), [&window] (auto* c) { return c->window == window.get(); }));
        };
        windows.erase (std::remove_if (windows.begin(), windows.end(), unused), windows.end());
    }

private:
    static std::vector<std::unique_ptr<Window>>& all()
    {
        static std::vector<std::unique_ptr<Window>> windows;
        return windows;
    }

    // A peer is deleted without telling its listeners (and a new one may take its
    // address): its id says whether it is still the one listened to.
    bool isAlive() const { return juce::ComponentPeer::isValidPeer (peer) && peer->getUniqueID() == peerId; }

    void onVBlank() override
    {
        const auto seconds = now();
        if (! isViewableAt (seconds))
            return;

        if (! cap.admit (seconds))
            return;

        const juce::ScopedValueSetter<bool> running (ticking, true);
        runFrames (list, seconds, [this] (const FrameCallback& callback) { return callback.window == this; });
    }

    juce::ComponentPeer* const peer;
    const juce::uint32 peerId;
    ViewabilityCheck viewability;
    FrameRateCap cap { maxFramesPerSecond };
    std::vector<FrameCallback*> list;
    bool ticking = false;
};

//==============================================================================
FrameCallback::FrameCallback (juce::Component& owner, std::function<void (double)> onFrame)
    : component (owner),
      callback (std::move (onFrame))
{
    liveCallbacks().push_back (this);
    component.addComponentListener (this);
    attachToWindow();
}

FrameCallback::~FrameCallback()
{
    component.removeComponentListener (this);

    auto& callbacks = liveCallbacks();
    callbacks.erase (std::remove (callbacks.begin(), callbacks.end(), this), callbacks.end());
    ++destroyedCallbacks;
    Window::releaseUnused();
}

void FrameCallback::frame (double seconds)
{
    if (callback)
        callback (seconds);
}

double FrameCallback::now()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

int FrameCallback::frameAll (juce::Component& root, double seconds)
{
    std::vector<FrameCallback*> list;
    return runFrames (list, seconds, [&root] (const FrameCallback& callback) {
        const auto& owner = callback.getComponent();
        return &owner == &root || root.isParentOf (&owner);
    });
}

bool FrameCallback::isWindowViewable (const juce::Component& component)
{
    auto* window = Window::find (component.getPeer());
    return window == nullptr || window->isViewableAt (now());
}

void FrameCallback::windowPainted (const juce::Component& component)
{
    if (auto* window = Window::find (component.getPeer()))
        window->painted();
}

void FrameCallback::componentParentHierarchyChanged (juce::Component&)
{
    attachToWindow();
}

void FrameCallback::attachToWindow()
{
    auto* peer = component.getPeer();
    window = peer != nullptr ? &Window::forPeer (*peer) : nullptr;
    Window::releaseUnused();
}

} // namespace velko
