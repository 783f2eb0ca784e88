/*
 * Feeds made-up level histories through a HistoryFifo into a ScrollingGraph and checks its
 * readout, its repaints, its pixels and the threshold line that edits a parameter. The fixture
 * pushes frames into the fifo and then calls onFrame with a rising time, since onFrame is what
 * takes the waiting frames into the graph. Time is a plain number, so four seconds of history pass
 * without waiting. The picture tests render the graph to an image and look at rows, columns or
 * areas found with getPlot and yForDb. The threshold tests bind a real parameter, drive the mouse
 * and count the gestures and undo steps that come out.
 */
#include "support/TestProduct.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RepaintRecorder.h"
#include "support/gui/ThemeScope.h"
#include "velko_gui/spare/ScrollingGraph.h"

#include <gtest/gtest.h>

using velko::HistoryFifo;
using velko::ScrollingGraph;
using velko::Skin;

namespace
{
constexpr double frame = 1.0 / 60.0;

// Holds one visible 400 by 160 graph with four seconds of history, which is 480 frames at the rate
// that run pushes. The members are built in the order written and destroyed in reverse, so the
// theme, the product and the fifo are there before the graph and outlast it.
struct ScrollingGraphTest : ::testing::Test
{
    ScrollingGraphTest()
    {
        graph.setBounds (0, 0, 400, 160);
        graph.setVisible (true);
    }

    /** Display frames, each after two history frames (120 a second) from `source`. */
    void run (int frames, const std::function<HistoryFifo::Frame (int)>& source)
    {
        // The pushes come before onFrame so that the graph sees the new pair in the same display
        // frame. pushed carries on from one call to the next, so a source that depends on its
        // index continues where the last run stopped.
        for (int f = 0; f < frames; ++f)
        {
            for (int i = 0; i < 2; ++i)
                fifo->push (source (pushed++));
            graph.onFrame (now += frame);
        }
    }

    void runConstant (int frames, HistoryFifo::Frame f)
    {
        // The source ignores its index and returns the same frame, so 60 display frames give one
        // second at a steady level.
        run (frames, [f] (int) { return f; });
    }

    const testsupport::ThemeScope onyx { Skin::onyx };
    testsupport::TestProduct product; // its threshold parameter outlives the graph's attachment to it
    // The graph is given a reference to this object and reads from it in onFrame, so the fifo has
    // to stay declared above the graph.
    std::unique_ptr<HistoryFifo> fifo = std::make_unique<HistoryFifo>();
    ScrollingGraph graph { *fifo, 4.0 };
    double now = 5.0;
    int pushed = 0;
};

/** A loop of programme-like levels: a kick every half second, compressed. */
HistoryFifo::Frame beat (int index)
{
    // Sixty frames at 120 a second make one half-second beat. At index 0 the input is -30 + 24 + 0
    // = -6 dB, the reduction is (-16 + 6) * 2/3 = -6.7 dB and the output is -12.7 dB. As the kick
    // decays the input falls towards -30 dB, below the -16 dB threshold, where jmin holds the
    // reduction at 0.
    const auto inBeat = (float) (index % 60) / 60.0f;
    const auto input = -30.0f + 24.0f * std::exp (-inBeat * 8.0f) + 3.0f * std::sin ((float) index * 0.37f);
    const auto reduction = juce::jmin (0.0f, (-16.0f - input) * (1.0f - 1.0f / 3.0f));
    // The order is input, output, gain change and detector level, the same order as in the literal
    // frames below.
    return { input, input + reduction, reduction, input + 2.0f };
}
} // namespace

//==============================================================================
TEST_F (ScrollingGraphTest, HoverReadsNowAtTheRightAndTheAgeAtTheLeft)
{
    // 240 display frames push 480 history frames, which fills the four seconds, so the left edge
    // of the plot has real data as well. The input of -119.5 dB is low enough to read as -inf, and
    // -12.34 is rounded to one decimal.
    runConstant (240, { -119.5f, -12.34f, -3.5f, -6.0f });
    const auto plot = graph.getPlot();
    testsupport::MouseDriver mouse (graph);

    // Half a pixel inside the right edge, so the pointer is still within the plot and over the
    // newest frame.
    mouse.move ({ plot.getRight() - 0.5f, plot.getCentreY() });
    graph.onFrame (now += frame);
    EXPECT_EQ (graph.getReadout(), "now   in -inf   out -12.3   GR -3.5 dB");

    // The left edge stands for the oldest moment, the whole four seconds back.
    mouse.move ({ plot.getX(), plot.getCentreY() });
    graph.onFrame (now += frame);
    EXPECT_TRUE (graph.getReadout().startsWith ("-4.0 s   in ")) << graph.getReadout();

    // The detector view names its lane and leaves out input and output.
    graph.setDetector (true, 0.0f, "sc", "Detector");
    mouse.move ({ plot.getRight() - 0.5f, plot.getCentreY() });
    // The levels are the same as before, so the readout can differ only through the detector view:
    // the fourth value appears under the name "sc", and input and output go.
    runConstant (8, { -119.5f, -12.34f, -3.5f, -6.0f });
    EXPECT_EQ (graph.getReadout(), "now   sc -6.0   GR -3.5 dB");

    // Leaving the plot ends the readout.
    mouse.exit ({ plot.getRight() + 10.0f, plot.getCentreY() });
    // A negative hover position means that the pointer is not over the plot.
    EXPECT_LT (graph.getHoverX(), 0.0f);
}

