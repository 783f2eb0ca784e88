/*
 * Draws components into images, measures and compares the pixels, and feeds synthetic mouse,
 * wheel, key and frame events to components while gestures are counted on a processor. A picture
 * comparison runs in two stages: compareImages takes the measurements, then looksAlike holds them
 * against limits; writeSideBySide and writeSnapshot leave PNG files to look at. The mouse events
 * are all built by makeEvent, which advances a private clock and sets JUCE's global modifier
 * state. A press has to come before its drags and release, because those report the position and
 * time that down stored.
 */
#include "support/gui/GuiTestSupport.h"
#include "velko_gui/FrameCallback.h"
#include "velko_gui/onyx/PlateCache.h"

#include <algorithm>
#include <vector>

namespace testsupport
{

//==============================================================================
juce::Image renderComponent (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

juce::Image renderPainting (int width, int height, float scale,
                            const std::function<void (juce::Graphics&)>& paint, juce::Colour background)
{
    // The size is rounded to whole physical pixels, so 33 logical pixels at scale 1.25 (41.25)
    // give an image 41 wide.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale),
                       juce::roundToInt ((float) height * scale), true);
    juce::Graphics g (image);
    g.fillAll (background);
    // From here on coordinates are logical: at scale 2 a point drawn at (10, 10) lands on physical
    // pixel (20, 20).
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}

int largestChannelDifference (const juce::Image& a, const juce::Image& b)
{
    // Two channels can differ by at most 255, so 256 fails every tolerance up to 255 and cannot be
    // mistaken for a real difference.
    if (a.getBounds() != b.getBounds())
        return 256;

    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            // These colours are not premultiplied, so nearly invisible pixels count with their
            // full colour difference; compareImages weighs them by their alpha instead.
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
        }
    return largest;
}

// Works in one pass over the pixels, keeping each pixel's largest channel difference for the
// percentiles and summing each image's distance from the base for the ink ratio.
ImageDifference compareImages (const juce::Image& a, const juce::Image& b, const juce::Image& base)
{
    ImageDifference d;
    if (a.getBounds() != b.getBounds())
    {
        // The ink ratio and the worst position keep their defaults here, so a size mismatch shows
        // in these three values alone.
        d.largest = d.percentile99 = d.percentile999 = 256;
        return d;
    }

    std::vector<int> perPixel;
    perPixel.reserve ((size_t) (a.getWidth() * a.getHeight()));
    double inkA = 0.0, inkB = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            // Premultiplied: the colour of a nearly transparent pixel means little.
            const auto p = a.getPixelAt (x, y).getPixelARGB(), q = b.getPixelAt (x, y).getPixelARGB();
            // Without a base the reference is transparent black, and an image's ink is then the
            // plain sum of its premultiplied channels.
            const auto o = base.isValid() ? base.getPixelAt (x, y).getPixelARGB() : juce::PixelARGB (0, 0, 0, 0);
            int largest = 0;
            // Takes the channel from the first image, the second and the base. With 100, 90 and 80
            // the difference is 10, and the ink grows by 20 for the first image and by 10 for the
            // second.
            const auto channel = [&] (int u, int v, int w) {
                largest = std::max (largest, std::abs (u - v));
                inkA += std::abs (u - w);
                inkB += std::abs (v - w);
            };
            channel (p.getRed(), q.getRed(), o.getRed());
            channel (p.getGreen(), q.getGreen(), o.getGreen());
            channel (p.getBlue(), q.getBlue(), o.getBlue());
            channel (p.getAlpha(), q.getAlpha(), o.getAlpha());

            perPixel.push_back (largest);
            // The strict comparison keeps the first of several equally bad pixels in row order;
            // equal images leave the position at (0, 0).
            if (largest > d.largest)
            {
                d.largest = largest;
                d.worst = { x, y };
            }
        }

    std::sort (perPixel.begin(), perPixel.end());
    // Needs the sorted list. The index is rounded down: of 10000 pixels, 0.99 picks index 9899 and
    // 0.999 picks index 9989. Images without pixels give 0.
    const auto percentile = [&perPixel] (double p) { return perPixel.empty() ? 0 : perPixel[(size_t) ((double) (perPixel.size() - 1) * p)]; };
    d.percentile99 = percentile (0.99);
    d.percentile999 = percentile (0.999);
    // Avoids dividing by zero. When neither image has ink they count as equal (1.0); when only the
    // first has, 2.0 lies as far from 1 as the 0.0 that results when only the second has.
    d.inkRatio = inkB > 0.0 ? inkA / inkB : (inkA > 0.0 ? 2.0 : 1.0);
    return d;
}

