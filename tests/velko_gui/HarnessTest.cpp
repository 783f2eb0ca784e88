// The editor test harness itself: later editor tests rely on it reporting faithfully.
#include "support/TestProduct.h"
#include "support/gui/GuiTestSupport.h"
#include <gtest/gtest.h>

namespace
{
// Keeps the mouse callbacks it overrides as Events in the order they arrive, along with the last
// key press, so a test can drive the component first and compare afterwards.
struct Recorder : juce::Component
{
    struct Event
    {
        juce::String kind;
        juce::Point<float> position;
        juce::ModifierKeys modifiers;
        int clicks;
        bool dragged;
        // Set by wheel events only; for the other kinds it stays 0, and smooth stays false.
        float wheelY;
        bool smooth;
    };
    std::vector<Event> events;

    void record (const juce::String& kind, const juce::MouseEvent& e, float wheelY = 0.0f, bool smooth = false)
    {
        events.push_back ({ kind, e.position, e.mods, e.getNumberOfClicks(), e.mouseWasDraggedSinceMouseDown(), wheelY, smooth });
    }

    void mouseDown (const juce::MouseEvent& e) override { record ("down", e); }
    void mouseDrag (const juce::MouseEvent& e) override { record ("drag", e); }
    void mouseUp (const juce::MouseEvent& e) override { record ("up", e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { record ("double", e); }
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override { record ("wheel", e, w.deltaY, w.isSmooth); }
    bool keyPressed (const juce::KeyPress& key) override
    {
        lastKey = key;
        // Only the key code decides, so Ctrl+Up is taken too. Refusing other keys lets the test
        // see pressKey return both answers.
        return key.getKeyCode() == juce::KeyPress::upKey;
    }

    juce::KeyPress lastKey;
};
} // namespace

TEST (Harness, MouseDriverSendsWhatJuceWould)
{
    Recorder recorder;
    recorder.setBounds (0, 0, 100, 100);
    testsupport::MouseDriver mouse (recorder);

    mouse.dragFromTo ({ 10, 10 }, { 10, 50 }, 2, juce::ModifierKeys::shiftModifier);
    // One down, two drag steps and one up make 4, so index 2 is the last drag, which has to land
    // on the end point.
    ASSERT_EQ (recorder.events.size(), 4u);
    EXPECT_EQ (recorder.events[0].kind, "down");
    EXPECT_TRUE (recorder.events[0].modifiers.isLeftButtonDown());
    EXPECT_TRUE (recorder.events[0].modifiers.isShiftDown());
    EXPECT_EQ (recorder.events[2].position, juce::Point<float> (10, 50));
    EXPECT_TRUE (recorder.events[2].dragged);
    EXPECT_EQ (recorder.events[3].kind, "up");
    // These modifiers are global to the process: a button left down here would leak into whatever
    // runs next.
    EXPECT_FALSE (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown());

    recorder.events.clear();
    mouse.doubleClick ({ 5, 5 });
    // Press, release, press, release, double: index 2 is the second press, which carries a click
    // count of 2.
    ASSERT_EQ (recorder.events.size(), 5u);
    EXPECT_EQ (recorder.events[2].clicks, 2);
    EXPECT_EQ (recorder.events[4].kind, "double");

    recorder.events.clear();
    mouse.wheelNotches ({ 1, 1 }, -2);
    mouse.wheel ({ 1, 1 }, 0.03f, true);
    // Each notch is an event of its own, so -2 gives two at -50/256 (about -0.195) and the smooth
    // wheel call adds the third.
    ASSERT_EQ (recorder.events.size(), 3u);
    EXPECT_FLOAT_EQ (recorder.events[0].wheelY, -50.0f / 256.0f);
    EXPECT_FALSE (recorder.events[1].smooth);
    EXPECT_TRUE (recorder.events[2].smooth);

    EXPECT_TRUE (testsupport::pressKey (recorder, juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (recorder.lastKey.getModifiers().isCtrlDown());
    EXPECT_FALSE (testsupport::pressKey (recorder, juce::KeyPress ('a')));
}

TEST (Harness, GestureCounterSeesGesturesAndUndoSteps)
{
    testsupport::TestProduct processor;
    testsupport::GestureCounter counter (processor);
    auto* level = processor.apvts.getParameter ("level");

    level->beginChangeGesture();
    level->setValueNotifyingHost (0.3f);
    level->setValueNotifyingHost (0.4f);
    // Read between begin and end, while the gesture is open. Both value changes belong to it, so
    // they have to end up as a single undo step.
    EXPECT_EQ (counter.open(), 1);
    level->endChangeGesture();

    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.changes, 2);
    EXPECT_EQ (testsupport::GestureCounter::undoSteps (processor.undoManager), 1);
}

TEST (Harness, SnapshotsAreWrittenAsPngsThatReadBackIdentically)
{
    const auto image = testsupport::renderPainting (
        40, 20, 2.0f, [] (juce::Graphics& g) {
            g.setColour (juce::Colours::orange);
            g.fillRect (5, 5, 10, 10);
        },
        juce::Colours::black);

    EXPECT_TRUE (testsupport::coloursNear (testsupport::pixelAt (image, 20, 20), juce::Colours::orange, 0));
    // At scale 2 the square from 5 to 15 units covers pixels 10 to 30, a box of 20 by 20 with its
    // middle at 20, 20.
    EXPECT_EQ (testsupport::inkBounds (image, juce::Colours::black), juce::Rectangle<int> (10, 10, 20, 20));

    const auto file = testsupport::writeSnapshot (image, "harness-square");
    EXPECT_TRUE (file.isAChildOf (testsupport::snapshotFolder()));
    const auto readBack = juce::ImageFileFormat::loadFrom (file);
    // The loader chooses the pixel format, so the image is brought to ARGB before the comparison.
    EXPECT_TRUE (testsupport::identical (readBack.convertedToFormat (juce::Image::ARGB), image));
}
