// The editor of the built bundle in a real window, through the test host: audio played
// through the plug-in on an audio thread, the host resizing the window, real X pointer
// events from xdotool, screenshots read back from the display. They run under
// scripts/xvfb-run.sh with VELKO_WINDOW_TESTS=1 on a screen large enough for the
// editor at three times its size; the screenshots of each step stay in
// <build>/snapshots/window for a person to look at.
//
// Places are in the editor's pixels at its design size (960 x 640), from the layout:
// the band screen below the 52-pixel header, the control plate over its lower part,
// the output strip at the right edge.
#include "HostRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using hostrun::bundlePath;
using hostrun::HostRun;
using hostrun::Record;

// The low band's threshold diamond at its default -20 dB: 18 pixels inside the first
// crossover (120 Hz), on the threshold scale (0 dB at 132, -60 dB 10 above the plate).
constexpr int diamondX = 208, diamondY = 270;
constexpr int pixelsPerTenDb = 43;
// The header's undo button, and its settings button.
constexpr int undoX = 750, undoY = 25;
const juce::Point<int> settingsButton { 934, 25 };
// A spot of bare stone on the control plate, and one on the output strip.
const juce::Point<int> plateStone { 232, 468 }, stripStone { 884, 300 };
// The violet stone the two show there at any size, and how far from it that stays: what
// appears once the plates have rendered on the editor's threads, longer after it opens on
// a loaded machine.
const juce::String plateFinish { "5a577a" }, stripFinish { "343050" };
constexpr int finishTolerance = 12;
// The left tube of the output meter, and the band screen above the plate.
const juce::Rectangle<int> meterTube { 910, 150, 12, 200 };
const juce::Rectangle<int> screenAbovePlate { 10, 70, 850, 370 };

const juce::File shotFolder { KAVRI_SHOT_DIR };

struct WindowedEditor : ::testing::Test
{
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("VELKO_WINDOW_TESTS", {}) != "1")
            GTEST_SKIP() << "needs a display: run through scripts/xvfb-run.sh with VELKO_WINDOW_TESTS=1";
    }

    /** The host's editor command with `steps`, screenshots named after the test. */
    HostRun editor (const juce::String& steps, const juce::StringArray& options = {})
    {
        juce::StringArray args { "editor", bundlePath, "--shots", shotFolder.getFullPathName(), "--steps", steps };
        args.addArray (options);
        return hostrun::runHost (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    }

    static juce::String shotName (const juce::String& step)
    {
        return juce::String (::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + step;
    }

    static juce::Image shot (const HostRun& run, const juce::String& step)
    {
        for (const auto& record : run.all ("shot"))
            if (record.fields["name"] == shotName (step))
                return juce::ImageFileFormat::loadFrom (juce::File (record.fields["file"]));
        return {};
    }

    static juce::Point<int> sizeOf (const Record& record, const char* key)
    {
        const auto text = record.fields[key];
        return { text.upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                 text.fromFirstOccurrenceOf ("x", false, false).getIntValue() };
    }

    static bool isOnyxStone (juce::Colour c)
    {
        // The purple finish: a dark violet, blue above green, red above green.
        return c.getBlue() > c.getGreen() + 12 && c.getRed() > c.getGreen() && c.getBrightness() < 0.6f;
    }

    static int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return count;
    }

    static int brightPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y).getBrightness() > 0.45f ? 1 : 0;
        return count;
    }

    static float decibelsOf (const Record& param)
    {
        return param.fields["text"].upToFirstOccurrenceOf (" ", false, false).getFloatValue();
    }

    /** The steps that pick the "Interface size" entry `item` (0: 75 % ... 5: 200 %) from the
        settings menu of an editor shown at `scale`, with the keys a person can use there. */
    static juce::String pickSize (int item, float scale)
    {
        const auto button = (settingsButton.toFloat() * scale).roundToInt();
        auto steps = "click " + juce::String (button.x) + " " + juce::String (button.y) + "; key Down; key Right";
        for (int i = 0; i < item; ++i)
            steps << "; key Down";
        return steps + "; key Return";
    }

    static juce::Point<int> sizeOf (const juce::Image& picture) { return { picture.getWidth(), picture.getHeight() }; }

    /** The step that waits until the editor at `scale` shows the plate's stone `finish`
        at `place` (a point of the design size): its plates have rendered. */
    static juce::String plateDrawn (juce::Point<int> place, const juce::String& finish, double scale = 1.0)
    {
        return "drawn " + juce::String ((int) (place.x * scale)) + " " + juce::String ((int) (place.y * scale)) + " " + finish
               + " " + juce::String (finishTolerance);
    }

    static juce::Point<int> openedAt (const Record& editorRecord)
    {
        return { editorRecord.fields["width"].getIntValue(), editorRecord.fields["height"].getIntValue() };
    }

    // Ardour's toolbar above the plug-in's view.
    static constexpr int hostBar = 34;

    /** The size of the screen the tests run on. */
    static juce::Point<int> screenSize()
    {
        const auto screen = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("XVFB_SCREEN", "1280x1024x24"), "x", {});
        return { screen[0].getIntValue(), screen[1].getIntValue() };
    }

    /** Where Ardour 7 shows a plug-in window after a session saved while it was closed:
        the place GTK works out for the window's toolbar alone, near the screen's
        bottom-right corner when the mouse was there (415 and 97 pixels from the corner
        of a 1920 x 1200 screen). */
    static juce::Point<int> placeForToolbarAlone() { return screenSize() - juce::Point<int> (415, 97); }

    static juce::String stepAt (juce::Point<int> place) { return "at " + juce::String (place.x) + " " + juce::String (place.y); }

    static juce::Point<int> placeOf (const Record& where) { return { where.fields["x"].getIntValue(), where.fields["y"].getIntValue() }; }

    /** The host's window, as a "where" record tells, is on the screen and holds the whole
        editor of `editorSize` below the host's bar. */
    static void expectOnScreenAroundEditor (const Record& where, juce::Point<int> editorSize)
    {
        const juce::Rectangle<int> place { where.fields["x"].getIntValue(), where.fields["y"].getIntValue(),
                                           where.fields["width"].getIntValue(), where.fields["height"].getIntValue() };
        const auto screen = sizeOf (where, "screen");
        EXPECT_TRUE (juce::Rectangle<int> (screen.x, screen.y).contains (place)) << place.toString();
        EXPECT_EQ (editorSize + juce::Point<int> (0, hostBar), place.getBottomRight() - place.getPosition());
    }
};

