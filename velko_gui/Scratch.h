#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

namespace velko
{

/** Working storage that a paint repeated every frame reuses instead of allocating anew
    (a path it refills, the arrays a text layout passes through): a few objects, each
    lent to one caller at a time, so that threads may paint with them at once (the
    message thread, a background renderer, a test's own thread). A caller that finds
    them all lent gets a fresh object of its own, which allocates as the paint did before
    but draws the same.

    A lent object keeps what its last borrower left in it: clear it first. A thread
    painting alone is lent the first object every time, so its paints grow that one's
    storage once and reuse it from then on.

    Keep one pool per use, in a static: each use's objects then hold the storage that
    use needs, and a use nested inside another finds its own objects free. Not in a
    thread_local: the plug-in's module is built with the initial-exec TLS model, under
    which all of its thread-locals take a share of glibc's small static TLS reserve that
    every module a host loads draws on, and a host refuses a module once it runs out.

    Statics are destroyed in the reverse order of their making. A JUCE object counted by
    a leak detector must already exist when the pool is made (its Storage's constructor
    can make one), so that the detector's counter outlives the pool.
*/
template <typename Storage, std::size_t numObjects = 4>
class ScratchPool
{
public:
    ScratchPool() = default;

    /** One object of the pool, or of its own when all are lent, until it goes. */
    class Lease
    {
    public:
        explicit Lease (ScratchPool& pool) : owner (pool)
        {
            for (std::size_t i = 0; i < numObjects; ++i)
            {
                // Acquire: what the previous borrower wrote is seen complete.
                if (! owner.lent[i].exchange (true, std::memory_order_acquire))
                {
                    index = i;
                    storage = &owner.objects[i];
                    return;
                }
            }

            storage = &ownStorage.emplace();
        }

        ~Lease()
        {
            if (index < numObjects)
                owner.lent[index].store (false, std::memory_order_release);
        }

        Storage& operator*() const noexcept { return *storage; }
        Storage* operator->() const noexcept { return storage; }

        /** False when every object of the pool was lent and this one is its own. */
        bool isFromPool() const noexcept { return index < numObjects; }

        Lease (const Lease&) = delete;
        Lease& operator= (const Lease&) = delete;

    private:
        ScratchPool& owner;
        std::size_t index = numObjects;
        std::optional<Storage> ownStorage;
        Storage* storage = nullptr;
    };

    /** Lends an object until the returned lease goes. */
    Lease lend() { return Lease (*this); }

    ScratchPool (const ScratchPool&) = delete;
    ScratchPool& operator= (const ScratchPool&) = delete;

private:
    std::array<Storage, numObjects> objects {};
    std::array<std::atomic<bool>, numObjects> lent {};
};

} // namespace velko