TEST_F (ScrollingGraphTest, ReadsAtMost2048FramesPerDisplayFrame)
{
    // 3000 frames wait at once, as after a stall of the display. The first display frame takes
    // 2048 and leaves 952, and the second takes those. The rest is kept for later and not thrown
    // away.
    for (int i = 0; i < 3000; ++i)
        fifo->push (beat (i));

    graph.onFrame (now += frame);
    EXPECT_EQ (fifo->fifo.getNumReady(), 3000 - ScrollingGraph::maxFramesPerDisplayFrame);
    graph.onFrame (now += frame);
    EXPECT_EQ (fifo->fifo.getNumReady(), 0);
}

TEST_F (ScrollingGraphTest, HistoryOfLessThanTwoFramesHoldsTwo)
{
    // At 120 frames a second these lengths come to zero frames and one frame. Both are raised to
    // two.
    for (auto seconds : { 0.0, 1.0 / 120.0 })
    {
        auto small = std::make_unique<HistoryFifo>();
        ScrollingGraph tiny (*small, seconds);
        tiny.setSize (200, 100);
        EXPECT_EQ (tiny.historySize(), 2);

        for (int i = 0; i < 5; ++i)
            small->push (beat (i));
        // Five frames go into a history of two, so frames 3 and 4 remain. The left edge shows the
        // older one, frame 3, and since that is just 1/120 s old the readout still says "now".
        tiny.onFrame (1.0);
        EXPECT_EQ (tiny.readoutAt (tiny.getPlot().getX()), "now   in " + juce::String (beat (3).inputDb, 1) + "   out "
                                                               + juce::String (beat (3).outputDb, 1) + "   GR "
                                                               + juce::String (beat (3).gainChangeDb, 1) + " dB");
        // Nothing is compared here: the drawing merely has to get through with the shortest
        // possible curve of two points.
        testsupport::renderComponent (tiny);
    }
}

TEST_F (ScrollingGraphTest, RepaintsOnlyWhileTheHistoryChanges)
{
    auto& recorder = testsupport::RepaintRecorder::attach (graph);

    // Silence into a silent history: nothing to show.
    runConstant (60, { -120.0f, -120.0f, 0.0f, -120.0f });
    EXPECT_FALSE (recorder.any());

    // Music scrolls the curves.
    run (10, beat);
    EXPECT_TRUE (recorder.any());
    // New frames shift the whole curve sideways, so the repainted area must take in the full plot
    // and not just its right edge.
    EXPECT_TRUE (recorder.parts.getBounds().contains (graph.getPlot().toNearestInt()));

    // A steady level scrolls until it fills the history, then nothing changes.
    runConstant (250, { -20.0f, -22.0f, -2.0f, -20.0f });
    // 250 display frames push 500 history frames, more than the 480 that fit, so the music has
    // scrolled out completely. The recorder is cleared because it still holds the repaints from
    // that scrolling. From here the new frames equal the ones they replace.
    recorder.clear();
    runConstant (30, { -20.0f, -22.0f, -2.0f, -20.0f });
    EXPECT_FALSE (recorder.any());

    // Nothing arrives: nothing moves.
    for (int i = 0; i < 30; ++i)
        graph.onFrame (now += frame);
    EXPECT_FALSE (recorder.any());
}

//==============================================================================
// The picture

