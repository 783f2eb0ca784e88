/*
 * Draws a set of controls and ornaments on one sheet, writes it as a snapshot and checks that
 * drawing it twice gives identical images. One function renders a column of controls in a given
 * skin, another the onyx ornaments, range switches and release knobs, and renderGallery joins
 * three columns and the ornaments strip. Controls are first brought into the state to be shown, by
 * setting parameters, running made-up frames and moving a simulated mouse, and are then painted at
 * fixed places. States that come from frames use given times and not a clock, which the comparison
 * relies on.
 */
#include "velko_gui/FrameCallback.h"
#include "velko_gui/onyx/OnyxColours.h"
#include "velko_gui/spare/AutoReleaseLink.h"
#include "velko_gui/spare/ChoiceBox.h"
#include "velko_gui/spare/GrRangeSwitch.h"
#include "velko_gui/spare/Ornaments.h"
#include "velko_gui/spare/Panel.h"
#include "velko_gui/spare/SegmentedChoice.h"
#include "support/TestProduct.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/MouseEnter.h"
#include "support/gui/ThemeScope.h"

#include <gtest/gtest.h>
#include <array>

using velko::Skin;
using velko::Theme;

namespace
{
// Sizes in units, before scaling. The sheet is three columns wide and one column plus the
// ornaments high, 990 by 850.
constexpr int columnWidth = 330, columnHeight = 520, ornamentsHeight = 330;

// y is the baseline of the text and not its top, so a caption at 44 sits just above a control
// painted at 50.
void caption (juce::Graphics& g, const juce::String& text, float x, float y)
{
    g.setColour (Theme::get().textFaint);
    g.setFont (Theme::font (11.0f));
    g.drawSingleLineText (text, juce::roundToInt (x), juce::roundToInt (y));
}

void paintAt (juce::Graphics& g, juce::Component& component, int x, int y)
{
    // Brings back the old origin at the end, so the next control is placed from the corner of the
    // sheet and not from this one.
    const juce::Graphics::ScopedSaveState state (g);
    g.setOrigin ({ x, y });
    component.paintEntireComponent (g, true);
}

// The result belongs to the processor and is valid as long as that lives. "mode" has to be a
// choice parameter, because the cast is dereferenced unchecked.
juce::AudioParameterChoice& modeOf (testsupport::TestProduct& processor)
{
    return *dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("mode"));
}