::testing::AssertionResult looksAlike (const ImageDifference& d, const Likeness& likeness)
{
    // Every limit is inclusive and all four must hold. The ink limit works both ways: with 0.05, a
    // ratio of 1.04 passes and 0.94 fails.
    if (d.largest <= likeness.largest && d.percentile99 <= likeness.percentile99 && d.percentile999 <= likeness.percentile999
        && std::abs (d.inkRatio - 1.0) <= likeness.ink)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "largest difference " << d.largest << " at " << d.worst.toString()
                                         << " (at most " << likeness.largest << "), 99 % within " << d.percentile99
                                         << " (" << likeness.percentile99 << "), 99.9 % within " << d.percentile999
                                         << " (" << likeness.percentile999 << "), ink ratio " << d.inkRatio
                                         << " (1 ± " << likeness.ink << ")";
}

juce::File writeSideBySide (const juce::Image& a, const juce::Image& b, const juce::String& name)
{
    const auto w = a.getWidth(), h = a.getHeight();
    // Three panels with gaps of 4 pixels: for a width of 100 the sheet is 308 wide, with the
    // panels starting at 0, 104 and 208. The height is that of the first image, so a taller second
    // one is cut off.
    juce::Image sheet (juce::Image::RGB, 3 * w + 8, h, true);
    {
        // The inner scope ends the drawing context before the loop below writes pixels directly
        // into the same image.
        juce::Graphics g (sheet);
        // The sheet has no alpha, so this colour shows in the gaps and through transparent parts
        // of both pictures.
        g.fillAll (juce::Colour (60, 20, 20));
        g.drawImageAt (a, 0, 0);
        g.drawImageAt (b, w + 4, 0);
    }

    // Clamped before the cast, which would otherwise wrap: a difference of 31 becomes 248, while
    // 32 would be 256 and becomes 255.
    const auto amplified = [] (int u, int v) { return (juce::uint8) std::min (255, 8 * std::abs (u - v)); };
    for (int y = 0; y < std::min (h, b.getHeight()); ++y)
        for (int x = 0; x < std::min (w, b.getWidth()); ++x)
        {
            const auto p = a.getPixelAt (x, y).getPixelARGB(), q = b.getPixelAt (x, y).getPixelARGB();
            // Colour channels alone are shown, premultiplied; a change in alpha appears only as
            // far as it changes them.
            sheet.setPixelAt (2 * w + 8 + x, y, juce::Colour (amplified (p.getRed(), q.getRed()), amplified (p.getGreen(), q.getGreen()), amplified (p.getBlue(), q.getBlue())));
        }
    return writeSnapshot (sheet, name);
}

void repaintInto (juce::Image& image, float scale, juce::Component& component, const juce::RectangleList<int>& region,
                  juce::Colour background)
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // Set after the transform, so the region is in the component's logical coordinates. It must
    // come before the fill, or the fill would wipe the pixels outside the region.
    g.reduceClipRegion (region);
    // The fill blends over the old content. A fully transparent background therefore changes
    // nothing, and what the image held stays visible beneath a component that is not opaque.
    g.fillAll (background);
    component.paintEntireComponent (g, true);
}

juce::Colour pixelAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // A difference equal to the tolerance still passes.
    const auto differs = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) > tolerance; };

    if (differs (actual.getAlpha(), expected.getAlpha()) || differs (actual.getRed(), expected.getRed())
        || differs (actual.getGreen(), expected.getGreen()) || differs (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true)
                                             << " differs from " << expected.toDisplayString (true)
                                             << " by more than " << tolerance;

    return ::testing::AssertionSuccess();
}

juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour background, int tolerance)
{
    // Starts inside out, so the first differing pixel sets all four edges; a right edge still at
    // -1 means none was found.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! coloursNear (image.getPixelAt (x, y), background, tolerance))
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }

    // The right and bottom edges are exclusive, hence the added 1: a single pixel at (5, 7) gives
    // a 1 × 1 rectangle there.
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& predicate)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (predicate (image.getPixelAt (x, y)))
                ++count;
    return count;
}

juce::uint64 imageHash (const juce::Image& image)
{
    // FNV-1a over the size and the premultiplied ARGB words.
    juce::uint64 hash = 14695981039346656037ull;
    // Takes the bytes by shifting, lowest first, so the result does not depend on the machine's
    // byte order.
    const auto mix = [&hash] (juce::uint32 word) {
        for (int i = 0; i < 4; ++i)
        {
            hash ^= (word >> (8 * i)) & 0xffu;
            hash *= 1099511628211ull;
        }
    };

    // The size goes in first, so that images with the same run of pixels but another shape, such
    // as 2 × 8 and 4 × 4, feed different bytes.
    mix ((juce::uint32) image.getWidth());
    mix ((juce::uint32) image.getHeight());
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            mix (image.getPixelAt (x, y).getARGB());

    return hash;
}

bool identical (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;

    return true;
}

juce::File snapshotFolder()
{
    const juce::File folder { VELKO_SNAPSHOT_DIR };
    folder.createDirectory();
    return folder;
}

juce::File writeSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto file = snapshotFolder().getChildFile (name + ".png");
    // A FileOutputStream appends to an existing file, so an old snapshot has to go first.
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    const bool written = stream.openedOk() && png.writeImageToStream (image, stream);
    // Marks the test as failed but lets it run on; the file is returned even when nothing was
    // written.
    EXPECT_TRUE (written) << "could not write " << file.getFullPathName();
    return file;
}

//==============================================================================
MouseDriver::MouseDriver (juce::Component& targetComponent) : target (targetComponent) {}

juce::MouseEvent MouseDriver::makeEvent (juce::Point<float> position, juce::ModifierKeys modifiers,
                                         int clicks, bool wasDragged)
{
    // Each event comes 16 ms after the one before, whatever the real time, so timing in the tests
    // is repeatable.
    clockMs += 16;
    // This state is global and stays set after the event, until another event or key press
    // replaces it.
    juce::ModifierKeys::currentModifiers = modifiers;

    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &target, &target, juce::Time (clockMs), downPosition, downTime,
                             clicks, wasDragged);
}

namespace
{
    // A pressed button: the left one unless the caller named another.
    juce::ModifierKeys withButton (juce::ModifierKeys modifiers)
    {
        // Shift alone becomes Shift with the left button, while a right button passes through
        // unchanged.
        return modifiers.isAnyMouseButtonDown() ? modifiers
                                                : modifiers.withFlags (juce::ModifierKeys::leftButtonModifier);
    }
} // namespace

void MouseDriver::move (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    target.mouseMove (makeEvent (position, modifiers, 1, false));
}

void MouseDriver::down (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    downPosition = position;
    // makeEvent advances the clock by 16 before stamping the event, so adding it here makes the
    // press time equal the time of the press event itself.
    downTime = juce::Time (clockMs + 16);
    dragged = false;
    target.mouseDown (makeEvent (position, withButton (modifiers), clickCount, false));
}

void MouseDriver::drag (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    // Once set, this stays set until the next press, so a drag that returns to its start still
    // counts as dragged.
    dragged = dragged || position.getDistanceFrom (downPosition) > 0.0f;
    target.mouseDrag (makeEvent (position, withButton (modifiers), clickCount, dragged));
}

