// A picture of the onyx widgets on a product's parameters, on a stone plate, at 1x
// and 2x in both finishes, written to <build>/snapshots for a person to look at:
// dropdowns closed and one open, band and sidechain switches, pearl keys on and off,
// and the output strip with a signal after a clip.
#include "velko_gui/Icons.h"
#include "velko_gui/controls/Knob.h"
#include "velko_gui/LookAndFeel.h"
#include "velko_gui/onyx/GlassDropdown.h"
#include "velko_gui/controls/OutputStrip.h"
#include "velko_gui/onyx/Painters.h"
#include "velko_gui/onyx/PearlKey.h"
#include "velko_gui/onyx/PlateCache.h"
#include "velko_gui/onyx/PlateRenderer.h"
#include "velko_gui/onyx/SegmentSwitch.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/PlateProduct.h"
#include "support/gui/ThemeScope.h"

#include <gtest/gtest.h>

using namespace velko::onyx;

namespace
{
/** The menu a dropdown opens, drawn the way JUCE lays it out under the dropdown. */
void paintMenu (juce::Graphics& g, const juce::PopupMenu& menu, juce::Rectangle<int> under, int highlighted)
{
    velko::LookAndFeel lnf;
    const auto border = lnf.getPopupMenuBorderSize();
    // The width is counted without the border, starting from the dropdown's own, so the menu comes
    // out at least as wide as the dropdown. The height starts with the top and bottom borders.
    int width = under.getWidth() - 2 * border, height = 2 * border;

    // A first pass to measure: the background lies under the items and must be drawn before them,
    // yet its size depends on them all.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        int w = 0, h = 0;
        lnf.getIdealPopupMenuItemSize (it.getItem().text, false, -1, w, h);
        width = std::max (width, w);
        height += h;
    }

    // Restores the origin on return, so that the caller goes on drawing in its own coordinates.
    const juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (under.getBottomLeft().translated (0, 2));
    lnf.drawPopupMenuBackground (g, width + 2 * border, height);

    int y = border, index = 0;
    // The second pass asks for the same heights again, so the rows fill exactly the space measured
    // above. The index counts from 0 and includes every entry the iterator visits.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++index)
    {
        const auto& item = it.getItem();
        int w = 0, h = 0;
        lnf.getIdealPopupMenuItemSize (item.text, false, -1, w, h);
        lnf.drawPopupMenuItem (g, { border, y, width, h }, false, item.isEnabled, index == highlighted, item.isTicked,
                               false, item.text, {}, nullptr, nullptr);
        y += h;
    }
}

/** A slice of the control plate: every onyx widget at the size a product gives it. */
struct WidgetScene : juce::Component
{
    WidgetScene (testsupport::PlateProduct& processor, Finish plateFinish)
        : finish (plateFinish),
          output (processor.parameter ("output"), &processor.undoManager, "Output", velko::Knob::fromCentre),
          mix (processor.parameter ("mix"), &processor.undoManager, "Mix", velko::Knob::fromMinimum),
          strip (processor.outputMeter, { &output, &mix }, "Peak")
    {
        // The width is margin, plate, gap, strip and margin, 584 in all. The strip is the taller
        // part, so its 536 plus two margins of 32 set the height.
        setSize (32 + 420 + 24 + 76 + 32, 536 + 64);
        plate = { 32, 32, 420, 190 };
        strip.setBounds (plate.getRight() + 24, 32, 76, 536);
        // The finish is handed over as a callback that reads the scene's field. Capturing this is
        // sound because the widgets are members of the scene and go away with it.
        strip.getFinish = [this] { return finish; };
        addAndMakeVisible (strip);

        // openBox is not in this list: it does not become a child and is painted by hand in
        // paintOverChildren.
        for (auto* c : std::initializer_list<juce::Component*> { &bandPicker, &soloKey, &bypassKey, &phaseBox, &slopeBox,
                                                                 &detectionBox, &extSc, &dimmedBox })
            addAndMakeVisible (c);

        for (auto* d : { &phaseBox, &slopeBox, &detectionBox, &dimmedBox })
            d->getFinish = [this] { return finish; };
        bandPicker.getFinish = extSc.getFinish = [this] { return finish; };

        // This box gets no attachment in the test, so its text has to be supplied here.
        dimmedBox.getText = [] { return juce::String ("Crossover"); };
        dimmedBox.setEnabled (false);
        bandPicker.setIndex (2);
        // One key on and one off, so that the picture shows both states.
        soloKey.isOn = [] { return true; };
        bypassKey.isOn = [] { return false; };

        // Takes an offset from the plate's corner and rounds only after adding the two. The band
        // switch at 8.8, 36.8 lands on 32 + 8.8 = 40.8 and 68.8, so on pixel (41, 69).
        const auto at = [this] (juce::Component& c, float x, float y, int w, int h) { c.setBounds (juce::Rectangle<float> ((float) plate.getX() + x, (float) plate.getY() + y, (float) w, (float) h).toNearestInt()); };
        at (bandPicker, 8.8f, 36.8f, 82, 22);
        at (soloKey, 24.0f, 83.2f, 22, 22);
        at (bypassKey, 52.8f, 83.2f, 22, 22);
        at (extSc, 8.8f, 140.0f, 50, 22);
        at (phaseBox, 140.0f, 36.8f, 101, 22);
        at (slopeBox, 140.0f, 61.6f, 101, 22);
        at (detectionBox, 140.0f, 86.4f, 101, 22);
        at (dimmedBox, 140.0f, 140.0f, 101, 22);
    }

