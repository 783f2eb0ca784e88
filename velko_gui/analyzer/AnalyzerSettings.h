#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velko
{

/** The analyzer's user choices, shared by every analyzer of the process and never
    saved: a change in one editor's menu shows in all open analyzers on their next
    frame, and each new process starts from the defaults. Written and read on the
    message thread; the values are atomics so that no reader needs a lock. */
struct AnalyzerSettings
{
    enum View : int
    {
        preAndPost = 0,
        postOnly = 1,
        preOnly = 2,
        off = 3
    };
    enum Speed : int
    {
        slow = 0,
        medium = 1,
        fast = 2
    };

    static constexpr float maxRangeDb = 140.0f;
    static constexpr float maxTiltDb = 9.0f;
    static constexpr float defaultTiltDb = 4.5f;

    static int view() noexcept;
    static int speed() noexcept;
    static bool frozen() noexcept;
    static float rangeDb() noexcept; // 0: the analyzer's own level span
    static float tiltDb() noexcept;  // dB per octave around 1 kHz

    static void setView (View) noexcept;
    static void setSpeed (Speed) noexcept;
    static void setFrozen (bool) noexcept;
    static void setRangeDb (float) noexcept; // clamped to 0..140
    static void setTiltDb (float) noexcept;  // clamped to 0..9

    /** Both traces, medium speed, not frozen, the default range and slope. */
    static void reset() noexcept;

    /** The settings menu of an analyzer: view (with both queues, or "Show" and "Off"
        for one), freeze, speed, range, slope and reset. Its items act on the
        settings alone, so the menu may outlive the analyzer that built it. */
    static juce::PopupMenu createMenu (bool hasBothQueues);
};

} // namespace velko
