#pragma once

#include "core/AtomicSnapshot.h"
#include "dsp/cabinet/DelayLine.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace Ferrox
{

/** Grows the memories of a group of delay lines without allocating on the
    audio thread: the thread that asks for a longer delay allocates cleared
    buffers of the grown capacity and publishes them; the audio thread takes
    them over at its next block (the lines then restart from silence, as a
    growth always does) and the replaced buffers are freed on a later request
    once the audio thread has finished a block.

    Requests may come from more than one thread (parameters, tempo); they
    are serialised among themselves, never against the audio thread. */
template <int NumLines> class DelayMemoryHandOver
{
public:
    /** The capacity the lines are known to have or to receive. */
    explicit DelayMemoryHandOver (int initialCapacity) : reservedCapacity (initialCapacity) { }

    /** Any thread but the audio thread: makes sure that a delay of n samples
        will fit, publishing grown memories when it would not. */
    void reserve (int n)
    {
        const std::lock_guard<std::mutex> lock (requestLock);
        if (n < reservedCapacity)
            return;
        const auto grown = DelayLine<double>::grownCapacity (reservedCapacity, n);
        if (grown > INT32_MAX)
            return;
        auto memory = std::make_unique<Memory>();
        for (auto& b : memory->buffers)
            if (!b.setCapacity (grown))
                return;
        memory->capacity = static_cast<int> (grown);
        memory->generation = ++publishedGeneration;
        reservedCapacity = memory->capacity;
        memories.publish (std::move (memory));
    }

    /** Audio thread, at the start of a block: adopts published memories. */
    void adopt (DelayLine<double>* lines) noexcept
    {
        auto* memory = memories.get();
        if (memory == nullptr || memory->generation == adoptedGeneration)
            return;
        adoptedGeneration = memory->generation;
        if (memory->capacity <= lines[0].getCapacity())
            return;
        for (int i = 0; i < NumLines; ++i)
            lines[i].adoptStorage (memory->buffers[i], memory->capacity);
    }

    /** Audio thread, at the end of a block. */
    void blockFinished() noexcept { blocks.blockFinished(); }

    /** While no block runs (prepare): the lines grew or were rebuilt here. */
    void setCapacity (int capacity)
    {
        const std::lock_guard<std::mutex> lock (requestLock);
        reservedCapacity = capacity;
        memories.publish (nullptr);
        memories.reclaimAll();
        adoptedGeneration = publishedGeneration;
    }

    int getReservedCapacity() const noexcept { return reservedCapacity; }

private:
    struct Memory
    {
        HeapBlock<double> buffers[NumLines];
        int capacity = 0;
        std::uint64_t generation = 0;
    };

    std::mutex requestLock;
    AudioBlockCounter blocks;
    AtomicSnapshot<Memory> memories { blocks };
    int reservedCapacity;
    std::uint64_t publishedGeneration = 0;
    std::uint64_t adoptedGeneration = 0;
};

} // namespace Ferrox
