/*
 * Exercises the path of a usage record: filed through a producer or straight at the handler, taken
 * from the queue by an insert thread, summed into rows of the report table, then sent up in
 * batches by an upload thread. Because both threads work in the background, tests move the clock
 * themselves and poll for the outcome. Rows can also be put straight into the table, and the
 * server can be told what to answer. LockFileHolder and WriteTransactionHolder stall the database.
 * The stall tests then balance the counts: stored plus dropped must equal filed.
 */
#include "online/services/reports/ReportHandler.h"

#include "online/services/files/PrivateFiles.h"
#include "online/services/storage/ConfigNamespace.h"
#include "online/services/storage/ReportTable.h"
#include "online/services/support/ProcessExit.h"
#include "tests/online/services/AccountTestSupport.h"
#include "tests/online/services/StoreTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/HeapInUse.h"

#include <fcntl.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn below, so that the started programs get this process's environment; POSIX
// leaves the declaration to the program.
extern char** environ;

namespace
{
using namespace FerroxTest;
using namespace std::chrono_literals;

// Gives each test a handler of its own on top of the store session, whose manager, server, clock
// and database path the helpers use. Tests may replace or end the handler themselves, since
// TearDown copes with an empty pointer.
class Reports : public StoreSession
{
protected:
    void SetUp() override
    {
        // The base comes first: the handler is built from the manager it sets up.
        StoreSession::SetUp();
        handler = ReportHandler::getInstance (manager);
    }

    void TearDown() override
    {
        // Reverse order of SetUp, so the handler lets go before the session it was made from is
        // torn down.
        handler.reset();
        StoreSession::TearDown();
    }

    // Builds a record whose playing time is frames divided by rate: 48000 frames at 48000 Hz are
    // one second, 1000 frames at 1000 Hz as well. The time stamp is independent of that length.
    static PluginProcReport record (std::uint32_t instance, const char* pack, std::uint32_t rate, std::uint32_t frames,
        std::int64_t time, const char* mail = email)
    {
        PluginProcReport r;
        r.userEmail.assign (mail);
        r.packName.assign (pack);
        r.sampleRate = rate;
        r.numSamples = frames;
        r.pluginInstanceId = instance;
        r.timestamp = time;
        return r;
    }

    /** Every row, read through a new instance after the handler ended. */
    std::vector<ReportEntry> rowsAfterShutdown()
    {
        // Ending the handler makes it store what is queued and close its open rows, so the table
        // read afterwards is final. Callers end their producers first and cannot use the handler
        // afterwards.
        handler.reset();
        auto storage = DbStorage::create (dbPath.getFullPathName().toStdString());
        storage->open();
        const DbStorage::Access access (*storage);
        return ReportTable::selectAll (*access);
    }

    // Reads through the running handler's own database, which must be open already; the rows may
    // change again right after the call.
    std::vector<ReportEntry> rows()
    {
        const DbStorage::Access access (handler->getDatabase());
        return ReportTable::selectAll (*access);
    }

    // Polls every 5 ms for at most 10 s of real time, unaffected by the clock the tests move. The
    // condition runs many times, and once more in the assertion, so it must have no side effects
    // and must stay true once reached. A failed assertion leaves only this helper; the calling
    // test goes on.
    void waitFor (const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!condition() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (5ms);
        ASSERT_TRUE (condition());
    }

    // Puts finished rows of two seconds straight into the table, past the queue and the insert
    // thread, to prepare uploads and queries. The database must be open. The handler is not told
    // of these rows, which the test of the kept pack names relies on.
    void addClosedRows (int n, const char* pack = "P", const char* mail = email, std::int64_t time = 1000)
    {
        const DbStorage::Access access (handler->getDatabase());
        for (int i = 0; i < n; ++i)
        {
            ReportEntry row;
            row.mUserEmail = mail;
            row.mPackName = pack;
            row.mTotalUsec = 2'000'000;
            row.mSamplerate = 48000;
            row.mInitialTstamp = time;
            // Gives the rows of one call different last stamps: nine rows at 1000 end at 1000 to
            // 1008.
            row.mLastCallTstamp = time + i;
            row.mEntryState = ReportEntry::closed;
            ReportTable::insert (*access, row);
        }
    }

    /** No upload in progress and that many rows waiting. */
    bool settled (std::int64_t closed)
    {
        // Counts only rows of the session's e-mail. Without the check for claimed rows, a batch
        // still on its way could pass for a finished one.
        return countState (ReportEntry::claimed) == 0 && countState (ReportEntry::closed) == closed;
    }

    // Leaves out the rows of other accounts, so a test can add those without disturbing its
    // counts.
    std::int64_t countState (std::int32_t state)
    {
        const DbStorage::Access access (handler->getDatabase());
        return ReportTable::count (*access, state, email);
    }

    /** The items of every upload request, in order. */
    std::vector<nlohmann::json> uploads() const
    {
        // A body that is not valid JSON throws here and so fails the test.
        std::vector<nlohmann::json> bodies;
        for (const auto& body : server.getUsageReports())
            bodies.push_back (nlohmann::json::parse (body));
        return bodies;
    }

    // Opens the file from the test's thread, so that reading or adding rows need not wait until a
    // first record makes the insert thread open it.
    void openDatabase() { handler->getDatabase().open(); }

