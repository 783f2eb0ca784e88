#include "velko_gui/onyx/PlateCache.h"

#include "velko_gui/onyx/PlateRenderer.h"

#include <array>
#include <cmath>
#include <deque>

namespace velko::onyx
{

namespace
{
    constexpr float plateMargin = 32.0f; // the image's shadow margin, logical pixels
    constexpr float lowestPlateScale = 2.0f;
    constexpr float highestPlateScale = 4.0f;
    constexpr float sameScale = 0.01f; // closer scales reuse the image

    int roundAway (double v) noexcept { return (int) std::lround (v); }
} // namespace

//==============================================================================
/** Two threads, so that the editor's plates render side by side. They exist while
    any plate cache does and finish the render in hand before they go, waited for as
    long as that takes: JUCE 7.0.5's ThreadPool kills a thread that has not ended
    500 ms after it was told to, and on a starved machine that killing aborts the host. */
class PlateCache::Threads
{
public:
    Threads()
    {
        for (auto& worker : workers)
        {
            worker = std::make_unique<Worker> (*this);
            worker->startThread();
        }
    }

    ~Threads()
    {
        {
            const juce::ScopedLock hold (lock);
            unfinished -= (int) jobs.size();
            jobs.clear();
        }

        for (auto& worker : workers)
            worker->signalThreadShouldExit();

        for (auto& worker : workers)
            worker->stopThread (-1);
    }

    void addJob (std::function<void()> job)
    {
        {
            const juce::ScopedLock hold (lock);
            jobs.push_back (std::move (job));
            ++unfinished;
        }

        for (auto& worker : workers)
            worker->notify();
    }

    /** The jobs waiting or running. */
    int getNumJobs() const noexcept { return unfinished.load(); }

private:
    struct Worker : juce::Thread
    {
        explicit Worker (Threads& owner) : juce::Thread ("Plate render"), threads (owner) {}

        void run() override
        {
            while (! threadShouldExit())
            {
                if (auto job = threads.nextJob())
                {
                    job();
                    --threads.unfinished;
                }
                else
                {
                    wait (-1); // woken by a new job or by stopThread
                }
            }
        }

        Threads& threads;
    };

    std::function<void()> nextJob()
    {
        const juce::ScopedLock hold (lock);

        if (jobs.empty())
            return {};

        auto job = std::move (jobs.front());
        jobs.pop_front();
        return job;
    }

