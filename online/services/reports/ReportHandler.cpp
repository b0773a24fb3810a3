/*
 * Collects usage records from audio processors, sums them into database rows and uploads finished
 * rows in batches. Producers push into a ring without touching the database; the insert thread
 * takes the records out and merges them into one open row per plugin instance. A row is closed
 * when its user, pack or sample rate changes, when it grows too long, or at the stop. The upload
 * thread claims closed rows, sends them without holding a lock, and then marks them uploaded or
 * gives them back. handlerMutex guards the open rows and the table work of both threads, and the
 * insert thread alone opens the database.
 */
#include "online/services/reports/ReportHandler.h"

#include "core/ThreadStart.h"
#include "core/Utf8.h"
#include "online/services/account/AutoLoginManager.h"
#include "online/services/storage/DatabaseRetries.h"
#include "online/services/storage/DbStorage.h"
#include "online/services/support/ProcessExit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace
{
using namespace std::chrono_literals;

constexpr auto periodicWriteInterval = 300s;
// An upload comes at least 360 s after the previous one, and the table is looked at no more than
// once in 15 s while too few rows are waiting.
constexpr auto uploadInterval = 360s;
constexpr auto checkInterval = 15s;
constexpr auto idleSleep = 100ms;
constexpr auto pauseAfterError = 1s;
constexpr auto openRetryInterval = 10s;
// Fewer closed rows than this wait for more. Of 120 waiting rows one upload takes 50, and the rest
// follow in later ones.
constexpr std::int64_t minimumBatch = 10;
constexpr int maximumBatch = 50;
// 1500 seconds, or 25 minutes, of audio. It lies below 2147483647, the largest value of the signed
// 32-bit number that upload casts the duration to.
constexpr std::uint32_t maximumRowUsec = 1'500'000'000u;
/** A claim older than this is taken for abandoned. */
constexpr std::int64_t claimLifetimeMs = 10 * 60 * 1000;

// Cuts the fraction off and stops at the largest 32-bit value instead of wrapping: 512 frames at
// 44100 Hz give 11609. The rate must not be 0; tryProcessSingleEntry discards such records
// beforehand.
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

// Decides whether a record may be added to the row. A change in one of the four values, such as a
// new sample rate, needs a row of its own, because the row's duration is worked out from a single
// rate.
bool continues (const ReportEntry& row, const PluginProcReport& report)
{
    return report.userEmail.view() == row.mUserEmail && report.packName.view() == row.mPackName
        && report.sampleRate == row.mSamplerate && report.pluginInstanceId == row.mPluginInstanceId;
}

// Ids count up from here: with a start of 4711 the instances get 4711, 4712 and so on. The random
// start makes it unlikely that two processes give out the same ids.
std::uint32_t randomInstanceStart()
{
    std::random_device device;
    std::mt19937 generator (device());
    return std::uniform_int_distribution<std::uint32_t> (100, 999999) (generator);
}
} // namespace

//==============================================================================
class ReportHandler::RingProducer : public IPluginProcReportHandler::Producer
{
public:
    explicit RingProducer (std::shared_ptr<ReportHandler> owner)
        : handler (std::move (owner)), slot (handler->ring.claimSlot())
    {
    }

    // Its records stay in the ring for the insert thread.
    ~RingProducer() override { handler->ring.releaseSlot (slot); }

    bool push (const PluginProcReport& report) noexcept override { return handler->file (slot, report); }

private:
    // The handler outlives its producers.
    std::shared_ptr<ReportHandler> handler;
    // Declared after the handler because its initial value is claimed through it; members are
    // initialised in the order of declaration.
    const int slot;
};

