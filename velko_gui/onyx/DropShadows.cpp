/*
 * Draws blurred drop shadows for vector paths, either directly or from a cache of finished
 * pictures. The direct route fills the path into a single-channel mask, blurs it and paints the
 * shadow's colour through it. The cached route looks up a key made of a name and the rounded
 * geometry, colour, radius and offset; on a miss it runs the direct route into an image of its own
 * and stores that, then draws the picture at whole pixels. The cache is one shared map without a
 * lock, so callers must stay on one thread.
 */
#include "velko_gui/onyx/DropShadows.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace velko::onyx
{

namespace
{
    using Level = std::uint16_t; // three 8-bit levels and the rounding one fit

    /** (a + b + c + 1) / 3 in 16-bit lanes: the division is a high-half multiply, exact
        for every 16-bit sum, which the vectoriser maps onto one instruction. */
    inline Level averageOfThree (Level a, Level b, Level c) noexcept
    {
        // With three levels of 255 the sum is 766; 766 * 43691 >> 16 gives 510, and the last shift
        // gives 255, so a fully covered area keeps its level.
        const auto sum = (Level) (a + b + c + 1);
        return (Level) ((Level) (((std::uint32_t) sum * 43691u) >> 16) >> 1);
    }

    /** `repetitions` passes of the three-pixel average down every column of a
        `width` x `height` grid: out[y] = (in[y - 1] + in[y] + in[y + 1] + 1) / 3, where
        the first and last rows have only one neighbour but are still divided by 3.
        Each pass works on whole rows, so the inner loops are plain vector arithmetic. */
    void blurColumns (Level* grid, int width, int height, int repetitions)
    {
        // The grid is overwritten in place, so this row keeps the unblurred values of the row
        // above the one being written.
        std::vector<Level> above ((size_t) width);

        for (int pass = 0; pass < repetitions; ++pass)
        {
            Level* __restrict previous = above.data();
            Level* __restrict first = grid;
            // Reads a second row unconditionally, so the grid must be at least two rows high.
            const Level* __restrict second = grid + width;

            for (int x = 0; x < width; ++x)
            {
                previous[x] = first[x];
                first[x] = averageOfThree (first[x], second[x], 0);
            }

            for (int y = 1; y < height - 1; ++y)
            {
                Level* __restrict row = grid + (size_t) y * (size_t) width;
                const Level* __restrict below = row + width;

                for (int x = 0; x < width; ++x)
                {
                    const Level original = row[x];
                    row[x] = averageOfThree (previous[x], original, below[x]);
                    previous[x] = original;
                }
            }

            Level* __restrict last = grid + (size_t) (height - 1) * (size_t) width;

            for (int x = 0; x < width; ++x)
                last[x] = averageOfThree (previous[x], last[x], 0);
        }
    }

    /** JUCE's blur of a single-channel image: all rows first, then all columns, each
        2·radius times. The rows are blurred as the columns of a transposed copy. */
    void blurMask (juce::Image& mask, int radius)
    {
        const juce::Image::BitmapData pixels (mask, juce::Image::BitmapData::readWrite);
        const int w = pixels.width, h = pixels.height;
        std::vector<Level> transposed ((size_t) (w * h)), grid ((size_t) (w * h));

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                transposed[(size_t) (x * h + y)] = *pixels.getPixelPointer (x, y);

        // Pixel (x, y) sits at x * h + y, so the copy is h wide and w high, and the swapped
        // arguments blur along the image's rows.
        blurColumns (transposed.data(), h, w, 2 * radius);

        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y)
                grid[(size_t) (y * w + x)] = transposed[(size_t) (x * h + y)];

        blurColumns (grid.data(), w, h, 2 * radius);

        // The average never exceeds its largest input, so each level still fits 8 bits.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                *pixels.getPixelPointer (x, y) = (juce::uint8) grid[(size_t) (y * w + x)];
    }

    struct ShadowKeyHash
    {
        size_t operator() (const ShadowKey& key) const noexcept
        {
            size_t hash = 0;
            const auto mix = [&hash] (size_t value) { hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2); };

            // Hashes the characters rather than the pointer, because equality compares names with
            // strcmp and equal keys must hash alike.
            for (const auto* c = key.name; *c != 0; ++c)
                mix ((size_t) (unsigned char) *c);

            mix ((size_t) key.widthQuarters);
            mix ((size_t) key.heightQuarters);
            // Both fractions run from 0 to 4, so a factor of 5 gives each pair its own number.
            mix ((size_t) (key.xQuarters * 5 + key.yQuarters));
            mix ((size_t) key.argb);
            mix ((size_t) key.radius);
            mix ((size_t) (std::uint32_t) key.offset.x);
            mix ((size_t) (std::uint32_t) key.offset.y);
            return hash;
        }
    };

    /** Shadow images by key, kept for the life of the process and emptied when the
        map grows past 256 images, so that a changing shape cannot grow it without end. */
    class ShadowCache : public juce::DeletedAtShutdown
    {
    public:
        static ShadowCache& get()
        {
            if (instance == nullptr)
                instance = new ShadowCache();

            return *instance;
        }

        // Asking for the size does not create the cache.
        static int size() { return instance == nullptr ? 0 : (int) instance->images.size(); }

        // Clearing the pointer lets a later get() build a new cache instead of returning the
        // deleted one.
        ~ShadowCache() override { instance = nullptr; }

        std::unordered_map<ShadowKey, juce::Image, ShadowKeyHash> images;

    private:
        ShadowCache() = default;
        static inline ShadowCache* instance = nullptr;
    };

    constexpr size_t mostShadows = 256;

    // The result can be 4 as well as 0 to 3: 3.9 has the fraction 0.9, and 3.6 rounds to 4.
    // Callers pair it with floor (v), so 3 plus four quarters still lands on 4.
    int quartersOfFraction (float v)
    {
        return (int) std::round ((v - std::floor (v)) * 4.0f);
    }

    float quarterFraction (float v)
    {
        return (float) quartersOfFraction (v) / 4.0f;
    }
} // namespace

