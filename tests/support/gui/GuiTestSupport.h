#pragma once

// Helpers for testing editor components the way a person uses them, headless:
// render into images and probe pixels, write PNG snapshots for a person to look at,
// send synthetic mouse, wheel and key events, drive frame callbacks with made-up
// times, and count the gestures and undo steps they cause on a real processor.

#include "support/MessageLoop.h"
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace testsupport
{

//==============================================================================
// Rendering and pixels

/** The component and its children painted into an ARGB image at `scale` physical
    pixels per logical pixel, the way a window at that display scale would show it. */
juce::Image renderComponent (juce::Component& component, float scale = 1.0f);

/** An image of width × height logical pixels at `scale`, cleared to `background`,
    with `paint` drawing in logical coordinates. */
juce::Image renderPainting (int width, int height, float scale,
                            const std::function<void (juce::Graphics&)>& paint,
                            juce::Colour background = juce::Colours::transparentBlack);

juce::Colour pixelAt (const juce::Image& image, int x, int y);

/** Passes when every channel (alpha included) differs by at most `tolerance`. */
::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance = 2);

/** The smallest rectangle holding every pixel that differs from `background` by more
    than `tolerance` in some channel; empty when there is none. */
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour background, int tolerance = 8);

/** The number of pixels for which `predicate` holds. */
int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& predicate);

/** A hash of the image's size and every pixel, to check determinism and, once a
    picture has been reviewed, to hold it as golden. */
juce::uint64 imageHash (const juce::Image& image);
bool identical (const juce::Image& a, const juce::Image& b);

/** The largest difference of any channel (alpha included) between two images of the
    same size, or 256 when their sizes differ. */
int largestChannelDifference (const juce::Image& a, const juce::Image& b);

/** How far one picture lies from another of the same size, channel by channel
    (premultiplied, alpha too). */
struct ImageDifference
{
    int largest = 0;                         // in any channel of any pixel
    int percentile99 = 0, percentile999 = 0; // what 99 % and 99.9 % of the pixels stay within
    double inkRatio = 1.0;                   // how far the first lies from `base`, over how far the second does
    juce::Point<int> worst;                  // a pixel where the largest difference lies
};

/** Compares two images of the same size; `base` (when valid) is what both were drawn
    over, for the ink ratio. */
ImageDifference compareImages (const juce::Image& a, const juce::Image& b, const juce::Image& base = {});

/** What a compareImages result may reach. */
struct Likeness
{
    int largest, percentile99, percentile999;
    double ink; // the ink ratio's largest distance from 1
};

::testing::AssertionResult looksAlike (const ImageDifference& difference, const Likeness& likeness);

/** Writes `a`, `b` and their difference (eight times as strong) side by side as the
    snapshot `name`, for a person to look at. */
juce::File writeSideBySide (const juce::Image& a, const juce::Image& b, const juce::String& name);

/** Paints `component` into `image` (made at `scale`) within `region` alone, the way a
    window repaints what was asked for over what it showed before; a transparent
    component over `background`. */
void repaintInto (juce::Image& image, float scale, juce::Component& component, const juce::RectangleList<int>& region,
                  juce::Colour background = juce::Colours::transparentBlack);

/** <build>/snapshots, created on demand. */
juce::File snapshotFolder();

/** Writes the image as <build>/snapshots/<name>.png for a person to look at. */
juce::File writeSnapshot (const juce::Image& image, const juce::String& name);

//==============================================================================
// Input

/** Synthetic mouse and wheel events for one component, delivered straight to its
    handlers as JUCE's dispatcher would (JUCE 7 delivers them to disabled components
    too). Positions are in the component's coordinates. Each event also sets JUCE's
    current modifier state, so code that reads the real-time modifiers sees them. */
class MouseDriver
{
public:
    explicit MouseDriver (juce::Component& target);

    void move (juce::Point<float> position, juce::ModifierKeys modifiers = {});
    void down (juce::Point<float> position, juce::ModifierKeys modifiers = {});
    void drag (juce::Point<float> position, juce::ModifierKeys modifiers = {});
    void up (juce::Point<float> position, juce::ModifierKeys modifiers = {});
    void click (juce::Point<float> position, juce::ModifierKeys modifiers = {});
    void doubleClick (juce::Point<float> position, juce::ModifierKeys modifiers = {});
    void exit (juce::Point<float> position);

    /** A drag from `from` to `to` in `steps` moves, with down and up. */
    void dragFromTo (juce::Point<float> from, juce::Point<float> to, int steps = 8,
                     juce::ModifierKeys modifiers = {});

    /** A wheel event with the given deltas (smooth: a trackpad). */
    void wheel (juce::Point<float> position, float deltaY, bool isSmooth = false,
                juce::ModifierKeys modifiers = {}, float deltaX = 0.0f);

    /** `notches` notches of a wheel as X11 sends them: ±50/256 per notch, not smooth,
        one event per notch. */
    void wheelNotches (juce::Point<float> position, int notches, juce::ModifierKeys modifiers = {});

    static constexpr float x11NotchDelta = 50.0f / 256.0f;

private:
    juce::MouseEvent makeEvent (juce::Point<float> position, juce::ModifierKeys modifiers,
                                int clicks, bool dragged);

    juce::Component& target;
    juce::Point<float> downPosition;
    juce::Time downTime;
    juce::int64 clockMs = 1000000;
    int clickCount = 1;
    bool dragged = false;
};

/** Sends a key press to the component as its peer would; returns whether it was used. */
bool pressKey (juce::Component& target, const juce::KeyPress& key);

//==============================================================================
// Frames

/** Runs `count` display frames on every frame callback of `root` and its children,
    `dtSeconds` apart from `startSeconds`; returns the time of the last frame. */
double runFrames (juce::Component& root, double startSeconds, int count, double dtSeconds = 1.0 / 60.0);

//==============================================================================
// Gestures and undo

/** Counts the parameter gestures and value changes a processor reports to its host,
    and the undo steps its undo manager holds. */
class GestureCounter : private juce::AudioProcessorListener
{
public:
    explicit GestureCounter (juce::AudioProcessor& processor);
    ~GestureCounter() override;

    int begins = 0, ends = 0, changes = 0;

    int open() const noexcept { return begins - ends; }
    void reset() { begins = ends = changes = 0; }

    /** The transactions an undo would walk back through. */
    static int undoSteps (const juce::UndoManager& undoManager);

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override;

    juce::AudioProcessor& processor;
};

/** Waits until the stone plates rendering in the background are done. The wait is
    generous because it only ends early: a sanitizer build on a busy machine renders a
    plate many times slower than a release build does. */
bool waitForPlates();

} // namespace testsupport
