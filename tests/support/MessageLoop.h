#pragma once

#include <functional>

namespace testsupport
{

/** Runs the message loop for `milliseconds` (timers and async callbacks run). */
void pumpMessages (int milliseconds);

/** Runs the message loop until `done` holds (true) or `timeoutMs` have passed (false):
    what the message thread does soon holds on a busy machine too. */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 2000);

/** Delivers every message already posted, and returns once none is left. */
void dispatchPendingMessages();

} // namespace testsupport
