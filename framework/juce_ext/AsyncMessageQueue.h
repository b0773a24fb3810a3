#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace Ferrox::juce_ext
{

/** A fixed ring of records that one producing thread (the audio thread)
    hands to one consuming thread (the message thread) without a lock or an
    allocation. A record that finds the ring full is dropped. */
template <typename T, std::size_t Capacity> class AsyncMessageQueue
{
    static_assert (std::is_trivially_copyable_v<T>, "records are copied as plain bytes");
    static_assert (Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity is a power of two");

public:
    /** Producer: false (and nothing queued) when the ring is full. */
    bool push (const T& record) noexcept
    {
        const std::size_t tail = writeIndex.load (std::memory_order_relaxed);
        if (tail - readIndex.load (std::memory_order_acquire) >= Capacity)
            return false;
        slots[tail & (Capacity - 1)] = record;
        writeIndex.store (tail + 1, std::memory_order_release);
        return true;
    }

    /** Consumer: the oldest record, false when there is none. */
    bool pop (T& record) noexcept
    {
        const std::size_t head = readIndex.load (std::memory_order_relaxed);
        if (head == writeIndex.load (std::memory_order_acquire))
            return false;
        record = slots[head & (Capacity - 1)];
        readIndex.store (head + 1, std::memory_order_release);
        return true;
    }

    static constexpr std::size_t getCapacity() noexcept { return Capacity; }

private:
    std::array<T, Capacity> slots {};
    alignas (64) std::atomic<std::size_t> writeIndex { 0 };
    alignas (64) std::atomic<std::size_t> readIndex { 0 };
};

} // namespace Ferrox::juce_ext
