// Pictures of the product's two plates with controls painted on them, in both finishes
// at 1x and 2x, written to <build>/snapshots for a person to look at.
#include <gtest/gtest.h>

#include "support/gui/GuiTestSupport.h"
#include "support/gui/ThemeScope.h"
#include "velko_gui/Icons.h"
#include "velko_gui/onyx/OnyxColours.h"
#include "velko_gui/onyx/Painters.h"
#include "velko_gui/onyx/PlateCache.h"
#include "velko_gui/onyx/PlateRenderer.h"

using namespace velko;
using namespace velko::onyx;

namespace
{
/** A plate on the band screen's stone with a few controls on it, as the editor shows them. */
struct PlateScene : juce::Component
{
    // The plate gets a margin of 32 on all sides, so a plate of 562 by 133 makes a scene of 626 by
    // 197.
    PlateScene (juce::Point<int> plateSize, int plateVariant, Finish plateFinish)
        : variant (plateVariant), finish (plateFinish)
    {
        setSize (plateSize.x + 64, plateSize.y + 64);
        plate = { 32, 32, plateSize.x, plateSize.y };
    }

    // Paints from back to front: stone, plate, then controls, since later paint covers earlier
    // paint. The shape of the plate picks the controls: 562 by 133 is wider than tall and gets the
    // knobs and keys, 76 by 536 gets the strip.
    void paint (juce::Graphics& g) override
    {
        paintStone (g, getLocalBounds().toFloat());
        cache.paint (g, *this, plate, finish, variant);
        (plate.getWidth() > plate.getHeight() ? paintControls (g) : paintStrip (g));
    }

    void paintControls (juce::Graphics& g) const
    {
        // Positions below are offsets from the plate's corner, so the controls move with the plate
        // if the margin changes.
        const auto origin = plate.getPosition().toFloat();

        for (int i = 0; i < 3; ++i)
        {
            // The three columns are centred 80, 170 and 260 units from the plate's left edge.
            const float cx = origin.x + 80.0f + 90.0f * (float) i;
            paintLegend (g, i == 0 ? "Threshold" : i == 1 ? "Ratio"
                                                          : "Attack",
                         cx, origin.y + 24.0f, 11.5f, 0.92f, 80.0f);
            // The values step through 0.2, 0.5 and 0.8, so the picture shows three pointer angles.
            // The middle knob alone gets 1 as its last argument, which puts both ends of that
            // setting side by side.
            paintPearlKnob (g, { cx, origin.y + 60.0f }, 21.0f, 0.2f + 0.3f * (float) i, true, i == 1 ? 1.0f : 0.0f);
            const juce::Rectangle<float> window (cx - 30.0f, origin.y + 96.0f, 60.0f, 20.0f);
            paintGlass (g, window, Finish::black);
            // withMinus alters only the first text here, as the other two contain no hyphen.
            paintGlassText (g, window, withMinus (i == 0 ? "-20.0" : i == 1 ? "4.0"
                                                                            : "12"),
                            13.0f,
                            i == 0 ? "dB" : i == 1 ? ":1"
                                                   : "ms",
                            1.0f, juce::Justification::centred, colours::pearlBright);
        }

        // The same icon on a raised and a pressed key, so that the two states can be compared.
        paintPearlKey (g, { origin.x + 330.0f, origin.y + 30.0f, 44.0f, 26.0f }, icons::power(), false, 0.0f);
        paintPearlKey (g, { origin.x + 384.0f, origin.y + 30.0f, 44.0f, 26.0f }, icons::power(), true, 0.0f);

        const juce::Rectangle<float> dropdown (origin.x + 330.0f, origin.y + 80.0f, 110.0f, 24.0f);
        paintGlass (g, dropdown, finish);
        // Left-aligned text starts at the very edge of its area, so the area is inset by 8 at both
        // sides to keep the text off the rim of the glass.
        paintGlassText (g, dropdown.reduced (8.0f, 0.0f), "DYNAMIC", 14.0f, {}, 1.0f, juce::Justification::left, colours::pearlBright);

        paintLed (g, { origin.x + 470.0f, origin.y + 40.0f }, true, 2.6f);
        paintLed (g, { origin.x + 490.0f, origin.y + 40.0f }, false, 2.6f);
        paintClipLed (g, { origin.x + 510.0f, origin.y + 40.0f }, 2.6f);
        // 352 is the middle of the first key, which runs from 330 to 374.
        paintLegend (g, "Solo", origin.x + 352.0f, origin.y + 22.0f, 9.0f, 0.7f, 0.0f);
    }

