#include "velko_gui/FramePacing.h"

namespace velko
{

bool FrameRateCap::admit (double seconds) noexcept
{
    // How long before the deadline this tick comes. Up to a quarter period early it
    // counts (timer jitter); earlier, it falls between two frames. A frame never sets
    // the deadline more than 1.25 periods ahead, so a tick further before it than that
    // comes from a clock that went back.
    const auto early = deadline - seconds;
    if (early > 0.25 * period && early <= 1.25 * period)
        return false;

    // Behind by a whole period (a slow display, a stall, the first frame) or a clock
    // that went back: the next frame is due a period from this one.
    const auto onTime = early > -period && early <= 0.25 * period;
    deadline = onTime ? deadline + period : seconds + period;
    return true;
}

bool ViewabilityCheck::isViewable (double seconds, const std::function<bool()>& ask)
{
    if (! askedAt.has_value())
        askedAt = seconds;

    // A clock that went back asks again rather than waiting for it to catch up.
    if (askNow || seconds - *askedAt >= intervalSeconds || seconds < *askedAt)
    {
        viewable = ask();
        askedAt = seconds;
        askNow = false;
    }

    return viewable;
}

void ViewabilityCheck::painted() noexcept
{
    if (! viewable)
        askNow = true;
}

} // namespace velko
