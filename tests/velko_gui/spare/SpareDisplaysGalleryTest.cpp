/*
 * Puts six displays on one component, feeds them the same generated programme and checks what they
 * draw. The Gallery owns the feeds, the displays and the panels around them, and play advances the
 * feeds and the displays in step. One test renders the gallery in three skins, looks for drawing
 * inside the area of each display and writes the sheet as a snapshot, then renders twice to show
 * that the result repeats. The other runs the feeds on a second thread while the main thread
 * advances and paints the displays.
 */
#include "support/gui/GuiTestSupport.h"
#include "support/gui/ProgrammeFeeds.h"
#include "support/gui/ThemeScope.h"
#include "velko_gui/FrameCallback.h"
#include "velko_gui/Theme.h"
#include "velko_gui/spare/DynamicsCurve.h"
#include "velko_gui/spare/GainReductionMeter.h"
#include "velko_gui/spare/Goniometer.h"
#include "velko_gui/spare/LevelMeter.h"
#include "velko_gui/spare/LoudnessDisplay.h"
#include "velko_gui/spare/Panel.h"
#include "velko_gui/spare/ScrollingGraph.h"
#include "support/TestProduct.h"

#include <gtest/gtest.h>
#include <array>
#include <atomic>
#include <thread>

using velko::Skin;

namespace
{
/** Every display of the framework on one screen, each in a titled screen panel as a
    product would place it, fed by the same programme. */
class Gallery : public juce::Component
{
public:
    static constexpr int width = 620, height = 554;

    Gallery()
        : curve (&testsupport::ProgrammeFeeds::curve, &feeds.inputLevel),
          gainReduction (feeds.gainChange, 12.0f),
          meter (feeds.meter, "Out"),
          loudness (feeds.loudness),
          scope (*feeds.scope),
          history (*feeds.history, 4.0)
    {
        // Gives the history its threshold line, so the picture contains that as well.
        history.setThresholdParameter (product.apvts.getParameter ("threshold"), &product.undoManager);
        for (size_t i = 0; i < panels.size(); ++i)
        {
            addAndMakeVisible (panels[i]);
            // Panel and display are matched by index alone. The titles in panels, the list in
            // displays and the rectangles in resized must keep the same order.
            panels[i].addAndMakeVisible (displays()[i]);
        }
        // Comes last because it calls resized, which places the displays inside their panels.
        setSize (width, height);
    }

    std::vector<juce::Component*> displays() { return { &meter, &gainReduction, &loudness, &scope, &curve, &history }; }

    /** `seconds` of programme, one display frame after each 1/60 s of it. */
    void play (double seconds)
    {
        for (int f = 0; f < juce::roundToInt (seconds * 60.0); ++f)
        {
            // The feed runs first, so the displays read what belongs to this frame. Four seconds
            // are 240 rounds.
            feeds.runFrame();
            velko::FrameCallback::frameAll (*this, now += 1.0 / 60.0);
        }
    }

    void resized() override
    {
        // Four panels above and two below, with a margin of 10 at the outer edges: 386 + 224 and
        // 244 + 366 both end at 610 of 620, and 314 + 230 at 544 of 554.
        const juce::Rectangle<int> bounds[] = { { 10, 10, 68, 300 }, { 82, 10, 52, 300 }, { 138, 10, 244, 300 }, { 386, 10, 224, 300 }, { 10, 314, 230, 230 }, { 244, 314, 366, 230 } };
        for (size_t i = 0; i < panels.size(); ++i)
        {
            panels[i].setBounds (bounds[i]);
            displays()[i]->setBounds (panels[i].getContentBounds());
        }

        // The transfer curve is square.
        curve.setBounds (curve.getBounds().withSizeKeepingCentre (curve.getHeight(), curve.getHeight()));
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (velko::Theme::get().window);
    }