    void paintStrip (juce::Graphics& g) const
    {
        const auto origin = plate.getPosition().toFloat();
        // Half the strip's width of 76.
        const float cx = origin.x + 38.0f;
        paintLegend (g, "Peak", cx, origin.y + 27.2f, 11.5f, 0.92f, 65.6f);
        // Starts at 38 - 26.4 = 11.6. This and the tube below repeat by hand the rectangles that
        // OutputStripTest expects from layoutStrip for 76 by 536, so they do not follow a change
        // of that layout.
        const juce::Rectangle<float> readout (cx - 26.4f, origin.y + 32.8f, 52.8f, 20.8f);
        paintGlass (g, readout, finish);
        paintGlassText (g, readout, withMinus ("-0.3"), 13.5f, {}, 1.0f, juce::Justification::centred, colours::pearlBright);
        paintClipLed (g, { origin.x + 37.6f, origin.y + 68.8f }, 2.6f);
        paintLed (g, { origin.x + 57.6f, origin.y + 68.8f }, false, 2.6f);
        paintGlass (g, { origin.x + 25.6f, origin.y + 83.2f, 44.0f, 214.4f }, finish);
        paintLegend (g, "Output", cx, origin.y + 330.0f, 11.5f, 0.92f, 55.0f);
        paintPearlKnob (g, { cx, origin.y + 368.0f }, 19.0f, 0.75f, true, 0.0f);
        paintLegend (g, "Mix", cx, origin.y + 432.0f, 11.5f, 0.92f, 55.0f);
        paintPearlKnob (g, { cx, origin.y + 470.0f }, 19.0f, 1.0f, true, 0.0f);
    }

    // A member, so that it outlives a single paint call: the plate asked for in the first render
    // is there for the second.
    PlateCache cache;
    juce::Rectangle<int> plate;
    int variant;
    Finish finish;
};
}

TEST (OnyxSnapshots, PlatesWithControlsInBothFinishesAt1xAnd2x)
{
    const testsupport::ThemeScope onyx (Skin::onyx);

    struct Plate
    {
        const char* name;
        juce::Point<int> size;
        int variant;
    };
    const Plate plates[] = { { "control_plate", { 562, 133 }, 11 }, { "output_strip", { 76, 536 }, 37 } };

    for (const auto& p : plates)
    {
        for (auto finish : { Finish::purple, Finish::black })
        {
            for (float scale : { 1.0f, 2.0f })
            {
                // Gives names such as "onyx_control_plate_purple_1x". Plate, finish and scale all
                // take part, so the eight pictures do not overwrite one another.
                const auto name = juce::String ("onyx_") + p.name + (finish == Finish::purple ? "_purple_" : "_black_")
                                  + juce::String ((int) scale) + "x";
                SCOPED_TRACE (name);
                PlateScene scene (p.size, p.variant, finish);
                // The first render gets the plate requested and its image is dropped. The second,
                // after the wait, is the one to keep, since a picture taken at once could lack the
                // finished plate.
                testsupport::renderComponent (scene, scale);
                ASSERT_TRUE (testsupport::waitForPlates());
                const auto image = testsupport::renderComponent (scene, scale);

                // The plate's face is there and opaque, and the scene is the right size.
                EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) scene.getWidth() * scale));
                // A spot 20 units in from the plate's left edge and 30 up from its bottom, clear
                // of the controls on both plates. For the control plate at 2x it is pixel (104,
                // 270).
                const auto inPlate = image.getPixelAt (juce::roundToInt ((32.0f + 20.0f) * scale),
                                                       juce::roundToInt ((32.0f + (float) p.size.y - 30.0f) * scale));
                EXPECT_EQ (inPlate.getAlpha(), 255);
                // The picture is written but not compared with a stored one, so a change of look
                // does not fail here and has to be seen by eye.
                EXPECT_TRUE (testsupport::writeSnapshot (image, name).existsAsFile());
            }
        }
    }
}