//==============================================================================
TEST_F (WindowedEditor, OpensInOnyxShowsTheAudioPlayingAndFollowsTheHostsResizes)
{
    // The stone plates render on background threads and appear a moment after the
    // editor opens (longer on a loaded machine): the first picture waits for them.
    const auto run = editor (plateDrawn (plateStone, plateFinish) + "; " + plateDrawn (stripStone, stripFinish) + "; shot "
                             + shotName ("opened") + "; play on; wait 1500; shot " + shotName ("playing")
                             + "; wait 250; shot " + shotName ("playing-later") + "; size 576 384; shot " + shotName ("small")
                             + "; size 2880 1920; shot " + shotName ("large") + "; size 960 640");
    ASSERT_EQ (0, run.exitCode) << run.output;

    const auto opened = run.first ("editor");
    EXPECT_EQ ("960", opened.fields["width"]);
    EXPECT_EQ ("640", opened.fields["height"]);
    EXPECT_EQ ("1", opened.fields["shown"]);

    const auto silent = shot (run, "opened"), playing = shot (run, "playing"), later = shot (run, "playing-later");
    ASSERT_TRUE (silent.isValid() && playing.isValid() && later.isValid());
    EXPECT_EQ (960, silent.getWidth());
    EXPECT_TRUE (isOnyxStone (silent.getPixelAt (plateStone.x, plateStone.y))) << silent.getPixelAt (plateStone.x, plateStone.y).toString();
    EXPECT_TRUE (isOnyxStone (silent.getPixelAt (stripStone.x, stripStone.y))) << silent.getPixelAt (stripStone.x, stripStone.y).toString();

    // Playing, the traces move between two screenshots and the meter's tube lights up.
    EXPECT_GT (differingPixels (playing, later, screenAbovePlate), 2000);
    EXPECT_LT (brightPixels (silent, meterTube), 20);
    EXPECT_GT (brightPixels (playing, meterTube), 400);

    // The host's resizes: the plug-in takes them in its proportions, and its picture
    // follows (the plate's stone where the layout puts it at that scale).
    const auto sizes = run.all ("size");
    ASSERT_EQ (3u, sizes.size());
    for (const auto& [record, scale, name] : { std::tuple { sizes[0], 0.6f, "small" }, std::tuple { sizes[1], 3.0f, "large" } })
    {
        SCOPED_TRACE (name);
        const auto got = sizeOf (record, "got");
        EXPECT_EQ (sizeOf (record, "asked"), got);
        EXPECT_NEAR (1.5, (double) got.x / (double) got.y, 0.005);

        const auto picture = shot (run, name);
        ASSERT_EQ (got, juce::Point<int> (picture.getWidth(), picture.getHeight()));
        const auto stone = (plateStone.toFloat() * scale).roundToInt();
        EXPECT_TRUE (isOnyxStone (picture.getPixelAt (stone.x, stone.y))) << picture.getPixelAt (stone.x, stone.y).toString();
    }
}