void drawDropShadow (juce::Graphics& g, const juce::Path& path, const juce::DropShadow& shadow)
{
    // The clip is widened by the same margin as the shape, so that parts of the path just outside
    // the visible area still blur into it.
    const auto area = (path.getBounds().getSmallestIntegerContainer() + shadow.offset)
                          .expanded (shadow.radius + 1)
                          .getIntersection (g.getClipBounds().expanded (shadow.radius + 1));

    // Besides skipping shadows out of view, this guarantees the rows and columns that the blur
    // needs.
    if (area.getWidth() <= 2 || area.getHeight() <= 2)
        return;

    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);

    {
        // The inner scope ends the drawing context before the blur reads the mask's pixels.
        juce::Graphics maskGraphics (mask);
        maskGraphics.setColour (juce::Colours::white);
        maskGraphics.fillPath (path, juce::AffineTransform::translation ((float) (shadow.offset.x - area.getX()),
                                                                         (float) (shadow.offset.y - area.getY())));
    }

    blurMask (mask, shadow.radius);
    // The mask acts as a stencil for the current colour, whose alpha sets the shadow's strength.
    // The colour stays set on g afterwards.
    g.setColour (shadow.colour);
    g.drawImageAt (mask, area.getX(), area.getY(), true);
}

bool ShadowKey::operator== (const ShadowKey& other) const noexcept
{
    return widthQuarters == other.widthQuarters && heightQuarters == other.heightQuarters && xQuarters == other.xQuarters
           && yQuarters == other.yQuarters && argb == other.argb && radius == other.radius && offset == other.offset
           && std::strcmp (name, other.name) == 0;
}

// The path's outline is not part of the key, so `name` must tell apart shapes that can share the
// same bounds. It must not be null, and its characters must outlive the cached entry. Sizes round
// to quarters: widths of 20.0 and 20.1 both give 80 and share a picture.
ShadowKey shadowKey (const char* name, juce::Rectangle<float> bounds, juce::Colour colour, int radius,
                     juce::Point<int> offset)
{
    return { name,
             std::lround (bounds.getWidth() * 4.0f),
             std::lround (bounds.getHeight() * 4.0f),
             quartersOfFraction (bounds.getX()),
             quartersOfFraction (bounds.getY()),
             colour.getARGB(),
             radius,
             offset };
}

int cachedShadowCount()
{
    return ShadowCache::size();
}

void drawShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                 juce::Point<int> offset, const char* name)
{
    const auto b = path.getBounds();
    const int pad = radius + 2;
    // A negative offset throws the shadow left or up, so the picture gets that much extra room
    // before the shape.
    const int mx = std::max (-offset.x, 0), my = std::max (-offset.y, 0);
    const auto key = shadowKey (name, b, colour, radius, offset);
    auto& images = ShadowCache::get().images;
    auto found = images.find (key);

    if (found == images.end())
    {
        // Checked before inserting, so the map can reach 257 pictures before the next miss empties
        // it. The iterator this invalidates is replaced by the emplace below.
        if (images.size() > mostShadows)
            images.clear();

        // The picture is drawn with the rounded fraction, not the exact one, so that it suits
        // every position sharing its key; the shadow is at most an eighth of a pixel off.
        const float fx = quarterFraction (b.getX()), fy = quarterFraction (b.getY());
        // The two spare pixels leave room for the fraction, which can be a whole pixel. A width of
        // 20 with radius 4 and no horizontal offset gives 20 + 12 + 2 = 34.
        juce::Image image (juce::Image::ARGB,
                           std::abs (offset.x) + (int) std::ceil (b.getWidth() + 2.0f * (float) pad) + 2,
                           std::abs (offset.y) + (int) std::ceil (b.getHeight() + 2.0f * (float) pad) + 2, true);
        {
            juce::Graphics shadowGraphics (image);
            auto placed = path;
            placed.applyTransform (juce::AffineTransform::translation ((float) mx + fx + (float) pad - b.getX(),
                                                                       (float) my + fy + (float) pad - b.getY()));
            drawDropShadow (shadowGraphics, placed, juce::DropShadow (colour, radius, offset));
        }

        found = images.emplace (key, image).first;
    }

    // The colour's alpha is already in the picture, so it is drawn at full opacity; the saved
    // state gives the caller its own settings back.
    const juce::Graphics::ScopedSaveState keep (g);
    g.setOpacity (1.0f);
    // Undoes the shift used when rendering: with x = 10.3 and a pad of 6, the shape starts at 6.25
    // in the picture, which is drawn at 4, putting the shape at 10.25.
    g.drawImageAt (found->second, (int) std::floor (b.getX()) - mx - pad, (int) std::floor (b.getY()) - my - pad);
}

} // namespace velko::onyx
