#include "velko_gui/analyzer/Trace.h"

namespace velko
{

Trace::Trace (AnalyzerFifo* q) : queue (q)
{
    if (queue == nullptr)
        return;

    readBuffer.resize ((size_t) AnalyzerFifo::capacity);
    owner = queue->claim (this);
    if (owner)
        queue->active = true;
}

Trace::~Trace()
{
    if (owner)
    {
        queue->active = false;
        queue->release (this);
    }
}

void Trace::setActive (bool on) noexcept
{
    if (queue == nullptr)
        return;

    if (! owner)
    {
        if (! queue->claim (this))
            return;

        // Taken over from another analyzer: what it left in the queue is not ours to show.
        owner = true;
        queue->pull (readBuffer.data(), (int) readBuffer.size());
        active = ! on;
    }

    if (active == on)
        return;

    active = on;
    queue->active = on;
    if (on)
        engine.restart();
}

bool Trace::update (float minHz, float topHz, int numPoints, float dt,
                    const SpectrumEngine::Feel& feel) noexcept
{
    if (queue == nullptr || ! owner || numPoints <= 0 || ! active)
        return false;

    // The analyzer sizes the engines when it is resized, so this only refills the
    // curves when the span changed.
    engine.setDisplay (minHz, topHz, numPoints);

    const auto received = queue->pull (readBuffer.data(), (int) readBuffer.size());
    engine.write (readBuffer.data(), received);
    return engine.advance (dt, sampleRate(), feel);
}

void Trace::restart() noexcept
{
    if (queue == nullptr || ! owner)
        return;

    queue->pull (readBuffer.data(), (int) readBuffer.size());
    engine.restart();
}

std::pair<float, float> Trace::refinePeak (float lowHz, float highHz, bool fromHold) const noexcept
{
    if (queue == nullptr)
        return { 0.0f, SpectrumEngine::floorDb };
    return engine.refinePeak (lowHz, highHz, sampleRate(), fromHold);
}

float Trace::sampleRate() const noexcept
{
    return queue != nullptr ? (float) queue->sampleRate.load() : 0.0f;
}

} // namespace velko