    // JUCE paints the children after this, so the widgets lie on top of the stone, the plate and
    // the legends.
    void paint (juce::Graphics& g) override
    {
        paintStone (g, getLocalBounds().toFloat());
        cache.paint (g, *this, plate, finish, 11);
        const auto px = (float) plate.getX(), py = (float) plate.getY();
        // The x of a legend is its centre: 49.6 is about the middle of the band switch, which runs
        // from 8.8 to 90.8.
        paintLegend (g, "Band", px + 49.6f, py + 27.2f, 11.5f, 0.92f, 0.0f);
        paintLegend (g, "Solo", px + 35.2f, py + 120.0f, 10.5f, 0.6f, 0.0f);
        paintLegend (g, "Byp", px + 64.0f, py + 120.0f, 10.5f, 0.6f, 0.0f);
        paintLegend (g, "Phase", px + 190.0f, py + 27.2f, 11.0f, 0.8f, 0.0f);
        paintLegend (g, "Ext SC", px + 33.6f, py + 135.0f, 11.0f, 0.8f, 0.0f);
    }

    // Runs after the children are painted, which lets the open menu cover whatever widgets lie
    // beneath it.
    void paintOverChildren (juce::Graphics& g) override
    {
        // A dropdown shown open, the pointer on its second item.
        openBox.setBounds (phaseBox.getRight() + 30, phaseBox.getY(), 101, 22);
        // The menu comes from the box's own createMenu, so its entries and tick are those of the
        // attached parameter. It is drawn in scene coordinates, before the origin moves to the
        // box.
        paintMenu (g, openBox.createMenu(), openBox.getBounds(), 1);
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (openBox.getPosition());
        // A component paints relative to its own corner, and this one has no parent to place it,
        // hence the shift of the origin just before.
        openBox.paintEntireComponent (g, true);
    }

    Finish finish;
    juce::Rectangle<int> plate;
    PlateCache cache;
    SegmentSwitch bandPicker { { "1", "2", "3", "4" }, false, "Band" };
    PearlKey soloKey { juce::Drawable::parseSVGPath ("M16.2 7.6 C15.4 5.9 13.9 5 12 5 C9.6 5 7.9 6.4 7.9 8.4 C7.9 12.9 16.2 11.2 "
                                                     "16.2 15.7 C16.2 17.8 14.4 19 12 19 C9.9 19 8.4 18 7.7 16.3"),
                       "Solo" };
    PearlKey bypassKey { velko::icons::power(), "Bypass band" };
    GlassDropdown phaseBox, slopeBox, detectionBox, dimmedBox, openBox;
    SegmentSwitch extSc { { "OFF", "ON" }, true, "External sidechain" };
    // Must stay above strip: members are constructed in the order they are declared and destroyed
    // in reverse, and the strip is given pointers to both knobs.
    velko::Knob output, mix;
    OutputStrip strip;
};

