#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

/** A short text held inside its record, so records copy without the heap.
    A text longer than the capacity is held as empty. */
template <std::size_t Capacity> class ReportText
{
public:
    static constexpr std::size_t capacity = Capacity;

    ReportText() = default;
    ReportText (std::string_view text) noexcept { assign (text); }

    void assign (std::string_view text) noexcept
    {
        length = text.size() <= Capacity ? (std::uint16_t) text.size() : 0;
        if (length > 0) // an empty view may have no bytes at all
            std::memcpy (bytes, text.data(), length);
    }

    std::string_view view() const noexcept { return { bytes, length }; }
    bool empty() const noexcept { return length == 0; }

    bool operator== (const ReportText& other) const noexcept { return view() == other.view(); }

private:
    std::uint16_t length = 0;
    char bytes[Capacity];
};

/** One usage record, filed by a processor per audio block. */
struct PluginProcReport
{
    /** The account's e-mail when the block was processed; empty for none. */
    ReportText<256> userEmail;
    /** The pack in use; empty for none. */
    ReportText<128> packName;
    /** Hz, the fraction cut off. */
    std::uint32_t sampleRate = 0;
    /** Sample frames of the block. */
    std::uint32_t numSamples = 0;
    std::uint32_t pluginInstanceId = 0;
    /** Milliseconds since 1970-01-01 UTC. */
    std::int64_t timestamp = 0;
};
