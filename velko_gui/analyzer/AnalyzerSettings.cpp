/*
 * Keeps the analyzer display choices in one process-wide set of atomics and builds the menu that
 * edits them. The setters for range and slope clamp before they store, so a reader never gets a
 * value outside the limits. Nobody is notified of a change: it is seen when a value is next read.
 */
#include "velko_gui/analyzer/AnalyzerSettings.h"

#include <atomic>
#include <cmath>

namespace velko
{

namespace
{
    struct Values
    {
        std::atomic<int> view { AnalyzerSettings::preAndPost };
        std::atomic<int> speed { AnalyzerSettings::medium };
        std::atomic<bool> frozen { false };
        std::atomic<float> rangeDb { 0.0f };
        std::atomic<float> tiltDb { AnalyzerSettings::defaultTiltDb };
    };

    // A function-local static is built on the first call, so the values are ready even for a
    // caller that runs during static initialisation.
    Values& values() noexcept
    {
        static Values v;
        return v;
    }

    // Zero must stay inside the limits, since it stands for the default range; a negative request
    // such as -5 becomes 0 and so selects that default.
    float clampRange (float db) noexcept { return juce::jlimit (0.0f, AnalyzerSettings::maxRangeDb, db); }
    float clampTilt (float db) noexcept { return juce::jlimit (0.0f, AnalyzerSettings::maxTiltDb, db); }
} // namespace

int AnalyzerSettings::view() noexcept { return values().view.load(); }
int AnalyzerSettings::speed() noexcept { return values().speed.load(); }
bool AnalyzerSettings::frozen() noexcept { return values().frozen.load(); }
float AnalyzerSettings::rangeDb() noexcept { return values().rangeDb.load(); }
float AnalyzerSettings::tiltDb() noexcept { return values().tiltDb.load(); }

void AnalyzerSettings::setView (View v) noexcept { values().view.exchange (v); }
void AnalyzerSettings::setSpeed (Speed s) noexcept { values().speed.exchange (s); }
void AnalyzerSettings::setFrozen (bool f) noexcept { values().frozen.exchange (f); }
void AnalyzerSettings::setRangeDb (float db) noexcept { values().rangeDb.exchange (clampRange (db)); }
void AnalyzerSettings::setTiltDb (float db) noexcept { values().tiltDb.exchange (clampTilt (db)); }

void AnalyzerSettings::reset() noexcept
{
    setView (preAndPost);
    setSpeed (medium);
    setFrozen (false);
    setRangeDb (0.0f);
    setTiltDb (defaultTiltDb);
}

juce::PopupMenu AnalyzerSettings::createMenu (bool hasBothQueues)
{
    juce::PopupMenu menu;
    const auto currentView = view();

    // The choice is captured by value, because an item's action runs after this function has
    // returned.
    auto addView = [&] (const juce::String& text, View v) {
        menu.addItem (text, true, currentView == v, [v] { setView (v); });
    };

    addView (hasBothQueues ? "Show pre + post" : "Show", preAndPost);
    if (hasBothQueues)
    {
        addView ("Show post only", postOnly);
        addView ("Show pre only", preOnly);
    }
    addView ("Off", off);
    menu.addSeparator();

    // The action reads the flag again when clicked, so it flips the state of that moment and not
    // the one ticked when the menu was built.
    menu.addItem ("Freeze", true, frozen(), [] { setFrozen (! frozen()); });

    const auto currentSpeed = speed();
    auto addSpeed = [&] (const juce::String& text, Speed s) {
        menu.addItem (text, true, currentSpeed == s, [s] { setSpeed (s); });
    };
    addSpeed ("Speed: slow", slow);
    addSpeed ("Speed: medium (default)", medium);
    addSpeed ("Speed: fast", fast);
    menu.addSeparator();

    const auto currentRange = rangeDb();
    // Exact comparison works for the range ticks: 0, 60, 90 and 120 are exact as floats and pass
    // the clamp unchanged.
    menu.addItem ("Range: default", true, currentRange == 0.0f, [] { setRangeDb (0.0f); });
    for (const int db : { 60, 90, 120 })
        menu.addItem ("Range: " + juce::String (db) + " dB", true, currentRange == (float) db,
                      [db] { setRangeDb ((float) db); });
    menu.addSeparator();

    const auto currentTilt = tiltDb();
    for (const float db : { 0.0f, 3.0f, defaultTiltDb, 6.0f })
    {
        const auto isDefault = db == defaultTiltDb;
        const auto text = "Slope: " + juce::String (db, isDefault ? 1 : 0) + " dB/oct" + (isDefault ? " (default)" : "");
        // The offered slopes lie at least 1.5 apart, so the 0.01 tolerance ticks one item at most.
        menu.addItem (text, true, std::abs (currentTilt - db) < 0.01f, [db] { setTiltDb (db); });
    }
    menu.addSeparator();

    menu.addItem ("Reset analyzer", [] { reset(); });
    return menu;
}

} // namespace velko
