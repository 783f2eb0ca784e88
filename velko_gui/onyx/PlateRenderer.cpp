/*
 * Renders a stone plate into an ARGB image in layers: slab with shadows and bevels, stone texture
 * clipped to the field inside the border, light over the field, then screws. Sizes and the light's
 * position arrive in logical pixels and are converted to design units, which one transform maps to
 * image pixels. A single PlateRandom runs through all the texture painters, so their order and the
 * number of values each one draws are part of the picture: an extra draw alters everything random
 * after it. paintStone is separate and covers an area with rippled stone directly, without random
 * values.
 */
#include "velko_gui/onyx/PlateRenderer.h"

#include "velko_gui/onyx/DropShadows.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velko::onyx
{

namespace
{
    using juce::Colour;
    using juce::ColourGradient;
    using juce::Path;
    using juce::PathStrokeType;

    const Colour black = juce::Colours::black;
    const Colour white = juce::Colours::white;
    const Colour transparentBlack = juce::Colours::transparentBlack;

    // All plate geometry is laid out in design units of 0.8 logical pixels.
    constexpr float unitPixels = 0.8f;
    // Tied to the 64 logical pixels that renderPlate adds to each dimension: 2 x 40 x 0.8 = 64.
    // Changing one without the other moves the plate off the image's centre, and PlateCache
    // subtracts the same 32-pixel margin when it places the image.
    constexpr float marginUnits = 40.0f; // the shadow margin around the plate (32 logical pixels)
    constexpr float borderUnits = 3.0f;  // between the plate's outline and its stone field

    // Nearest integer, halves away from zero: the pixel grid is symmetric about the origin.
    int roundAway (double v) noexcept { return (int) std::lround (v); }

    // JUCE takes a radial gradient's radius from the distance between its two points, so the
    // second point is simply put `radius` to the right of the centre.
    ColourGradient radial (Colour inner, juce::Point<float> centre, Colour outer, float radius)
    {
        return { inner, centre, outer, centre.translated (radius, 0.0f), true };
    }

    //==============================================================================
    /** A grid of random values, `rows` x `columns`, blended smoothly between the grid
        points. The grid carries two more rows and columns than the cells covering the
        texture, so the lookup at the last pixel stays inside. */
    class ValueNoise
    {
    public:
        // Takes columns x rows values from `random` at once. For a texture 230 pixels wide and
        // cells of 54.4 pixels that is ceil(4.23) + 2 = 7 columns; the last pixel, 229, falls in
        // cell 4 and reads columns 4 and 5.
        ValueNoise (int textureWidth, int textureHeight, float cellPixels, PlateRandom& random)
            : cell (cellPixels),
              columns ((int) std::ceil ((float) textureWidth / cellPixels) + 2),
              rows ((int) std::ceil ((float) textureHeight / cellPixels) + 2),
              values ((size_t) (columns * rows))
        {
            for (auto& v : values) // row by row
                v = random.next();
        }

        // Interpolates along x on the grid rows above and below the pixel, then along y between
        // the two results. Expects x and y to be non-negative and inside the texture size given to
        // the constructor; nothing is checked here.
        float at (int x, int y) const noexcept
        {
            const float gx = (float) x / cell, gy = (float) y / cell;
            const int i = (int) gx, j = (int) gy;
            const float fx = gx - (float) i, fy = gy - (float) j;
            // Smoothstep weights: 0.25 becomes 0.0625 x 2.5 = 0.156. Their slope is zero at both
            // ends, so neighbouring cells join without a visible crease along the grid lines.
            const float sx = fx * fx * (3.0f - 2.0f * fx);
            const float sy = fy * fy * (3.0f - 2.0f * fy);
            const float* top = &values[(size_t) (j * columns + i)];
            const float* bottom = top + columns;
            const float upper = top[0] + (top[1] - top[0]) * sx;
            const float lower = bottom[0] + (bottom[1] - bottom[0]) * sx;
            return upper + (lower - upper) * sy;
        }

    private:
        // Members are initialised in this order, and `values` is sized from `columns` and `rows`,
        // so it has to stay last.
        float cell;
        int columns, rows;
        std::vector<float> values;
    };

    struct Rgb
    {
        float r, g, b;

        explicit Rgb (Colour c) : r (c.getRed()), g (c.getGreen()), b (c.getBlue()) {}
        Rgb (float red, float green, float blue) : r (red), g (green), b (blue) {}

        Rgb towards (const Rgb& other, float amount) const noexcept
        {
            return { r + (other.r - r) * amount, g + (other.g - g) * amount, b + (other.b - b) * amount };
        }
    };

    juce::uint8 channel (float base, float gain) noexcept
    {
        // The limit comes before the cast because converting an out-of-range float to an 8-bit
        // integer is undefined: 220 x 1.2 = 264 is stored as 255. Fractions are cut off, not
        // rounded.
        return (juce::uint8) juce::jlimit (0.0f, 255.0f, base * gain);
    }

    /** The base colours and the grain: a diagonal blend through three stone colours,
        shaded by coarse and fine value noise and a random value per pixel. */
    void fillStonePixels (juce::Image& texture, const Palette& palette, float k, PlateRandom& random)
    {
        const int tw = texture.getWidth(), th = texture.getHeight();
        // Both grids are filled before the first pixel, coarse first. Cell sizes are multiplied by
        // k, so the mottling keeps its size in design units at any scale.
        const ValueNoise coarse (tw, th, 34.0f * k, random);
        const ValueNoise fine (tw, th, 7.0f * k, random);
        const Rgb start (palette[Palette::stoneStart]), middle (palette[Palette::stoneMiddle]), end (palette[Palette::stoneEnd]);

        const juce::Image::BitmapData pixels (texture, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < th; ++y)
        {
            auto* line = pixels.getLinePointer (y);

            for (int x = 0; x < tw; ++x)
            {
                // The weights add up to 1, so t runs from 0 at the top left to just under 1 at the
                // bottom right. The middle colour is reached at 0.6: t = 0.3 lies halfway from
                // start to middle, t = 0.8 halfway from middle to end.
                const float t = 0.55f * (float) x / (float) tw + 0.45f * (float) y / (float) th;
                const Rgb base = t < 0.6f ? start.towards (middle, t / 0.6f)
                                          : middle.towards (end, (t - 0.6f) / 0.4f);
                const float nc = coarse.at (x, y);
                const float nf = fine.at (x, y);
                // One draw per pixel, row by row. The count depends on the texture's size, so the
                // same variant at another size or scale enters the later painters at another point
                // of the sequence.
                const float w = random.next();
                // Each term is centred on zero, so for values from 0 to 1 the brightness changes
                // by at most 0.04 + 0.1 + 0.035 = 17.5 percent either way. Blue follows only nine
                // tenths of it, which shifts the hue slightly with the shading.
                const float b = 0.08f * (w - 0.5f) + 0.2f * (nc - 0.5f) + 0.07f * (nf - 0.5f);

                // Steps by the bitmap's own pixel stride, which need not be the size of a
                // PixelRGB. The cast relies on the texture being an RGB image, as makeStoneTexture
                // creates it.
                auto* pixel = reinterpret_cast<juce::PixelRGB*> (line + x * pixels.pixelStride);
                pixel->setARGB (255, channel (base.r, 1.0f + b), channel (base.g, 1.0f + b), channel (base.b, 1.0f + 0.9f * b));
            }
        }
    }

    void paintTextureGlows (juce::Graphics& g, Colour tint, float Wi, float Hi, PlateRandom& random)
    {
        for (int i = 0; i < 7; ++i)
        {
            // The draws are separate statements because C++ leaves the evaluation order of
            // function arguments unspecified; inside one call, x and y could swap their values.
            const float cx = Wi * random.next();
            const float cy = Hi * random.next();
            const float r = 60.0f + 120.0f * random.next();
            // Beyond its radius the glow is fully transparent: fill only where it shows.
            g.setGradientFill (radial (tint.withAlpha (0.05f), { cx, cy }, tint.withAlpha (0.0f), r));
            g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, Wi, Hi)
                            .getIntersection (juce::Rectangle<float> (cx - r, cy - r, 2.0f * r, 2.0f * r)));
        }
    }

    /** Bands of lighter and darker stone laid diagonally across the field, a few of
        them with a thin bright vein. */
    void paintStrata (juce::Graphics& g, float Wi, float Hi, PlateRandom& random)
    {
        const Colour fills[] = { Colour (170, 170, 178).withAlpha (0.07f), Colour (120, 120, 128).withAlpha (0.035f),
                                 black.withAlpha (0.28f), Colour (120, 120, 128).withAlpha (0.035f) };
        // Whole-number counts keep rounding errors from adding up along the edge. With Wi = 144,
        // forward is 26 and the last x is 152; backward is 27 and the last x is -8.
        const int forward = (int) std::floor ((Wi + 14.0f) / 6.0f);  // x = -4, 2, ... <= Wi + 10
        const int backward = (int) std::floor ((Wi + 20.0f) / 6.0f); // x = Wi + 10, Wi + 4, ... >= -10

        // Starts half a field height above the top because the curve sinks by 0.22 per unit of x:
        // a band that begins above the field on the left can still cross it further right.
        float y0 = -0.5f * Hi;

        for (int n = 0; y0 < 1.5f * Hi; ++n)
        {
            // Seven draws for each band, taken whether or not their values end up used; a vein
            // takes three more. Skipping one conditionally would change all the bands below.
            const float thick = 5.0f + 22.0f * random.next();
            const float f1 = 0.003f + 0.003f * random.next();
            const float f2 = 0.011f + 0.008f * random.next();
            const float a1 = 10.0f + 16.0f * random.next();
            const float a2 = 2.0f + 3.0f * random.next();
            const float phase = 6.0f * random.next();
            const float veinDraw = random.next();

            // A constant slope with a long and a short wave on top. The band's upper edge, lower
            // edge and vein all use this curve, so they run parallel and the vein stays between
            // the edges.
            const auto curve = [=] (float x) {
                return 0.22f * x + a1 * std::sin (f1 * x + phase) + a2 * std::sin (f2 * x + 2.0f * phase);
            };

            const auto edge = [&] (Path& path, float top) {
                path.startNewSubPath (-10.0f, top + curve (-10.0f));

                for (int m = 0; m <= forward; ++m)
                    path.lineTo (-4.0f + 6.0f * (float) m, top + curve (-4.0f + 6.0f * (float) m));
            };

            Path band;
            edge (band, y0);

            // The lower edge is traced from right to left, so that the outline goes round the band
            // instead of crossing itself.
            for (int m = 0; m <= backward; ++m)
            {
                const float x = Wi + 10.0f - 6.0f * (float) m;
                band.lineTo (x, y0 + thick + curve (x));
            }

            band.closeSubPath();
            // Cycles light, faint, dark, faint, so a light and a dark band always have a faint one
            // between them.
            g.setColour (fills[n % 4]);
            g.fillPath (band);

            if (veinDraw < 0.22f)
            {
                const float yv = y0 + random.next() * thick;
                const float alpha = 0.08f + 0.1f * random.next();
                const float width = 0.5f + 0.8f * random.next();
                Path vein;
                edge (vein, yv);
                g.setColour (Colour (225, 225, 232).withAlpha (alpha));
                g.strokePath (vein, PathStrokeType (width));
            }

            // The next band's upper edge is this one's lower edge, unless the new wave bends it
            // away.
            y0 += thick;
        }
    }

    /** Lines of the polished grain flowing left to right, swirled about four vortices. */
    void paintFlowLines (juce::Graphics& g, const Palette& palette, float Wi, float Hi, PlateRandom& random)
    {
        struct Vortex
        {
            juce::Point<float> centre;
            float turn; // +1 for one sense of rotation, -1 for the other
        };

        const Vortex vortices[] = { { { 0.62f * Wi, 0.35f * Hi }, 1.0f },    // A
                                    { { 0.24f * Wi, 0.50f * Hi }, -1.0f },   // B
                                    { { 0.45f * Wi, 0.95f * Hi }, 1.0f },    // C
                                    { { 0.88f * Wi, 0.75f * Hi }, -1.0f } }; // D

        const auto flow = [&vortices] (juce::Point<float> p) {
            juce::Point<float> v (1.0f, 0.15f);

            for (const auto& vortex : vortices)
            {
                const auto e = p - vortex.centre;
                // The 900 keeps the division finite at a vortex's centre and puts the strongest
                // swirl 30 units out: there q = 2600 / 1800 = 1.44, and so is the added speed,
                // against about 1.01 for the plain drift. At 300 units it has dropped to about
                // 0.29.
                const float q = 2600.0f / (e.x * e.x + e.y * e.y + 900.0f);
                // (e.y, -e.x) is the offset turned by a right angle, so the push goes around the
                // centre and never towards it; `turn` picks the sense.
                v += juce::Point<float> (e.y * q / 30.0f, -e.x * q / 30.0f) * vortex.turn;
            }

            return v;
        };

        constexpr int lines = 170;

        for (int n = 0; n < lines; ++n)
        {
            const auto path = detail::flowLine ({ -20.0f, ((float) n / (float) lines) * 1.3f * Hi - 0.15f * Hi },
                                                Wi + 20.0f, flow);
            const Colour base = palette[n % 3 == 0 ? Palette::tintAlt : Palette::tint];
            const Colour colour = base.withAlpha (0.08f + 0.1f * random.next());
            // Each line is stroked twice, wide and faint and then thin and stronger, which gives
            // it a soft edge.
            g.setColour (colour.withMultipliedAlpha (0.3f));
            g.strokePath (path, PathStrokeType (1.8f));
            g.setColour (colour);
            g.strokePath (path, PathStrokeType (0.6f));
        }
    }

    void paintVortexRings (juce::Graphics& g, Colour tint, float Wi, float Hi)
    {
        // The same four points as the vortices in paintFlowLines; move them together, or the rings
        // no longer sit where the lines swirl.
        const juce::Point<float> centres[] = { { 0.24f * Wi, 0.50f * Hi },   // B
                                               { 0.62f * Wi, 0.35f * Hi },   // A
                                               { 0.88f * Wi, 0.75f * Hi },   // D
                                               { 0.45f * Wi, 0.95f * Hi } }; // C
        for (const auto c : centres)
        {
            for (int j = 0; j < 13; ++j)
            {
                const float r = 5.0f + 6.0f * (float) j;
                // Falls from 0.121875 on the innermost ring to 0.004875 on the thirteenth. One
                // ring more would make the alpha negative.
                g.setColour (tint.withAlpha (0.121875f - 0.00975f * (float) j));
                g.drawEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r, 1.0f);
            }

            g.setGradientFill (radial (tint.withAlpha (0.16f), c, tint.withAlpha (0.0f), 60.0f));
            g.fillEllipse (c.x - 60.0f, c.y - 60.0f, 120.0f, 120.0f);
        }
    }

    void paintDotRows (juce::Graphics& g, Colour tint, float Wi, float Hi)
    {
        Path dots;
        int row = 0;

        // Odd rows start 7 units further right, half the 14-unit spacing, which staggers the dots.
        for (float y = 6.0f; y < Hi; y += 12.0f, ++row)
            for (float x = row % 2 == 0 ? 4.0f : 11.0f; x < Wi; x += 14.0f)
                dots.addEllipse (x - 0.55f, y - 0.55f, 1.1f, 1.1f);

        g.setColour (tint.withAlpha (0.07f));
        g.fillPath (dots);
    }

    void paintScratches (juce::Graphics& g, Colour tint, float Wi, float Hi, PlateRandom& random)
    {
        for (int i = 0; i < 28; ++i)
        {
            const float x0 = Wi * random.next();
            const float y0 = Hi * random.next();
            // The power favours short scratches: a draw of 0.5 gives 0.5^2.2 = 0.22 and a length
            // of about 28 units, although 114 is possible.
            const float length = 4.0f + 110.0f * std::pow (random.next(), 2.2f);
            const float base = random.next() < 0.6f ? -0.5f : 0.9f;
            const float angle = base + (random.next() - 0.5f) * 1.2f;
            const float bend = (random.next() - 0.5f) * length * 0.25f;
            const float alpha = 0.02f + 0.08f * random.next();
            const float width = 0.35f + 0.7f * random.next();

            const float cosA = std::cos (angle), sinA = std::sin (angle);
            Path scratch;
            scratch.startNewSubPath (x0, y0);
            // The control point is the midpoint moved sideways by `bend`, at a right angle to the
            // scratch. The curve itself bulges by half of that, so at most a sixteenth of its
            // length.
            scratch.quadraticTo (x0 + 0.5f * length * cosA - bend * sinA, y0 + 0.5f * length * sinA + bend * cosA,
                                 x0 + length * cosA, y0 + length * sinA);
            g.setColour (tint.withAlpha (alpha));
            g.strokePath (scratch, PathStrokeType (width, PathStrokeType::curved, PathStrokeType::rounded));
        }
    }

    /** The stone field inside the plate's border, one texture pixel per image pixel. */
    juce::Image makeStoneTexture (const Palette& palette, float k, float Wi, float Hi, PlateRandom& random)
    {
        // Left uncleared because fillStonePixels writes every pixel. The minimum of 1 keeps a
        // plate with no room for a field from asking for an empty image, and fillStonePixels
        // divides by these sizes.
        juce::Image texture (juce::Image::RGB, std::max (1, roundAway (k * Wi)), std::max (1, roundAway (k * Hi)), false);
        fillStonePixels (texture, palette, k, random);

        juce::Graphics g (texture);
        // From here on the painters work in design units, while the pixels filled above were
        // addressed one by one.
        g.addTransform (juce::AffineTransform::scale (k));

        const Colour tint = palette[Palette::tint];
        paintTextureGlows (g, tint, Wi, Hi, random);
        paintStrata (g, Wi, Hi, random);
        paintFlowLines (g, palette, Wi, Hi, random);
        paintVortexRings (g, tint, Wi, Hi);
        paintDotRows (g, tint, Wi, Hi);
        paintScratches (g, tint, Wi, Hi, random);

        // Tints the top 8 percent and darkens the bottom 8 percent; the stops between them leave
        // the middle unchanged.
        ColourGradient shade (tint.withAlpha (0.09f), 0.0f, 0.0f, black.withAlpha (0.25f), 0.0f, Hi, false);
        shade.addColour (0.08, transparentBlack);
        shade.addColour (0.92, transparentBlack);
        g.setGradientFill (shade);
        g.fillRect (0.0f, 0.0f, Wi, Hi);

        return texture;
    }

    //==============================================================================
    void fillQuad (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, juce::Point<float> d)
    {
        Path quad;
        quad.startNewSubPath (a);
        quad.lineTo (b);
        quad.lineTo (c);
        quad.lineTo (d);
        quad.closeSubPath();
        g.fillPath (quad);
    }

    /** Shadows, face and corner bevels: everything outside the stone field. */
    void paintSlab (juce::Graphics& g, const Palette& palette, float W, float H, float c)
    {
        const Path outline = chamfered (0.0f, 0.0f, W, H, c);
        // Two shadows: an even halo around the whole outline, then a darker one from a narrower
        // shape, moved 14 units down. Both come before the face, which is painted over them.
        drawDropShadow (g, outline, juce::DropShadow (black.withAlpha (0.55f), 30, {}));
        drawDropShadow (g, chamfered (4.0f, 8.0f, std::max (W - 8.0f, 0.0f), std::max (H - 8.0f, 0.0f), c),
                        juce::DropShadow (black.withAlpha (0.95f), 22, { 0, 14 }));

        ColourGradient face (palette[Palette::faceStart], 0.0f, 0.0f, palette[Palette::faceEnd], 0.35f * W, 1.4f * H, false);
        face.addColour (0.22, palette[Palette::faceEarly]);
        face.addColour (0.7, palette[Palette::faceLate]);
        g.setGradientFill (face);
        g.fillPath (outline);

        const Colour tint = palette[Palette::tint];
        // Each bevel is a corner's cut edge joined to a copy of it moved inwards by d along both
        // axes. Tint at the top left, strongest, and black at the bottom right make the light seem
        // to come from the top left.
        constexpr float d = 2.5f;
        g.setColour (tint.withAlpha (0.55f));
        fillQuad (g, { 0.0f, c }, { c, 0.0f }, { c + d, d }, { d, c + d });
        g.setColour (tint.withAlpha (0.22f));
        fillQuad (g, { W - c, 0.0f }, { W, c }, { W - d, c + d }, { W - c - d, d });
        g.setColour (black.withAlpha (0.35f));
        fillQuad (g, { 0.0f, H - c }, { c, H }, { c + d, H - d }, { d, H - c - d });
        g.setColour (black.withAlpha (0.6f));
        fillQuad (g, { W, H - c }, { W - c, H }, { W - c - d, H - d }, { W - d, H - c - d });
    }

    /** Sheen, glow, the black finish's streak, bottom shade, light spot, inner edge and
        top highlight over the stone field. */
    void paintFieldLight (juce::Graphics& g, const Palette& palette, bool streak, float Wi, float Hi, float c,
                          juce::Point<float> light)
    {
        const Colour tint = palette[Palette::tint];
        // The field begins at the border, and the literals 3, 3.5 and 4.5 below are measured from
        // its 3 units; a change of borderUnits has to reach them too.
        const juce::Rectangle<float> field (borderUnits, borderUnits, Wi, Hi);

        ColourGradient sheen (tint.withAlpha (0.1f), 3.0f, 3.0f, transparentBlack, 3.0f + 0.55f * Wi, 3.0f + Hi, false);
        sheen.addColour (0.3, tint.withAlpha (0.02f));
        g.setGradientFill (sheen);
        g.fillRect (field);

        // The centre lies 0.4 Hi above the field, so only the lower part of the circle shows, as a
        // glow coming down from the top edge.
        g.setGradientFill (radial (tint.withAlpha (0.12f), { 3.0f + 0.2f * Wi, 3.0f - 0.4f * Hi }, transparentBlack, 0.5f * Wi));
        g.fillRect (field);

        if (streak)
        {
            // White stays fully transparent except between 18 and 30 percent of the diagonal,
            // where it peaks at 26: a narrow band that rises more slowly than it falls.
            ColourGradient diagonal (white.withAlpha (0.0f), 3.0f, 3.0f, white.withAlpha (0.0f), 3.0f + Wi, 3.0f + Hi, false);
            diagonal.addColour (0.18, white.withAlpha (0.0f));
            diagonal.addColour (0.26, white.withAlpha (0.045f));
            diagonal.addColour (0.3, white.withAlpha (0.0f));
            g.setGradientFill (diagonal);
            g.fillRect (field);
        }

        ColourGradient bottom (transparentBlack, 0.0f, 3.0f, black.withAlpha (0.35f), 0.0f, 3.0f + Hi, false);
        bottom.addColour (0.6, black.withAlpha (0.05f));
        g.setGradientFill (bottom);
        g.fillRect (field);

        {
            // `light` counts logical pixels from the plate's corner, not the image's: PlateCache's
            // y of 6.4 becomes 8 units.
            const auto spot = light / unitPixels;
            const juce::Graphics::ScopedSaveState squashed (g);
            // Squashes the circle about its own centre into an ellipse 500 wide and 300 high. The
            // saved state ends with this block, so the edge and highlight below are not squashed.
            g.addTransform (juce::AffineTransform::scale (1.0f, 0.6f, spot.x, spot.y));
            auto gradient = radial (white.withAlpha (0.17f), spot, white.withAlpha (0.0f), 250.0f);
            gradient.addColour (0.35, white.withAlpha (0.085f));
            gradient.addColour (0.7, white.withAlpha (0.015f));
            g.setGradientFill (gradient);
            g.fillEllipse (spot.x - 250.0f, spot.y - 250.0f, 500.0f, 500.0f);
        }

        g.setColour (black.withAlpha (0.7f));
        // Inset by half the stroke's width, so the 1-unit line fills the outermost unit of the
        // field, from 3 to 4, and is not halved by the clip.
        g.strokePath (chamfered (3.5f, 3.5f, std::max (Wi - 1.0f, 0.0f), std::max (Hi - 1.0f, 0.0f), c - 1.0f), PathStrokeType (1.0f));

        g.setColour (tint.withAlpha (0.22f));
        // Covers 4 to 5 units from the top, directly under the dark edge line.
        g.drawLine (c + 3.0f, 4.5f, 3.0f + Wi - c, 4.5f, 1.0f);
    }

    void paintScrews (juce::Graphics& g, const Palette& palette, float W, float H)
    {
        const juce::Point<float> centres[] = { { 14.0f, 14.0f }, { W - 14.0f, 14.0f }, { 14.0f, H - 14.0f }, { W - 14.0f, H - 14.0f } };

        for (int i = 0; i < 4; ++i)
        {
            const float x = centres[i].x, y = centres[i].y;

            g.setColour (black.withAlpha (0.7f));
            g.fillEllipse (x + 0.8f - 5.4f, y + 1.4f - 5.4f, 10.8f, 10.8f);

            ColourGradient head (palette[Palette::screwLight], x - 1.8f, y - 2.0f, palette[Palette::screwDark], x + 3.2f, y + 3.0f, true);
            head.addColour (0.45, palette[Palette::screwMid]);
            g.setGradientFill (head);
            g.fillEllipse (x - 5.0f, y - 5.0f, 10.0f, 10.0f);

            g.setColour (palette[Palette::tint].withAlpha (0.25f));
            g.drawEllipse (x - 5.0f, y - 5.0f, 10.0f, 10.0f, 0.7f);

            Path socket;

            for (int j = 0; j < 6; ++j)
            {
                // Six corners 60 degrees apart. The 0.6 radians added per screw turn each socket
                // differently, as if the screws had been tightened by hand.
                const float a = 0.2f + 0.6f * (float) i + (float) j * juce::MathConstants<float>::pi / 3.0f;
                const juce::Point<float> vertex (x + 2.2f * std::cos (a), y + 2.2f * std::sin (a));

                if (j == 0)
                    socket.startNewSubPath (vertex);
                else
                    socket.lineTo (vertex);
            }

            socket.closeSubPath();
            g.setColour (Colour (0xff050407));
            g.fillPath (socket);
        }
    }
} // namespace