TEST_F (WindowedEditor, ADiamondDraggedWithRealPointerEventsIsOneEditThatOneUndoTakesBack)
{
    const auto below = juce::String (diamondY + pixelsPerTenDb);
    const auto run = editor ("param Low Threshold; move " + juce::String (diamondX) + " " + juce::String (diamondY)
                             + "; down; move 208 280; move 208 300; move 208 " + below + "; up; param Low Threshold; gestures"
                             + "; shot " + shotName ("dragged") + "; click " + juce::String (undoX) + " " + juce::String (undoY)
                             + "; param Low Threshold; shot " + shotName ("undone"));
    ASSERT_EQ (0, run.exitCode) << run.output;

    const auto values = run.all ("param");
    ASSERT_EQ (3u, values.size()) << run.output;
    EXPECT_FLOAT_EQ (-20.0f, decibelsOf (values[0]));
    EXPECT_NEAR (-30.0f, decibelsOf (values[1]), 0.5f) << "the host reads the dragged value";
    EXPECT_FLOAT_EQ (-20.0f, decibelsOf (values[2])) << "one undo restores it";

    const auto gestures = run.first ("gestures");
    EXPECT_EQ ("1", gestures.fields["begins"]) << run.output;
    EXPECT_EQ ("1", gestures.fields["ends"]);
}

TEST_F (WindowedEditor, ClosingTheWindowDuringADragLeavesNoGestureOpen)
{
    const auto run = editor ("move " + juce::String (diamondX) + " " + juce::String (diamondY)
                             + "; down; move 208 290; gestures; shot " + shotName ("dragging") + "; close; gestures; up; cpu 1");
    ASSERT_EQ (0, run.exitCode) << run.output;

    const auto gestures = run.all ("gestures");
    ASSERT_EQ (2u, gestures.size());
    EXPECT_EQ ("1", gestures[0].fields["open"]) << "the drag is under way";
    EXPECT_EQ ("0", gestures[1].fields["open"]) << "and ends with the window";
    EXPECT_EQ ("1", gestures[1].fields["ends"]);

    // The measurement still ends, and reports, after the window has gone.
    EXPECT_EQ ("closed", run.first ("cpu").fields["size"]);
}

TEST_F (WindowedEditor, QuestionsAboutFocusedWindowsThatWentNeverEndAHostWhoseXErrorHandlerExits)
{
    // A GTK host's X error handler exits, and Xlib has one for the whole process. Windows
    // take the focus and go while the editor is told through XEmbed that it gains and
    // loses it: its questions about the focused window and its parents run into windows
    // that went before the question arrived (BadWindow). Playing, in two openings.
    const auto run = editor ("exitonxerror; play on; focusrace 300; close; open; focusrace 300; " + plateDrawn (plateStone, plateFinish)
                             + "; shot " + shotName ("after"));
    ASSERT_EQ (0, run.exitCode) << run.output;
    EXPECT_FALSE (run.output.contains ("X Window System error")) << run.output;

    const auto races = run.all ("focusrace");
    ASSERT_EQ (2u, races.size()) << run.output;
    for (const auto& race : races)
        EXPECT_GT (race.fields["errors"].getIntValue(), 0) << "no question ran into a window that went: " << run.output;

    const auto picture = shot (run, "after");
    ASSERT_TRUE (picture.isValid());
    EXPECT_TRUE (isOnyxStone (picture.getPixelAt (plateStone.x, plateStone.y))) << "the editor still paints";
}

TEST_F (WindowedEditor, OpeningAnOpenEditorAgainReopensIt)
{
    // The plug-in hands back the editor it has open; the host closes it first.
    const auto run = editor ("open; wait 100; close; open");
    ASSERT_EQ (0, run.exitCode) << run.output;
    EXPECT_EQ (3u, run.all ("editor").size()) << run.output;
}

TEST_F (WindowedEditor, OpensAndClosesTwentyTimesWithoutGrowing)
{
    // The first round fills what every later editor shares (fonts, the look-and-feel,
    // the allocator's pools); the later ones must not add to it. The allocator may
    // still take a fresh block of pages once, in either later round (a new thread's
    // arena, say): what leaks grows in every round.
    const auto run = editor ("cycle 20; cycle 20; cycle 20");
    ASSERT_EQ (0, run.exitCode) << run.output;

    const auto cycles = run.all ("cycle");
    ASSERT_EQ (3u, cycles.size());
    const auto growthOf = [] (const auto& cycle) {
        return cycle.fields["rssAfterKb"].getLargeIntValue() - cycle.fields["rssBeforeKb"].getLargeIntValue();
    };
    EXPECT_LT (std::min (growthOf (cycles[1]), growthOf (cycles[2])), 512) << run.output;
}

