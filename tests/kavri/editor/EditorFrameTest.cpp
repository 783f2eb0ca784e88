// The whole product editor while a mix plays through a real processor, frame after
// frame with made-up times, painted the way a window paints what was asked for: what
// its frames and paints allocate, and what a host's automation of the screen's
// parameters costs it.
#include "support/gui/EditorFixtures.h"
#include "kavri/editor/KavriEditor.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"
#include "support/TestClock.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RendererAllocations.h"
#include "support/gui/RepaintRecorder.h"
#include "velko_gui/analyzer/AnalyzerSettings.h"
#include "velko_gui/onyx/PlateCache.h"
#include "tools/heap/HeapCount.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
constexpr int blockSize = 800; // 48 kHz at 60 frames per second
constexpr int musicBlocks = 240;

/** A recorder whose list grows as a window's list of regions to repaint does: the
    blocks it takes are counted apart, as the test's, not of whoever asked to repaint. */
struct Recorder : testsupport::RepaintRecorder
{
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        const velko::heap::ScopedHeapCount counting;
        RepaintRecorder::invalidate (area);
        ownBlocks += counting.counts().allocations;
        return true;
    }

    std::uint64_t ownBlocks = 0;
};

struct PlayingEditor : ::testing::Test
{
    PlayingEditor()
    {
        velko::AnalyzerSettings::reset();
        // The processor reads the test's clock: a frame and paint of a sanitizer build on a
        // busy machine can take longer than the wrapper's gap between blocks, and a gap
        // restarts the effect, so the meters would show readings the warm-up never brought.
        processor.setMillisecondClock (&testsupport::TestClock::read);
        processor.prepareToPlay (48000.0, blockSize);
    }

    ~PlayingEditor() override
    {
        editor.reset();
        velko::AnalyzerSettings::reset();
        EXPECT_TRUE (testsupport::waitForPlates());
    }

    /** The editor at `scale`, painted whole once its plates have rendered. The analyzer's
        traces are left out: their painting is measured apart (SpectrumAnalyzerTest,
        AnalyzerBench); a few spans a frame stand in for the repaints they ask for. */
    void open (float scale)
    {
        editor = std::make_unique<kavri::KavriEditor> (processor);
        editor->setVisible (true);
        editor->screen.getAnalyzer().setVisible (false);
        recorder = new Recorder();
        editor->setCachedComponentImage (recorder);
        paintScale = scale;
        testsupport::renderComponent (*editor, scale);
        ASSERT_TRUE (testsupport::waitForPlates());
        shown = testsupport::renderComponent (*editor, scale);
        recorder->clear();
        plate = kavri::plate::plateBounds (editor->plate.getLocalBounds()) + editor->plate.getPosition()
                - editor->screen.getPosition();
    }

    /** One block of the mix through the processor. */
    void play()
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto offset = (size_t) ((played++ % musicBlocks) * blockSize);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, music.data() + offset, blockSize);
        processor.processBlock (block, midi);
    }

    /** The frame callbacks of the whole editor, and the spans the traces would repaint:
        a few columns, and where the fill under them reaches down past the control
        plate, the plate's corners that let the screen show through (the switch in its
        lower right corner repaints with them). */
    void frame()
    {
        velko::FrameCallback::frameAll (*editor, now += 1.0 / 60.0);
        for (int span = 0; span < 4; ++span)
            editor->screen.repaint (juce::Rectangle<int> (60 + 200 * span + (played * 7) % 90, 20 + 30 * span, 40, 300));

        const juce::Rectangle<int> corner (15, 15);
        for (const auto& at : { plate.getTopLeft(), plate.getTopRight(), plate.getBottomLeft(), plate.getBottomRight() })
            editor->screen.repaint (corner.withCentre (at).constrainedWithin (plate));
    }

    /** Paints what the editor asked to repaint since the last paint over the picture it
        showed; returns the region. */
    juce::RectangleList<int> paintAsked (testsupport::PaintAllocations* allocations = nullptr)
    {
        const auto asked = recorder->whole > 0 ? juce::RectangleList<int> (editor->getLocalBounds()) : recorder->parts;
        recorder->clear();
        if (! asked.isEmpty())
        {
            const auto counted = testsupport::paintCountingAllocations (shown, paintScale, *editor, asked);
            if (allocations != nullptr)
                *allocations = counted;
        }
        return asked;
    }

    testsupport::SkinLock onyxLock { velko::Skin::onyx };
    kavri::KavriProcessor processor;
    std::unique_ptr<kavri::KavriEditor> editor;
    Recorder* recorder = nullptr; // owned by the editor
    juce::Image shown;
    float paintScale = 1.0f;
    juce::Rectangle<int> plate; // the control plate, in the screen's coordinates
    const testsupport::Signal music = testsupport::modulatedNoise (blockSize * musicBlocks, 3);
    int played = 0;
    double now = 100.0;
};

