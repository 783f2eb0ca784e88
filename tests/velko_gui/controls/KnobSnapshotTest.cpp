// Pictures of the knob on a product's parameters, written to <build>/snapshots for a
// person to look at: the onyx knob on its plate in its states, and the light and dark looks.
#include "velko_gui/controls/Knob.h"
#include "velko_gui/onyx/PlateCache.h"
#include "velko_gui/onyx/PlateRenderer.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/MouseEnter.h"
#include "support/gui/PlateProduct.h"
#include "support/gui/ThemeScope.h"

#include <gtest/gtest.h>

using velko::Knob;

namespace
{
// Takes the value in the parameter's own units. No gesture is opened around the change, since
// these tests don't count gestures.
void setPlain (juce::RangedAudioParameter& p, float plain)
{
    p.setValueNotifyingHost (p.convertTo0to1 (plain));
}

// Gives the highest perceived brightness in the area, from 0 to 1. An empty area gives 0, so a
// check for a minimum fails on it.
float brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    float most = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            most = std::max (most, image.getPixelAt (x, y).getPerceivedBrightness());
    return most;
}

/** A row of knobs as children of a scene: on a stone plate under onyx, on the window
    colour otherwise. */
struct KnobRow : juce::Component
{
    explicit KnobRow (juce::Point<int> knobSize) : size (knobSize) {}

    Knob& add (juce::RangedAudioParameter& parameter, juce::UndoManager& undo, const juce::String& label,
               Knob::Style style = Knob::fromMinimum)
    {
        // The knobs are held by pointer, so the reference returned here stays valid when the
        // vector grows for the next one.
        auto& knob = *knobs.emplace_back (std::make_unique<Knob> (parameter, &undo, label, style));
        // The new knob is already counted in the size, hence the - 1. With knobs 60 wide the left
        // edges are 44, 120, 196 and so on.
        knob.setBounds (margin + padding + (size.x + gap) * ((int) knobs.size() - 1), margin + padding, size.x, size.y);
        addAndMakeVisible (knob);
        // The plate grows with each knob, and the last gap is taken off again. Six knobs of 60 x
        // 86 give a plate of 24 + 6 * 76 - 16 = 464 by 110, and a row of 528 by 174 with its
        // margins.
        plate = { margin, margin, 2 * padding + (size.x + gap) * (int) knobs.size() - gap, 2 * padding + size.y };
        setSize (plate.getRight() + margin, plate.getBottom() + margin);
        return knob;
    }

    void paint (juce::Graphics& g) override
    {
        if (velko::Theme::get().skin == velko::Skin::onyx)
        {
            velko::onyx::paintStone (g, getLocalBounds().toFloat());
            cache.paint (g, *this, plate, velko::onyx::Finish::purple, 11);
        }
        else
        {
            g.fillAll (velko::Theme::get().window);
        }
    }

    juce::Image render (float scale)
    {
        // The first painting is thrown away. Its use is to make the plates be asked for, so that
        // the second, after the wait, is painted with them in place.
        testsupport::renderComponent (*this, scale);
        EXPECT_TRUE (testsupport::waitForPlates());
        return testsupport::renderComponent (*this, scale);
    }

    static constexpr int margin = 32, padding = 12, gap = 16;
    juce::Point<int> size;
    juce::Rectangle<int> plate;
    std::vector<std::unique_ptr<Knob>> knobs;
    velko::onyx::PlateCache cache;
};

