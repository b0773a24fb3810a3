#include "online/services/reports/ReportHandler.h"

#include "core/Utf8.h"
#include "online/services/account/AutoLoginManager.h"
#include "online/services/storage/DatabaseRetries.h"
#include "online/services/storage/DbStorage.h"
#include "online/services/support/ProcessExit.h"

#include <cmath>
#include <limits>
#include <random>

namespace
{
using namespace std::chrono_literals;

constexpr auto periodicWriteInterval = 300s;
constexpr auto uploadInterval = 360s;
constexpr auto checkInterval = 15s;
constexpr auto idleSleep = 100ms;
constexpr auto pauseAfterError = 1s;
constexpr auto openRetryInterval = 10s;
constexpr std::int64_t minimumBatch = 10;
constexpr int maximumBatch = 50;
constexpr std::uint32_t maximumRowUsec = 1'500'000'000u;
/** A claim older than this is taken for abandoned. */
constexpr std::int64_t claimLifetimeMs = 10 * 60 * 1000;

std::uint32_t totalMicroseconds (std::uint32_t frames, std::uint32_t sampleRate)
{
    const double usec = std::trunc ((double) frames * 1000000.0 / (double) sampleRate);
    return usec >= (double) std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                      : (std::uint32_t) usec;
}

ReportEntry rowFromReport (const PluginProcReport& report)
{
    ReportEntry row;
    row.mUserEmail = std::string (report.userEmail.view());
    row.mPackName = std::string (report.packName.view());
    row.mSamplerate = report.sampleRate;
    row.mPluginInstanceId = report.pluginInstanceId;
    row.mTotalNumSamples = report.numSamples;
    row.mTotalUsec = totalMicroseconds (report.numSamples, report.sampleRate);
    row.mInitialTstamp = row.mLastCallTstamp = report.timestamp;
    row.mEntryState = ReportEntry::open;
    return row;
}

bool continues (const ReportEntry& row, const PluginProcReport& report)
{
    return report.userEmail.view() == row.mUserEmail && report.packName.view() == row.mPackName
        && report.sampleRate == row.mSamplerate && report.pluginInstanceId == row.mPluginInstanceId;
}

std::uint32_t randomInstanceStart()
{
    std::random_device device;
    std::mt19937 generator (device());
    return std::uniform_int_distribution<std::uint32_t> (100, 999999) (generator);
}
} // namespace

//==============================================================================
class ReportHandler::QueueProducer : public IPluginProcReportHandler::Producer
{
public:
    QueueProducer (std::shared_ptr<ReportHandler> owner, std::shared_ptr<Channel> channelToUse)
        : handler (std::move (owner)), channel (std::move (channelToUse))
    {
    }

    // Its records stay for the insert thread, which frees the queue after.
    ~QueueProducer() override { channel->retired.store (true, std::memory_order_release); }

