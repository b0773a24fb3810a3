#pragma once

#include <concurrentqueue/concurrentqueue.h>
#include <cstddef>
#include <cstdint>
#include <memory>

/** One usage record that the audio thread files per processed block. */
struct PluginProcReport
{
    /** Milliseconds on a monotonic clock. */
    std::int64_t time = 0;
    /** Which processor instance filed it. */
    std::uint64_t instance = 0;
    double sampleRate = 0.0;
    std::int32_t numSamples = 0;
    std::int32_t numChannels = 0;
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

    /** Consumer side: takes up to maximum records into the array. */
    std::size_t takeReports (PluginProcReport* destination, std::size_t maximum);

private:
    Queue queue;
};