TEST (KnobSnapshots, OnyxKnobInItsStatesAt1xAnd2x)
{
    // Set before the row is built, so that the knobs are made and painted under this skin.
    const testsupport::ThemeScope onyx (velko::Skin::onyx);
    testsupport::PlateProduct processor;
    auto& undo = processor.undoManager;

    setPlain (processor.parameter ("threshold"), -60.0f);        // 0
    setPlain (processor.parameter ("ratio"), std::sqrt (20.0f)); // 0.5 on its logarithmic range
    setPlain (processor.parameter ("attack"), 200.0f);           // 1
    setPlain (processor.parameter ("time"), 120.0f);
    setPlain (processor.parameter ("output"), 6.0f);

    KnobRow row ({ 60, 86 });
    row.add (processor.parameter ("threshold"), undo, "Threshold");
    row.add (processor.parameter ("ratio"), undo, "Ratio");
    row.add (processor.parameter ("attack"), undo, "Attack");
    auto& hovered = row.add (processor.parameter ("time"), undo, "Release");
    auto& pressed = row.add (processor.parameter ("output"), undo, "Gain");
    auto& disabled = row.add (processor.parameter ("threshold2"), undo, "Threshold");

    // Both positions are local to their knob and lie on the dial.
    testsupport::mouseEnter (hovered, { 30.0f, 40.0f });
    testsupport::MouseDriver press (pressed);
    press.down ({ 30.0f, 40.0f });
    // Three pixels are just enough to start a drag but do not yet move the value, so the picture
    // shows a pressed knob still at 6 dB.
    press.drag ({ 30.0f, 37.0f });
    disabled.setEnabled (false);
    // Hover and press ease in frame by frame. Enough frames have to run for both to land on
    // exactly 1, or the pictures would catch them halfway.
    testsupport::runFrames (row, 1.0, 60);
    ASSERT_EQ (1.0f, hovered.getHoverAmount());
    ASSERT_EQ (1.0f, pressed.getPressAmount());

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto image = row.render (scale);
        testsupport::writeSnapshot (image, "knob_onyx_" + juce::String ((int) scale) + "x");
        EXPECT_TRUE (testsupport::identical (image, row.render (scale))) << "the same picture every time";

        // Turns a rectangle local to a knob into image pixels. In the first knob, which sits at
        // (44, 44), a window at (2, 67, 56, 19) becomes (92, 222, 112, 38) at 2x.
        const auto area = [&] (Knob& knob, juce::Rectangle<int> r) {
            return (r + knob.getPosition()).toFloat().transformedBy (juce::AffineTransform::scale (scale)).toNearestInt();
        };

        for (auto& knob : row.knobs)
        {
            SCOPED_TRACE (knob->getTitle() + (knob->isEnabled() ? "" : " (disabled)"));
            // Black glass around pearl-white figures, half as bright when disabled.
            const auto window = area (*knob, knob->getValueArea());
            // Looks 4 units in from the left edge at half height, where there is glass and no
            // figure.
            EXPECT_LT (image.getPixelAt (window.getX() + (int) (4 * scale), window.getCentreY()).getPerceivedBrightness(), 0.25f);
            EXPECT_GT (brightest (image, window), knob->isEnabled() ? 0.9f : 0.45f);
            // Brightness ends at 1, so this upper limit holds back only the disabled knob, whose
            // figures must lie between 0.45 and 0.7.
            EXPECT_LT (brightest (image, window), knob->isEnabled() ? 1.01f : 0.7f);

            // The engraved legend above the knob.
            EXPECT_GT (brightest (image, area (*knob, knob->getLegendArea())), knob->isEnabled() ? 0.85f : 0.4f);
        }
    }

    // Released only after the last picture, because both scales have to show the pressed state.
    press.up ({ 30.0f, 37.0f });
}

TEST (KnobSnapshots, LightAndDarkLooks)
{
    testsupport::PlateProduct processor;
    auto& undo = processor.undoManager;
    setPlain (processor.parameter ("threshold"), -45.0f);
    setPlain (processor.parameter ("output"), 6.0f);
    setPlain (processor.parameter ("mix"), 70.0f);

    for (const auto skin : { velko::Skin::instrument, velko::Skin::dark })
    {
        // Lives for one round of the loop, so the row is built, painted and compared under the
        // same theme.
        const testsupport::ThemeScope theme (skin);
        const auto name = juce::String (skin == velko::Skin::dark ? "knob_dark" : "knob_light");
        SCOPED_TRACE (name);

        // Every knob gets the size that suits the large emphasis, so the smaller ones are shown
        // with room around them.
        KnobRow row (Knob::idealSize (Knob::large));
        const Knob::Emphasis emphases[] = { Knob::large, Knob::normal, Knob::small };
        for (const auto emphasis : emphases)
        {
            auto& knob = row.add (processor.parameter ("threshold"), undo, "Threshold");
            knob.setEmphasis (emphasis);
        }
        row.add (processor.parameter ("output"), undo, "Gain", Knob::fromCentre);
        row.add (processor.parameter ("mix"), undo, "Mix").setEnabled (false);

        const auto image = row.render (2.0f);
        testsupport::writeSnapshot (image, name + "_2x");

        // The value is written under each knob in the theme's text colour.
        for (auto& knob : row.knobs)
        {
            // The factor 2 is the scale of the rendering above and has to change with it.
            const auto text = (knob->getValueArea() + knob->getPosition()) * 2;
            // Ink is whatever stands out from the window colour, so a value that was not painted
            // leaves the bounds empty.
            const auto ink = testsupport::inkBounds (image.getClippedImage (text), velko::Theme::get().window, 40);
            EXPECT_FALSE (ink.isEmpty()) << knob->getTitle();
        }
    }
}

} // namespace