//==============================================================================
juce::Path detail::flowLine (juce::Point<float> start, float endX,
                             const std::function<juce::Point<float> (juce::Point<float>)>& direction)
{
    // Every step is 3 units long whatever the direction's magnitude, because it is divided by its
    // length. `direction` must hold a callable; a start at or beyond endX gives a path with only
    // its starting point.
    Path path;
    auto p = start;
    path.startNewSubPath (p);

    // The step limit also ends lines that circle in a vortex and never reach endX. It caps a line
    // at 260 x 3 = 780 units.
    for (int step = 0; step < 260 && p.x < endX; ++step)
    {
        const auto v = direction (p);
        const float length = std::hypot (v.x, v.y);

        // Written as a negated comparison so that NaN, for which every comparison is false, ends
        // the line as well.
        if (! (length > 0.0f) || ! std::isfinite (length))
            break; // nowhere to go: the line ends here rather than dividing by zero

        p += v * (3.0f / length);
        path.lineTo (p);
    }

    return path;
}

// A rectangle with c cut off along both sides of each corner, traced clockwise on screen. Expects
// w and h of at least 2c: with w = 20 and c = 12 the top edge would run backwards, from 12 to 8.
juce::Path chamfered (float x, float y, float w, float h, float c)
{
    Path p;
    p.startNewSubPath (x + c, y);
    p.lineTo (x + w - c, y);
    p.lineTo (x + w, y + c);
    p.lineTo (x + w, y + h - c);
    p.lineTo (x + w - c, y + h);
    p.lineTo (x + c, y + h);
    p.lineTo (x, y + h - c);
    p.lineTo (x, y + c);
    p.closeSubPath();
    return p;
}