TEST_F (ScrollingGraphTest, ScrollingImageDrawsWhatAFreshDrawingWould)
{
    // One graph painted after every frame, as a window does, against one that takes
    // the same history in a single frame and draws it all at once.
    for (auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        // Reading takes frames out of a fifo, so two graphs cannot share one. The same frames are
        // pushed into both.
        auto scrollingFifo = std::make_unique<HistoryFifo>(), freshFifo = std::make_unique<HistoryFifo>();
        ScrollingGraph scrolling (*scrollingFifo, 4.0), fresh (*freshFifo, 4.0);
        for (auto* g : { &scrolling, &fresh })
            g->setBounds (0, 0, 400, 160);

        double t = 1.0;
        for (int f = 0; f < 400; ++f)
        {
            // Three frames arrive on every third display frame and two otherwise, 934 over the
            // 400. That replaces the 480-frame history almost twice, yet stays under the 2048 that
            // the fresh graph can take in one display frame.
            for (int i = 0; i < 2 + (f % 3 == 0 ? 1 : 0); ++i) // a little jitter in what arrives
            {
                scrollingFifo->push (beat (pushed));
                // The index moves on here, after both fifos have had the same frame. Incrementing
                // in the first push would feed the two graphs different histories.
                freshFifo->push (beat (pushed++));
            }
            scrolling.onFrame (t += frame);
            // The image is thrown away, but the painting matters: it makes this graph bring its
            // picture up to date step by step. Without it the graph would also be drawn once at
            // the end, and the comparison would show nothing.
            testsupport::renderComponent (scrolling, scale);
        }
        fresh.onFrame (t);

        const auto a = testsupport::renderComponent (scrolling, scale), b = testsupport::renderComponent (fresh, scale);
        // Counts pixels outside a small colour tolerance and allows less than one in a thousand,
        // which at scale 1 is fewer than 64 of 400 * 160 = 64000. That leaves room for slight
        // differences in edge smoothing, but not for a curve that has drifted.
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (! testsupport::coloursNear (a.getPixelAt (x, y), b.getPixelAt (x, y), 3))
                    ++differing;
        EXPECT_LT (differing, a.getWidth() * a.getHeight() / 1000) << "of " << a.getWidth() * a.getHeight();
        if (scale == 1.0f)
            testsupport::writeSnapshot (a, "scrolling-graph");
    }
}

TEST_F (ScrollingGraphTest, AStepShowsWhereItsTimeIs)
{
    // One second of output at -6 dB that ended one second ago, silence around it.
    runConstant (120, { -120.0f, -120.0f, 0.0f, -120.0f });
    // Sixty display frames are one second. With the two seconds before and the one after, the
    // history is exactly full, so the block lies between two seconds and one second ago.
    runConstant (60, { -120.0f, -6.0f, 0.0f, -120.0f });
    runConstant (60, { -120.0f, -120.0f, 0.0f, -120.0f });

    const auto image = testsupport::renderComponent (graph);
    const auto plot = graph.getPlot();
    // A row at -20 dB crosses the block, which reaches up to -6 dB, but not the silence on either
    // side. The alpha limit of 40 below passes over fainter marks.
    const auto y = juce::roundToInt (graph.yForDb (-20.0f));
    int left = -1, right = -1;
    for (int x = (int) plot.getX(); x < (int) plot.getRight(); ++x)
    {
        if (image.getPixelAt (x, y).getAlpha() > 40)
        {
            // left keeps the first strong column and right the last one. If nothing is drawn both
            // stay at -1 and the checks fail.
            if (left < 0)
                left = x;
            right = x;
        }
    }

    // 4 s across the plot: from -2 s to -1 s.
    const auto xAt = [&] (double age) { return plot.getRight() - (float) (age / 4.0) * plot.getWidth(); };
    // An age of 2 s lies half the plot's width from the right edge, and 1 s a quarter of it.
    EXPECT_NEAR (left, xAt (2.0), 2.0);
    EXPECT_NEAR (right, xAt (1.0), 2.0);
}

