/*
 * Turns each editor's notices about its window into atomic counts shared by the whole module.
 * Three counts say how many editors are in a state now and go up and down; the other five only
 * grow. Each probe keeps its own states as plain flags, and its destructor gives back the ones
 * still set.
 */
#include "velko_gui/editor/PlacementProbe.h"

#include <atomic>
#include <cstring>

namespace velko
{

namespace
{
    struct Count
    {
        const char* name;
        std::atomic<int> value { 0 };
    };

    // Over all editors of the module. Sequentially consistent: a reader on another thread
    // sees an editor's states change in the order it changed them.
    Count editorsHidden { "hidden" }, editorsMeasuring { "measuring" }, editorsChecking { "checking" },
        hidesNoticed { "hides" }, showsNoticed { "shows" }, roomsMeasured { "measured" }, checksEnded { "checks" },
        windowsMoved { "moves" };

    Count* const allCounts[] { &editorsHidden, &editorsMeasuring, &editorsChecking, &hidesNoticed,
                               &showsNoticed, &roomsMeasured, &checksEnded, &windowsMoved };

    // Enters or leaves one of the states counted over the open editors.
    void setState (bool& state, bool shouldBe, Count& count) noexcept
    {
        // A repeated notice adds nothing, so a check started twice needs only one end to bring the
        // count back.
        if (state == shouldBe)
            return;

        state = shouldBe;
        count.value += shouldBe ? 1 : -1;
    }
} // namespace

PlacementProbe::~PlacementProbe()
{
    setState (hidden, false, editorsHidden);
    setState (measuringNow, false, editorsMeasuring);
    setState (checkingNow, false, editorsChecking);
}

void PlacementProbe::windowHidden()
{
    // Two notices in a row raise "hides" by 2 but "hidden" by 1.
    ++hidesNoticed.value;
    setState (hidden, true, editorsHidden);
}

void PlacementProbe::windowShownAgain()
{
    ++showsNoticed.value;
    setState (hidden, false, editorsHidden);
}

void PlacementProbe::measuring()
{
    setState (measuringNow, true, editorsMeasuring);
}

void PlacementProbe::measured (bool gotRoom)
{
    // Counted before the state is left, so a reader who sees the measurement end finds its room
    // counted.
    if (gotRoom)
        ++roomsMeasured.value;

    setState (measuringNow, false, editorsMeasuring);
}

void PlacementProbe::checking()
{
    setState (checkingNow, true, editorsChecking);
}

void PlacementProbe::checked (bool movedWindow)
{
    // An end without a start is ignored and counts neither a check nor a move.
    if (! checkingNow)
        return;

    ++checksEnded.value;
    if (movedWindow)
        ++windowsMoved.value;

    setState (checkingNow, false, editorsChecking);
}

} // namespace velko

int velkoEditorPlacement (const char* name)
{
    if (name == nullptr)
        return -1;

    for (const auto* count : velko::allCounts)
        if (std::strcmp (count->name, name) == 0)
            return count->value.load();

    return -1;
}