//==============================================================================
// Once the mix has played through once (every held reading it brings has been
// formatted, every glyph loaded), a frame's callbacks and the paint of what they asked
// for allocate nothing of their own, and the picture they leave is a full paint's. What the renderer allocates inside its calls
// (saved states, clip regions, an edge table per fill, glyph and image) is JUCE's, and
// recorded for the report.
TEST_F (PlayingEditor, SteadyFramesAllocateNothingOfTheirOwn)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        open (scale);

        // FrameCallback::frameAll copies its list of callbacks, and the recorder's list
        // grows as a window's list of regions would: the test's blocks, not a frame's.
        juce::Component nothing;
        std::size_t driver = 0;
        {
            const testsupport::ScopedAllocationCounter counter;
            velko::FrameCallback::frameAll (nothing, now);
            driver = counter.getCount();
        }
        for (int f = 0; f < musicBlocks; ++f)
        {
            play();
            frame();
            paintAsked();
        }

        std::size_t frameBlocks = 0;
        std::uint64_t paintBlocks = 0, rendererBlocks = 0, rendererBytes = 0;
        for (int f = 0; f < musicBlocks; ++f)
        {
            play();
            {
                const auto recorderBlocks = recorder->ownBlocks;
                const testsupport::ScopedAllocationCounter counter;
                frame();
                frameBlocks += counter.getCount() - driver - (recorder->ownBlocks - recorderBlocks);
            }

            testsupport::PaintAllocations painted;
            paintAsked (&painted);
            paintBlocks += painted.ours;
            rendererBlocks += painted.renderer;
            rendererBytes += painted.rendererBytes;
        }

        EXPECT_EQ (frameBlocks, 0u);
        EXPECT_EQ (paintBlocks, 0u);
        // The picture built from those partial paints, with their cached texts, shapes
        // and fills, is what a full paint gives.
        EXPECT_LE (testsupport::largestChannelDifference (shown, testsupport::renderComponent (*editor, scale)), 2);
        const auto perFrame = [] (std::uint64_t total) { return juce::String ((double) total / musicBlocks, 1); };
        RecordProperty ("rendererBlocksPerFrameAt" + juce::String ((int) scale).toStdString() + "x",
                        perFrame (rendererBlocks).toStdString());
        RecordProperty ("rendererKilobytesPerFrameAt" + juce::String ((int) scale).toStdString() + "x",
                        perFrame (rendererBytes / 1024).toStdString());
        editor.reset();
    }
}

