// Pictures of the editor shell around the stand-in body at 0.6x, 1x and 2x, with the
// footer's chips off (the knob hint showing) and on (a help text showing), written to
// <build>/snapshots for a person to look at.
#include "ShellTestEditor.h"

#include "velko_gui/onyx/OnyxColours.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

using shelltest::ShellTestEditor;

namespace
{
// Renders the editor in memory at three scales, first with the footer's chips off and then with
// them on, checks a few pixels, chip areas and the match label, and saves both pictures. One
// editor and one processor serve the whole test, so each pass starts by undoing what the last one
// switched on. Pictures come from settled(), which must run after the state has been set, and its
// frame clock carries on from one call to the next.
struct ShellSnapshot : ::testing::Test
{
    // The editor as the window shows it, once its plates have arrived and the chips
    // have finished animating.
    juce::Image settled()
    {
        // The first render makes the plates ask for their images; its own picture is dropped,
        // since they may not have arrived yet.
        testsupport::renderComponent (*editor);
        EXPECT_TRUE (testsupport::waitForPlates());
        // Sixty frames of 1/60 s give the animations one second, starting a frame after the last
        // call so that time never runs backwards.
        frameTime = testsupport::runFrames (*editor, frameTime + 1.0 / 60.0, 60);
        return testsupport::renderComponent (*editor);
    }

    // The mouse over the plate's legend, as JUCE reports it to the footer.
    void hoverPlate()
    {
        // The legend has no help of its own, so the footer has to find the text on the plate
        // around it.
        auto& legend = editor->plate.legend;
        const auto now = juce::Time::getCurrentTime();
        editor->footer.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                                     juce::MouseInputSource::defaultPressure,
                                                     juce::MouseInputSource::defaultOrientation,
                                                     juce::MouseInputSource::defaultRotation,
                                                     juce::MouseInputSource::defaultTiltX,
                                                     juce::MouseInputSource::defaultTiltY,
                                                     &legend, &legend, now, {}, now, 0, false));
    }

    // Members are destroyed in reverse order: the editor goes before the processor it refers to,
    // and the skin lock goes last.
    testsupport::SkinLock onyxLock { velko::Skin::onyx };
    testsupport::TestProduct processor;
    std::unique_ptr<ShellTestEditor> editor = std::make_unique<ShellTestEditor> (processor);
    double frameTime = 0.0;
};

TEST_F (ShellSnapshot, ShellAtThreeScalesWithChipsOffAndOn)
{
    const auto stone = velko::onyx::colours::stone;
    const auto danger = velko::Theme::get().danger;
    const auto near = [] (juce::Colour a, juce::Colour b, int tolerance) {
        return testsupport::coloursNear (a, b, tolerance);
    };

    for (const auto scale : { 0.6f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        // Maps unscaled editor coordinates to picture pixels: at 0.6x the point (690, 20) becomes
        // (414, 12).
        const auto at = [scale] (int x, int y) { return juce::Point<int> ((int) std::lround (x * scale), (int) std::lround (y * scale)); };
        const auto chip = [&] (const juce::Component& c) {
            // A chip's bounds are relative to the footer, so the footer's position is added before
            // scaling.
            const auto area = c.getBoundsInParent() + editor->footer.getPosition();
            return juce::Rectangle<int> (at (area.getX(), area.getY()), at (area.getRight(), area.getBottom()));
        };

        editor->applyScale (scale);
        processor.getBypassParameter()->setValueNotifyingHost (0.0f);
        editor->deltaChip.setOn (false);
        processor.matchEnabled = false;
        editor->updateMatchReadout();
        editor->footer.mouseExit ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, editor.get(), editor.get(), {}, {}, {}, 0, false });

        const auto off = settled();
        // Fatal, because the pixel positions below only hold if the picture has the editor's size.
        ASSERT_EQ (juce::Point<int> (editor->getWidth(), editor->getHeight()), juce::Point<int> (off.getWidth(), off.getHeight()));
        EXPECT_TRUE (near (off.getPixelAt (at (690, 20).x, at (690, 20).y), stone, 2)) << "the header's stone between the preset group and undo";
        EXPECT_FALSE (near (off.getPixelAt (at (480, 400).x, at (480, 400).y), stone, 8)) << "the plate has arrived";
        const auto lit = [&] (const juce::Image& image, juce::Rectangle<int> area) {
            return testsupport::countPixels (image.getClippedImage (area), [&] (juce::Colour c) { return near (c, danger, 40); });
        };
        EXPECT_EQ (0, lit (off, chip (editor->bypassChip)));
        const auto deltaOff = testsupport::imageHash (off.getClippedImage (chip (editor->deltaChip)));

        // Everything on, a published match gain and the mouse over the plate.
        processor.getBypassParameter()->setValueNotifyingHost (1.0f);
        editor->deltaChip.setOn (true);
        processor.deltaEnabled = true;
        processor.matchEnabled = true;
        // The label checked below reads -2.0 for this gain, not -1.8: it rounds more coarsely than
        // its one decimal suggests.
        processor.loudnessMatch.gainDb = -1.75f;
        editor->updateMatchReadout();
        hoverPlate();

        const auto on = settled();
        EXPECT_GT (lit (on, chip (editor->bypassChip)), 20) << "Bypass lights in the danger colour";
        EXPECT_EQ (juce::String ("Match -2.0"), editor->matchChip.getLabel());
        EXPECT_NE (deltaOff, testsupport::imageHash (on.getClippedImage (chip (editor->deltaChip)))) << "Delta lit";
        // The second call runs another sixty frames, so a chip still animating would show up as a
        // difference.
        EXPECT_TRUE (testsupport::identical (on, settled())) << "the same picture every time";

        // The dot in the scale is replaced, giving names such as shell-0_6x-chips-off.
        const auto name = "shell-" + juce::String (scale, 1).replace (".", "_") + "x";
        testsupport::writeSnapshot (off, name + "-chips-off");
        testsupport::writeSnapshot (on, name + "-chips-on");
    }

    processor.deltaEnabled = false;
    processor.matchEnabled = false;
}

} // namespace