// `size` and `light` are in logical pixels, `chamfer` in design units. A 120 x 60 plate at scale 2
// gives a 368 x 248 image, k = 1.6, W = 150, H = 75 and a field of 144 x 69 units.
juce::Image renderPlate (juce::Point<int> size, float scale, Finish finish, int variant,
                         juce::Point<float> light, float chamfer)
{
    juce::Image image (juce::Image::ARGB,
                       std::max (1, roundAway ((size.x + 64.0) * scale)),
                       std::max (1, roundAway ((size.y + 64.0) * scale)), true);

    if (! (scale > 0.0f) || ! std::isfinite (scale))
        return image; // nothing of the plate would be visible at this scale

    const float k = unitPixels * scale; // image pixels per design unit
    const float W = (float) size.x / unitPixels, H = (float) size.y / unitPixels;
    const float Wi = std::max (W - 2.0f * borderUnits, 0.0f), Hi = std::max (H - 2.0f * borderUnits, 0.0f);
    const float c = chamfer;
    const auto& palette = paletteFor (finish);
    // Moves first and scales second, so the margin grows with the scale: at scale 2 the plate's
    // corner lands at 40 x 1.6 = 64 image pixels.
    const auto plate = juce::AffineTransform::translation (marginUnits, marginUnits).scaled (k);
    PlateRandom random (variant);

    juce::Graphics g (image);

    {
        const juce::Graphics::ScopedSaveState onPlate (g);
        g.addTransform (plate);
        paintSlab (g, palette, W, H, c);
    }

    {
        // The field's clip is set in image pixels so that the texture can be placed
        // below at a whole image pixel, outside the plate's transform.
        const juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (chamfered (borderUnits, borderUnits, Wi, Hi, c - 1.0f), plate);
        // JUCE draws images with the context's current opacity, so it is set to full for the two
        // texture draws below.
        g.setOpacity (1.0f);

        const auto texture = makeStoneTexture (palette, k, Wi, Hi, random);

        {
            const juce::Graphics::ScopedSaveState onPlate (g);
            g.addTransform (plate);
            // Stretched to the field's exact, fractional bounds as an underlay. In the 120-pixel
            // example the field spans 68.8 to 299.2, but the unscaled copy drawn next covers only
            // 69 to 299; without this one the thin strips at the edges would show the slab.
            g.drawImage (texture, { borderUnits, borderUnits, Wi, Hi });
        }

        const int origin = roundAway ((marginUnits + borderUnits) * k);
        // The same texture again, pixel for pixel at a whole position, so that the grain is not
        // blurred by resampling.
        g.drawImageAt (texture, origin, origin);

        const juce::Graphics::ScopedSaveState onPlate (g);
        g.addTransform (plate);
        // Still inside the field's clip, which cuts the light spot and the gradients off at the
        // border.
        paintFieldLight (g, palette, finish != Finish::purple, Wi, Hi, c, light);
    }

    // Screws come after the clip is released because they overlap the field's cut corners: with a
    // chamfer of 18 the cut runs along x + y = 23, while the top-left head reaches out to about
    // 20.9.
    const juce::Graphics::ScopedSaveState onPlate (g);
    g.addTransform (plate);
    paintScrews (g, palette, W, H);
    return image;
}