// Every framework control of the spare set in one skin, in its states.
juce::Image renderColumn (Skin skin, const juce::String& name, float scale)
{
    const testsupport::ThemeScope scope (skin);
    testsupport::TestProduct processor;
    auto& mode = modeOf (processor);
    // Chooses the middle entry, so the controls on this parameter show something other than the
    // default.
    mode.setValueNotifyingHost (mode.convertTo0to1 (1.0f));
    const juce::StringArray detectors { "Peak", "RMS", "Sum" };

    // A surface panel holding a segmented choice and a choice box, as a product would.
    velko::Panel surface ("Detector", velko::Panel::Style::surface);
    surface.setSize (300, 120);
    velko::SegmentedChoice inPanel (mode, nullptr, detectors);
    velko::ChoiceBox boxInPanel (mode, nullptr, "Mode");
    // Needs the panel's size, so it comes after setSize. The choice takes the top 34 units and the
    // box starts at 44, which leaves a gap of 10.
    const auto content = surface.getContentBounds();
    inPanel.setBounds (content.withHeight (34));
    boxInPanel.setBounds (content.getX(), content.getY() + 44, 180, 28);
    surface.addAndMakeVisible (inPanel);
    surface.addAndMakeVisible (boxInPanel);

    velko::Panel screen ("Loudness", velko::Panel::Style::screen);
    screen.setSize (300, 96);

    // Segmented choices moved from the first to the last segment: settled and
    // hovered, half way through the glide, settled and disabled.
    testsupport::TestProduct glideProcessor;
    // A second product, so that moving these three controls leaves the ones above on the middle
    // entry.
    auto& glideMode = modeOf (glideProcessor);
    velko::SegmentedChoice hovered (glideMode, nullptr, detectors), gliding (glideMode, nullptr, detectors),
        disabled (glideMode, nullptr, detectors);
    for (auto* c : { &hovered, &gliding, &disabled })
        c->setSize (300, 34);
    // Comes after the three controls are built. Built afterwards, they would start on the last
    // segment and there would be no glide to show.
    glideMode.setValueNotifyingHost (glideMode.convertTo0to1 (2.0f));
    // Sixty frames let the highlight arrive. The gliding control gets two frames instead, the
    // second 0.05 s after the first, so it is caught on the way.
    testsupport::runFrames (hovered, 10.0, 60);
    testsupport::runFrames (disabled, 10.0, 60);
    velko::FrameCallback::frameAll (gliding, 10.0);
    velko::FrameCallback::frameAll (gliding, 10.05);
    // The pointer is over the first segment while the highlight rests on the third, so both can be
    // told apart in the picture.
    testsupport::MouseDriver (hovered).move ({ 50.0f, 15.0f });
    disabled.setEnabled (false);

    // Choice boxes: plain, with a label and hovered, disabled, too narrow for content.
    velko::ChoiceBox plain (mode, nullptr, ""), labelled (mode, nullptr, "Detector"), off (mode, nullptr, ""), narrow (mode, nullptr, "");
    plain.setSize (120, 28);
    labelled.setSize (170, 28);
    off.setSize (120, 28);
    narrow.setSize (20, 28);
    testsupport::mouseEnter (labelled);
    off.setEnabled (false);

    const auto& theme = Theme::get();
    // The same font measures the tag and draws it, so the width fits the text.
    const auto tagFont = Theme::numeric (11.0f, velko::Weight::semiBold);

    auto image = testsupport::renderPainting (columnWidth, columnHeight, scale, [&] (juce::Graphics& g) {
        g.fillAll (theme.window);
        g.setColour (theme.text);
        g.setFont (Theme::font (14.0f, velko::Weight::semiBold));
        g.drawSingleLineText (name, 15, 22);

        caption (g, "surface panel", 15, 44);
        paintAt (g, surface, 15, 50);

        caption (g, "screen panel, readout tags at emphasis 0 and 1", 15, 188);
        paintAt (g, screen, 15, 194);
        // Moved by the same 15 and 194 as the panel above, so the tags land on its screen.
        const auto glass = screen.getContentBounds().toFloat().translated (15.0f, 194.0f);
        for (int i = 0; i < 2; ++i)
        {
            const juce::String text = i == 0 ? "-14.2 LUFS" : "-9.8 LU";
            const auto width = velko::Panel::readoutTagWidth (tagFont, text);
            // The index serves twice: it puts the second tag 130 units further right, and it is
            // the emphasis, 0 for the first and 1 for the second.
            velko::Panel::paintReadoutTag (g, { glass.getX() + 10.0f + 130.0f * (float) i, glass.getY() + 12.0f, width, 20.0f },
                                           text, tagFont, (float) i);
        }

        caption (g, "segmented choice: hover, mid-glide, disabled", 15, 308);
        paintAt (g, hovered, 15, 314);
        paintAt (g, gliding, 15, 352);
        paintAt (g, disabled, 15, 390);

        caption (g, "choice box: plain, label + hover, disabled, narrow", 15, 444);
        paintAt (g, plain, 15, 450);
        paintAt (g, labelled, 145, 450);
        paintAt (g, off, 15, 484);
        paintAt (g, narrow, 145, 484);
    });

    return image;
}

