/*
 * Hands out one shared handler whose queue takes usage records from producers, each through its
 * own token, until takeReports drains them.
 */
#include "online/services/UsageReportHandler.h"

#include <juce_core/juce_core.h>
#include <mutex>

std::shared_ptr<UsageReportHandler> UsageReportHandler::getShared()
{
    static std::mutex lock;
    static std::weak_ptr<UsageReportHandler> shared;
    const std::lock_guard<std::mutex> guard (lock);
    auto handler = shared.lock();
    if (handler == nullptr)
    {
        handler = std::make_shared<UsageReportHandler>();
        // Only a weak reference stays here, so the last holder's release destroys the handler and
        // a later call builds a new one.
        shared = handler;
    }
    return handler;
}

UsageReportHandler::UsageReportHandler()
    : queue (capacityPerProducer, maximumProducers, 0)
    , instanceCounter ((std::uint32_t) juce::Random().nextInt (juce::Range<int> (100, 1000000)))
{
}

UsageReportHandler::~UsageReportHandler() = default;

UsageReportHandler::Producer::Producer (UsageReportHandler& handler) : queue (handler.queue), token (handler.queue) { }

bool UsageReportHandler::Producer::file (const PluginProcReport& report) noexcept
{
    return queue.try_enqueue (token, report);
}

std::size_t UsageReportHandler::takeReports (PluginProcReport* destination, std::size_t maximum)
{
    // Returns how many records were taken, 0 when none were found.
    return queue.try_dequeue_bulk (destination, maximum);
}
