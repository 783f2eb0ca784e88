#include "velko_gui/Draw.h"
#include "velko_gui/Fonts.h"
#include "velko_gui/PixelGrid.h"
#include "velko_gui/Scratch.h"
#include "velko_gui/Text.h"
#include "velko_gui/onyx/Painters.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <array>
#include <thread>
#include <vector>

namespace
{

// Each object goes to one holder at a time; with all of them out a holder gets one of
// its own; and a thread alone is lent the same object again, with the storage it grew.
TEST (ScratchPool, LendsEachObjectToOneHolderAtATime)
{
    velko::ScratchPool<std::vector<int>, 2> pool;
    const std::vector<int>* grown = nullptr;

    {
        const auto first = pool.lend();
        first->assign (1000, 1);
        grown = &*first;

        const auto second = pool.lend();
        const auto third = pool.lend();
        EXPECT_TRUE (first.isFromPool());
        EXPECT_TRUE (second.isFromPool());
        EXPECT_FALSE (third.isFromPool());
        EXPECT_NE (&*second, grown);
        EXPECT_NE (&*third, grown);
        EXPECT_NE (&*third, &*second);
        EXPECT_TRUE (third->empty());
    }

    for (int round = 0; round < 3; ++round)
    {
        const auto again = pool.lend();
        EXPECT_EQ (&*again, grown);
        EXPECT_GE (again->capacity(), 1000u);
    }
}

// A paint through every use of the scratch, each thread with shapes, stops and a text
// of its own: were one object lent to two threads at once, one of them would fill or
// clip with the other's path, or draw the other's glyphs.
struct OwnShapes
{
    int thread = 0;
    juce::Font font;                    // made on the message thread: fonts are made there
    velko::text::CachedLine line { 1 }; // a new reading at every paint is laid out anew

    juce::Image paint (int reading)
    {
        namespace draw = velko::draw;
        const auto t = (float) thread;
        const auto scale = thread % 2 == 0 ? 1.0f : 1.37f; // clips to whole pixels, and through paths
        return testsupport::renderPainting (120, 60, scale, [&] (juce::Graphics& g) {
            g.setColour (juce::Colours::white);
            draw::fillRoundedRectangle (g, { 2.0f + t, 3.0f, 30.0f + 3.0f * t, 20.0f }, 2.0f + 0.5f * t);
            draw::drawLine (g, { 0.0f, 50.0f - 2.0f * t, 119.0f, 10.0f + 3.0f * t }, 1.0f + 0.3f * t);
            draw::setGradientFill (g, { 0.0f, t }, { 60.0f, 40.0f },
                                   { { 0.0, juce::Colour (0xff102030).withRotatedHue (0.1f * t) }, { 1.0, juce::Colours::orange } });
            g.fillRect (60.0f, 5.0f, 20.0f + t, 15.0f);
            velko::onyx::paintGlass (g, { 40.0f + 2.0f * t, 25.0f, 50.0f, 14.0f + t }, velko::onyx::Finish (thread % 2));

            juce::RectangleList<float> area;
            area.add ({ 5.0f, 40.0f, 20.0f + t, 10.0f });
            area.add ({ 70.0f + t, 42.0f, 30.0f, 12.0f });
            velko::paintWithinWholePixels (g, area, [&] {
                g.setColour (juce::Colours::red);
                g.fillEllipse (0.0f, 30.0f + t, 120.0f, 40.0f);
            });

            g.setColour (juce::Colours::white);
            line.draw (g, juce::String (-1.5f * t - (float) reading, 1) + " dB", font, 60, 57, juce::Justification::horizontallyCentred);
        });
    }
};

// More threads than a pool has objects, painting at once, draw what each draws alone
// (named Threaded so that the ThreadSanitizer run sees it).
TEST (ScratchPoolThreaded, ThreadsPaintingAtOnceDrawWhatEachDrawsAlone)
{
    constexpr int numThreads = 6, numReadings = 2, paintsEach = 60;

    std::vector<OwnShapes> painters;
    std::vector<std::array<juce::uint64, numReadings>> alone;
    painters.reserve (numThreads);
    for (int thread = 0; thread < numThreads; ++thread)
    {
        // Painted alone first, which also loads the glyphs: JUCE's typefaces load them
        // without a lock.
        auto& painter = painters.emplace_back (OwnShapes { thread, velko::plateFont (11.0f + (float) thread, 4, false) });
        auto& hashes = alone.emplace_back();
        for (int reading = 0; reading < numReadings; ++reading)
            hashes[(size_t) reading] = testsupport::imageHash (painter.paint (reading));
    }

    std::vector<int> mismatches (numThreads, 0);
    {
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < numThreads; ++thread)
            threads.emplace_back ([&painter = painters[(size_t) thread], &hashes = alone[(size_t) thread],
                                   &mismatched = mismatches[(size_t) thread]] {
                for (int paint = 0; paint < paintsEach; ++paint)
                    if (testsupport::imageHash (painter.paint (paint % numReadings)) != hashes[(size_t) (paint % numReadings)])
                        ++mismatched;
            });
    }

    for (int thread = 0; thread < numThreads; ++thread)
        EXPECT_EQ (mismatches[(size_t) thread], 0) << "thread " << thread;
}

} // namespace