    bool push (const PluginProcReport& report) noexcept override
    {
        if (channel->queue.try_enqueue (channel->token, report))
            return true;
        handler->dropped.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

private:
    // The handler outlives its producers.
    std::shared_ptr<ReportHandler> handler;
    std::shared_ptr<Channel> channel;
};

std::shared_ptr<ReportHandler> ReportHandler::getInstance (std::shared_ptr<AutoLoginManager> manager)
{
    static std::mutex instanceMutex;
    static std::weak_ptr<ReportHandler> weakInstance;

    const std::lock_guard<std::mutex> guard (instanceMutex);
    if (auto live = weakInstance.lock())
        return live;
    auto created = std::make_shared<ReportHandlerMakeSharedEnabler> (std::move (manager));
    weakInstance = created;
    ProcessExit::endAtExit<ReportHandler> (created, &ReportHandler::stopThreads);
    return created;
}

ReportHandler::ReportHandler (std::shared_ptr<AutoLoginManager> manager)
    : autoLoginManager (std::move (manager))
    , instanceCounter (randomInstanceStart())
    , occasionalQueue (producerCapacity)
    , database (DbStorage::getInstance (*autoLoginManager))
{
    lastPeriodicWrite = lastUpload = lastCheck = nextOpenAttempt = OnlineTime::now();
    insertThread = std::thread ([this] { threadFuncInsertLocalDb(); });
    uploadThread = std::thread ([this] { threadFuncUploadToSL(); });
}

ReportHandler::~ReportHandler()
{
    stopThreads();
    recentlyUsedCache.store (nullptr);
}

void ReportHandler::stopThreads()
{
    stopFlag.exchange (true);
    shutdown->cancelAll();
    if (insertThread.joinable())
        insertThread.join();
    if (uploadThread.joinable())
        uploadThread.join();
}

std::unique_ptr<IPluginProcReportHandler::Producer> ReportHandler::makeProducer()
{
    auto channel = std::make_shared<Channel>();
    {
        const std::lock_guard<std::mutex> guard (channelsMutex);
        channels.push_back (channel);
    }
    return std::make_unique<QueueProducer> (shared_from_this(), std::move (channel));
}

bool ReportHandler::pushReport (const PluginProcReport& report)
{
    if (occasionalQueue.try_enqueue (report))
        return true;
    dropped.fetch_add (1, std::memory_order_relaxed);
    return false;
}

bool ReportHandler::takeRecord (PluginProcReport& report)
{
    std::shared_ptr<Channel> emptied;
    const std::lock_guard<std::mutex> guard (channelsMutex);
    for (auto left = channels.size(); left > 0; --left)
    {
        if (nextChannel >= channels.size())
            nextChannel = 0;
        auto& channel = channels[nextChannel];
        // Gone before the queue was found empty: nothing more comes.
        const bool retired = channel->retired.load (std::memory_order_acquire);
        if (channel->queue.try_dequeue (report))
        {
            ++nextChannel;
            return true;
        }
        if (retired)
        {
            emptied = std::move (channel);
            channels.erase (channels.begin() + (std::ptrdiff_t) nextChannel);
        }
        else
            ++nextChannel;
    }
    return occasionalQueue.try_dequeue (report);
}

std::size_t ReportHandler::getNumWaitingRecords()
{
    const std::lock_guard<std::mutex> guard (channelsMutex);
    auto waiting = occasionalQueue.size_approx();
    for (const auto& channel : channels)
        waiting += channel->queue.size_approx();
    return waiting;
}

std::uint32_t ReportHandler::nextPluginInstanceId()
{
    return instanceCounter.fetch_add (1);
}

//==============================================================================
bool ReportHandler::ensureDatabase()
{
    if (database->isOpen())
        return true;
    if (!openWanted.load() && getNumWaitingRecords() == 0)
        return false;
    const auto now = OnlineTime::now();
    if (now < nextOpenAttempt)
        return false;
    try
    {
        database->open();
        return true;
    }
    catch (const std::exception& e)
    {
        // The records wait in the queue; the next attempt comes later.
        printDiagnosticLine (std::string ("The usage-report database could not be opened: ") + e.what());
        nextOpenAttempt = OnlineTime::now() + openRetryInterval;
        return false;
    }
}

void ReportHandler::threadFuncInsertLocalDb()
{
    while (!stopFlag.load())
    {
        try
        {
            if (!ensureDatabase() || !tryProcessSingleEntry (OnlineTime::now()))
                OnlineTime::sleepFor (idleSleep);
        }
        catch (const std::exception& e)
        {
            printDiagnosticLine (std::string ("threadFuncInsertLocalDb: ") + e.what());
            OnlineTime::sleepFor (pauseAfterError);
        }
    }

    // Every record filed before the stop reaches the table, unless the
    // database fails: then the rest is dropped rather than waited on.
    nextOpenAttempt = OnlineTime::now();
    if (ensureDatabase())
    {
        try
        {
            while (tryProcessSingleEntry (OnlineTime::now()))
            {
            }
        }
        catch (const std::exception& e)
        {
            printDiagnosticLine (std::string ("threadFuncInsertLocalDb: ") + e.what());
        }
        closeOpenRows();
    }
}

bool ReportHandler::tryProcessSingleEntry (OnlineTime::Clock::time_point now)
{
    PluginProcReport report;
    if (!takeRecord (report))
        return false;
    // A record without a sample rate has no duration.
    if (report.sampleRate == 0)
        return true;

    const std::lock_guard<std::mutex> guard (handlerMutex);
    const auto id = report.pluginInstanceId;
    auto found = openRows.find (id);

    if (found == openRows.end())
    {
        auto row = rowFromReport (report);
        runWithRetriesAndExceptionHandling (
            [&]
            {
                const DbStorage::Access access (*database);
                row.mPrimaryId = ReportTable::insert (*access, row);
            },
            100, 5, "tryProcessSingleEntry-insert2");
        found = openRows.emplace (id, std::move (row)).first;
        recentlyUsedCache.store (nullptr);
    }
    else if (continues (found->second, report))
    {
        auto& row = found->second;
        row.mTotalNumSamples += report.numSamples;
        row.mTotalUsec = totalMicroseconds (row.mTotalNumSamples, row.mSamplerate);
        row.mLastCallTstamp = report.timestamp;
        if (now - lastPeriodicWrite >= periodicWriteInterval)
        {
            runWithRetriesAndExceptionHandling (
                [&]
                {
                    const DbStorage::Access access (*database);
                    ReportTable::update (*access, row);
                },
                100, 5, "tryProcessSingleEntry-update1");
            lastPeriodicWrite = OnlineTime::now();
        }
    }
    else
    {
        // The map keeps the old row until it is closed in the table, so a
        // failure leaves it to the next record.
        auto closing = found->second;
        closing.mEntryState = ReportEntry::closed;
        runWithRetriesAndExceptionHandling (
            [&]
            {
                const DbStorage::Access access (*database);
                ReportTable::closeAndKeepOrDelete (*access, closing);
            },
            100, 5, "tryProcessSingleEntry-update2");
        openRows.erase (found);

        auto row = rowFromReport (report);
        runWithRetriesAndExceptionHandling (
            [&]
            {
                const DbStorage::Access access (*database);
                row.mPrimaryId = ReportTable::insert (*access, row);
            },
            100, 5, "tryProcessSingleEntry-insert1");
        found = openRows.emplace (id, std::move (row)).first;
        recentlyUsedCache.store (nullptr);
    }

    if (found->second.mTotalUsec > maximumRowUsec)
    {
        auto full = found->second;
        full.mEntryState = ReportEntry::closed;
        runWithRetriesAndExceptionHandling (
            [&]
            {
                const DbStorage::Access access (*database);
                ReportTable::update (*access, full);
            },
            100, 5, "tryProcessSingleEntry-update3");
        openRows.erase (found);
    }
    return true;
}

void ReportHandler::closeOpenRows()
{
    for (auto& [id, row] : openRows)
    {
        const std::lock_guard<std::mutex> guard (handlerMutex);
        if (row.mEntryState != ReportEntry::open)
            continue;
        row.mEntryState = ReportEntry::closed;
        try
        {
            runWithRetriesAndExceptionHandling (
                [this, &row = row]
                {
                    const DbStorage::Access access (*database);
                    ReportTable::closeAndKeepOrDelete (*access, row);
                },
                100, 5, "threadFuncInsertLocal-update");
        }
        catch (const std::exception& e)
        {
            printDiagnosticLine (std::string ("threadFuncInsertLocalDb: ") + e.what());
        }
    }
}

//==============================================================================
void ReportHandler::threadFuncUploadToSL()
{
    // The session refresh and the request end at once when the handler goes.
    const RequestCancellation::Scope scope (shutdown);
    while (!stopFlag.load())
    {
        const auto email = getAutoLoginSessionEmail();
        const auto now = OnlineTime::now();
        if (now - lastUpload < uploadInterval || now - lastCheck < checkInterval || email.empty())
        {
            OnlineTime::sleepFor (idleSleep);
            continue;
        }
        lastCheck = now;
        try
        {
            if (!upload (email))
                OnlineTime::sleepFor (idleSleep);
        }
        catch (const std::exception& e)
        {
            printDiagnosticLine (std::string ("threadFuncUploadToSL: ") + e.what());
            OnlineTime::sleepFor (pauseAfterError);
        }
    }
}

bool ReportHandler::upload (const std::string& email)
{
    if (!database->isOpen())
    {
        openWanted = true;
        return false;
    }

    std::int64_t pending = 0;
    {
        const std::lock_guard<std::mutex> guard (handlerMutex);
        runWithRetriesAndExceptionHandling (
            [&]
            {
                const DbStorage::Access access (*database);
                // Claims of an upload that never ended count too: the claim
                // step gives them back.
                pending = ReportTable::count (*access, ReportEntry::closed, email)
                    + ReportTable::count (*access, ReportEntry::claimed, email);
            },
            1000, 5, "threadFuncUpload-count");
    }
    if (pending < minimumBatch)
        return false;

    const auto claimTime = OnlineClock::nowMs();
    const auto rows = claimRows (email, claimTime);
    if (rows.empty())
        return false;

    // Nothing is held while the request is on the network.
    autoLoginManager->refreshSession (false);
    juce::Array<SharelaneClient::UsageReportEntry> entries;
    for (const auto& row : rows)
        entries.add ({ Ferrox::Utf8::toJuceStringRepaired (row.mPackName), (std::int32_t) row.mTotalUsec,
            row.mInitialTstamp, row.mLastCallTstamp });
    lastUpload = OnlineTime::now();
    std::int32_t status = 0;
    const bool sent = autoLoginManager->getClient().postUsageReport (entries, &status).wasOk();

    finishClaims (rows, claimTime, sent);
    return true;
}

std::vector<ReportEntry> ReportHandler::claimRows (const std::string& email, std::int64_t claimTimeMs)
{
    const std::lock_guard<std::mutex> guard (handlerMutex);
    DbStorage::ExclusiveTransaction transaction (*database);
    auto& connection = transaction.getConnection();
    ReportTable::releaseStaleClaims (connection, claimTimeMs, claimLifetimeMs);
    if (ReportTable::count (connection, ReportEntry::closed, email) < minimumBatch)
        return {};
    auto rows = ReportTable::select (connection, ReportEntry::closed, email, maximumBatch);
    for (const auto& row : rows)
        ReportTable::claim (connection, row.mPrimaryId, claimTimeMs);
    return rows;
}

void ReportHandler::finishClaims (const std::vector<ReportEntry>& rows, std::int64_t claimTimeMs, bool uploaded)
{
    const std::lock_guard<std::mutex> guard (handlerMutex);
    DbStorage::ExclusiveTransaction transaction (*database);
    auto& connection = transaction.getConnection();
    for (auto row : rows)
    {
        // A claim given back meanwhile (after its lifetime) is another
        // upload's now.
        if (!ReportTable::isClaimed (connection, row.mPrimaryId, claimTimeMs))
            continue;
        if (!uploaded)
        {
            ReportTable::endClaim (connection, row.mPrimaryId, ReportEntry::closed);
            continue;
        }
        ReportTable::removeUploaded (connection, row.mPackName, row.mUserEmail);
        ReportTable::endClaim (connection, row.mPrimaryId, ReportEntry::uploaded);
    }
}

//==============================================================================
std::vector<std::string> ReportHandler::getMostRecentlyUsedPackNames (bool first, bool second, int limit)
{
    const auto email = getAutoLoginSessionEmail();
    if (const auto cached = recentlyUsedCache.load(); cached != nullptr && cached->first == first
        && cached->second == second && cached->limit == limit && cached->email == email)
        return cached->names;

    if ((!first && !second) || limit == 0 || email.empty())
        return {};
    if (!database->isOpen())
    {
        openWanted = true;
        return {};
    }
    const int effectiveLimit = limit < 0 ? 100 : limit;

    const std::lock_guard<std::mutex> guard (handlerMutex);
    std::vector<std::string> names;
    runWithRetriesAndExceptionHandling (
        [&]
        {
            const DbStorage::Access access (*database);
            names = ReportTable::selectMostRecentPackNames (*access, email, effectiveLimit);
        },
        100, 5, "getMostRecentlyUsedPackNames-get");
    recentlyUsedCache.store (std::make_shared<const MostRecentCacheItem> (
        MostRecentCacheItem { first, second, effectiveLimit, email, names }));
    return names;
}