std::shared_ptr<ReportHandler> ReportHandler::getInstance (std::shared_ptr<AutoLoginManager> manager)
{
    // Makes the first caller's handler the shared one. It is held weakly here, so it ends with its
    // last user, and a later call makes a new one. While one lives, the manager passed in is not
    // used.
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
    , database (DbStorage::getInstance (*autoLoginManager))
{
    // Set before the threads start, as they read these times without a lock. The first upload is
    // therefore due 360 s after the start at the earliest.
    lastPeriodicWrite = lastUpload = lastCheck = nextOpenAttempt = OnlineTime::now();
    // Without a thread the handler does without its work: nothing takes the
    // records filed (they are dropped as they come), or rows stay unsent.
    if (!Ferrox::startThread (insertThread, "the usage-report insert thread", "usage records are not stored",
            [this] { threadFuncInsertLocalDb(); }))
        closed.store (true);
    Ferrox::startThread (uploadThread, "the usage-report upload thread", "usage reports are not sent",
        [this] { threadFuncUploadToSL(); });
}

ReportHandler::~ReportHandler()
{
    stopThreads();
    recentlyUsedCache.store (nullptr);
}

// Runs from the exit hook and again from the destructor. The second time the flag is already set
// and no thread is left to join, so the stop time of the first call stands.
void ReportHandler::stopThreads()
{
    if (!stopFlag.load())
    {
        // The order matters: new records are refused first, then the stop time and the wait limit
        // are set, and the flag comes last, because finishAtStop reads the stop time once the
        // insert thread has seen the flag.
        closed.store (true);
        stopTime = OnlineTime::now();
        waitLimit.endWaitsAt (stopTime + stopStoringAfter);
        stopFlag.store (true);
    }
    // Ends a request still on the network, so that joining the upload thread below doesn't have to
    // wait for it to finish.
    shutdown->cancelAll();
    if (insertThread.joinable())
        insertThread.join();
    if (uploadThread.joinable())
        uploadThread.join();
    // Filed while the stop began: never taken.
    dropWaitingRecords();
}

std::unique_ptr<IPluginProcReportHandler::Producer> ReportHandler::makeProducer()
{
    return std::make_unique<RingProducer> (shared_from_this());
}

bool ReportHandler::pushReport (const PluginProcReport& report)
{
    return file (ReportRing::sharedSlot, report);
}

// Never waits or throws, as audio threads call it. A record that finds the handler closed or the
// ring refusing it is counted as dropped, and the caller gets false.
bool ReportHandler::file (int slot, const PluginProcReport& report) noexcept
{
    if (!closed.load (std::memory_order_relaxed) && ring.push (slot, report))
        return true;
    dropped.fetch_add (1, std::memory_order_relaxed);
    return false;
}

// Empties the ring, so it may run only on the insert thread or after that thread has been joined;
// otherwise two threads would be taking records out at once.
std::uint64_t ReportHandler::dropWaitingRecords() noexcept
{
    PluginProcReport report;
    std::uint64_t n = 0;
    while (ring.pop (report))
        ++n;
    dropped.fetch_add (n, std::memory_order_relaxed);
    return n;
}

std::uint32_t ReportHandler::nextPluginInstanceId()
{
    return instanceCounter.fetch_add (1);
}

// Sleeps in steps of 10 ms and looks at the stop flag before each, so even the one-second pause
// after an error delays the stop by only about one step.
void ReportHandler::idle (OnlineTime::Milliseconds duration)
{
    constexpr OnlineTime::Milliseconds step { 10 };
    for (auto left = duration; left.count() > 0 && !stopFlag.load(); left -= step)
        OnlineTime::sleepFor (std::min (left, step));
}

//==============================================================================
bool ReportHandler::ensureDatabase()
{
    if (database->isOpen())
        return true;
    // The database stays closed until there is a use for it: a waiting record, or a wish left in
    // openWanted by an upload or a query for recent packs.
    if (!openWanted.load() && getNumWaitingRecords() == 0)
        return false;
    const auto now = OnlineTime::now();
    // After a failed attempt the next one waits 10 s, so the loop, which comes by every 100 ms,
    // doesn't repeat the failure and its message each time.
    if (now < nextOpenAttempt)
        return false;
    try
    {
        database->open();
        return true;
    }
    catch (const std::exception& e)
    {
        // The records wait in the ring; the next attempt comes later.
        printDiagnosticLine (std::string ("The usage-report database could not be opened: ") + e.what());
        nextOpenAttempt = OnlineTime::now() + openRetryInterval;
        return false;
    }
}

void ReportHandler::threadFuncInsertLocalDb()
{
    const DatabaseWaitLimit::Scope limitScope (waitLimit);
    while (!stopFlag.load())
    {
        try
        {
            // Idles only when nothing was done. While records keep coming they are taken one after
            // another without a pause.
            if (!ensureDatabase() || !tryProcessSingleEntry (OnlineTime::now()))
                idle (idleSleep);
        }
        catch (const std::exception& e)
        {
            printDiagnosticLine (std::string ("threadFuncInsertLocalDb: ") + e.what());
            idle (pauseAfterError);
        }
    }
    finishAtStop();
}

void ReportHandler::finishAtStop()
{
    // Every record filed before the stop reaches the table while the time
    // allows; the database's waits end with it.
    const auto droppedBefore = getNumDroppedReports();
    const auto storingEnd = stopTime + stopStoringAfter;
    // Lifts the 10 s pause after a failed opening, so the waiting records get one last attempt.
    nextOpenAttempt = OnlineTime::now();
    if (ensureDatabase())
        while (OnlineTime::now() < storingEnd)
        {
            try
            {
                if (!tryProcessSingleEntry (OnlineTime::now()))
                    break;
            }
            catch (const std::exception& e)
            {
                // An error costs at most the record in hand; the loop goes on with the next one
                // until the ring is empty or the time is up.
                printDiagnosticLine (std::string ("threadFuncInsertLocalDb: ") + e.what());
            }
        }
    // Whatever is left could not be stored in time. It is dropped here, before the rows are
    // closed, so that it enters the count printed below.
    dropWaitingRecords();

    // The storing limit may have run out by now; closing the rows gets a limit of its own, also
    // measured from the start of the stop.
    waitLimit.endWaitsAt (stopTime + stopClosingAfter);
    closeOpenRows();
    if (const auto lost = getNumDroppedReports() - droppedBefore; lost > 0)
        printDiagnosticLine ("Usage records dropped at the end: " + std::to_string (lost));
}

// Takes one record out of the ring and returns false only when there was none. A record that fails
// is not put back: the exception goes on to the thread's loop, which prints it and pauses.
bool ReportHandler::tryProcessSingleEntry (OnlineTime::Clock::time_point now)
{
    PluginProcReport report;
    if (!ring.pop (report))
        return false;
    // A record without a sample rate has no duration: the rules discard it.
    if (report.sampleRate == 0)
    {
        // Counted as stored though no row is written, so that it doesn't appear among the dropped
        // ones.
        stored.fetch_add (1, std::memory_order_relaxed);
        return true;
    }
    // A failure before the record is in the table or in a cached row loses it.
    bool placed = false;
    try
    {
        placeRecord (report, now, placed);
    }
    catch (...)
    {
        // Once placed, the record is part of a row that a later write can still save, so an error
        // after that point doesn't make it a lost one.
        if (!placed)
            dropped.fetch_add (1, std::memory_order_relaxed);
        throw;
    }
    return true;
}

// Brings the record into the open row of its instance: a new row if there is none, added if it
// continues the row, otherwise the old row is closed and a new one begun. It sets placed as soon
// as the record is in the table or in the cached row.
void ReportHandler::placeRecord (const PluginProcReport& report, OnlineTime::Clock::time_point now, bool& placed)
{
    const std::lock_guard<std::mutex> guard (handlerMutex);
    const auto id = report.pluginInstanceId;
    auto found = openRows.find (id);

    // Called only when the map holds no row for this id, so emplace always adds. The row enters
    // the map after the insert has worked, and so always with its primary id.
    const auto insertRow = [&] (const char* tag)
    {
        OpenRow open { rowFromReport (report) };
        runWithRetriesAndExceptionHandling (
            [&]
            {
                const DbStorage::Access access (*database);
                open.row.mPrimaryId = ReportTable::insert (*access, open.row);
            },
            100, 5, tag);
        placed = true;
        stored.fetch_add (1, std::memory_order_relaxed);
        // A new row can change which packs were used last, so the cached answer is discarded.
        recentlyUsedCache.store (nullptr);
        return openRows.emplace (id, std::move (open)).first;
    };
    // Moves the records held only in memory over to the stored count. A row inserted with one
    // record and extended by three has unstored 3; after the update the total has risen by 4.
    const auto wrote = [this] (OpenRow& open)
    {
        stored.fetch_add (open.unstored, std::memory_order_relaxed);
        open.unstored = 0;
    };

    if (found == openRows.end())
        found = insertRow ("tryProcessSingleEntry-insert2");
    else if (continues (found->second.row, report))
    {
        auto& open = found->second;
        open.row.mTotalNumSamples += report.numSamples;
        // Computed from the sum of the samples, not by adding rounded durations: two blocks of 512
        // frames at 44100 Hz give 23219, while twice 11609 would be 23218.
        open.row.mTotalUsec = totalMicroseconds (open.row.mTotalNumSamples, open.row.mSamplerate);
        open.row.mLastCallTstamp = report.timestamp;
        ++open.unstored;
        placed = true;
        // Most records change only the cached row, which spares the database a write per audio
        // block. One timer serves all rows: the row whose record arrives first after 300 s is
        // written, and the others wait for a later turn or their closing.
        if (now - lastPeriodicWrite >= periodicWriteInterval)
        {
            runWithRetriesAndExceptionHandling (
                [&]
                {
                    const DbStorage::Access access (*database);
                    ReportTable::update (*access, open.row);
                },
                100, 5, "tryProcessSingleEntry-update1");
            wrote (open);
            lastPeriodicWrite = OnlineTime::now();
        }
    }
    else
    {
        // The map keeps the old row until it is closed in the table, so a
        // failure leaves it to the next record.
        auto closing = found->second.row;
        closing.mEntryState = ReportEntry::closed;
        runWithRetriesAndExceptionHandling (
            [&]
            {
                const DbStorage::Access access (*database);
                ReportTable::closeAndKeepOrDelete (*access, closing);
            },
            100, 5, "tryProcessSingleEntry-update2");
        wrote (found->second);
        openRows.erase (found);
        found = insertRow ("tryProcessSingleEntry-insert1");
    }

    // Checked after each way of placing the record. The full row is closed and leaves the map, so
    // the instance's next record starts a new one.
    if (found->second.row.mTotalUsec > maximumRowUsec)
    {
        // A copy is closed, not the cached row. If the update fails, the row stays open in the
        // map, and the next record closes it or tries again.
        auto full = found->second.row;
        full.mEntryState = ReportEntry::closed;
        runWithRetriesAndExceptionHandling (
            [&]
            {
                const DbStorage::Access access (*database);
                ReportTable::update (*access, full);
            },
            100, 5, "tryProcessSingleEntry-update3");
        wrote (found->second);
        openRows.erase (found);
    }
}

void ReportHandler::closeOpenRows()
{
    const std::lock_guard<std::mutex> guard (handlerMutex);
    // Added up beforehand, because these records end as stored if the transaction succeeds and as
    // dropped if it fails.
    std::uint64_t records = 0;
    bool anyOpen = false;
    for (const auto& [id, open] : openRows)
        if (open.row.mEntryState == ReportEntry::open)
        {
            anyOpen = true;
            records += open.unstored;
        }
    if (!anyOpen)
        return;

    // One transaction: all rows closed, or none.
    try
    {
        runWithRetriesAndExceptionHandling (
            [this]
            {
                const DbStorage::Access access (*database);
                // Takes the write lock at the start, so a database that is busy fails here and not
                // halfway through the rows.
                access->execute ("BEGIN IMMEDIATE TRANSACTION");
                try
                {
                    for (const auto& [id, open] : openRows)
                        if (open.row.mEntryState == ReportEntry::open)
                        {
                            // The cached rows keep their open state until the commit has worked; a
                            // retry of this block therefore finds the same rows to close.
                            auto closing = open.row;
                            closing.mEntryState = ReportEntry::closed;
                            ReportTable::closeAndKeepOrDelete (*access, closing);
                        }
                    access->execute ("COMMIT");
                }
                catch (...)
                {
                    // SQLite ends the transaction by itself after some errors. A ROLLBACK would
                    // then fail too, and its error would take the place of the real one.
                    if (!access->isAutocommit())
                        access->execute ("ROLLBACK");
                    throw;
                }
            },
            100, 5, "threadFuncInsertLocal-update");
    }
    catch (const std::exception& e)
    {
        printDiagnosticLine (std::string ("threadFuncInsertLocalDb: ") + e.what());
        dropped.fetch_add (records, std::memory_order_relaxed);
        return;
    }
    // Marks the rows as closed in memory only now, so a second call finds no open row and returns
    // without touching the table.
    for (auto& [id, open] : openRows)
        if (open.row.mEntryState == ReportEntry::open)
        {
            open.row.mEntryState = ReportEntry::closed;
            open.unstored = 0;
        }
    stored.fetch_add (records, std::memory_order_relaxed);
}

//==============================================================================
void ReportHandler::threadFuncUploadToSL()
{
    // Here rather than on the audio threads that file the first records (and
    // not on the insert thread, which stores what is filed at once).
    ring.commitMemory();
    // The session refresh and the request end at once when the handler
    // goes, and so do the waits for the database.
    const RequestCancellation::Scope scope (shutdown);
    const DatabaseWaitLimit::Scope limitScope (waitLimit);
    while (!stopFlag.load())
    {
        const auto email = getAutoLoginSessionEmail();
        const auto now = OnlineTime::now();
        // All three conditions must be met: enough time since the last upload, enough since the
        // last look at the table, and a signed-in account. Otherwise the thread naps and asks
        // again.
        if (now - lastUpload < uploadInterval || now - lastCheck < checkInterval || email.empty())
        {
            idle (idleSleep);
            continue;
        }
        // Set before the attempt, so an upload that fails or finds too few rows also waits 15 s
        // for the next look.
        lastCheck = now;
        try
        {
            if (!upload (email))
                idle (idleSleep);
        }
        catch (const std::exception& e)
        {
            printDiagnosticLine (std::string ("threadFuncUploadToSL: ") + e.what());
            idle (pauseAfterError);
        }
    }
}

// Returns true once a request has been made, whether or not it succeeded, and false when there was
// nothing to send. If something throws after the claim, the rows stay claimed until claimRows
// gives them back after their lifetime.
bool ReportHandler::upload (const std::string& email)
{
    if (!database->isOpen())
    {
        // Leaves the opening to the insert thread, which sees the wish in ensureDatabase; a later
        // round then finds the database open.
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

    // Serves as the mark of this upload as well as its time: finishClaims recognises its own rows
    // by this value.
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
    // Taken before the request, so a failed one also waits the full interval and doesn't press a
    // service in trouble.
    lastUpload = OnlineTime::now();
    std::int32_t status = 0;
    const bool sent = autoLoginManager->getClient().postUsageReport (entries, &status).wasOk();

    finishClaims (rows, claimTime, sent);
    return true;
}

// Runs in one exclusive transaction, so that another process can't pick the same rows between the
// selection and the claim.
std::vector<ReportEntry> ReportHandler::claimRows (const std::string& email, std::int64_t claimTimeMs)
{
    const std::lock_guard<std::mutex> guard (handlerMutex);
    DbStorage::ExclusiveTransaction transaction (*database);
    auto& connection = transaction.getConnection();
    ReportTable::releaseStaleClaims (connection, claimTimeMs, claimLifetimeMs);
    // Counts again, since the first count included claimed rows. With 6 closed rows and 5 under a
    // fresh claim, upload sees 11 and goes on, but only 6 can be taken here, so nothing is
    // claimed.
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
            // Not sent: the row is closed again, and a later upload can pick it up.
            ReportTable::endClaim (connection, row.mPrimaryId, ReportEntry::closed);
            continue;
        }
        // Clears earlier uploaded rows of the same pack and user before this row gets that state;
        // done after, this row would fall under the removal too. If one batch holds a pack twice,
        // the later row replaces the earlier.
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
        // Doesn't wait for the opening: this call returns an empty list, and a later one gets the
        // names once the insert thread has opened the database.
        openWanted = true;
        return {};
    }
    const int effectiveLimit = limit < 0 ? 100 : limit;

    // Held until the cache is filled. placeRecord clears the cache under the same mutex, so a new
    // row can't come between the reading and the storing and leave an outdated answer behind.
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
