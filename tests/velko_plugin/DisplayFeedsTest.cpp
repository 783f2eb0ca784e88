/*
 * Checks two ring buffers, one queuing single frames and one queuing left and right sample pairs.
 * Each test fills its queue, frees space through the fifo member, pushes on past the end of the
 * storage and then looks at the stored elements directly.
 */
#include <gtest/gtest.h>
#include "support/RealtimeProbe.h"
#include "velko_plugin/DisplayFeeds.h"
#include <memory>
#include <vector>

using velko::HistoryFifo;
using velko::StereoScopeFifo;

TEST (HistoryFifo, QueuesFramesInOrderAndDropsWhenFull)
{
    auto fifo = std::make_unique<HistoryFifo>();
    const int room = HistoryFifo::capacity - 1; // an AbstractFifo keeps one slot free
    for (int i = 0; i < room; ++i)
        ASSERT_TRUE (fifo->push ({ (float) i, 0.0f, 0.0f, 0.0f }));
    EXPECT_FALSE (fifo->push ({ -1.0f, 0.0f, 0.0f, 0.0f }));

    // Read half, then the queue wraps around its end.
    fifo->fifo.finishedRead (room / 2);
    for (int i = 0; i < room / 2; ++i)
        ASSERT_TRUE (fifo->push ({ (float) (room + i), 0.0f, 0.0f, 0.0f }));

    int start1, size1, start2, size2;
    // The first room / 2 frames were read, so the oldest one left carries that number. The newest
    // ends the second block, which is why the last check relies on the wrap having left size2
    // above zero.
    fifo->fifo.prepareToRead (room, start1, size1, start2, size2);
    ASSERT_EQ (size1 + size2, room);
    EXPECT_EQ (fifo->frames[(size_t) start1].inputDb, (float) (room / 2));
    EXPECT_EQ (fifo->frames[(size_t) (start2 + size2 - 1)].inputDb, (float) (room + room / 2 - 1));
}

TEST (StereoScopeFifo, PushesPairsAcrossTheWrapWithoutAllocating)
{
    auto fifo = std::make_unique<StereoScopeFifo>();
    std::vector<float> left (30000), right (30000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = (float) i;
        right[i] = -(float) i;
    }

    int pushed[3] {};
    // The vectors are filled beforehand, so only the pushes and the read are counted.
    const auto counts = testsupport::realtimeCountsOf ([&] {
        pushed[0] = fifo->push (left.data(), right.data(), 30000);
        fifo->fifo.finishedRead (30000);
        pushed[1] = fifo->push (left.data(), right.data(), 30000); // wraps
        pushed[2] = fifo->push (left.data(), right.data(), 30000); // the rest is dropped
    });
    EXPECT_EQ (pushed[0], 30000);
    EXPECT_EQ (pushed[1], 30000);
    EXPECT_EQ (pushed[2], StereoScopeFifo::capacity - 1 - 30000);
    EXPECT_TRUE (counts.clean()) << counts.describe();

    int start1, size1, start2, size2;
    // This reads back the second push; what the third one added lies behind it. A non-empty second
    // block shows that the copy was split.
    fifo->fifo.prepareToRead (30000, start1, size1, start2, size2);
    EXPECT_GT (size2, 0);
    EXPECT_EQ (fifo->pairs[(size_t) (start2 + size2 - 1)].left, 29999.0f);
    EXPECT_EQ (fifo->pairs[(size_t) (start2 + size2 - 1)].right, -29999.0f);
}