TEST_F (WindowedEditor, HiddenByTheHostItPaintsNothingWakesNoMoreThanClosedAndShowsAgain)
{
    // Ardour's close button hides a plug-in's window: the host unmaps its own window,
    // the editor lives on in it. Playing, then silence with the transport stopped (the
    // host keeps calling the plug-in): shown, hidden, shown again, hidden, closed; then
    // closed and playing again.
    const auto run = editor ("play on; wait 1500; wakes 2; hide; noticed; paints 2; wakes 3; show; noticed; paints 1; shot "
                             + shotName ("shown-again") + "; play off; hide; noticed; wakes 3; close; wait 500; wakes 3; "
                             + "play on; wait 500; wakes 3");
    ASSERT_EQ (0, run.exitCode) << run.output;

    const auto paints = run.all ("paints");
    ASSERT_EQ (2u, paints.size()) << run.output;
    EXPECT_EQ ("0", paints[0].fields["images"]) << "nothing reaches the display while hidden";
    EXPECT_GT (paints[1].fields["images"].getIntValue(), 30) << "frames paint again once shown";

    // Shown again the window is whole (the display asked for all of it), audio playing.
    const auto picture = shot (run, "shown-again");
    ASSERT_TRUE (picture.isValid());
    EXPECT_TRUE (isOnyxStone (picture.getPixelAt (plateStone.x, plateStone.y)));
    EXPECT_GT (brightPixels (picture, meterTube), 400);

    // Counted in wake-ups of the plug-in's threads, which load does not change. Shown, the
    // display's timer wakes them at its rate (100 Hz here); hidden, it stops, and so does
    // everything of the editor's: what is left is the timers that run with no editor (the
    // latency report, ten times a second while the host plays and once a second while it
    // is stopped, and the parameter state), as with the editor closed in the same state.
    // (The host's own threads, the one running the plug-in's messages and window events
    // among them, are the host's: its window ticks on, hidden or not.)
    const auto wakes = run.all ("wakes");
    ASSERT_EQ (5u, wakes.size()) << run.output;
    const auto plugin = [&wakes] (size_t i) { return wakes[i].fields["plugin"].getDoubleValue(); };
    EXPECT_GT (plugin (0), plugin (4) + 30.0) << "the count sees the display's ticks: " << run.output;
    EXPECT_LE (plugin (1), plugin (4) + 5.0) << "hidden, playing: " << run.output;
    EXPECT_LE (plugin (2), plugin (3) + 5.0) << "hidden, stopped: " << run.output;
    EXPECT_LE (plugin (3), 50.0) << "closed: " << run.output;
}

TEST_F (WindowedEditor, ShownAgainItShowsTheAudioOfTheMomentNotWhatCameWhileHidden)
{
    // The tone plays on for a while after the window is hidden, then stops: the meter's
    // source and the analyzer's queues hold audio nobody saw. Shown again in silence,
    // the displays start from what plays now instead of replaying it.
    const auto run = editor ("wait 1000; shot " + shotName ("quiet") + "; play on; wait 1500; shot " + shotName ("playing")
                             + "; hide; noticed; wait 300; play off; wait 700; show; noticed; shot " + shotName ("shown-in-silence"));
    ASSERT_EQ (0, run.exitCode) << run.output;

    const auto quiet = shot (run, "quiet"), playing = shot (run, "playing"), shown = shot (run, "shown-in-silence");
    ASSERT_TRUE (quiet.isValid() && playing.isValid() && shown.isValid());
    EXPECT_GT (brightPixels (playing, meterTube), 400) << "the tone reaches the meter";
    EXPECT_LT (brightPixels (shown, meterTube), 20) << "the bars start from silence";
    // The band screen is as it was before anything played, the readouts that latch (the
    // bands' most gain reduction and its marks) apart: no spectrum of the old tone.
    EXPECT_LT (differingPixels (quiet, shown, screenAbovePlate), 4000);
    EXPECT_GT (differingPixels (quiet, playing, screenAbovePlate), 40000) << "the tone shows while playing";
}

TEST_F (WindowedEditor, HiddenByTheHostItFreesItsWindowsImageAndMakesItAnewWhenShown)
{
    // At 3x the plug-in's window is painted through an image of 2880 x 1920 pixels in X
    // shared memory, as the host's window around it is. Unpainted for 3 s a shown window
    // frees its image; a hidden one, playing or not, must too, or every window a host ever
    // hid keeps it. The process's shared memory is read shown, then waited on until both
    // images have gone (at most 30 s), and again after two seconds still hidden.
    constexpr juce::int64 imageKb = 2880 * 1920 * 4 / 1024;
    constexpr juce::int64 freedKb = imageKb / 10;
    const auto readNow = "shared 999999";
    const auto run = editor ("play on; wait 1500; " + juce::String (readNow) + "; hide; shared " + juce::String (freedKb)
                                 + "; paints 2; " + readNow + "; show; noticed; paints 1; shot " + shotName ("shown-again") + "; "
                                 + readNow,
                             { "--scale", "3" });
    ASSERT_EQ (0, run.exitCode) << run.output;

    const auto shared = run.all ("shared");
    ASSERT_EQ (4u, shared.size()) << run.output;
    const auto kb = [&shared] (size_t i) { return shared[i].fields["kb"].getLargeIntValue(); };
    EXPECT_GE (kb (0), imageKb) << "shown, the count sees the plug-in's image: " << run.output;
    EXPECT_LE (kb (1), freedKb) << "hidden, the images go: " << run.output;
    EXPECT_LE (kb (2), freedKb) << "and nothing makes them again while hidden: " << run.output;
    EXPECT_GE (kb (3), imageKb) << "shown again, the window paints through a new one: " << run.output;

    const auto paints = run.all ("paints");
    ASSERT_EQ (2u, paints.size()) << run.output;
    EXPECT_EQ ("0", paints[0].fields["images"]) << "freeing the image paints nothing";
    EXPECT_GT (paints[1].fields["images"].getIntValue(), 30) << "frames paint again once shown";

    const auto picture = shot (run, "shown-again");
    ASSERT_EQ (juce::Point<int> (2880, 1920), sizeOf (picture));
    EXPECT_TRUE (isOnyxStone (picture.getPixelAt (3 * plateStone.x, 3 * plateStone.y)));
    EXPECT_GT (brightPixels (picture, meterTube * 3), 3600) << "the whole window is painted again, audio playing";
}