TEST_F (ScrollingGraphTest, CaptionHidesInputOutputAndLabelsButKeepsReductionAndThreshold)
{
    // The parameter stands at its default of -20 dB, which is where the strip named line looks for
    // the threshold.
    graph.setThresholdParameter (product.apvts.getParameter ("threshold"), &product.undoManager);
    runConstant (300, { -10.0f, -14.0f, -6.0f, -12.0f });

    const auto plot = graph.getPlot();
    const auto inkIn = [] (const juce::Image& image, juce::Rectangle<float> area) {
        return testsupport::countPixels (image.getClippedImage (area.toNearestInt()), [] (juce::Colour c) { return c.getAlpha() > 20; });
    };
    const auto lowerPlot = plot.withTop (graph.yForDb (-30.0f)).withTrimmedBottom (20.0f); // under the curves, above the caption
    // From the top down to -4 dB, so it lies above the input at -10 dB and the output at -14 dB,
    // and their curves do not count here.
    const auto reduction = plot.withBottom (graph.yForDb (-4.0f)).withTrimmedLeft (10.0f).withTrimmedRight (10.0f);
    const auto labels = juce::Rectangle<float> (plot.getRight() + 2.0f, 0.0f, 26.0f, (float) graph.getHeight());
    // Three pixels high around -20 dB and 60 wide. The line is dashed, so the check asks for more
    // than 20 of these 180 pixels and not for a solid row.
    const auto line = juce::Rectangle<float> (plot.getX(), graph.yForDb (-20.0f) - 1.0f, 60.0f, 3.0f);

    const auto normal = testsupport::renderComponent (graph);
    EXPECT_GT (inkIn (normal, lowerPlot), 1000);
    EXPECT_GT (inkIn (normal, labels), 20);

    graph.setDetector (true, 0.0f, "det", "Detector");
    // Two new frames out of 480, with the same input, output and reduction. The large loss of ink
    // measured below therefore comes from the change of view and not from the levels.
    runConstant (1, { -10.0f, -14.0f, -6.0f, -120.0f });
    const auto captioned = testsupport::renderComponent (graph);
    testsupport::writeSnapshot (captioned, "scrolling-graph-caption");

    // What is left low in the plot is the grid and the detector lane.
    EXPECT_LT (inkIn (captioned, lowerPlot), inkIn (normal, lowerPlot) / 4);
    EXPECT_EQ (inkIn (captioned, labels), 0);
    EXPECT_GT (inkIn (captioned, reduction), 200);
    EXPECT_GT (inkIn (captioned, line), 20);
}

TEST_F (ScrollingGraphTest, LevelGridEvery6DbWithLabelsEvery12)
{
    // No history has been pushed, so no curve covers the grid.
    const auto image = testsupport::renderComponent (graph);
    const auto plot = graph.getPlot();

    // Grid lines down the middle of the plot, at the rounded level positions.
    const auto x = juce::roundToInt (plot.getCentreX());
    for (int db = 0; db >= -60; db -= 6)
        EXPECT_GT (image.getPixelAt (x, juce::roundToInt (graph.yForDb ((float) db))).getAlpha(), 0) << db;

    // Labels beside the lines every 12 dB: six runs of rows with text.
    int runs = 0;
    // Counts the changes from a blank row to a row with text, so a label several rows high counts
    // once. Labels at 0, -12, -24, -36, -48 and -60 dB make six, provided that blank rows separate
    // them.
    bool inRun = false;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        bool ink = false;
        // Starts two pixels to the right of the plot, which keeps the ends of the grid lines out
        // of the count.
        for (int lx = (int) plot.getRight() + 2; lx < graph.getWidth(); ++lx)
            ink = ink || image.getPixelAt (lx, y).getAlpha() > 60;
        runs += ink && ! inRun ? 1 : 0;
        inRun = ink;
    }
    EXPECT_EQ (runs, 6);
}

//==============================================================================
// The threshold line on a real parameter

struct ScrollingGraphThreshold : ScrollingGraphTest
{
    // Binds the parameter and pushes a steady level, since beat (0) is worked out once and then
    // repeated. The host counter already exists at this point, so its counts take in whatever the
    // binding itself sends.
    ScrollingGraphThreshold()
    {
        graph.setThresholdParameter (threshold, &product.undoManager);
        runConstant (10, beat (0));
    }

    juce::RangedAudioParameter* threshold = product.apvts.getParameter ("threshold"); // -60..0 dB, default -20
    testsupport::GestureCounter host { product };
};

