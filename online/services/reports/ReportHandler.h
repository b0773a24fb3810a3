#pragma once

#include "framework/transport/ServiceTransport.h"
#include "online/services/reports/PluginProcReport.h"
#include "online/services/storage/ReportTable.h"
#include "online/services/support/OnlineTime.h"

#include <atomic>
#include <concurrentqueue/concurrentqueue.h>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class AutoLoginManager;
class DbStorage;

/** What the sharing side sees of the usage-report handler. */
class IPluginProcReportHandler
{
public:
    /** A filing end of its own for one processor: made on the message
        thread, used by its audio thread. */
    class Producer
    {
    public:
        virtual ~Producer() = default;
        /** No lock, no allocation; false when the record was dropped. */
        virtual bool push (const PluginProcReport& report) noexcept = 0;
    };

    virtual ~IPluginProcReportHandler() = default;

    /** Pack names the signed-in account used, most recent first. */
    virtual std::vector<std::string> getMostRecentlyUsedPackNames (bool first, bool second, int limit) = 0;

    /** Files the record through the calling thread's own producer, which
        the thread's first record makes (an allocation): for threads that
        file now and then. Audio threads file through a Producer. */
    virtual bool pushReport (const PluginProcReport& report) = 0;

    /** The id of a new processor's records; any thread. */
    virtual std::uint32_t nextPluginInstanceId() = 0;

    virtual std::unique_ptr<Producer> makeProducer() = 0;

    /** Audio thread: files the record through the producer, without a lock
        or an allocation; false when it was dropped (queue full). */
    bool pushReport (Producer& producer, const PluginProcReport& report) noexcept { return producer.push (report); }
};

/** The usage-report handler: one per process while anybody holds it. Records
    go through lock-free queues to the insert thread, which keeps one open
    row per processor instance in the table "report"; the upload thread
    sends closed rows of the signed-in account in batches. Each producer has
    a preallocated queue of its own, so the room one producer filled (while
    the database stalled, say) is never taken from another, and a producer
    made at any time can file. No thread of the handler holds its lock, or a
    transaction, while a request is on the network. */
class ReportHandler : public IPluginProcReportHandler, public std::enable_shared_from_this<ReportHandler>
{
public:
    struct MostRecentCacheItem
    {
        bool first = false;
        bool second = false;
        int limit = 0;
        /** The account the names belong to. */
        std::string email;
        std::vector<std::string> names;
    };

    /** Room for this many records in each producer's queue (and in the one
        of the occasional filers) before filing drops them. */
    static constexpr std::size_t producerCapacity = 1024;

    /** The live handler, or a new one with the session. */
    static std::shared_ptr<ReportHandler> getInstance (std::shared_ptr<AutoLoginManager> autoLoginManager);

    ~ReportHandler() override;

    std::vector<std::string> getMostRecentlyUsedPackNames (bool first, bool second, int limit) override;
    bool pushReport (const PluginProcReport& report) override;
    using IPluginProcReportHandler::pushReport;
    std::uint32_t nextPluginInstanceId() override;
    std::unique_ptr<Producer> makeProducer() override;

    /** Records dropped because the queue was full. */
    std::uint64_t getNumDroppedReports() const noexcept { return dropped.load (std::memory_order_relaxed); }
    /** Records filed and not yet taken by the insert thread (an estimate
        while records are being filed). */
    std::size_t getNumWaitingRecords();

    /** The stop of the destructor, ahead of it (at the process's exit, see
        ProcessExit): stores the records filed so far, closes the open rows
        and ends both threads; records filed later are dropped with the
        handler. */
    void stopThreads();

    DbStorage& getDatabase() const noexcept { return *database; }

protected:
    explicit ReportHandler (std::shared_ptr<AutoLoginManager> autoLoginManager);

private:
    class QueueProducer;
    using Queue = moodycamel::ConcurrentQueue<PluginProcReport>;

    /** One producer's queue and its token: the blocks it fills are used by
        no other producer and come back to it once taken. Freed by the insert
        thread once the producer has gone and the queue is empty. */
    struct Channel
    {
        Channel() : queue (producerCapacity), token (queue) { }
        Queue queue;
        moodycamel::ProducerToken token;
        std::atomic<bool> retired { false };
    };

    void threadFuncInsertLocalDb();
    void threadFuncUploadToSL();
    bool tryProcessSingleEntry (OnlineTime::Clock::time_point now);
    /** Takes one record of any producer, in turn; false when all are empty. */
    bool takeRecord (PluginProcReport& report);
    /** Opens the database when someone waits for it; false while closed. */
    bool ensureDatabase();
    void closeOpenRows();
    /** One upload pass for the e-mail; false when fewer than 10 rows wait. */
    bool upload (const std::string& email);
    std::vector<ReportEntry> claimRows (const std::string& email, std::int64_t claimTimeMs);
    void finishClaims (const std::vector<ReportEntry>& rows, std::int64_t claimTimeMs, bool uploaded);

    std::shared_ptr<AutoLoginManager> autoLoginManager;
    std::atomic<std::uint32_t> instanceCounter;
    /** The threads that file through pushReport without a producer. */
    Queue occasionalQueue;
    std::mutex channelsMutex;
    std::vector<std::shared_ptr<Channel>> channels;
    std::size_t nextChannel = 0;
    std::atomic<std::uint64_t> dropped { 0 };
    std::atomic<bool> stopFlag { false };
    std::atomic<bool> openWanted { false };
    const std::shared_ptr<RequestCancellation> shutdown = std::make_shared<RequestCancellation>();

    std::mutex handlerMutex;
    std::shared_ptr<DbStorage> database;
    std::unordered_map<std::uint32_t, ReportEntry> openRows;
    OnlineTime::Clock::time_point lastPeriodicWrite, lastUpload, lastCheck, nextOpenAttempt;
    /** The cached answer, read and replaced whole (the previous one is
        released outside the lock). */
    class CacheSlot
    {
    public:
        std::shared_ptr<const MostRecentCacheItem> load() const
        {
            const std::lock_guard<std::mutex> guard (lock);
            return item;
        }
        void store (std::shared_ptr<const MostRecentCacheItem> next)
        {
            const std::lock_guard<std::mutex> guard (lock);
            item.swap (next);
        }

    private:
        mutable std::mutex lock;
        std::shared_ptr<const MostRecentCacheItem> item;
    };
    CacheSlot recentlyUsedCache;

    std::thread insertThread, uploadThread;
};

class ReportHandlerMakeSharedEnabler : public ReportHandler
{
public:
    explicit ReportHandlerMakeSharedEnabler (std::shared_ptr<AutoLoginManager> manager)
        : ReportHandler (std::move (manager))
    {
    }
};
