#include "support/Signals.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RepaintRecorder.h"
#include "support/gui/ThemeScope.h"
#include "velko_gui/spare/Goniometer.h"

#include <gtest/gtest.h>

using velko::Goniometer;
using velko::Skin;
using velko::StereoScopeFifo;

namespace
{
constexpr double frame = 1.0 / 60.0;
constexpr int pairsPerFrame = 800; // 48 kHz

struct GoniometerTest : ::testing::Test
{
    GoniometerTest()
    {
        scope.setSize (180, 206);
        scope.setVisible (true);
    }

    /** Frames in which the audio side pushes a 997 Hz sine of `amplitude` on the left
        and `rightGain` times it on the right. */
    void run (int frames, float amplitude, float rightGain)
    {
        for (int f = 0; f < frames; ++f)
        {
            for (int i = 0; i < pairsPerFrame; ++i, ++sample)
            {
                left[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * sample / 48000.0);
                right[(size_t) i] = rightGain * left[(size_t) i];
            }
            fifo->push (left.data(), right.data(), pairsPerFrame);
            scope.onFrame (now += frame);
        }
    }

    /** Frames in which nothing arrives. */
    void idle (int frames)
    {
        for (int f = 0; f < frames; ++f)
            scope.onFrame (now += frame);
    }

    const testsupport::ThemeScope onyx { Skin::onyx };
    std::unique_ptr<StereoScopeFifo> fifo = std::make_unique<StereoScopeFifo>();
    Goniometer scope { *fifo };
    std::vector<float> left = std::vector<float> (pairsPerFrame), right = std::vector<float> (pairsPerFrame);
    double now = 30.0;
    int sample = 0;
};

juce::Rectangle<int> trailInk (const Goniometer& scope)
{
    return testsupport::inkBounds (scope.getTrail(), juce::Colours::transparentBlack, 0);
}
} // namespace

//==============================================================================
TEST_F (GoniometerTest, MonoIsAVerticalLineAndOppositePolarityAHorizontalOne)
{
    // L = R: all mid, no side.
    run (30, 0.5f, 1.0f);
    auto ink = trailInk (scope);
    EXPECT_LE (ink.getWidth(), 3);
    EXPECT_GT (ink.getHeight(), 100);
    EXPECT_NEAR (ink.getCentreX(), 90, 2);
    EXPECT_NEAR (scope.getCorrelation(), 1.0f, 1.0e-3f);

    // R = -L: all side; the old line has faded away meanwhile.
    run (120, 0.5f, -1.0f);
    ink = trailInk (scope);
    EXPECT_LE (ink.getHeight(), 3);
    EXPECT_GT (ink.getWidth(), 100);
    EXPECT_NEAR (ink.getCentreY(), 90, 2);
    EXPECT_NEAR (scope.getCorrelation(), -1.0f, 1.0e-3f);

    // The bar then fills from the centre to the left, in the danger colour.
    const auto image = testsupport::renderComponent (scope);
    testsupport::writeSnapshot (image, "goniometer-opposite-polarity");
    const auto bar = scope.getCorrelationBar();
    const auto danger = velko::Theme::screen().danger;
    EXPECT_TRUE (testsupport::coloursNear (image.getPixelAt ((int) (bar.getX() + 8), (int) bar.getCentreY()), danger, 8));
    EXPECT_FALSE (testsupport::coloursNear (image.getPixelAt ((int) (bar.getRight() - 8), (int) bar.getCentreY()), danger, 60));
}

TEST_F (GoniometerTest, CorrelationFollowsWith150Ms)
{
    run (30, 0.5f, 1.0f);
    ASSERT_EQ (scope.getCorrelation(), 1.0f);

    // From +1 towards -1: after 150 ms, 1 - e^-1 of the way.
    run (9, 0.5f, -1.0f);
    EXPECT_NEAR (scope.getCorrelation(), 1.0f - 2.0f * (1.0f - std::exp (-1.0f)), 0.02f);
}

TEST_F (GoniometerTest, ZoomsInOnQuietSignalsSlowlyAndOutQuickly)
{
    // A peak of 0.05 asks for 0.8 / 0.05 = 16, approached with 2 s.
    run (60, 0.05f, 1.0f);
    EXPECT_NEAR (scope.getZoom(), 16.0f - 15.0f * std::exp (-0.5f), 0.2f);
    run (540, 0.05f, 1.0f);
    EXPECT_GT (scope.getZoom(), 15.8f);

    // The quiet mono line then fills the scope's height.
    EXPECT_GT (trailInk (scope).getHeight(), 150);

    // Full scale zooms out to 1 with a quarter of a second.
    const auto zoomedIn = scope.getZoom();
    run (15, 1.0f, 1.0f);
    EXPECT_NEAR (scope.getZoom(), 1.0f + (zoomedIn - 1.0f) * std::exp (-1.0f), 0.2f);
    run (45, 1.0f, 1.0f);
    EXPECT_LT (scope.getZoom(), 1.3f);
}

