#pragma once

namespace testsupport
{

/** Sends the requests JUCE has queued on its X connection (a window mapped or unmapped)
    to the server now. JUCE leaves them there until it next reads events or paints; a
    host's toolkit sends its own at once. */
void flushDisplay();

} // namespace testsupport