TEST_F (WindowedEditor, OnAHiDpiDisplayItOpensAtTwiceTheSizeInPhysicalPixels)
{
    const auto run = editor ("play on; wait 1500; " + plateDrawn (plateStone, plateFinish, 2.0) + "; shot " + shotName ("playing") + "; cpu 1",
                             { "--scale", "2" });
    ASSERT_EQ (0, run.exitCode) << run.output;

    const auto picture = shot (run, "playing");
    ASSERT_EQ (juce::Point<int> (1920, 1280), juce::Point<int> (picture.getWidth(), picture.getHeight()));
    EXPECT_TRUE (isOnyxStone (picture.getPixelAt (2 * plateStone.x, 2 * plateStone.y)));
    EXPECT_GT (brightPixels (picture, meterTube * 2), 1600);

    // The measurement's report (its figures are for a person: no timing is asserted).
    const auto cpu = run.first ("cpu");
    EXPECT_EQ ("2", cpu.fields["scale"]);
    EXPECT_EQ ("1920x1280", cpu.fields["size"]);
    EXPECT_TRUE (cpu.fields["editor"].containsOnly ("0123456789.")) << run.output;
}

TEST_F (WindowedEditor, OnAHiDpiDisplayTheRealPointerReachesTheControlsUnderIt)
{
    // The editor takes the host's scale in its own size: the pointer's pixels still land
    // on the controls drawn under them. The footer's Bypass chip, the low band's
    // threshold diamond dragged 10 dB down, and 150 % from the menu.
    const auto at = [] (juce::Point<int> p) { return juce::String (2 * p.x) + " " + juce::String (2 * p.y); };
    const juce::Point<int> bypassChip { 904, 625 };
    const auto run = editor ("click " + at (bypassChip) + "; param Bypass; move " + at ({ diamondX, diamondY }) + "; down; move "
                                 + at ({ diamondX, diamondY + 20 }) + "; move " + at ({ diamondX, diamondY + pixelsPerTenDb })
                                 + "; up; param Low Threshold; shot " + shotName ("clicked") + "; " + pickSize (3, 2.0f)
                                 + "; wait 800; shot " + shotName ("150"),
                             { "--scale", "2" });
    ASSERT_EQ (0, run.exitCode) << run.output;

    const auto values = run.all ("param");
    ASSERT_EQ (2u, values.size()) << run.output;
    EXPECT_EQ ("On", values[0].fields["text"]);
    EXPECT_NEAR (-30.0f, decibelsOf (values[1]), 0.5f);
    EXPECT_EQ (juce::Point<int> (1920, 1280), sizeOf (shot (run, "clicked")));
    EXPECT_EQ (juce::Point<int> (2880, 1920), sizeOf (shot (run, "150")));
}
} // namespace

