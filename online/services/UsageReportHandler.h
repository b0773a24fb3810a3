#pragma once

#include <atomic>
#include <concurrentqueue/concurrentqueue.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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
        std::memcpy (bytes, text.data(), length);
    }

    std::string_view view() const noexcept { return { bytes, length }; }
    bool empty() const noexcept { return length == 0; }

private:
    std::uint16_t length = 0;
    char bytes[Capacity];
};

/** One usage record, filed by a processor per audio block. */
struct PluginProcReport
{
    /** The account's e-mail when the block was processed; empty for none. */
    ReportText<256> userEmail;
    /** The model in the amplifier slot; empty for none. */
    ReportText<128> packName;
    /** Hz, the fraction cut off. */
    std::uint32_t sampleRate = 0;
    /** Sample frames of the block. */
    std::uint32_t numSamples = 0;
    std::uint32_t pluginInstanceId = 0;
    /** Milliseconds since 1970-01-01 UTC. */
    std::int64_t timestamp = 0;
};

/** The process-wide collector of usage records: shared by every processor
    instance, built on first use and destroyed with its last user. Records
    arrive through a preallocated lock-free queue; each filing instance holds
    a producer, so filing never allocates (a record that finds the queue
    full is dropped). */
class UsageReportHandler
{
public:
    using Queue = moodycamel::ConcurrentQueue<PluginProcReport>;

    /** The records each producer can have queued before filing fails. */
    static constexpr std::size_t capacityPerProducer = 4096;
    /** The filing instances the queue is sized for. */
    static constexpr std::size_t maximumProducers = 32;

    /** The shared handler, created when no instance holds it. Message thread. */
    static std::shared_ptr<UsageReportHandler> getShared();

    UsageReportHandler();
    ~UsageReportHandler();

    /** A filing end for one instance; made on the message thread. */
    class Producer
    {
    public:
        explicit Producer (UsageReportHandler& handler);
        /** Audio thread: false when the record was dropped. */
        bool file (const PluginProcReport& report) noexcept;

    private:
        Queue& queue;
        moodycamel::ProducerToken token;
    };

    /** The number of a new processor's records: a counter that starts at a
        random value from 100 to 999999. Any thread. */
    std::uint32_t nextPluginInstanceId() noexcept { return instanceCounter.fetch_add (1, std::memory_order_relaxed); }

    /** Consumer side: takes up to maximum records into the array. */
    std::size_t takeReports (PluginProcReport* destination, std::size_t maximum);

private:
    Queue queue;
    std::atomic<std::uint32_t> instanceCounter;
};