TEST_F (GoniometerTest, SilenceKeepsZoomAndCorrelationWhileTheTrailFadesAway)
{
    auto& recorder = testsupport::RepaintRecorder::attach (scope);
    run (60, 0.2f, 0.5f);
    const auto zoom = scope.getZoom(), correlation = scope.getCorrelation();
    ASSERT_TRUE (recorder.any());

    // Digital silence: the trail shrinks to the dot in the centre.
    run (60, 0.0f, 1.0f);
    EXPECT_EQ (scope.getZoom(), zoom);
    EXPECT_EQ (scope.getCorrelation(), correlation);
    EXPECT_LE (trailInk (scope).getWidth(), 3);
    EXPECT_LE (trailInk (scope).getHeight(), 3);

    // Nothing at all arrives: the trail fades out, then the repaints stop.
    idle (60);
    EXPECT_TRUE (trailInk (scope).isEmpty());
    recorder.clear();
    idle (10);
    EXPECT_FALSE (recorder.any());
}

TEST_F (GoniometerTest, TakesAtMost16384PairsPerFrame)
{
    std::vector<float> samples (20000, 0.25f);
    fifo->push (samples.data(), samples.data(), 20000);
    scope.onFrame (now += frame);
    EXPECT_EQ (fifo->fifo.getNumReady(), 20000 - Goniometer::maxPairsPerFrame);
    scope.onFrame (now += frame);
    EXPECT_EQ (fifo->fifo.getNumReady(), 0);
}

TEST_F (GoniometerTest, ScopeTooLowForItsBarKeepsAOnePixelTrail)
{
    scope.setSize (180, 20);
    EXPECT_EQ (scope.getTrail().getBounds(), juce::Rectangle<int> (0, 0, 1, 1));
    EXPECT_TRUE (scope.getScope().isEmpty());
    run (10, 0.5f, 0.7f);
    testsupport::renderComponent (scope);
}

TEST_F (GoniometerTest, FrameAxesAndLabelsAreDrawnOnce)
{
    run (30, 0.3f, 0.6f);
    const auto first = testsupport::renderComponent (scope);
    testsupport::writeSnapshot (first, "goniometer-programme");
    run (30, 0.3f, 0.6f);
    const auto second = testsupport::renderComponent (scope);

    // The frame's diagonal, away from the trail, is in both pictures unchanged.
    const auto s = scope.getScope();
    const auto onDiagonal = juce::Point<float> (s.getCentreX() - 0.35f * s.getWidth(), s.getCentreY() - 0.15f * s.getWidth()).toInt();
    EXPECT_GT (first.getPixelAt (onDiagonal.x, onDiagonal.y).getAlpha(), 0);
    EXPECT_EQ (first.getPixelAt (onDiagonal.x, onDiagonal.y), second.getPixelAt (onDiagonal.x, onDiagonal.y));
}

//==============================================================================
// The pixel work, against JUCE's renderer

TEST (GoniometerPixels, DotsBlendLikeAFilledRectangle)
{
    const auto colour = juce::Colour (0xffd8ccff).withAlpha (0.32f);
    const juce::Point<float> places[] = { { 10.0f, 10.0f }, { 20.5f, 10.25f }, { 30.3f, 11.9f }, { -0.75f, 5.0f }, { 38.8f, 38.6f }, { 5.0f, 5.0f }, { 5.6f, 5.2f } }; // the last two overlap

    juce::Image reference (juce::Image::ARGB, 40, 40, true, juce::SoftwareImageType());
    juce::Image ours (juce::Image::ARGB, 40, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g (reference);
        g.setColour (colour);
        for (auto p : places)
            g.fillRect (juce::Rectangle<float> (p.x, p.y, Goniometer::dotSize, Goniometer::dotSize));
    }
    {
        juce::Image::BitmapData pixels (ours, juce::Image::BitmapData::readWrite);
        for (auto p : places)
            Goniometer::plotDot (pixels, p.x, p.y, colour.getPixelARGB());
    }

    // Compared as stored (premultiplied): faint pixels' colours are not worth more.
    const juce::Image::BitmapData a (ours, juce::Image::BitmapData::readOnly), b (reference, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            for (int byte = 0; byte < 4; ++byte)
                ASSERT_NEAR (a.getPixelPointer (x, y)[byte], b.getPixelPointer (x, y)[byte], 2) << x << ", " << y;
}

TEST (GoniometerPixels, FadeScalesEveryByteAndFindsWhatIsLeft)
{
    juce::Image image (juce::Image::ARGB, 8, 8, true, juce::SoftwareImageType());
    image.setPixelAt (2, 3, juce::Colour (0xff804020));
    image.setPixelAt (6, 5, juce::Colour::fromRGBA (255, 255, 255, 2));

    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto* p = reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (2, 3));
    EXPECT_EQ (Goniometer::fade (pixels, 200, image.getBounds()), juce::Rectangle<int> (2, 3, 5, 3));
    EXPECT_EQ (p->getAlpha(), 255 * 200 / 256);
    EXPECT_EQ (p->getRed(), 0x80 * 200 / 256);
    EXPECT_EQ (p->getGreen(), 0x40 * 200 / 256);
    EXPECT_EQ (p->getBlue(), 0x20 * 200 / 256);

    // The faint pixel truncates to nothing.
    EXPECT_EQ (Goniometer::fade (pixels, 200, image.getBounds()), juce::Rectangle<int> (2, 3, 1, 1));
}