void paintStone (juce::Graphics& g, juce::Rectangle<float> area)
{
    const Colour stone = colours::stone;
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour (stone);
    g.fillRect (area);

    const juce::Graphics::ScopedSaveState clipped (g);
    g.reduceClipRegion (juce::Rectangle<int> (roundAway (x), roundAway (y), roundAway (w), roundAway (h)));

    // Faint elliptical ripples about a centre far below and left of the screen.
    const juce::Point<float> centre (x - 0.25f * w, y + 1.9f * h);
    // Rotates about the origin, where each ellipse is built, and only then moves it to the centre;
    // the other order would swing the centre itself away.
    const auto placement = juce::AffineTransform::rotation (-0.12f).translated (centre);
    float radius = 300.0f;

    // Width, strength and spacing come from arithmetic on i, so the pattern looks irregular yet is
    // the same at every paint. Ripple 1, for example, is 3 + 13 % 7 = 9 wide and the next radius
    // is 9 + 37 % 23 = 23 larger.
    for (int i = 0; radius < 2200.0f; ++i)
    {
        Path ripple;
        ripple.addEllipse (-1.5f * radius, -radius, 3.0f * radius, 2.0f * radius);
        g.setColour (Colour (0xffcdcdd4).withAlpha (0.008f + 0.014f * std::abs (std::sin (1.7f * (float) i))));
        g.strokePath (ripple, PathStrokeType (3.0f + (float) ((13 * i) % 7)), placement);
        radius += 9.0f + (float) ((37 * i) % 23);
    }

    // Fades the ripples out towards the edges by laying the stone colour over them, clear near the
    // middle and 70 percent at the top-left corner. The lower corners lie beyond that radius and
    // keep the 70 percent.
    g.setGradientFill (ColourGradient (stone.withAlpha (0.0f), x + 0.5f * w, y + 0.45f * h, stone.withAlpha (0.7f), x, y, true));
    g.fillRect (area);
}

} // namespace velko::onyx
