#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

/** A short text that one writer at a time replaces and any thread, an audio
    thread included, copies out without a lock or an allocation (a sequence
    lock over words of atomics). Texts longer than the capacity are published
    as empty. */
template <std::size_t Capacity> class PublishedText
{
public:
    static constexpr std::size_t capacity = Capacity;

    struct Copy
    {
        /** Changes with every publication. */
        std::uint64_t version = 0;
        std::size_t length = 0;
        char bytes[Capacity + 1] {};

        std::string_view view() const noexcept { return { bytes, length }; }
    };

    /** Writers must be serialised by the caller. */
    void publish (std::string_view text) noexcept
    {
        if (text.size() > Capacity)
            text = {};
        std::array<std::uint64_t, numWords> packed {};
        if (!text.empty()) // an empty view may have no bytes at all
            std::memcpy (packed.data(), text.data(), text.size());

        // Release stores rather than a fence (which ThreadSanitizer cannot
        // follow): a reader that sees any word of this text also sees the
        // odd sequence before it.
        const auto start = sequence.load (std::memory_order_relaxed);
        sequence.store (start + 1, std::memory_order_relaxed);
        for (std::size_t i = 0; i < numWords; ++i)
            words[i].store (packed[i], std::memory_order_release);
        length.store (text.size(), std::memory_order_release);
        sequence.store (start + 2, std::memory_order_release);
    }

    /** Any thread: a consistent copy of the last publication. */
    void read (Copy& copy) const noexcept
    {
        std::array<std::uint64_t, numWords> packed;
        for (;;)
        {
            const auto before = sequence.load (std::memory_order_acquire);
            if ((before & 1) != 0)
                continue;
            for (std::size_t i = 0; i < numWords; ++i)
                packed[i] = words[i].load (std::memory_order_acquire);
            const auto size = length.load (std::memory_order_acquire);
            if (sequence.load (std::memory_order_relaxed) != before)
                continue;
            copy.version = before;
            copy.length = size;
            std::memcpy (copy.bytes, packed.data(), Capacity);
            copy.bytes[size] = 0;
            return;
        }
    }

    /** Any thread: the version of the last publication. */
    std::uint64_t getVersion() const noexcept { return sequence.load (std::memory_order_acquire); }

private:
    static constexpr std::size_t numWords = (Capacity + 7) / 8;

    std::atomic<std::uint64_t> sequence { 0 };
    std::atomic<std::size_t> length { 0 };
    std::array<std::atomic<std::uint64_t>, numWords> words {};
};