//==============================================================================
// A host's automation hands the open editor many values between two frames: on the
// message thread, as JUCE's VST3 wrapper delivers them, the editor's part of each value
// (the screen's lines, the knobs, the strip, the header) allocates nothing, and the
// repaints it asks for stay within the parts that follow the parameter.
TEST_F (PlayingEditor, AutomatedValuesAllocateNothingInTheEditor)
{
    open (1.0f);
    struct Automated
    {
        juce::RangedAudioParameter* parameter;
        const char* name;
    };

    for (const auto& automated : { Automated { processor.bandParams[0].threshold, "Low threshold" },
                                   Automated { processor.crossoverParams[0], "crossover 1" },
                                   Automated { processor.bandParams[0].ratio, "Low ratio" },
                                   Automated { processor.bandParams[0].attack, "Low attack" },
                                   Automated { processor.outputParam, "Output" } })
    {
        SCOPED_TRACE (automated.name);
        auto& parameter = static_cast<juce::AudioProcessorParameter&> (*automated.parameter);
        const auto start = parameter.getValue();
        std::size_t blocks = 0;
        for (int f = 0; f < 20; ++f)
        {
            const auto recorderBlocks = recorder->ownBlocks;
            {
                const testsupport::ScopedAllocationCounter counter;
                for (int change = 0; change < 4; ++change)
                {
                    const auto value = juce::jlimit (0.0f, 1.0f, start + 0.1f * (float) std::sin (0.2 * (4 * f + change)));
                    parameter.setValue (value);
                    parameter.sendValueChangedMessageToListeners (value);
                }
                if (f > 0)
                    blocks += counter.getCount() - (recorder->ownBlocks - recorderBlocks);
            }
            play();
            velko::FrameCallback::frameAll (*editor, now += 1.0 / 60.0);
            paintAsked();
        }
        EXPECT_EQ (blocks, 0u);
    }
}

//==============================================================================
// A host automating a crossover and a threshold, 200 changes each, the way JUCE's VST3
// wrapper hands a host's value to the parameter on the message thread. The large
// pictures are not rendered again, nothing of 1 MiB or more is allocated, each change
// composes only the columns of the picture under the traces that it moved and repaints
// a small part of the screen; and the picture, repainted only where asked, is what a
// full paint gives.
TEST_F (PlayingEditor, AutomationRepaintsWhatMovedAndRendersNoLargePicture)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        open (scale);
        auto& screen = editor->screen;
        const auto renders = screen.backgroundRenderCount();
        const auto columnsBefore = screen.composedColumnCount();
        const auto visibleArea = 872.0 * 556.0 - 562.0 * 133.0;

        struct Automated
        {
            juce::RangedAudioParameter* parameter;
            const char* name;
        };

        for (const auto& automated : { Automated { processor.crossoverParams[1], "crossover 2" },
                                       Automated { processor.bandParams[1].threshold, "Low Mid threshold" } })
        {
            SCOPED_TRACE (automated.name);
            double repainted = 0.0;
            std::size_t largeBlocks = 0;

            for (int change = 0; change < 200; ++change)
            {
                const auto value = 0.35f + 0.25f * (float) std::sin (0.05 * change);
                {
                    const testsupport::ScopedAllocationCounter counter;
                    automated.parameter->setValue (value);
                    automated.parameter->sendValueChangedMessageToListeners (value);
                    play();
                    velko::FrameCallback::frameAll (*editor, now += 1.0 / 60.0);
                    for (const auto& r : paintAsked())
                        repainted += (double) r.getWidth() * r.getHeight();
                    largeBlocks += counter.getLargeCount();
                }

                if (change % 50 == 49)
                {
                    ASSERT_LE (testsupport::largestChannelDifference (shown, testsupport::renderComponent (*editor, scale)), 2)
                        << "change " << change;
                }
            }

            EXPECT_EQ (largeBlocks, 0u);
            EXPECT_LT (repainted / 200.0, 0.25 * visibleArea) << "a change repaints a small part of the screen";
            RecordProperty (juce::String (automated.name).replace (" ", "_").toStdString() + "_repaintedShareAt"
                                + juce::String ((int) scale).toStdString() + "x",
                            juce::String (repainted / 200.0 / visibleArea, 3).toStdString());
        }

        EXPECT_EQ (renders, screen.backgroundRenderCount());
        const auto baseWidth = juce::roundToInt (872 * scale);
        EXPECT_LT ((double) (screen.composedColumnCount() - columnsBefore) / 400.0, 0.1 * baseWidth)
            << "columns of the picture under the traces composed per change";
        editor.reset();
    }
}
} // namespace