namespace
{
TEST_F (WindowedEditor, InAHostThatKeepsItsOpeningSizeASmallerPickTakesEffectAtTheNextOpening)
{
    // As in Ardour 7: 75 % from 100 %, then (in a session opened at 150 %) 100 % from 150 %.
    const juce::TemporaryFile state (".state");
    const juce::StringArray keeps { "--window", "keep-opening-size" };

    auto firstOptions = keeps;
    firstOptions.addArray ({ "--save-state", state.getFile().getFullPathName() });
    const auto first = editor (pickSize (0, 1.0f) + "; wait 800; shot " + shotName ("75-kept") + "; close; open; shot "
                                   + shotName ("75-reopened") + "; " + pickSize (3, 0.75f) + "; wait 800; shot "
                                   + shotName ("150-grown"),
                               firstOptions);
    ASSERT_EQ (0, first.exitCode) << first.output;
    EXPECT_EQ (juce::Point<int> (960, 640), sizeOf (shot (first, "75-kept"))) << "the host kept its size";
    EXPECT_EQ (juce::Point<int> (720, 480), openedAt (first.all ("editor").back())) << "the pick was saved";
    EXPECT_EQ (juce::Point<int> (720, 480), sizeOf (shot (first, "75-reopened")));
    EXPECT_EQ (juce::Point<int> (1440, 960), sizeOf (shot (first, "150-grown"))) << "a larger size takes effect at once";

    auto secondOptions = keeps;
    secondOptions.addArray ({ "--load-state", state.getFile().getFullPathName() });
    const auto second = editor (pickSize (1, 1.5f) + "; wait 800; shot " + shotName ("100-kept") + "; close; open", secondOptions);
    ASSERT_EQ (0, second.exitCode) << second.output;
    const auto openings = second.all ("editor");
    ASSERT_EQ (2u, openings.size());
    EXPECT_EQ (juce::Point<int> (1440, 960), openedAt (openings[0])) << "the session's state holds the pick";
    EXPECT_EQ (juce::Point<int> (1440, 960), sizeOf (shot (second, "100-kept")));
    EXPECT_EQ (juce::Point<int> (960, 640), openedAt (openings[1]));
}

// The window's place. The steps wait for the editor ("noticed", "settled"), whose own
// timing (its polls, the room it measures around it, the check of its place) a busy
// machine stretches; each wait's report counts what the plug-in's editors have done so
// far, so a test also sees that what it is about happened.
int countOf (const Record& record, const char* key)
{
    return record.fields[key].getIntValue();
}

/** How much a count grew from one report to a later one. */
int grewBy (const Record& earlier, const Record& later, const char* key)
{
    return countOf (later, key) - countOf (earlier, key);
}

TEST_F (WindowedEditor, OpenedPastTheScreensEdgeItEndsOnTheScreenAtEverySize)
{
    // As Ardour 7 reopens a plug-in's window after a session reload: at a place worked out
    // for its toolbar alone, near the screen's bottom-right corner. The size is
    // picked in a first opening (there too the window opens past the edge), then the
    // window opens again at the same place with it.
    const auto place = placeForToolbarAlone();
    const juce::StringArray host { "--window-at", juce::String (place.x) + "," + juce::String (place.y), "--host-bar", juce::String (hostBar) };

    for (const auto item : { 0, 1, 5 })
    {
        SCOPED_TRACE ("menu item " + juce::String (item));
        // The pointer first leaves the last run's click, where xdotool's wait for it to
        // arrive would never end.
        const auto run = editor ("settled; move 5 5; " + pickSize (item, 1.0f) + "; wait 800; close; open; settled; where", host);
        ASSERT_EQ (0, run.exitCode) << run.output;

        // The second opening's check moved the window, which the editor fills at its saved
        // size by then (taken in the room it measured).
        const auto waits = run.all ("settled");
        ASSERT_EQ (2u, waits.size());
        EXPECT_EQ (1, grewBy (waits[0], waits[1], "moves")) << run.output;
        expectOnScreenAroundEditor (run.all ("where").back(), sizeOf (waits[1], "size"));
    }
}

TEST_F (WindowedEditor, ShownAgainPastTheScreensEdgeItEndsOnTheScreen)
{
    // Ardour 7 hides its window when it is closed and shows it again at the place a
    // session save worked out meanwhile for the closed window. The editor notices that
    // it was hidden within half a second, long before a user saves.
    const auto run = editor ("settled; hide; noticed; " + stepAt (placeForToolbarAlone()) + "; show; settled; where",
                             { "--host-bar", juce::String (hostBar) });
    ASSERT_EQ (0, run.exitCode) << run.output;

    const auto opened = run.all ("settled").front(), shown = run.all ("settled").back();
    EXPECT_EQ (1, grewBy (opened, shown, "moves")) << run.output;
    expectOnScreenAroundEditor (run.all ("where").back(), sizeOf (shown, "size"));
}

TEST_F (WindowedEditor, AWindowTheUserLeftPastTheScreensEdgeIsShownAgainWhereItWas)
{
    // Dragged past the right edge, then past the bottom (on a 1280 x 1024 screen to
    // x = 900 and y = 700), each time closed and opened again as Ardour 7 does it: hidden
    // and shown where it was.
    const auto screen = screenSize();
    const juce::Point<int> pastTheRight { screen.x - 380, 100 }, pastTheBottom { 100, screen.y - 324 };
    const auto closedAndOpened = "; hide; noticed; show; settled; where; ";
    const auto run = editor ("settled; " + stepAt (pastTheRight) + closedAndOpened + stepAt (pastTheBottom) + closedAndOpened,
                             { "--host-bar", juce::String (hostBar) });
    ASSERT_EQ (0, run.exitCode) << run.output;

    const auto places = run.all ("where");
    ASSERT_EQ (2u, places.size()) << run.output;
    EXPECT_EQ (pastTheRight, placeOf (places[0]));
    EXPECT_EQ (pastTheBottom, placeOf (places[1]));

    // The editor saw both hidden and shown again, and checked no place when they showed.
    const auto waits = run.all ("settled");
    ASSERT_EQ (3u, waits.size());
    EXPECT_EQ (2, grewBy (waits[0], waits[2], "shows")) << run.output;
    EXPECT_EQ (0, grewBy (waits[0], waits[2], "checks")) << run.output;
}

TEST_F (WindowedEditor, AWindowShownAgainDockedInAFarLargerOneIsTheHostsToPlace)
{
    // Measured as a plug-in window around the editor when it opened, shown again at a
    // new place past the edge in a window whose room around the editor cannot be
    // measured any more: the host's main window it is now docked in.
    const auto place = placeForToolbarAlone();
    const auto run = editor ("settled; hide; noticed; " + stepAt (place) + "; bar 700; show; settled; where",
                             { "--host-bar", juce::String (hostBar) });
    ASSERT_EQ (0, run.exitCode) << run.output;
    EXPECT_EQ (place, placeOf (run.all ("where").back()));

    // The new place was checked, to its last try, and left alone.
    const auto opened = run.all ("settled").front(), shown = run.all ("settled").back();
    EXPECT_EQ (1, grewBy (opened, shown, "checks")) << run.output;
    EXPECT_EQ (0, grewBy (opened, shown, "moves")) << run.output;
}

TEST_F (WindowedEditor, AWindowOnTheScreenOrMovedLaterStaysWhereItIs)
{
    // Moved once the editor has checked its place: a check that came late would move it.
    const auto run = editor ("settled; where; at 900 800; wait 1500; settled; where", { "--window-at", "100,80" });
    ASSERT_EQ (0, run.exitCode) << run.output;

    const auto places = run.all ("where");
    ASSERT_EQ (2u, places.size());
    EXPECT_EQ ("100", places[0].fields["x"]);
    EXPECT_EQ ("80", places[0].fields["y"]);
    EXPECT_EQ ("900", places[1].fields["x"]) << "a window the user moves past the edge is theirs";
    EXPECT_EQ ("800", places[1].fields["y"]);
    EXPECT_EQ (1, countOf (run.all ("settled").front(), "checks")) << "the opening's check ran: " << run.output;
}

TEST_F (WindowedEditor, AHostsWindowFarLargerThanTheEditorIsTheHostsToPlace)
{
    // A host's main window the editor is docked in, reaching past the screen's edge: the
    // editor never measures a room around it, and gives up.
    const auto place = placeForToolbarAlone();
    const auto run = editor ("settled; where", { "--window-at", juce::String (place.x) + "," + juce::String (place.y), "--host-bar", "700" });
    ASSERT_EQ (0, run.exitCode) << run.output;

    const auto where = run.all ("where").back();
    EXPECT_EQ (juce::String (place.x), where.fields["x"]);
    EXPECT_EQ (juce::String (place.y), where.fields["y"]);
}

TEST_F (WindowedEditor, HiddenBeforeItsPlaceWasCheckedItEndsOnTheScreenShownAgainWhereItWas)
{
    // Opened past the screen's edge in a host window not yet sized around the editor (as
    // a busy machine delays the first measurement of the room the window takes), and
    // hidden at once; the window takes its toolbar's size while hidden, and shows again
    // where it was: its place was never checked.
    const auto place = placeForToolbarAlone();
    const auto run = editor ("hide; noticed; bar " + juce::String (hostBar) + "; settled; show; settled; where",
                             { "--window-at", juce::String (place.x) + "," + juce::String (place.y), "--host-bar", "700" });
    ASSERT_EQ (0, run.exitCode) << run.output;

    const auto hidden = run.first ("noticed");
    const auto waits = run.all ("settled");
    ASSERT_EQ (2u, waits.size());
    EXPECT_EQ (1, countOf (hidden, "measuring")) << "hidden while the room was still being measured: " << run.output;
    EXPECT_EQ (0, grewBy (hidden, waits[0], "moves")) << "a hidden window is not moved: " << run.output;
    EXPECT_EQ (1, grewBy (hidden, waits[0], "measured")) << run.output;
    EXPECT_EQ (1, grewBy (waits[0], waits[1], "moves")) << run.output;
    expectOnScreenAroundEditor (run.all ("where").back(), sizeOf (waits[1], "size"));
}

TEST_F (WindowedEditor, ShownAgainWhereItWasOnNoDisplayItEndsOnTheScreen)
{
    // A window the user left on a display that went while it was hidden (a monitor
    // unplugged, a lower resolution) shows again where no display is: here a window beyond
    // the screen's right edge, then below its bottom, hidden and shown again there.
    const auto screen = screenSize();
    const juce::Point<int> pastTheRight { screen.x + 100, 100 }, belowTheBottom { 100, screen.y + 100 };
    const auto closedAndOpened = "; hide; noticed; show; settled; where; ";
    const auto run = editor ("settled; " + stepAt (pastTheRight) + closedAndOpened + stepAt (belowTheBottom) + closedAndOpened,
                             { "--host-bar", juce::String (hostBar) });
    ASSERT_EQ (0, run.exitCode) << run.output;

    const auto places = run.all ("where"), waits = run.all ("settled");
    ASSERT_EQ (2u, places.size()) << run.output;
    ASSERT_EQ (3u, waits.size());

    for (size_t i = 0; i < places.size(); ++i)
    {
        SCOPED_TRACE (i == 0 ? "beyond the right edge" : "below the bottom");
        EXPECT_EQ (1, grewBy (waits[i], waits[i + 1], "moves")) << run.output;
        expectOnScreenAroundEditor (places[i], sizeOf (waits[i + 1], "size"));
    }
}

TEST_F (WindowedEditor, ClosingRightAfterAResizeIsSafe)
{
    // Each pick resizes the plug-in's window; the window closes within a few tens of
    // milliseconds, while the host's side still has the resize's messages to handle.
    juce::String steps;
    for (int round = 0; round < 4; ++round)
        steps << (round % 2 == 0 ? pickSize (0, 1.0f) : pickSize (1, 0.75f)) << "; close; open; ";

    const auto run = editor (steps + "shot " + shotName ("after"));
    ASSERT_EQ (0, run.exitCode) << run.output;

    const auto openings = run.all ("editor");
    ASSERT_EQ (5u, openings.size()) << run.output;
    EXPECT_EQ (juce::Point<int> (720, 480), openedAt (openings[1]));
    EXPECT_EQ (juce::Point<int> (960, 640), openedAt (openings[4]));
    EXPECT_EQ (juce::Point<int> (960, 640), sizeOf (shot (run, "after")));
}

//==============================================================================
// On a screen smaller than the editor at 200 % (scripts/xvfb-run.sh with XVFB_SCREEN set).
struct SmallScreenEditor : WindowedEditor
{
    void SetUp() override
    {
        WindowedEditor::SetUp();
        const auto screen = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("XVFB_SCREEN", {}), "x", {});
        userArea = { screen[0].getIntValue(), screen[1].getIntValue() };