    juce::CriticalSection lock;
    std::deque<std::function<void()>> jobs;
    std::atomic<int> unfinished { 0 };
    std::array<std::unique_ptr<Worker>, 2> workers;
};

struct PlateCache::Render
{
    Key key;
    juce::Image image; // written by the worker before `done` is set
    std::atomic<bool> done { false };
};

bool PlateCache::Key::sameAs (const Key& other) const noexcept
{
    return width == other.width && height == other.height && std::abs (scale - other.scale) <= sameScale
           && finish == other.finish && variant == other.variant;
}

PlateCache::PlateCache() = default;
PlateCache::~PlateCache() = default;

void PlateCache::paint (juce::Graphics& g, const juce::Component& owner, juce::Rectangle<int> bounds,
                        Finish finish, int variant)
{
    const Key wanted { bounds.getWidth(), bounds.getHeight(), cacheScale (g, owner, lowestPlateScale, highestPlateScale),
                       finish, variant };

    if (pending != nullptr && pending->done.load (std::memory_order_acquire))
    {
        image = pending->image;
        drawn = pending->key;
        pending.reset();
    }

    const bool current = image.isValid() && drawn.sameAs (wanted);

    if (current)
        pending.reset(); // a render for an older request is of no use any more
    else if (pending == nullptr || ! pending->key.sameAs (wanted))
    {
        auto render = std::make_shared<Render>();
        render->key = wanted;
        pending = render;
        ++renders;

        // The owner is only asked to repaint: the request does not change it.
        juce::Component::SafePointer<juce::Component> repaintTarget (const_cast<juce::Component*> (&owner));

        threads->addJob ([render, repaintTarget] {
            const auto& k = render->key;
            render->image = renderPlate ({ k.width, k.height }, k.scale, k.finish, k.variant,
                                         { 0.3f * (float) k.width, 6.4f }, k.width < 120 ? 12.0f : 18.0f);
            render->done.store (true, std::memory_order_release);

            juce::MessageManager::callAsync ([repaintTarget] {
                if (auto* target = repaintTarget.getComponent())
                    target->repaint();
            });
        });
    }

    if (! image.isValid())
        return; // the first image is still being rendered

    const juce::Point<float> corner ((float) bounds.getX() - plateMargin, (float) bounds.getY() - plateMargin);
    const auto position = snapToPhysicalPixel (g, owner, corner);
    const auto physical = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (physical == drawn.scale || ! (physical > 0.0f))
    {
        drawScaledAt (g, image, position, drawn.scale);
        return;
    }

    // A plate rendered at another scale than the window's (never below 2, for its
    // grain) is resampled once to the window's pixels, as the renderer resamples it
    // at a snapped position: 1/256 of a pixel past a whole one.
    if (shownFrom != image.getPixelData() || shownScale != physical)
    {
        const auto factor = physical / drawn.scale;
        shown = juce::Image (juce::Image::ARGB, (int) std::ceil ((float) image.getWidth() * factor) + 1,
                             (int) std::ceil ((float) image.getHeight() * factor) + 1, true);
        juce::Graphics resampled (shown);
        resampled.drawImageTransformed (image, juce::AffineTransform::scale (factor).translated (1.0f / 256.0f, 1.0f / 256.0f));
        shownFrom = image.getPixelData();
        shownScale = physical;
    }

    drawScaledAt (g, shown, position, physical);
}

bool PlateCache::hasNewImage() const noexcept
{
    return pending != nullptr && pending->done.load (std::memory_order_acquire);
}

bool PlateCache::waitForRenders (int timeoutMs)
{
    const juce::SharedResourcePointer<Threads> shared;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    while (shared->getNumJobs() > 0)
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

//==============================================================================
namespace plates
{
    std::vector<juce::Rectangle<int>> row (juce::Rectangle<int> area, std::initializer_list<float> widths,
                                           float height, float gap)
    {
        std::vector<juce::Rectangle<int>> result;

        if (widths.size() == 0)
            return result;

        float total = gap * (float) (widths.size() - 1);

        for (auto w : widths)
            total += w;

        const int y = roundAway (area.getBottom() - 24 - 0.8 * height);
        const int h = roundAway (0.8 * height);
        double x = area.getX() + area.getWidth() / 2 - 0.4 * total;

        for (auto w : widths)
        {
            result.emplace_back (roundAway (x), y, roundAway (0.8 * w), h);
            x += 0.8 * (w + gap);
        }

        return result;
    }

    std::vector<juce::Rectangle<int>> stack (juce::Rectangle<int> area, float width, int count,
                                             float height, float gap)
    {
        std::vector<juce::Rectangle<int>> result;
        const int x = roundAway (area.getX() + area.getWidth() / 2.0 - 0.4 * width);
        const int w = roundAway (0.8 * width);
        const int h = roundAway (0.8 * height);
        const double bottomTop = area.getBottom() - 24 - 0.8 * height;

        for (int i = 0; i < count; ++i)
            result.emplace_back (x, roundAway (bottomTop - i * 0.8 * (height + gap)), w, h);

        return result;
    }

    void addOpaque (juce::RectangleList<int>& list, juce::Rectangle<int> plate)
    {
        const int inset = plate.getWidth() < 120 ? 10 : 15;
        list.add ({ plate.getX() + inset, plate.getY(), juce::jmax (plate.getWidth() - 2 * inset, 0), juce::jmax (plate.getHeight(), 0) });
        list.add ({ plate.getX(), plate.getY() + inset, juce::jmax (plate.getWidth(), 0), juce::jmax (plate.getHeight() - 2 * inset, 0) });
    }
} // namespace plates

} // namespace velko::onyx
