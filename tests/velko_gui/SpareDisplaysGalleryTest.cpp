/*
 * Renders the spare displays together in each of three skins, checks that none of them stays
 * blank, and writes the rows as one snapshot. A Gallery owns both the programme feeds and the
 * displays that read them; play() advances the feeds and then the displays, one frame at a time.
 * The test renders a played gallery per skin and uses a second, unplayed one only to learn where
 * each display sits. Two further renders in one skin must match pixel for pixel, which needs both
 * the feeds and the frame clock to start alike each time.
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

#include <gtest/gtest.h>

using velko::Skin;

namespace
{
/** Every display of the framework on one screen, fed by the same programme. */
class Gallery : public juce::Component
{
public:
    static constexpr int width = 760, height = 330;

    Gallery()
        : curve (&testsupport::ProgrammeFeeds::curve, &feeds.inputLevel),
          gainReduction (feeds.gainChange, 12.0f),
          meter (feeds.meter, "Out"),
          loudness (feeds.loudness),
          scope (*feeds.scope)
    {
        for (auto* display : displays())
            addAndMakeVisible (display);
        // Setting the size calls resized(), which gives the displays their bounds, so the gallery
        // is laid out as soon as it is constructed.
        setSize (width, height);
    }

    std::vector<juce::Component*> displays() { return { &meter, &gainReduction, &curve, &loudness, &scope }; }

    /** `seconds` of programme, one display frame after each 1/60 s of it. */
    void play (double seconds)
    {
        // Four seconds make 240 frames. Rounding keeps a product such as 239.9999 from losing the
        // last one.
        for (int f = 0; f < juce::roundToInt (seconds * 60.0); ++f)
        {
            // The feeds move before the displays, so each display frame sees the data of its own
            // step.
            feeds.runFrame();
            velko::FrameCallback::frameAll (*this, now += 1.0 / 60.0);
        }
    }

    void resized() override
    {
        meter.setBounds (20, 20, 44, 290);
        gainReduction.setBounds (80, 20, 28, 290);
        curve.setBounds (130, 20, 180, 180);
        loudness.setBounds (330, 20, 220, 290);
        scope.setBounds (570, 20, 170, 196);
    }

    void paint (juce::Graphics& g) override
    {
        // The screens the displays would sit on in an editor.
        const auto& screen = velko::Theme::screen();
        g.fillAll (velko::Theme::get().window);
        g.setColour (screen.well);
        // Each well reaches 8 units beyond its display: the meter at (20, 20), 44 by 290, sits on
        // one from (12, 12), 60 by 306.
        for (auto* display : displays())
            g.fillRoundedRectangle (display->getBounds().toFloat().expanded (8.0f), 8.0f);
    }

    // Declared before the displays, which are constructed from its members: members are
    // initialised in this order and destroyed in reverse, so the feeds outlive their readers.
    testsupport::ProgrammeFeeds feeds;
    velko::DynamicsCurve curve;
    velko::GainReductionMeter gainReduction;
    velko::LevelMeter meter;
    velko::LoudnessDisplay loudness;
    velko::Goniometer scope;
    // The frame clock starts at the same time in every gallery, so repeated renders see the same
    // frame times; four seconds of play take it to about 14.
    double now = 10.0;
};

juce::Image renderGallery (Skin skin)
{
    // The skin must be in place before the gallery is built and stay until it has been rendered.
    const testsupport::ThemeScope theme (skin);
    Gallery gallery;
    gallery.play (4.0);
    return testsupport::renderComponent (gallery);
}
} // namespace

TEST (SpareDisplaysGallery, EveryDisplayWithProgrammeInEachSkin)
{
    juce::Image gallery (juce::Image::ARGB, Gallery::width, Gallery::height * 3, true);
    {
        // The inner block ends the graphics context before the image is written out.
        juce::Graphics g (gallery);
        int y = 0;
        for (auto skin : { Skin::onyx, Skin::dark, Skin::instrument })
        {
            const auto row = renderGallery (skin);

            // Each display shows something beyond its screen.
            const testsupport::ThemeScope theme (skin);
            // Used only for its bounds, so it is never played.
            Gallery layout;
            for (auto* display : layout.displays())
            {
                const auto area = row.getClippedImage (display->getBounds());
                // The display's own top-left pixel stands for its background; the area passes if
                // something differs from it by more than the tolerance of 24.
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