        if (userArea.x <= 0 || userArea.y <= 0 || (userArea.x >= 1920 && userArea.y >= 1280))
            GTEST_SKIP() << "needs a screen smaller than 1920 x 1280 in XVFB_SCREEN";
    }

    /** The step that waits until the editor, opened again, has `size`: it opens with room
        assumed for the host's window and takes the saved scale in the room it measures
        once the window system tells, later on a loaded machine. */
    static juce::String reopenedAt (juce::Point<int> size) { return "sized " + juce::String (size.x) + " " + juce::String (size.y); }

    // The display has no panels here: its user area is the whole screen.
    juce::Point<int> userArea;
};

TEST_F (SmallScreenEditor, TheMenusLargestSizeStaysOnTheScreenInItsProportions)
{
    const auto fits = std::min ((double) userArea.x / 960.0, (double) userArea.y / 640.0);
    const juce::Point<int> largest { juce::roundToInt (960.0 * fits), juce::roundToInt (640.0 * fits) };
    const auto run = editor (pickSize (5, 1.0f) + "; wait 800; " + plateDrawn (stripStone, stripFinish, fits) + "; shot "
                             + shotName ("200") + "; close; open; " + reopenedAt (largest));
    ASSERT_EQ (0, run.exitCode) << run.output;

    const auto picture = shot (run, "200");
    EXPECT_EQ (largest, sizeOf (picture));
    EXPECT_EQ (largest, sizeOf (run.first ("sized"), "got")) << "opened again at the largest size";

    // The picture is the editor's at that scale: the output strip's stone where the layout puts it.
    EXPECT_TRUE (isOnyxStone (picture.getPixelAt ((int) (stripStone.x * fits), (int) (stripStone.y * fits))));
}
TEST_F (SmallScreenEditor, UnderAHostsBarTheLargestSizeAndTheCornerKeepTheWindowOnTheScreen)
{
    // A host window with a toolbar of Ardour's height above the view: the corner dragged
    // to the screen's bottom-right corner, then the menu's largest size, closed and opened.
    constexpr int bar = 34;
    const auto corner = juce::String (userArea.x - 1) + " " + juce::String (userArea.y - 1 - bar);
    const auto fits = std::min ((double) userArea.x / 960.0, (double) (userArea.y - bar) / 640.0);
    const juce::Point<int> largest { juce::roundToInt (960.0 * fits), juce::roundToInt (640.0 * fits) };
    const auto run = editor ("move 952 632; down; move " + corner + "; up; wait 800; shot " + shotName ("dragged") + "; "
                                 + pickSize (5, 1.0f) + "; wait 800; " + plateDrawn (stripStone, stripFinish, fits) + "; shot "
                                 + shotName ("200") + "; close; open; " + reopenedAt (largest),
                             { "--host-bar", juce::String (bar) });
    ASSERT_EQ (0, run.exitCode) << run.output;

    const auto dragged = sizeOf (shot (run, "dragged"));
    EXPECT_GT (dragged.x, 960) << "the corner was not dragged";
    EXPECT_LE (dragged.x, largest.x);
    EXPECT_LE (dragged.y, largest.y);

    EXPECT_EQ (largest, sizeOf (shot (run, "200")));
    EXPECT_EQ (largest, sizeOf (run.first ("sized"), "got")) << "opened again at the largest size";

    // The footer is on the screen: its stone strip's bottom edge, above the screen's.
    const auto picture = shot (run, "200");
    EXPECT_TRUE (isOnyxStone (picture.getPixelAt ((int) (stripStone.x * fits), (int) (stripStone.y * fits))));
}
} // namespace
