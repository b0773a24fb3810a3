#pragma once

#include "framework/transport/ServiceTransport.h"
#include "online/services/reports/PluginProcReport.h"
#include "online/services/reports/ReportRing.h"
#include "online/services/storage/DatabaseRetries.h"
#include "online/services/storage/ReportTable.h"
#include "online/services/support/OnlineTime.h"

#include <atomic>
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

    /** Files the record through the room shared by the threads that file
        now and then, without a lock or an allocation. Audio threads file
        through a Producer of their own. */
    virtual bool pushReport (const PluginProcReport& report) = 0;

    /** The id of a new processor's records; any thread. */
    virtual std::uint32_t nextPluginInstanceId() = 0;

    virtual std::unique_ptr<Producer> makeProducer() = 0;

    /** Audio thread: files the record through the producer, without a lock
        or an allocation; false when it was dropped (queue full). */
    bool pushReport (Producer& producer, const PluginProcReport& report) noexcept { return producer.push (report); }
};

/** The usage-report handler: one per process while anybody holds it. Records
    go through one lock-free ring of fixed room (ReportRing: the same memory
    however many producers come and go, and a share of it per producer) to
    the insert thread, which keeps one open row per processor instance in
    the table "report"; the upload thread sends closed rows of the signed-in
    account in batches. No thread of the handler holds its lock, or a
    transaction, while a request is on the network.

    Every record filed is accounted for: once the handler has stopped, the
    records filed equal the records stored plus the records dropped. The
    stop takes well under a second whatever the database does: what cannot
    be stored by then is dropped and counted. */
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

    /** Room for this many records of one producer (or of the occasional
        filers together) before filing drops them. */
    static constexpr std::size_t producerCapacity = ReportRing::shareOfOneSlot;

    /** How long the stop goes on storing the records filed before it, and
        when it has closed the open rows at the latest. */
    static constexpr OnlineTime::Milliseconds stopStoringAfter { 500 };
    static constexpr OnlineTime::Milliseconds stopClosingAfter { 800 };

    /** The live handler, or a new one with the session. */
    static std::shared_ptr<ReportHandler> getInstance (std::shared_ptr<AutoLoginManager> autoLoginManager);

    ~ReportHandler() override;

    std::vector<std::string> getMostRecentlyUsedPackNames (bool first, bool second, int limit) override;
    bool pushReport (const PluginProcReport& report) override;
    using IPluginProcReportHandler::pushReport;
    std::uint32_t nextPluginInstanceId() override;
    std::unique_ptr<Producer> makeProducer() override;

    /** Records dropped: refused by a full share or ring, filed after the
        stop, lost to a database failure, or not stored by the end. */
    std::uint64_t getNumDroppedReports() const noexcept { return dropped.load (std::memory_order_relaxed); }
    /** Records whose row reached the table, or that the table's rules
        discard (no sample rate, a row under one second). */
    std::uint64_t getNumStoredReports() const noexcept { return stored.load (std::memory_order_relaxed); }
    /** Records filed and not yet taken by the insert thread (an estimate
        while records are being filed). */
    std::size_t getNumWaitingRecords() const noexcept { return ring.size(); }

    /** The stop of the destructor, ahead of it (at the process's exit, see
        ProcessExit): stores the records filed so far and closes the open
        rows, within stopClosingAfter, and ends both threads; records filed
        later are dropped. */
    void stopThreads();

    DbStorage& getDatabase() const noexcept { return *database; }

protected:
    explicit ReportHandler (std::shared_ptr<AutoLoginManager> autoLoginManager);

private:
    class RingProducer;

    /** An open row and the records merged into it since it was last
        written. */
    struct OpenRow
    {
        ReportEntry row;
        std::uint64_t unstored = 0;
    };

    bool file (int slot, const PluginProcReport& report) noexcept;
    void threadFuncInsertLocalDb();
    void threadFuncUploadToSL();
    bool tryProcessSingleEntry (OnlineTime::Clock::time_point now);
    void placeRecord (const PluginProcReport& report, OnlineTime::Clock::time_point now, bool& placed);
    /** Opens the database when someone waits for it; false while closed. */
    bool ensureDatabase();
    /** The insert thread's last work: the records filed before the stop,
        then the open rows, each within its time. */
    void finishAtStop();
    /** Drops what waits in the ring; the number dropped. */
    std::uint64_t dropWaitingRecords() noexcept;
    /** Closes the open rows in one transaction; the records of rows that
        could not be closed are dropped. */
    void closeOpenRows();
    /** Sleeps, ending early once the stop has come. */
    void idle (OnlineTime::Milliseconds duration);
    /** One upload pass for the e-mail; false when fewer than 10 rows wait. */
    bool upload (const std::string& email);
    std::vector<ReportEntry> claimRows (const std::string& email, std::int64_t claimTimeMs);
    void finishClaims (const std::vector<ReportEntry>& rows, std::int64_t claimTimeMs, bool uploaded);

    std::shared_ptr<AutoLoginManager> autoLoginManager;
    std::atomic<std::uint32_t> instanceCounter;
    ReportRing ring;
    std::atomic<std::uint64_t> dropped { 0 }, stored { 0 };
    /** Set at the stop (or without an insert thread): nothing more is taken
        into the ring. */
    std::atomic<bool> closed { false };
    std::atomic<bool> stopFlag { false };
    std::atomic<bool> openWanted { false };
    /** When the stop came; written before stopFlag is set. */
    OnlineTime::Clock::time_point stopTime;
    /** Ends the threads' database waits at the stop. */
    DatabaseWaitLimit waitLimit;
    const std::shared_ptr<RequestCancellation> shutdown = std::make_shared<RequestCancellation>();

    std::mutex handlerMutex;
    std::shared_ptr<DbStorage> database;
    std::unordered_map<std::uint32_t, OpenRow> openRows;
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
