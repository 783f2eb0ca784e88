// Draws the maker's mark, a tall "B" of Morrick Engineering, and writes it as the
// 90 × 240 RGBA PNG that the build embeds. Run by the build; the picture is code, so
// it is reproducible and reviewable like everything else.

#include <juce_gui_basics/juce_gui_basics.h>
#include <iostream>

namespace
{
constexpr int width = 90, height = 240;

juce::Path bodyOutline()
{
    // A condensed B: a straight stem and two bowls, the lower one a little wider,
    // built from lines and quadratic curves in the image's own pixel units.
    juce::Path b;
    b.startNewSubPath (8.0f, 6.0f);
    b.lineTo (46.0f, 6.0f);
    b.quadraticTo (80.0f, 6.0f, 80.0f, 58.0f);
    b.quadraticTo (80.0f, 104.0f, 56.0f, 114.0f);
    b.quadraticTo (86.0f, 124.0f, 86.0f, 174.0f);
    b.quadraticTo (86.0f, 234.0f, 48.0f, 234.0f);
    b.lineTo (8.0f, 234.0f);
    b.closeSubPath();

    // The counters, cut out by the non-zero winding of reversed sub-paths.
    juce::Path upper;
    upper.startNewSubPath (30.0f, 28.0f);
    upper.lineTo (30.0f, 102.0f);
    upper.lineTo (42.0f, 102.0f);
    upper.quadraticTo (58.0f, 102.0f, 58.0f, 65.0f);
    upper.quadraticTo (58.0f, 28.0f, 42.0f, 28.0f);
    upper.closeSubPath();

    juce::Path lower;
    lower.startNewSubPath (30.0f, 126.0f);
    lower.lineTo (30.0f, 212.0f);
    lower.lineTo (44.0f, 212.0f);
    lower.quadraticTo (63.0f, 212.0f, 63.0f, 169.0f);
    lower.quadraticTo (63.0f, 126.0f, 44.0f, 126.0f);
    lower.closeSubPath();

    b.addPath (upper);
    b.addPath (lower);
    b.setUsingNonZeroWinding (false);
    return b;
}

juce::Image drawMark()
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto body = bodyOutline();

    // Pearl, brighter at the top like the engraved labels of the plates.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff4f4f7), 0.0f, 0.0f,
                                             juce::Colour (0xffc9c8d2), 0.0f, (float) height, false));
    g.fillPath (body);

    // A thin darker rim keeps the edge readable over the light plate sheen.
    g.setColour (juce::Colour (0x66000000));
    g.strokePath (body, juce::PathStrokeType (1.5f));

    // The small plus at the upper right of the family's marks.
    g.setColour (juce::Colour (0xfff4f4f7));
    g.fillRect (juce::Rectangle<float> (74.0f, 2.0f, 4.0f, 14.0f));
    g.fillRect (juce::Rectangle<float> (69.0f, 7.0f, 14.0f, 4.0f));
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: velko_mark OUTPUT.png\n";
        return 2;
    }

    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (argv[1]))));
    output.getParentDirectory().createDirectory();
    output.deleteFile();

    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (drawMark(), stream))
    {
        std::cerr << "velko_mark: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