void MouseDriver::up (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    // The release event still names the button that was held, while the global state no longer
    // does. The event has to be built first, since makeEvent overwrites that state.
    const auto event = makeEvent (position, withButton (modifiers), clickCount, dragged);
    juce::ModifierKeys::currentModifiers = modifiers.withoutMouseButtons();
    target.mouseUp (event);
}

void MouseDriver::click (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    clickCount = 1;
    down (position, modifiers);
    up (position, modifiers);
}

void MouseDriver::doubleClick (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    click (position, modifiers);
    clickCount = 2;
    down (position, modifiers);
    up (position, modifiers);
    // Follows the second release, the order in which JUCE reports a double click: both presses and
    // releases arrive before it.
    target.mouseDoubleClick (makeEvent (position, withButton (modifiers), 2, false));
    // Back to one, so that a later down or drag is not reported as part of a double click.
    clickCount = 1;
}

void MouseDriver::exit (juce::Point<float> position)
{
    target.mouseExit (makeEvent (position, {}, 1, false));
}

void MouseDriver::dragFromTo (juce::Point<float> from, juce::Point<float> to, int steps, juce::ModifierKeys modifiers)
{
    down (from, modifiers);
    // Starts at 1 because down already covers the start: from 0 to 100 in 4 steps the drags are at
    // 25, 50, 75 and 100. With 0 steps there is a press and a release but no drag.
    for (int i = 1; i <= steps; ++i)
        drag (from + (to - from) * ((float) i / (float) steps), modifiers);
    up (to, modifiers);
}

void MouseDriver::wheel (juce::Point<float> position, float deltaY, bool isSmooth,
                         juce::ModifierKeys modifiers, float deltaX)
{
    juce::MouseWheelDetails details;
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = isSmooth;
    details.isInertial = false;
    target.mouseWheelMove (makeEvent (position, modifiers, 1, false), details);
}

void MouseDriver::wheelNotches (juce::Point<float> position, int notches, juce::ModifierKeys modifiers)
{
    // The sign sets the direction and the size the number of events: -3 sends three events of
    // -0.1953125, and 0 sends none.
    for (int i = 0; i < std::abs (notches); ++i)
        wheel (position, notches > 0 ? x11NotchDelta : -x11NotchDelta, false, modifiers);
}

bool pressKey (juce::Component& target, const juce::KeyPress& key)
{
    juce::ModifierKeys::currentModifiers = key.getModifiers();
    // Asks this component alone; a key it does not use is not offered to its parents.
    const bool used = target.keyPressed (key);
    juce::ModifierKeys::currentModifiers = {};
    return used;
}

//==============================================================================
double runFrames (juce::Component& root, double startSeconds, int count, double dtSeconds)
{
    double now = startSeconds;
    for (int i = 0; i < count; ++i)
    {
        // Computed from the index rather than summed up, so rounding errors do not build up over
        // many frames. Three frames from 10.0 at 0.5 apart run at 10.0, 10.5 and 11.0, and 11.0 is
        // returned; a following run should start one step later to avoid repeating that time.
        now = startSeconds + dtSeconds * i;
        velko::FrameCallback::frameAll (root, now);
    }
    return now;
}

//==============================================================================
GestureCounter::GestureCounter (juce::AudioProcessor& p) : processor (p)
{
    // The processor is held by reference and must outlive this counter, whose destructor
    // unregisters from it.
    processor.addListener (this);
}

GestureCounter::~GestureCounter()
{
    processor.removeListener (this);
}

int GestureCounter::undoSteps (const juce::UndoManager& undoManager)
{
    return undoManager.getUndoDescriptions().size();
}

// The three counters cover all the processor's parameters together, since the index is ignored.
// They are plain ints without locking, so changes should come from the thread that reads them.
void GestureCounter::audioProcessorParameterChanged (juce::AudioProcessor*, int, float) { ++changes; }
void GestureCounter::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) { ++begins; }
void GestureCounter::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) { ++ends; }

bool waitForPlates()
{
    return velko::onyx::PlateCache::waitForRenders (120000);
}

} // namespace testsupport