/** Music-like peaks into the output meter: one clip, then a second of peaks around
    -4 dB left and -9 dB right. */
void playAfterAClip (testsupport::PlateProduct& processor, juce::Component& scene)
{
    juce::AudioBuffer<float> block (2, 256);
    double now = 1.0;
    // The fixed seed gives the same run of peaks each time, so pictures from two runs can be
    // compared.
    juce::Random random (17);

    for (int frame = 0; frame < 60; ++frame)
    {
        block.clear();
        // Between 0.85 and 1, which lets the peaks vary by up to 1.4 dB.
        const auto swing = 1.0f - 0.15f * random.nextFloat();
        // The first frame's 1.0 is full scale and lights the left clip lamp. Later peaks stay at
        // or below 0.63, which is -4 dB.
        block.setSample (0, 3, frame == 0 ? 1.0f : 0.63f * swing);
        // 0.7 is about -3 dB, so the right channel does not clip even in the first frame; 0.35 is
        // about -9 dB.
        block.setSample (1, 7, frame == 0 ? 0.7f : 0.35f * swing);
        processor.outputMeter.feed (block, 2, block.getNumSamples());
        // The block is fed before its frame, so the meter finds a new peak at each one. The
        // returned time is carried on, which keeps the clock moving forward from call to call.
        now = testsupport::runFrames (scene, now + 1.0 / 60.0, 1);
    }
}

TEST (OnyxWidgetSnapshots, DropdownsSwitchesKeysAndTheOutputStripAt1xAnd2x)
{
    const testsupport::ThemeScope onyx (velko::Skin::onyx);
    testsupport::PlateProduct processor;
    auto& mode = processor.choice ("mode");
    auto& output = processor.parameter ("output");
    // setValueNotifyingHost takes a value from 0 to 1, so the choice with index 1 is converted
    // first. The plain 1.0 given to "slope" below is the top of the range and picks its last
    // choice.
    mode.setValueNotifyingHost (mode.convertTo0to1 (1.0f));
    processor.choice ("slope").setValueNotifyingHost (1.0f);
    processor.toggle ("switch").setValueNotifyingHost (1.0f);
    output.setValueNotifyingHost (output.convertTo0to1 (-1.5f));
    processor.parameter ("mix").setValueNotifyingHost (0.8f);

    for (auto finish : { Finish::purple, Finish::black })
    {
        // Declared before the attachments, so they are destroyed first, while the widgets they
        // refer to still exist.
        WidgetScene scene (processor, finish);
        ChoiceAttachment phase (scene.phaseBox, processor.choice ("mode"), &processor.undoManager, {});
        ChoiceAttachment slope (scene.slopeBox, processor.choice ("slope"), &processor.undoManager, {});
        ChoiceAttachment detection (scene.detectionBox, processor.choice ("detection"), &processor.undoManager, {});
        // Shares the "detection" parameter with the closed box above, so the open menu shows the
        // same choice.
        ChoiceAttachment open (scene.openBox, processor.choice ("detection"), &processor.undoManager, {});
        SwitchAttachment extSc (scene.extSc, processor.toggle ("switch"), &processor.undoManager);
        // Replaces the box's text by the current choice name with "/oct" added. It reads the
        // parameter when called, so it does not hold an old name.
        scene.slopeBox.getText = [&processor] { return processor.choice ("slope").getCurrentChoiceName() + "/oct"; };
        // Played once for each finish, before both scales, so the 1x and 2x pictures show the same
        // meter state with the clip lamp still lit.
        playAfterAClip (processor, scene);

        for (float scale : { 1.0f, 2.0f })
        {
            const auto name = juce::String ("onyx_widgets_") + (finish == Finish::purple ? "purple_" : "black_")
                              + juce::String ((int) scale) + "x";
            SCOPED_TRACE (name);
            // Rendered twice around the wait at both scales: the first pass asks for the plate,
            // and the second is the one that is written out.
            testsupport::renderComponent (scene, scale);
            ASSERT_TRUE (testsupport::waitForPlates());
            const auto image = testsupport::renderComponent (scene, scale);
            EXPECT_TRUE (testsupport::writeSnapshot (image, name).existsAsFile());
        }
    }
}

} // namespace