// The onyx skin's ornaments, range switches and release knobs linked to auto release.
juce::Image renderOrnaments (float scale)
{
    const testsupport::ThemeScope scope (Skin::onyx);
    namespace onyx = velko::onyx;
    const auto pearl = onyx::colours::pearl;

    // Range switches: 12 dB, 24 dB hovered, 48 dB disabled.
    std::array<onyx::GrRangeSwitch, 3> switches;
    for (size_t i = 0; i < switches.size(); ++i)
    {
        // Starts at the second entry of ranges, so the three switches show 12, 24 and 48.
        const auto span = onyx::GrRangeSwitch::ranges[i + 1];
        // Captured by value, since span ends with this round of the loop while the switch asks for
        // its range later, when it is painted.
        switches[i].getRange = [span] { return span; };
        switches[i].setSize (48, 22);
    }
    testsupport::mouseEnter (switches[1]);
    switches[2].setEnabled (false);

    // Release knobs linked to auto release: at the minimum ("Auto") and above it.
    testsupport::TestProduct processor { testsupport::TestProduct::createReleaseLayout(), {}, 0, "Testee" };
    auto& release = *processor.apvts.getParameter ("release");
    auto& autoRelease = *dynamic_cast<juce::AudioParameterBool*> (processor.apvts.getParameter ("autoRelease"));
    // Both knobs work on the same release parameter, and both links below on the same autoRelease,
    // so the two states cannot exist at the same time.
    velko::Knob atMinimum (release, nullptr, "Release"), aboveIt (release, nullptr, "Release");
    const velko::AutoReleaseLink minimumLink (atMinimum, release, autoRelease, nullptr),
        aboveLink (aboveIt, release, autoRelease, nullptr);
    atMinimum.setSize (60, 86);
    aboveIt.setSize (60, 86);

    return testsupport::renderPainting (3 * columnWidth, ornamentsHeight, scale, [&] (juce::Graphics& g) {
        g.fillAll (onyx::colours::stone);
        caption (g, "onyx: ornaments (cloud, claws, curl, spiral ribbon, lightning, scales, plus and minus) and the GR range switch", 15, 20);

        g.setColour (pearl);
        // Scales about the origin first and moves afterwards, so the offset itself is not scaled.
        g.fillPath (onyx::cloud(), juce::AffineTransform::scale (1.4f).translated (95.0f, 110.0f));
        g.fillPath (onyx::claw ({ 230.0f, 100.0f }, 1.0f, 4.0f));
        g.fillPath (onyx::claw ({ 330.0f, 100.0f }, -1.0f, 4.0f));
        g.fillPath (onyx::curl ({ 420.0f, 110.0f }, 36.0f));
        // The width falls in a straight line with t: 6 at 0, 3.5 at 0.5 and 1 at 1, so the ribbon
        // tapers.
        g.fillPath (onyx::ribbon (onyx::spiral ({ 520.0f, 110.0f }, 44.0f, 0.0f, 2.0f, 1.0f, 120),
                                  [] (float t) { return 1.0f + 5.0f * (1.0f - t); }));

        g.strokePath (onyx::lightning ({ 590.0f, 50.0f }, { 650.0f, 180.0f }, 9.0f), juce::PathStrokeType (2.0f));

        onyx::paintScales (g, { 680.0f, 40.0f, 150.0f, 150.0f }, pearl.withAlpha (0.55f), 18.0f);

        const juce::PathStrokeType iconStroke (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        // The transform acts on the icon's points before they are stroked, so the line stays 1.8
        // units thick although the icon grows by half.
        g.strokePath (onyx::plusIcon(), iconStroke, juce::AffineTransform::scale (1.5f).translated (850.0f, 60.0f));
        g.strokePath (onyx::minusIcon(), iconStroke, juce::AffineTransform::scale (1.5f).translated (850.0f, 120.0f));

        caption (g, "auto-release link: the release knob at its minimum, then above it", 15, 222);
        // Set, run and painted before the other knob is touched. Moving aboveIt changes the shared
        // parameter, and atMinimum would no longer show its minimum.
        atMinimum.setNormalised (0.0f, false);
        testsupport::runFrames (atMinimum, 1.0, 60);
        paintAt (g, atMinimum, 30, 232);
        aboveIt.setNormalised (0.35f, false);
        // Sixty frames let whatever the knob animates come to rest before it is painted.
        testsupport::runFrames (aboveIt, 1.0, 60);
        paintAt (g, aboveIt, 110, 232);

        caption (g, "GR range switch: 12, 24 hovered, 48 disabled", 420, 222);
        for (size_t i = 0; i < switches.size(); ++i)
            paintAt (g, switches[i], 420 + 60 * (int) i, 240);
    });
}

juce::Image renderGallery (float scale)
{
    // The pieces arrive already drawn at the given scale, so they are placed in pixels without a
    // transform. At scale 2 the columns start at 0, 660 and 1320 and the ornaments at 1040.
    const auto toPixels = [scale] (int units) { return juce::roundToInt ((float) units * scale); };
    juce::Image gallery (juce::Image::ARGB, toPixels (3 * columnWidth), toPixels (columnHeight + ornamentsHeight), true);
    juce::Graphics g (gallery);

    const std::pair<Skin, const char*> skins[] = { { Skin::onyx, "onyx" }, { Skin::dark, "dark" }, { Skin::instrument, "light" } };
    for (int i = 0; i < 3; ++i)
        g.drawImageAt (renderColumn (skins[i].first, skins[i].second, scale), toPixels (i * columnWidth), 0);

    // This strip is as wide as the three columns together and has no skin variants, since it is
    // drawn in onyx alone.
    g.drawImageAt (renderOrnaments (scale), 0, toPixels (columnHeight));
    return gallery;
}

TEST (SpareGallery, EveryControlAndOrnamentOnOneDeterministicSheet)
{
    const auto gallery = renderGallery (2.0f);
    // The second sheet is built from new products and controls, so a difference would point to
    // state carried over from the first or to real time creeping in.
    EXPECT_TRUE (testsupport::identical (gallery, renderGallery (2.0f)));
    testsupport::writeSnapshot (gallery, "spare-gallery");
}
} // namespace