TEST_F (ScrollingGraphThreshold, DragMovesItOneDbPerDbOrFifteenHundredthsWithShift)
{
    testsupport::MouseDriver mouse (graph);
    const auto startY = graph.yForDb (-20.0f);
    // The plot's height spans 60 dB. If it were 150 pixels high, a pixel would be 0.4 dB: 20
    // pixels down would move the line from -20 to -28 dB, and with Shift to -21.2 dB.
    const auto dbPerPixel = 60.0f / graph.getPlot().getHeight();

    struct Case
    {
        juce::ModifierKeys mods;
        float pixels, expectedDb;
    };
    const Case cases[] = {
        { {}, 20.0f, -20.0f - 20.0f * dbPerPixel },
        { juce::ModifierKeys::shiftModifier, 20.0f, -20.0f - 0.15f * 20.0f * dbPerPixel },
        { {}, -400.0f, 0.0f }, // held at the range's end
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pixels);
        // Puts the line back under startY, since the previous case left it elsewhere. The counter
        // is reset afterwards so that this change does not count as part of the drag.
        threshold->setValueNotifyingHost (threshold->convertTo0to1 (-20.0f));
        host.reset();
        const auto before = testsupport::GestureCounter::undoSteps (product.undoManager);

        mouse.dragFromTo ({ 100.0f, startY }, { 100.0f, startY + c.pixels }, 8, c.mods);
        EXPECT_NEAR (threshold->convertFrom0to1 (threshold->getValue()), c.expectedDb, 0.02f);
        EXPECT_NEAR (graph.getThreshold(), c.expectedDb, 0.02f);
        // The whole drag is one begin, with no gesture left open, and one undo step, however many
        // moves it is made of.
        EXPECT_EQ (host.begins, 1);
        EXPECT_EQ (host.open(), 0);
        EXPECT_EQ (testsupport::GestureCounter::undoSteps (product.undoManager), before + 1);
    }

    // A double-click on the line puts back the default.
    const auto y = graph.yForDb (graph.getThreshold());
    // The last case left the line at 0 dB, so the click is aimed at the current threshold and not
    // at startY.
    mouse.doubleClick ({ 100.0f, y });
    EXPECT_NEAR (threshold->convertFrom0to1 (threshold->getValue()), -20.0f, 1.0e-3f);
}

TEST_F (ScrollingGraphThreshold, OnlyNearTheLineAndOnlyWhenEnabled)
{
    testsupport::MouseDriver mouse (graph);
    const auto y = graph.yForDb (-20.0f);

    mouse.dragFromTo ({ 100.0f, y + 8.0f }, { 100.0f, y + 40.0f }); // 8 pixels away: a hover, not a drag
    EXPECT_EQ (host.begins, 0);

    // The same press exactly on the line would start a gesture on an enabled graph. No change at
    // all may have reached the host, counted since the fixture was built.
    graph.setEnabled (false);
    mouse.dragFromTo ({ 100.0f, y }, { 100.0f, y + 40.0f });
    mouse.doubleClick ({ 100.0f, y });
    EXPECT_EQ (host.begins, 0);
    EXPECT_EQ (host.changes, 0);
}

TEST_F (ScrollingGraphThreshold, HelpFollowsThePointerAndTheBinding)
{
    testsupport::MouseDriver mouse (graph);
    const auto help = [this] { return graph.getProperties()["velkoHelp"].toString(); };
    EXPECT_EQ (help(), "History: hover to read levels. Drag the dashed threshold line to change it");

    // Three pixels from the line still counts as being on it, while the test above shows that
    // eight do not.
    mouse.move ({ 100.0f, graph.yForDb (-20.0f) + 3.0f });
    EXPECT_EQ (help(), "Threshold line: drag, Shift = fine, double-click = default");
    EXPECT_EQ (graph.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

    // A gesture left open when the graph goes is closed.
    mouse.down ({ 100.0f, graph.yForDb (-20.0f) });
    mouse.drag ({ 100.0f, graph.yForDb (-20.0f) + 10.0f });
    EXPECT_EQ (host.open(), 1);
    // The button is still held down. Letting go of the parameter must first end the gesture on it,
    // or the host would be left with one that nothing can close. The help then drops its mention
    // of the line.
    graph.setThresholdParameter (nullptr, nullptr);
    EXPECT_EQ (host.open(), 0);
    EXPECT_EQ (help(), "History: hover to read input, output and gain change at that moment");
}

// Does without the fixture because the graph has to go while the counter still listens. The inner
// scope destroys the mouse driver first and then the graph, in the middle of the drag, and the
// product and the counter outlive both.
TEST (ScrollingGraphLifetime, DestroyedMidDragClosesTheGesture)
{
    testsupport::TestProduct product;
    testsupport::GestureCounter host (product);
    auto fifo = std::make_unique<HistoryFifo>();
    {
        ScrollingGraph graph (*fifo, 2.0);
        graph.setSize (300, 120);
        graph.setThresholdParameter (product.apvts.getParameter ("threshold"), &product.undoManager);
        testsupport::MouseDriver mouse (graph);
        mouse.down ({ 50.0f, graph.yForDb (-20.0f) });
        mouse.drag ({ 50.0f, graph.yForDb (-20.0f) + 5.0f });
        EXPECT_EQ (host.open(), 1);
    }
    EXPECT_EQ (host.open(), 0);
}
