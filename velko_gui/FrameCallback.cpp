#include "velko_gui/FrameCallback.h"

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
} // namespace

FrameCallback::FrameCallback (juce::Component& owner, std::function<void (double)> onFrame)
    : component (owner),
      callback (std::move (onFrame)),
      attachment (&owner, [this] { frame (now()); })
{
    liveCallbacks().push_back (this);
}

FrameCallback::~FrameCallback()
{
    auto& callbacks = liveCallbacks();
    callbacks.erase (std::remove (callbacks.begin(), callbacks.end(), this), callbacks.end());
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
    // A frame may create or destroy callbacks (a component that builds a child, or
    // closes a popup): run those that were live at the start and are still live.
    const auto snapshot = liveCallbacks();
    int count = 0;

    for (auto* callback : snapshot)
    {
        const auto& live = liveCallbacks();
        if (std::find (live.begin(), live.end(), callback) == live.end())
            continue;

        auto& owner = callback->getComponent();
        if (&owner == &root || root.isParentOf (&owner))
        {
            callback->frame (seconds);
            ++count;
        }
    }

    return count;
}

} // namespace velko