    testsupport::TestProduct product; // the threshold parameter on the history
    // The displays are built on references to these feeds, so the feeds are declared above them
    // and destroyed after them.
    testsupport::ProgrammeFeeds feeds;
    velko::DynamicsCurve curve;
    velko::GainReductionMeter gainReduction;
    velko::LevelMeter meter;
    velko::LoudnessDisplay loudness;
    velko::Goniometer scope;
    velko::ScrollingGraph history;
    std::array<velko::Panel, 6> panels { { { "Output", velko::Panel::Style::screen }, { "GR", velko::Panel::Style::screen }, { "Loudness", velko::Panel::Style::screen }, { "Vectorscope", velko::Panel::Style::screen }, { "Curve", velko::Panel::Style::screen }, { "History", velko::Panel::Style::screen } } };
    double now = 10.0;
};

juce::Image renderGallery (Skin skin)
{
    // Set before the gallery is built and kept until it has been rendered, so that no part of it
    // sees another skin.
    const testsupport::ThemeScope theme (skin);
    Gallery gallery;
    // Four seconds fill the history exactly.
    gallery.play (4.0);

    // Hovering over the history, a second back.
    testsupport::MouseDriver (gallery.history).move ({ gallery.history.getPlot().getRight() - 120.0f, 120.0f });
    // Twelve more frames with the pointer resting there, so the readout is part of the picture.
    gallery.play (0.2);
    return testsupport::renderComponent (gallery);
}
} // namespace

TEST (SpareDisplaysGallery, EveryDisplayWithProgrammeInEachSkin)
{
    juce::Image gallery (juce::Image::ARGB, Gallery::width, Gallery::height * 3, true);
    {
        // The inner braces end this Graphics before the image is written out below.
        juce::Graphics g (gallery);
        int y = 0;
        for (auto skin : { Skin::onyx, Skin::dark, Skin::instrument })
        {
            const auto row = renderGallery (skin);

            // Each display shows something beyond its screen.
            const testsupport::ThemeScope theme (skin);
            // This gallery is never played or drawn. It just tells where each display lies in the
            // rendered row, which holds because it is laid out under the same skin.
            Gallery layout;
            for (auto* display : layout.displays())
            {
                const auto area = row.getClippedImage (layout.getLocalArea (display, display->getLocalBounds()));
                // The corner pixel stands for the empty screen, and whatever differs from it
                // clearly enough is ink. A display that drew nothing would leave an empty
                // rectangle.
                EXPECT_FALSE (testsupport::inkBounds (area, area.getPixelAt (0, 0), 24).isEmpty())
                    << display->getProperties()["velkoHelp"].toString() << " in skin " << (int) skin;
            }

            g.drawImageAt (row, 0, y);
            y += Gallery::height;
        }
    }
    testsupport::writeSnapshot (gallery, "spare-displays-gallery");

    // The same programme draws the same pictures.
    EXPECT_TRUE (testsupport::identical (renderGallery (Skin::onyx), renderGallery (Skin::onyx)));
}

// The audio side writes every feed on its own thread while the displays read them
// and paint (named Threaded so that the ThreadSanitizer run sees it).
TEST (SpareDisplaysThreaded, AudioSideWritesWhileTheDisplaysReadAndPaint)
{
    const testsupport::ThemeScope theme (Skin::onyx);
    Gallery gallery;
    std::atomic<bool> stop { false };
    std::atomic<int> audioFrames { 0 };

    // This thread is the one writer: it calls runFrame and touches nothing else of the gallery.
    // The pause of half a millisecond gives many writes for each painting without keeping a core
    // busy.
    std::thread audio ([&] {
        while (! stop.load())
        {
            gallery.feeds.runFrame();
            ++audioFrames;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    for (int f = 0; f < 120; ++f)
    {
        // Advances the displays without play, which would run the feeds on this thread too and so
        // make a second writer.
        velko::FrameCallback::frameAll (gallery, gallery.now += 1.0 / 60.0);
        if (f % 10 == 0)
            testsupport::renderComponent (gallery);
    }

    stop = true;
    // The thread uses the gallery by reference, so it has to end before the checks below and
    // before the gallery is destroyed.
    audio.join();
    EXPECT_GT (audioFrames.load(), 0);
    // The peak shows that levels written on the other thread did reach a display.
    EXPECT_GT (gallery.meter.getMaxPeak(), -40.0f);
}