    std::shared_ptr<ReportHandler> handler;
};

TEST_F (Reports, RecordsOfAnInstanceBecomeRowsClosedAtAChangeAtTheLengthLimitAndAtShutdown)
{
    {
        auto producer = handler->makeProducer();
        // Instance 1 adds up to 144000 frames, or 3 s. Instance 2 changes its e-mail and then its
        // sample rate, and each change starts a new row; only the first one falls short of a
        // second. Instance 4 files 1500001 frames at 1000 Hz, which is 1500.001 s and just past
        // the 1500 s of 25 minutes.
        const std::vector<PluginProcReport> records { // Continued: one row of three seconds.
            record (1, "A", 48000, 48000, 1000), record (1, "A", 48000, 48000, 2000),
            record (1, "A", 48000, 48000, 3000),
            // 999999 us is deleted at the change, 1000000 us is kept.
            record (2, "A", 1000000, 999999, 1000), record (2, "A", 1000000, 1000000, 1100, "other@example.com"),
            record (2, "A", 44100, 44100, 1200, "other@example.com"),
            // No sample rate: dropped.
            record (3, "Z", 0, 512, 1000),
            // Past 25 minutes: closed at once; the next record starts a row.
            record (4, "L", 1000, 1'500'001, 5000), record (4, "L", 1000, 2000, 6000)
        };
        // The record without a sample rate is accepted here too: it is sorted out only after it
        // has left the queue.
        for (const auto& r : records)
            EXPECT_TRUE (handler->pushReport (*producer, r));
        // Every record taken in before the end, which then only closes rows:
        // its half second for storing is no measure of a loaded machine.
        waitFor ([&] { return handler->getNumWaitingRecords() == 0; });
    }

    const auto all = rowsAfterShutdown();
    struct Expected
    {
        std::uint32_t instance;
        const char* pack;
        const char* mail;
        // 32 bits are enough for microseconds because of the length limit: the longest row here
        // has 1500001000, while the type holds about 4294 s.
        std::uint32_t usec, samples;
        std::int64_t first, last;
    };
    // Compared by position, so the order of the rows in the table is checked as well. Instance 3
    // has no entry, and the short first row of instance 2 is missing.
    const std::vector<Expected> expected {
        { 1, "A", email, 3'000'000, 144000, 1000, 3000 },
        { 2, "A", "other@example.com", 1'000'000, 1'000'000, 1100, 1100 },
        { 2, "A", "other@example.com", 1'000'000, 44100, 1200, 1200 },
        { 4, "L", email, 1'500'001'000, 1'500'001, 5000, 5000 },
        { 4, "L", email, 2'000'000, 2000, 6000, 6000 },
    };
    // Must stop the test on a mismatch, as the loop indexes both lists by the size of one.
    ASSERT_EQ (all.size(), expected.size());
    for (size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (all[i].mPluginInstanceId, expected[i].instance);
        EXPECT_EQ (all[i].mPackName, expected[i].pack);
        EXPECT_EQ (all[i].mUserEmail, expected[i].mail);
        EXPECT_EQ (all[i].mTotalUsec, expected[i].usec);
        EXPECT_EQ (all[i].mTotalNumSamples, expected[i].samples);
        EXPECT_EQ (all[i].mInitialTstamp, expected[i].first);
        EXPECT_EQ (all[i].mLastCallTstamp, expected[i].last);
        EXPECT_EQ (all[i].mEntryState, ReportEntry::closed);
    }
}

// Follows one row through its life in the table: inserted at the first record, left behind while
// the totals grow in memory, and brought up to date once 300 s have passed.
TEST_F (Reports, TheFirstRecordInsertsAnOpenRowAndTotalsReachTheTableAtThePeriodicWrite)
{
    openDatabase();
    auto producer = handler->makeProducer();
    handler->pushReport (*producer, record (9, "A", 44100, 512, 1000));
    waitFor ([&] { return rows().size() == 1; });
    EXPECT_EQ (rows()[0].mEntryState, ReportEntry::open);
    EXPECT_EQ (rows()[0].mTotalNumSamples, 512u);
    // 512 frames at 44100 Hz last 11609.98 us, and the fraction is cut off.
    EXPECT_EQ (rows()[0].mTotalUsec, 11609u);
    EXPECT_EQ (rows()[0].mInitialTstamp, 1000);
    EXPECT_EQ (rows()[0].mLastCallTstamp, 1000);

    // The total is computed from the summed frames, not summed per block.
    time.advance (301s);
    // Filed after the clock was moved, so the record arrives when the write is due. The stamps
    // 1000 and 2000 lie close together, which shows that the 300 s are measured on the clock and
    // not on the records.
    handler->pushReport (*producer, record (9, "A", 44100, 512, 2000));
    waitFor ([&] { return rows()[0].mTotalNumSamples == 1024u; });
    // 1024 frames last 23219.95 us, cut to 23219. Adding the two cut values of 11609 would give
    // 23218, so this number tells the two ways of summing apart.
    EXPECT_EQ (rows()[0].mTotalUsec, 23219u);
    EXPECT_EQ (rows()[0].mLastCallTstamp, 2000);
    EXPECT_EQ (rows()[0].mInitialTstamp, 1000);

    // Within the next 300 s the totals stay in memory.
    handler->pushReport (*producer, record (9, "A", 44100, 512, 3000));
    // That nothing is written cannot be waited for, so the insert thread gets a fixed time to take
    // the record. Had it been written, the row would show 1536 frames.
    std::this_thread::sleep_for (100ms);
    EXPECT_EQ (rows()[0].mTotalNumSamples, 1024u);
    EXPECT_EQ (rows().size(), 1u);
}

// Lets one thread start fail for each case and checks both the single log line and what the
// handler can still do. The insert thread is started first and the upload thread second, which is
// what the numbers in the table select.
TEST_F (Reports, AHandlerWhoseThreadCannotStartSaysSoOnceAndDoesWithoutIt)
{
    if (!ScopedThreadStartFailure::failsThreadStarts())
        GTEST_SKIP() << "the sanitizer's runtime starts the threads";
    const struct
    {
        const char* thread;
        std::int64_t nth;
        bool stores;
    } cases[] = { { "insert", 1, false }, { "upload", 2, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.thread);
        // The running handler has to go first, so that the next one starts its threads while the
        // failure is in force.
        handler.reset();
        testing::internal::CaptureStdout();
        {
            // Confined to this block, so that threads started later in the test are not affected.
            const ScopedThreadStartFailure failure (c.nth);
            handler = ReportHandler::getInstance (manager);
            EXPECT_EQ (failure.getNumFailed(), 1);
        }
        const auto log = testing::internal::GetCapturedStdout();
        EXPECT_NE (log.find (std::string ("No thread: the usage-report ") + c.thread + " thread could not start"),
            std::string::npos)
            << log;
        // Searches again from just behind the first hit: a second message would mean that the
        // other thread failed too or that the failure was logged twice.
        EXPECT_EQ (log.find ("No thread: ", log.find ("No thread: ") + 1), std::string::npos) << log;

        // Without the insert thread a record is dropped as it is filed;
        // without the upload thread it is stored all the same.
        EXPECT_EQ (handler->pushReport (record (7, "P", 48000, 512, 1000)), c.stores);
        if (c.stores)
            waitFor ([this] { return handler->getNumStoredReports() == 1; });
        else
            EXPECT_EQ (handler->getNumDroppedReports(), 1u);
    }
    handler.reset();
}

TEST_F (Reports, InstanceIdsAreConsecutiveFromARandomStart)
{
    const auto first = handler->nextPluginInstanceId();
    // The range holds for the start only: a first id of 999999 is followed by 1000000. The lower
    // end also keeps these ids apart from the small fixed ones the tests use.
    EXPECT_GE (first, 100u);
    EXPECT_LE (first, 999999u);
    EXPECT_EQ (handler->nextPluginInstanceId(), first + 1);
}

// Checks the two conditions of an upload separately: enough closed rows of the signed-in account,
// and enough time since the last request. 9 rows are too few, 61 are split into 50 and 11, and the
// 11 have to wait for their time.
TEST_F (Reports, ClosedRowsOfTheSessionGoUpInBatchesOfAtLeastTenAndAtMostFifty)
{
    signIn();
    openDatabase();
    addClosedRows (9, "A");
    // These twenty would lift the count over ten if rows of other accounts were included.
    addClosedRows (20, "B", "other@example.com");
    time.advance (361s);
    // Nothing is expected to happen, so the upload thread gets a fixed time in which it could
    // wrongly send.
    std::this_thread::sleep_for (300ms);
    EXPECT_EQ (server.countRequests ("/v1/usage_reports", "POST"), 0u);

    // The tenth row goes at the next count, 15 s on.
    addClosedRows (1, "A");
    // Added before the clock moves, so that one count sees all 61 rows and the batch limit comes
    // into play; 11 are left over.
    addClosedRows (51, "C", email, 5000);
    time.advance (16s);
    ASSERT_TRUE (server.waitForRequests ("/v1/usage_reports", 1, 10s));
    waitFor ([&] { return settled (11); });
    auto sent = uploads();
    ASSERT_EQ (sent.size(), 1u);
    ASSERT_TRUE (sent[0].is_array());
    EXPECT_EQ (sent[0].size(), 50u);
    // The rows of pack A start at 1000 and those of C at 5000, so the older ones lead the batch.
    EXPECT_EQ (sent[0][0]["pack_name"], "A");
    EXPECT_EQ (sent[0][0]["total_usec"], 2'000'000);
    EXPECT_EQ (sent[0][0]["initial_tstamp"], 1000);

    // The rest waits out the 360 s after the request.
    time.advance (30s);
    std::this_thread::sleep_for (200ms);
    // Eleven rows would be enough for a batch; only the time since the last request holds them
    // back.
    EXPECT_EQ (server.countRequests ("/v1/usage_reports", "POST"), 1u);
    time.advance (361s);
    ASSERT_TRUE (server.waitForRequests ("/v1/usage_reports", 2, 10s));
    waitFor ([&] { return settled (0); });
    ASSERT_EQ (uploads().size(), 2u);
    EXPECT_EQ (uploads()[1].size(), 11u);

    // One uploaded row per pack name and e-mail stays; other accounts' rows wait.
    EXPECT_EQ (countState (ReportEntry::uploaded), 2);
    const DbStorage::Access access (handler->getDatabase());
    EXPECT_EQ (ReportTable::count (*access, ReportEntry::closed, "other@example.com"), 20);
}

// Runs the whole way from two filing threads to one request. Each instance files 2000 blocks of
// 480 frames and changes its pack every 200 blocks, which makes ten rows, nine of them closed by
// the following change. Together that is 18 closed and 2 open rows.
TEST_F (Reports, TwoInstancesFileTwentySecondsAndOneUploadCarriesTheirRows)
{
    signIn();
    // Each instance plays 20 s in blocks of 10 ms, changing its pack every
    // 2 s: ten rows each, the last one open while it plays.
    const std::int64_t start = TestClock::read();
    const char* const packs[2][2] = { { "Lead", "Clean" }, { "Crunch", "Lead" } };
    // Filed far faster than they play: a second of blocks at a time, each
    // once the queues have room for it.
    auto play = [&] (int n)
    {
        auto producer = handler->makeProducer();
        const auto id = handler->nextPluginInstanceId();
        for (int block = 0; block < 2000; ++block)
        {
            // Both threads can pass this check at the same moment and then file 100 blocks each,
            // hence the room for 200. Without the wait the queue could fill up and the count of
            // dropped records would no longer be 0.
            if (block % 100 == 0)
                waitFor ([&] { return handler->getNumWaitingRecords() < ReportHandler::producerCapacity - 200; });
            // The time each block is filed at, 10 ms apart per instance.
            const std::int64_t filedAt = start + block * 10 + n;
            handler->pushReport (*producer, record (id, packs[n][(block / 200) % 2], 48000, 480, filedAt));
        }
    };
    std::thread first (play, 0), second (play, 1);
    first.join();
    second.join();
    EXPECT_EQ (handler->getNumDroppedReports(), 0u);
    waitFor (
        [&]
        {
            // Tests for the open database first, because here the insert thread opens it and the
            // counts need it open. The two open rows remain although both producers have ended.
            return handler->getDatabase().isOpen() && countState (ReportEntry::closed) == 18
                && countState (ReportEntry::open) == 2;
        });
    // More than ten rows are closed, yet the time for a first request has not come.
    EXPECT_EQ (server.countRequests ("/v1/usage_reports", "POST"), 0u);

    // 360 s on: one request with every closed row.
    time.advance (361s);
    ASSERT_TRUE (server.waitForRequests ("/v1/usage_reports", 1, 10s));
    waitFor ([&] { return settled (0); });
    const auto sent = uploads();
    ASSERT_EQ (sent.size(), 1u);
    ASSERT_EQ (sent[0].size(), 18u);
    std::map<std::string, int> perPack;
    for (const auto& entry : sent[0])
    {
        EXPECT_EQ (entry["total_usec"], 2'000'000);
        // 200 blocks lie 199 steps of 10 ms apart from first to last, so the stamps span 1990 ms
        // although the audio lasts 2000 ms.
        EXPECT_EQ (entry["last_call_tstamp"].get<std::int64_t>() - entry["initial_tstamp"].get<std::int64_t>(), 1990);
        EXPECT_EQ (entry["product_type"], "mirelle_oskel_varden");
        ++perPack[entry["pack_name"].get<std::string>()];
    }
    // The first instance closes five rows of Lead and four of Clean, the second five of Crunch and
    // four of Lead. The tenth row of each, Clean and Lead, is still open and not sent.
    EXPECT_EQ (perPack, (std::map<std::string, int> { { "Clean", 4 }, { "Crunch", 5 }, { "Lead", 9 } }));
    // One uploaded row per pack stays as the record of its use.
    EXPECT_EQ (countState (ReportEntry::uploaded), 3);
    time.advance (361s);
    // The condition never holds, so this spends the full 300 ms in which a second request could
    // show up.
    pumpUntil ([] { return false; }, 300ms);
    EXPECT_EQ (server.countRequests ("/v1/usage_reports", "POST"), 1u);

    // A new handler on the file sees them, and the open rows closed at the
    // end; the most recent pack comes first.
    handler.reset();
    handler = ReportHandler::getInstance (manager);
    openDatabase();
    EXPECT_EQ (countState (ReportEntry::uploaded), 3);
    EXPECT_EQ (countState (ReportEntry::closed), 2);
    // Lead was last filed by the second instance, 1 ms after the last Clean of the first; Crunch
    // ended one pack change earlier. The offset between the instances makes the order definite.
    EXPECT_EQ (handler->getMostRecentlyUsedPackNames (true, false, 5),
        (std::vector<std::string> { "Lead", "Clean", "Crunch" }));
}

// Sends the same twelve rows into one kind of failure after another. Each time they must be
// claimed for the upload and come back as closed, so that the final successful request carries all
// twelve exactly once.
TEST_F (Reports, AFailedUploadLeavesTheRowsForTheNextPassWithoutLossOrDoubles)
{
    signIn();
    openDatabase();
    addClosedRows (12, "A");
    // Shorter than the 1500 ms the slow answer takes, so that case runs into the deadline.
    const ScopedRequestTimeout timeout (500);
    const ScopedAnswerCap cap (1024 * 1024);
    // Another connection sees the handler's commits.
    auto observer = DbStorage::create (dbPath.getFullPathName().toStdString());
    observer->open();

    using Kind = TestServer::Answer::Kind;
    auto slow = answer (201, "{}");
    slow.delayMs = 1500;
    auto malformed = answerOfKind (Kind::malformed, 502);
    struct Case
    {
        const char* what;
        // Empty stands for a server that does not listen at all.
        std::optional<TestServer::Answer> answer;
    };
    // Last: a refusal of the session, which ends the uploads until the
    // session is signed in again.
    const Case cases[] = { { "server down", std::nullopt }, { "500", answer (500, R"({"detail":"down"})") },
        { "malformed", malformed }, { "oversized", answerOfKind (Kind::oversized) }, { "slow", slow },
        { "dropped", answerOfKind (Kind::dropped) }, { "401", answer (401, R"({"detail":"Not authenticated"})") } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both values are read before the clock moves, so that neither a request nor a commit can
        // slip in before the comparison starts.
        const auto requests = server.countRequests ("/v1/usage_reports");
        const auto version = queryInteger (*observer, "PRAGMA data_version");
        if (c.answer.has_value())
            server.script ("POST", "/v1/usage_reports", *c.answer, 1);
        else
            server.setListening (false);
        // Goes past the 360 s between requests, so every case gets an attempt of its own.
        time.advance (361s);
        if (c.answer.has_value())
            ASSERT_TRUE (server.waitForRequests ("/v1/usage_reports", requests + 1, 10s));
        else
            // The claim was committed, then given back.
            waitFor ([&] { return queryInteger (*observer, "PRAGMA data_version") != version; });
        // Twelve closed rows alone could also be the state before the claim; only after the waits
        // above do they show that the rows were given back.
        waitFor ([&] { return settled (12); });
        server.setListening (true);
    }
    // The 401 has ended the session, so moving the clock once more must not cause a request.
    EXPECT_TRUE (autoLoginSession.getToken().isEmpty());
    time.advance (361s);
    pumpUntil ([] { return false; }, 300ms);
    // Six of the seven cases reach the server; the one where it is down leaves no request to
    // count.
    EXPECT_EQ (server.countRequests ("/v1/usage_reports"), 6u);
    EXPECT_TRUE (settled (12));

    // Signed in again, the next pass sends every row once.
    onWorker ([&] { manager->refreshSession (false); });
    ASSERT_FALSE (autoLoginSession.getToken().isEmpty());
    // No further move of the clock is needed: it was already advanced past the waiting time while
    // nobody was signed in.
    ASSERT_TRUE (server.waitForRequests ("/v1/usage_reports", 7, 10s));
    // All twelve rows have the same pack name and e-mail, so one uploaded row remains of them.
    waitFor ([&] { return countState (ReportEntry::uploaded) == 1; });
    EXPECT_EQ (countState (ReportEntry::closed), 0);
    // The six failed requests add nothing to this list, so a single entry means that the rows went
    // up once.
    ASSERT_EQ (uploads().size(), 1u);
    EXPECT_EQ (uploads()[0].size(), 12u);
}

// Checks how rows are folded into names: what follows the \x1f character is cut off, and a name
// ranks by its newest row. A has stamps 1000, 4000 and 2000 and so comes before B at 3000 and C at
// 2500. D belongs to another account and is left out.
TEST_F (Reports, RecentlyUsedPackNamesOfTheSessionNewestFirst)
{
    signIn();
    openDatabase();
    addClosedRows (1, "A", email, 1000);
    addClosedRows (1, "A\x1fx", email, 4000);
    addClosedRows (1, "A\x1fy", email, 2000);
    addClosedRows (1, "B", email, 3000);
    addClosedRows (1, "C", email, 2500);
    addClosedRows (1, "\x1fz", email, 500);
    addClosedRows (1, "", email, 9000);
    addClosedRows (1, "D", "other@example.com", 9000);

    struct Case
    {
        bool first, second;
        int limit;
        std::vector<std::string> names;
    };
    // With both flags off nothing is returned, a limit of 0 gives nothing either, and -1 sets no
    // limit.
    for (const auto& c : std::vector<Case> { { true, false, 2, { "A", "B" } },
             { false, true, -1, { "A", "B", "C", "" } }, { false, false, 5, {} }, { true, true, 0, {} } })
        EXPECT_EQ (handler->getMostRecentlyUsedPackNames (c.first, c.second, c.limit), c.names) << c.limit;

    // The answer is kept until the handler inserts a row, and only for the
    // account it was read for.
    addClosedRows (1, "E", email, 99999);
    // This pair of flags and limit was not asked for before, yet the added row is missing: the
    // kept answer serves other flags and limits too.
    EXPECT_EQ (handler->getMostRecentlyUsedPackNames (false, true, 100).size(), 4u);
    auto producer = handler->makeProducer();
    handler->pushReport (*producer, record (1, "F", 48000, 48, 100000));
    // The handler's own insert discards the kept answer. The new one starts with F at 100000 and
    // now also has E at 99999, which makes six names.
    waitFor ([&] { return handler->getMostRecentlyUsedPackNames (false, true, 100).front() == "F"; });
    EXPECT_EQ (handler->getMostRecentlyUsedPackNames (false, true, 100).size(), 6u);
    autoLoginSession.clear();
    EXPECT_TRUE (handler->getMostRecentlyUsedPackNames (false, true, 100).empty());
}

// Two threads file as fast as they can, each through its own producer, with no pause for the
// insert thread. How many records are refused depends on the machine, so only the sum is checked.
TEST_F (Reports, FilingAllocatesNothingAndAFullQueueDropsAndCounts)
{
    constexpr int perThread = 100'000;
    std::atomic<std::int64_t> allocations { 0 }, accepted { 0 };
    auto file = [&] (std::uint32_t instance)
    {
        auto producer = handler->makeProducer();
        const auto r = record (instance, "A", 48000, 64, 1000);
        std::int64_t ok = 0;
        {
            // Starts after the producer and the record are made, so that only the calls of
            // pushReport are measured.
            ScopedAllocationCounter counter;
            for (int i = 0; i < perThread; ++i)
                ok += handler->pushReport (*producer, r) ? 1 : 0;
            allocations += counter.getNumAllocations();
        }
        accepted += ok;
    };
    std::thread a (file, 1), b (file, 2);
    a.join();
    b.join();
    EXPECT_EQ (allocations.load(), 0);
    // Each refused call must be counted exactly once: accepted and dropped make 200000 however
    // they are divided.
    EXPECT_EQ (accepted.load() + (std::int64_t) handler->getNumDroppedReports(), 2 * perThread);
}

/** Per plugin instance, the samples of every row (after the handler ended). */
std::map<std::uint32_t, std::int64_t> samplesPerInstance (const std::vector<ReportEntry>& rows)
{
    // One instance can have several rows, so they are added up before comparing with what it
    // filed.
    std::map<std::uint32_t, std::int64_t> samples;
    for (const auto& row : rows)
        samples[row.mPluginInstanceId] += row.mTotalNumSamples;
    return samples;
}

// Fills the first producer's queue while the database cannot be opened, then checks that producers
// made during and after the stall have room of their own. In the end the table must hold exactly
// the records that were accepted.
TEST_F (Reports, ProducersMadeDuringAndAfterADatabaseStallFileTheirRecords)
{
    // Another process holds the database's lock file: the insert thread
    // waits to open the database while the records pile up.
    const auto lockPath = dbPath.getFullPathName().toStdString() + ".varrolock";
    // A flock lock belongs to the open file description, so this descriptor keeps the handler from
    // locking the file even though both are in one process.
    const int other = ::open (lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE (other, 0);
    ASSERT_EQ (::flock (other, LOCK_EX), 0);

    // Each record is one second of audio, so no row is too short to keep.
    std::map<std::uint32_t, std::int64_t> accepted;
    std::int64_t filed = 0;
    const auto file = [&] (IPluginProcReportHandler::Producer& producer, std::uint32_t instance, int n)
    {
        for (int i = 0; i < n; ++i, ++filed)
            accepted[instance] += handler->pushReport (producer, record (instance, "A", 1000, 1000, 1000 + i)) ? 1 : 0;
    };
    auto first = handler->makeProducer();
    // Files until the first refusal. The refused record also raises filed, which is why exactly
    // one drop is expected below.
    while (handler->pushReport (*first, record (1, "A", 1000, 1000, 1000 + filed++)))
        ++accepted[1];
    EXPECT_EQ (handler->getNumDroppedReports(), 1u);
    auto during = handler->makeProducer();
    file (*during, 2, 5);
    EXPECT_EQ (accepted[2], 5);

    std::this_thread::sleep_for (300ms);
    ASSERT_EQ (::flock (other, LOCK_UN), 0);
    ::close (other);
    // The check for an open database must come first, since rows() reads from it.
    waitFor ([&] { return handler->getDatabase().isOpen() && !rows().empty(); });

    // Made after the stall, while the first producer still lives.
    auto after = handler->makeProducer();
    file (*after, 3, 5);
    EXPECT_EQ (accepted[3], 5);
    file (*first, 1, 5);
    // Instances 2 and 3 had all their ten records accepted, so every drop belongs to the first
    // producer, whose queue may still be full here.
    EXPECT_EQ (accepted[1] + (std::int64_t) handler->getNumDroppedReports(), filed - 10);

    first.reset();
    during.reset();
    after.reset();
    const auto samples = samplesPerInstance (rowsAfterShutdown());
    // Every accepted record has 1000 samples. An instance without a row counts as 0 instead of
    // making at() throw.
    for (const auto& [instance, n] : accepted)
        EXPECT_EQ (samples.count (instance) == 1 ? samples.at (instance) : 0, n * 1000) << instance;
}

// Runs the exit steps while the handler is still alive, then checks that they finished the work:
// the row is closed, the database stays shut, and destroying the handler later changes nothing.
TEST_F (Reports, EndingAtTheExitStoresTheRecordsClosesTheRowsAndTheDatabaseAndLeavesTheDestructorNothing)
{
    // Open already, as records filed while playing keep it: the stop's time
    // goes to storing (opening the file under a loaded machine may take it).
    openDatabase();
    auto producer = handler->makeProducer();
    for (int second = 0; second < 3; ++second)
        handler->pushReport (*producer, record (7, "A", 1000, 1000, 1000 + second));

    // What the exit handler runs, while the handler and its producer live.
    ProcessExit::endAll();
    EXPECT_FALSE (handler->getDatabase().isOpen());
    // The handler's storage must refuse to open again, or a late record could reopen the file
    // during the exit.
    EXPECT_THROW (handler->getDatabase().open(), std::runtime_error);
    // Reads through a storage of its own, as the handler's can no longer be used.
    const auto stored = [&]
    {
        auto storage = DbStorage::create (dbPath.getFullPathName().toStdString());
        storage->open();
        const DbStorage::Access access (*storage);
        return ReportTable::selectAll (*access);
    };
    auto all = stored();
    ASSERT_EQ (all.size(), 1u);
    EXPECT_EQ (all[0].mEntryState, ReportEntry::closed);
    EXPECT_EQ (all[0].mTotalUsec, 3'000'000u);

    // Filed later: nothing reaches the table, and the end stores nothing more.
    handler->pushReport (*producer, record (8, "B", 1000, 5000, 9000));
    producer.reset();
    handler.reset();
    manager.reset();
    all = stored();
    ASSERT_EQ (all.size(), 1u);
    EXPECT_EQ (all[0].mEntryState, ReportEntry::closed);
}

// Needs a real process, because the order of exit handlers shows only when a program truly ends.
// The started program works in its own folder, whose database is read once it has gone.
TEST_F (Reports, AProgramThatDestroysTheHandlerAfterMainReturnedEndsCleanlyWithItsRowsClosed)
{
    // The TLS library's exit handler runs before the program's own, which
    // destroys the handler: the rows must be closed before it.
    const auto programFolder = folder.getChildFile ("exit-program");
    ASSERT_TRUE (preparePrivateFolder (programFolder).wasOk());
    const std::string program = FERROX_ONLINE_EXIT_PROGRAM;
    std::string folderArgument = programFolder.getFullPathName().toStdString();
    // posix_spawn wants writable pointers and a closing null pointer; both strings have to outlive
    // the call.
    std::vector<char*> argv { const_cast<char*> (program.c_str()), folderArgument.data(), nullptr };
    pid_t pid = -1;
    ASSERT_EQ (posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    int status = -1;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    // A crash while exiting ends the program by a signal and not by an exit status, so this is
    // checked before the status is read.
    ASSERT_TRUE (WIFEXITED (status)) << "ended by signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
    EXPECT_EQ (WEXITSTATUS (status), 0);

    auto storage = DbStorage::create (programFolder.getChildFile (".dbsl").getFullPathName().toStdString());
    storage->open();
    const DbStorage::Access access (*storage);
    const auto all = ReportTable::selectAll (*access);
    ASSERT_EQ (all.size(), 1u);
    EXPECT_EQ (all[0].mEntryState, ReportEntry::closed);
    EXPECT_EQ (all[0].mTotalUsec, 3'000'000u);
    EXPECT_EQ (all[0].mUserEmail, "exit@example.com");
}

/** Another process that holds the database's lock file while alive. */
class LockFileHolder
{
public:
    // Returns once the lock is seen to be taken or after about 10 s. If the process could not be
    // started, pid stays -1 and isHolding() is false, which the tests assert before they go on.
    explicit LockFileHolder (const std::string& lockPath)
    {
        std::string flock = "/usr/bin/flock", option = "-x", path = lockPath, sleep = "sleep", seconds = "120";
        // The flock tool holds the lock while its command runs. The 120 s end the hold by
        // themselves should the test die before release().
        std::vector<char*> argv { flock.data(), option.data(), path.data(), sleep.data(), seconds.data(), nullptr };
        // A group of its own: flock and its command end together.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup (&attributes, 0);
        if (posix_spawn (&pid, flock.c_str(), nullptr, &attributes, argv.data(), environ) != 0)
            pid = -1;
        posix_spawnattr_destroy (&attributes);
        // Held once a lock of this process's own is refused.
        for (int waited = 0; pid > 0 && waited < 10000 && !held (lockPath); waited += 5)
            std::this_thread::sleep_for (5ms);
    }
    ~LockFileHolder() { release(); }

    bool isHolding() const { return pid > 0; }
    // The negative pid addresses the whole group. Killing flock alone would leave sleep running
    // with the inherited descriptor, and the lock would stay held.
    void release()
    {
        if (pid <= 0)
            return;
        ::kill (-pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        // Makes a second call do nothing, as when the destructor runs after an explicit release.
        pid = -1;
    }

private:
    static bool held (const std::string& lockPath)
    {
        // Does not create the file: while it is missing, the other process cannot have locked it
        // yet.
        const int fd = ::open (lockPath.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        // Asks without waiting. If the lock is granted after all, closing the descriptor gives it
        // back at once.
        const bool refused = ::flock (fd, LOCK_EX | LOCK_NB) != 0;
        ::close (fd);
        return refused;
    }

    pid_t pid = -1;
};

/** A second connection that holds a write transaction on the database while
    alive: every write of the handler waits for it. */
class WriteTransactionHolder
{
public:
    explicit WriteTransactionHolder (const juce::File& path)
        : storage (DbStorage::create (path.getFullPathName().toStdString()))
    {
        storage->open();
        const DbStorage::Access access (*storage);
        // The transaction belongs to the connection, so it goes on after this Access has ended and
        // until the destructor rolls it back.
        access->execute ("BEGIN EXCLUSIVE TRANSACTION");
    }
    ~WriteTransactionHolder()
    {
        const DbStorage::Access access (*storage);
        access->execute ("ROLLBACK");
    }

private:
    std::shared_ptr<DbStorage> storage;
};

/** The samples of every row of the table, as one-second records (read
    after the handler ended). */
std::int64_t storedSeconds (const std::vector<ReportEntry>& rows)
{
    // Counts 1000 samples as one record, so it fits only tests that file 1000 frames at a time: a
    // row of 300000 samples stands for 300 records.
    std::int64_t seconds = 0;
    for (const auto& row : rows)
        seconds += row.mTotalNumSamples / 1000;
    return seconds;
}

// Files 62000 records per case while the database is blocked: 200 rounds of 300 from a short-lived
// producer and 10 from the lasting one. Memory must not grow with them, stopping must be quick,
// and each record must be counted as stored or dropped.
TEST_F (Reports, DuringALongStallTheRecordsMemoryStaysBoundedAndTheEndIsQuickAndAccountsForEveryRecord)
{
    enum class Stall
    {
        lockFile,
        lockFileReleasedAtTheEnd,
        writeTransaction
    };
    const struct
    {
        const char* what;
        Stall stall;
    } cases[] = {
        { "another process holds the lock file through the end", Stall::lockFile },
        { "another process holds the lock file until just before the end", Stall::lockFileReleasedAtTheEnd },
        { "another connection holds a write transaction through the end", Stall::writeTransaction },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        handler.reset();
        // An empty table for each case, as the stored seconds are compared with the counter of
        // this handler alone. JUCE also reports success when the file does not exist.
        ASSERT_TRUE (dbPath.deleteFile());
        handler = ReportHandler::getInstance (manager);
        std::optional<LockFileHolder> lockHolder;
        std::optional<WriteTransactionHolder> writer;
        if (c.stall == Stall::writeTransaction)
        {
            // The handler opens the file before the transaction begins, so this case stalls its
            // writes and not its opening.
            openDatabase();
            writer.emplace (dbPath);
        }
        else
        {
            lockHolder.emplace (dbPath.getFullPathName().toStdString() + ".varrolock");
            ASSERT_TRUE (lockHolder->isHolding());
        }

        // One instance plays throughout; 200 more come and go, each filing
        // 300 one-second records.
        std::int64_t pushed = 0;
        const auto file = [&] (IPluginProcReportHandler::Producer& producer, std::uint32_t id, int n)
        {
            for (int i = 0; i < n; ++i, ++pushed)
                handler->pushReport (producer, record (id, "A", 1000, 1000, 1000 + i));
        };
        auto playing = handler->makeProducer();
        const auto playingId = handler->nextPluginInstanceId();
        // Measured after the lasting producer is made, so its queue is not part of the growth; the
        // short-lived ones are gone by the second measurement.
        const auto heapBefore = (std::int64_t) heapBytesInUse();
        for (int made = 0; made < 200; ++made)
        {
            auto producer = handler->makeProducer();
            file (*producer, handler->nextPluginInstanceId(), 300);
            file (*playing, playingId, 10);
        }
        EXPECT_LT ((std::int64_t) heapBytesInUse() - heapBefore, 64 * 1024);
        EXPECT_GT (handler->getNumDroppedReports(), 0u) << "the stall outlasts the room";

        if (c.stall == Stall::lockFileReleasedAtTheEnd)
        {
            // Open by the end, which then only stores: opening the file under
            // a loaded machine may take the stop's half second.
            lockHolder->release();
            openDatabase();
        }
        playing.reset();
        const auto ending = std::chrono::steady_clock::now();
        // Ends the threads but keeps the handler, so that its counters can still be read.
        handler->stopThreads();
        EXPECT_LE (std::chrono::steady_clock::now() - ending, 1s);
        // Both holders must be gone before the table is read, or that read would itself be
        // blocked.
        lockHolder.reset();
        writer.reset();

        const auto stored = (std::int64_t) handler->getNumStoredReports();
        EXPECT_EQ (stored + (std::int64_t) handler->getNumDroppedReports(), pushed);
        if (c.stall == Stall::lockFileReleasedAtTheEnd)
        {
            // Only this case can promise stored records; in the others the end may have to drop
            // whatever was waiting.
            EXPECT_GT (stored, 0);
        }
        // Compares the counter with the table itself, so a record counted as stored but never
        // written would show.
        EXPECT_EQ (storedSeconds (rowsAfterShutdown()), stored);
    }
}
} // namespace

namespace
{
// A suite name of its own lets a gtest filter pick or leave out these longer tests.
class ReportsStress : public Reports
{
};

// Producers end while their last records may still be queued behind a stall. Those records must
// reach the table all the same, which the comparison per instance shows.
TEST_F (ReportsStress, ProducersMadeAndEndedAcrossDatabaseStallsFileEveryRecordTheyQueued)
{
    openDatabase();
    // A second connection holds the database for 300 ms at a time: the insert
    // thread's writes wait while the producers go on filing.
    auto staller = DbStorage::create (dbPath.getFullPathName().toStdString());
    staller->open();
    std::atomic<bool> stop { false };
    std::thread stalling (
        [&]
        {
            while (!stop)
            {
                {
                    const DbStorage::ExclusiveTransaction hold (*staller);
                    // Sleeps in steps of 10 ms, so that stop takes effect quickly and not after a
                    // full 300 ms.
                    for (int i = 0; i < 30 && !stop; ++i)
                        std::this_thread::sleep_for (10ms);
                }
                // Outside the transaction: the gap in which the insert thread gets to write.
                std::this_thread::sleep_for (20ms);
            }
        });

    constexpr int threads = 3, rounds = 5, perRound = 1500;
    std::mutex countsLock;
    std::map<std::uint32_t, std::int64_t> accepted;
    auto play = [&]
    {
        for (int round = 0; round < rounds; ++round)
        {
            const auto id = handler->nextPluginInstanceId();
            auto producer = handler->makeProducer();
            std::int64_t ok = 0;
            for (int i = 0; i < perRound; ++i)
            {
                ok += handler->pushReport (*producer, record (id, "A", 1000, 1000, 1000 + i)) ? 1 : 0;
                if (i % 16 == 0)
                    std::this_thread::sleep_for (1ms);
            }
            // Ended directly after the last record, without waiting for the queue to empty.
            producer.reset();
            // The players share the map. After they are joined it is read without the lock.
            const std::lock_guard<std::mutex> guard (countsLock);
            accepted[id] = ok;
        }
    };
    std::vector<std::thread> players;
    for (int t = 0; t < threads; ++t)
        players.emplace_back (play);
    for (auto& t : players)
        t.join();
    stop = true;
    stalling.join();

    std::int64_t total = 0;
    for (const auto& [id, n] : accepted)
        total += n;
    EXPECT_GT (total, 0);
    // 3 threads with 5 rounds of 1500 records make 22500 calls, each either accepted or dropped.
    EXPECT_EQ (total + (std::int64_t) handler->getNumDroppedReports(), threads * rounds * perRound);
    const auto samples = samplesPerInstance (rowsAfterShutdown());
    for (const auto& [id, n] : accepted)
        EXPECT_EQ (samples.count (id) == 1 ? samples.at (id) : 0, n * 1000) << id;
}

// Combines a blocked start, many short-lived producers, records filed without one, and an end
// under a held transaction. The 32000 records of the players and those of the extra thread must
// all be accounted for.
TEST_F (ReportsStress, ProducersComeAndGoOnManyThreadsWhileAnotherProcessHoldsTheLockAndTheEndAccountsForAll)
{
    LockFileHolder holder (dbPath.getFullPathName().toStdString() + ".varrolock");
    ASSERT_TRUE (holder.isHolding());
    constexpr int threads = 4, rounds = 40, perRound = 200;
    std::atomic<std::int64_t> pushed { 0 };
    std::atomic<bool> stop { false };
    auto play = [&]
    {
        for (int round = 0; round < rounds; ++round)
        {
            const auto id = handler->nextPluginInstanceId();
            auto producer = handler->makeProducer();
            for (int i = 0; i < perRound; ++i)
            {
                handler->pushReport (*producer, record (id, "A", 1000, 1000, 1000 + i));
                if (i % 20 == 0)
                    std::this_thread::sleep_for (1ms);
            }
            pushed += perRound;
        }
    };
    // Now and then, without a producer.
    std::thread occasional (
        [&]
        {
            // The count goes up after each filed record, also after the last one before stop is
            // seen, so pushed matches the calls. Id 7 cannot clash with the players, whose ids
            // start at 100 or more.
            for (std::uint32_t i = 0; !stop; ++i, ++pushed)
            {
                handler->pushReport (record (7, "B", 1000, 1000, 1000 + i));
                std::this_thread::sleep_for (1ms);
            }
        });
    // The lock goes while they play: the insert thread opens the database
    // and takes records as they come.
    std::thread releasing (
        [&]
        {
            std::this_thread::sleep_for (200ms);
            holder.release();
        });
    std::vector<std::thread> players;
    for (int t = 0; t < threads; ++t)
        players.emplace_back (play);
    for (auto& t : players)
        t.join();
    // The lock file must be free before the next connection opens the database.
    releasing.join();
    // The end comes while another connection holds the database.
    std::optional<WriteTransactionHolder> writer (dbPath);
    stop = true;
    // All filing has to be over before the end is timed, so that pushed is final when compared.
    occasional.join();

    const auto ending = std::chrono::steady_clock::now();
    handler->stopThreads();
    EXPECT_LE (std::chrono::steady_clock::now() - ending, 1s);
    writer.reset();
    const auto stored = (std::int64_t) handler->getNumStoredReports();
    EXPECT_EQ (stored + (std::int64_t) handler->getNumDroppedReports(), pushed.load());
    EXPECT_EQ (storedSeconds (rowsAfterShutdown()), stored);
}

// Lets inserts, uploads, pack name queries and a config store work on one database at once.
// Checked afterwards are that an upload took place, that no row is left claimed and that the last
// saved config value can be read back.
TEST_F (ReportsStress, FilingUploadsQueriesAndTheConfigStoreShareOneDatabase)
{
    signIn();
    openDatabase();
    addClosedRows (12, "C");
    std::atomic<bool> stop { false };
    std::thread filing (
        [&]
        {
            auto producer = handler->makeProducer();
            for (std::uint32_t i = 0; !stop; ++i)
            {
                // A new pack every 100 records closes rows of 50 s.
                const char* pack = (i / 100) % 2 == 0 ? "A" : "B";
                // The ids alternate between 1 and 2, so two rows grow side by side and each change
                // of pack closes both.
                handler->pushReport (*producer, record (1 + i % 2, pack, 1000, 500, 1000 + i));
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    std::thread uploading (
        [&]
        {
            while (!stop)
            {
                // Makes the next upload due every 20 ms of real time.
                time.advance (std::chrono::seconds (361));
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
        });
    std::thread querying (
        [&]
        {
            // Runs through the limits 1 to 5 over and over.
            for (int limit = 1; !stop; limit = limit % 5 + 1)
                handler->getMostRecentlyUsedPackNames (true, false, limit);
        });
    std::atomic<std::int64_t> lastStamp { 0 };
    std::thread storing (
        [&]
        {
            ConfigNamespace store ("n", "u", true, handler->getDatabase());
            for (std::int64_t stamp = 1; !stop; ++stamp)
            {
                store.setItemAndSave (handler->getDatabase(), "k", stamp, stamp);
                // Set only after the save has returned, so it names the last stamp that is in the
                // database. Stamps start at 1, which leaves 0 for nothing saved yet.
                lastStamp = stamp;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    // Until an upload went (or for 5 s at most) and the store saved once,
    // however late its thread is scheduled.
    server.waitForRequests ("/v1/usage_reports", 1, std::chrono::seconds (5));
    for (int waited = 0; lastStamp == 0 && waited < 10000; ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    stop = true;
    for (auto* t : { &filing, &uploading, &querying, &storing })
        t->join();

    EXPECT_GT (server.countRequests ("/v1/usage_reports", "POST"), 0u);
    const auto all = rowsAfterShutdown();
    for (const auto& row : all)
        EXPECT_NE (row.mEntryState, ReportEntry::claimed);
    auto storage = DbStorage::create (dbPath.getFullPathName().toStdString());
    storage->open();
    ConfigNamespace reread ("n", "u", true, *storage);
    // Stops the test if the item is missing, since at() would throw in the next check.
    ASSERT_EQ (reread.mItems.count ("k"), 1u);
    EXPECT_EQ (reread.mItems.at ("k").timestamp, lastStamp.load());
}
} // namespace
