/*
 * Checks two cached images: a background painted through a callback and kept until its key changes
 * or it is invalidated, and a base composed from that background with the light and the bands'
 * shading. The tests call updateBackground before updateBase, since the base takes its pixels from
 * the background. Running counters of renders and composed columns tell reuse from new work, and a
 * pixel comparison shows that reuse leaves nothing stale.
 */
#include "kavri/editor/ScreenImages.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <functional>

using kavri::ScreenImages;

namespace
{
const juce::Colour light { 240, 240, 244 };

/** A background whose every column differs: a base composed from the wrong columns
    shows. */
void paintRamp (juce::Graphics& g, int width, int height)
{
    g.setGradientFill (juce::ColourGradient::horizontal (juce::Colour (10, 40, 90), 0.0f, juce::Colour (200, 120, 30), (float) width));
    g.fillRect (0, 0, width, height);
}

TEST (ScreenImages, RendersTheBackgroundOncePerSizeScaleAndRange)
{
    ScreenImages images (light);
    EXPECT_FALSE (images.backgroundRangeDb().has_value()) << "nothing rendered yet";

    struct Step
    {
        const char* name;
        ScreenImages::BackgroundKey key;
        bool invalidate;
        bool renders;
    };

    // Each key differs from the one before in one field at most, so a missing render points to the
    // field that was not compared. The invalidated row repeats its key to show that invalidating
    // alone forces a render.
    const Step steps[] = {
        { "first", { 200, 100, 2.0f, 96.0f }, false, true },
        { "the same", { 200, 100, 2.0f, 96.0f }, false, false },
        { "wider", { 201, 100, 2.0f, 96.0f }, false, true },
        { "taller", { 201, 101, 2.0f, 96.0f }, false, true },
        { "another scale", { 201, 101, 3.0f, 96.0f }, false, true },
        { "another range", { 201, 101, 3.0f, 60.0f }, false, true },
        { "invalidated", { 201, 101, 3.0f, 60.0f }, true, true },
        { "the same again", { 201, 101, 3.0f, 60.0f }, false, false },
    };

    int renders = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        if (step.invalidate)
            images.invalidateBackground();

        // Filled only when the callback runs, so it is compared only after a render.
        juce::Rectangle<int> clip;
        const auto rendered = images.updateBackground (step.key, [&] (juce::Graphics& g) { clip = g.getClipBounds(); });
        renders += step.renders ? 1 : 0;
        EXPECT_EQ (step.renders, rendered);
        EXPECT_EQ (renders, images.backgroundRenderCount());
        if (rendered)
        {
            // The context is already scaled: at 3x the painter still sees 201 by 101, not 603 by
            // 303.
            EXPECT_EQ (juce::Rectangle<int> (step.key.width, step.key.height), clip) << "painted in the screen's units";
        }
    }

    EXPECT_EQ (60.0f, images.backgroundRangeDb());
    // Invalidating also drops the reported range, so a caller cannot take the old background's
    // range for a current one.
    images.invalidateBackground();
    EXPECT_FALSE (images.backgroundRangeDb().has_value());
}

// The base is composed anew only in the columns where the light or a band's shading
// changed: after each change it matches a base composed whole for the same look, pixel
// for pixel, at the background's own scale and at a scale it is resampled to.
TEST (ScreenImages, ComposingTheChangedColumnsGivesTheWholePicture)
{
    constexpr int width = 300, height = 80;
    const auto shade = [] (float alpha) { return juce::Colours::black.withAlpha (alpha); };
    const auto bakedShading = [&] (std::array<float, 4> edges, int selected) {
        ScreenImages::Shading shading;
        for (size_t b = 0; b < 3; ++b)
        {
            // A shade of its own for each band, so that a moved edge between two shows.
            shading[b].under = (int) b == selected ? juce::Colours::transparentBlack : shade (0.2f + 0.1f * (float) b);
            // The selected band is left unshaded and so adds no rectangle; the others cover their
            // columns from edge to edge over the full height.
            if (! shading[b].under.isTransparent())
                shading[b].baked.add (juce::Rectangle<float>::leftTopRightBottom (edges[b], 0.0f, edges[b + 1], (float) height));
        }
        return shading;
    };

    struct Look
    {
        std::array<float, 4> edges; // three bands between them
        int selected;
    };

    struct Change
    {
        const char* name;
        Look look;
        std::function<void (ScreenImages::Shading&)> alsoChange;
        int mostColumns; // at 1x
    };

    const Look start { { 0.0f, 100.0f, 200.0f, (float) width }, 1 };
    // The budgets leave a few columns to spare. Moving the selected band's edge from 100 to 103
    // touches its light, 100 columns up to 200, with 6 more allowed; the unselected edge from 103
    // to 110 changes 7 of 10 allowed; muting band 0 changes its 110 of 112.
    const Change changes[] = {
        { "nothing", start, {}, 0 },
        { "an edge of the selected band moved 3 pixels", { { 0.0f, 103.0f, 200.0f, (float) width }, 1 }, {}, 106 },
        { "another band selected", { { 0.0f, 103.0f, 200.0f, (float) width }, 2 }, {}, width },
        { "the edge between unselected bands moved", { { 0.0f, 110.0f, 200.0f, (float) width }, 2 }, {}, 10 },
        { "a band muted", { { 0.0f, 110.0f, 200.0f, (float) width }, 2 }, [&] (auto& s) { s[0].muted = shade (0.26f); }, 112 },
    };

    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        // The light's place comes from the selected band's edges, so moving one of them changes
        // the composition as well as the shading.
        const auto composition = [&] (const Look& look) {
            return ScreenImages::Composition { scale, {}, look.selected, look.edges[(size_t) look.selected], look.edges[(size_t) look.selected + 1] };
        };
        // The background stays at 2x in both passes: the pass at 2 uses it as it is and the pass
        // at 1 resamples it.
        const auto render = [] (ScreenImages& images) {
            images.updateBackground ({ width, height, 2.0f, 96.0f }, [] (juce::Graphics& g) { paintRamp (g, width, height); });
        };

        // This object lives through all the changes, so columns left stale by one change would
        // still show in a later comparison.
        ScreenImages kept (light);
        render (kept);
        kept.updateBase (composition (start), bakedShading (start.edges, start.selected));
        EXPECT_EQ (juce::roundToInt (scale * width), kept.composedColumnCount()) << "all of it, the first time";

        for (const auto& change : changes)
        {
            SCOPED_TRACE (change.name);
            // Built anew for each change, so an extra change such as the muting does not carry
            // over.
            auto shading = bakedShading (change.look.edges, change.look.selected);
            if (change.alsoChange)
                change.alsoChange (shading);

            // The count runs on from construction, so only its growth belongs to this change.
            const auto before = kept.composedColumnCount();
            kept.updateBase (composition (change.look), shading);
            EXPECT_LE (kept.composedColumnCount() - before, juce::roundToInt (scale * (float) change.mostColumns));

            ScreenImages whole (light);
            render (whole);
            whole.updateBase (composition (change.look), shading);
            EXPECT_TRUE (testsupport::identical (whole.getBase(), kept.getBase()));
            EXPECT_EQ (scale, kept.getBaseScale());
        }
    }
}
} // namespace
