#include "online/services/reports/ReportHandler.h"

#include "online/services/storage/ConfigNamespace.h"
#include "online/services/storage/ReportTable.h"
#include "tests/online/services/AccountTestSupport.h"
#include "tests/online/services/StoreTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <nlohmann/json.hpp>

namespace
{
using namespace FerroxTest;
using namespace std::chrono_literals;

class Reports : public StoreSession
{
protected:
    void SetUp() override
    {
        StoreSession::SetUp();
        handler = ReportHandler::getInstance (manager);
    }

    void TearDown() override
    {
        handler.reset();
        StoreSession::TearDown();
    }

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
        handler.reset();
        auto storage = DbStorage::create (dbPath.getFullPathName().toStdString());
        storage->open();
        const DbStorage::Access access (*storage);
        return ReportTable::selectAll (*access);
    }

    std::vector<ReportEntry> rows()
    {
        const DbStorage::Access access (handler->getDatabase());
        return ReportTable::selectAll (*access);
    }

    void waitFor (const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!condition() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (5ms);
        ASSERT_TRUE (condition());
    }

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
            row.mLastCallTstamp = time + i;
            row.mEntryState = ReportEntry::closed;
            ReportTable::insert (*access, row);
        }
    }

    /** No upload in progress and that many rows waiting. */
    bool settled (std::int64_t closed)
    {
        return countState (ReportEntry::claimed) == 0 && countState (ReportEntry::closed) == closed;
    }

    std::int64_t countState (std::int32_t state)
    {
        const DbStorage::Access access (handler->getDatabase());
        return ReportTable::count (*access, state, email);
    }

    /** The items of every upload request, in order. */
    std::vector<nlohmann::json> uploads() const
    {
        std::vector<nlohmann::json> bodies;
        for (const auto& body : server.getUsageReports())
            bodies.push_back (nlohmann::json::parse (body));
        return bodies;
    }

    void openDatabase() { handler->getDatabase().open(); }

    std::shared_ptr<ReportHandler> handler;
};

TEST_F (Reports, RecordsOfAnInstanceBecomeRowsClosedAtAChangeAtTheLengthLimitAndAtShutdown)
{
    {
        auto producer = handler->makeProducer();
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
        for (const auto& r : records)
            EXPECT_TRUE (handler->pushReport (*producer, r));
    }

    const auto all = rowsAfterShutdown();
    struct Expected
    {
        std::uint32_t instance;
        const char* pack;
        const char* mail;
        std::uint32_t usec, samples;
        std::int64_t first, last;
    };
    const std::vector<Expected> expected {
        { 1, "A", email, 3'000'000, 144000, 1000, 3000 },
        { 2, "A", "other@example.com", 1'000'000, 1'000'000, 1100, 1100 },
        { 2, "A", "other@example.com", 1'000'000, 44100, 1200, 1200 },
        { 4, "L", email, 1'500'001'000, 1'500'001, 5000, 5000 },
        { 4, "L", email, 2'000'000, 2000, 6000, 6000 },
    };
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

TEST_F (Reports, TheFirstRecordInsertsAnOpenRowAndTotalsReachTheTableAtThePeriodicWrite)
{
    openDatabase();
    auto producer = handler->makeProducer();
    handler->pushReport (*producer, record (9, "A", 44100, 512, 1000));
    waitFor ([&] { return rows().size() == 1; });
    EXPECT_EQ (rows()[0].mEntryState, ReportEntry::open);
    EXPECT_EQ (rows()[0].mTotalNumSamples, 512u);
    EXPECT_EQ (rows()[0].mTotalUsec, 11609u);
    EXPECT_EQ (rows()[0].mInitialTstamp, 1000);
    EXPECT_EQ (rows()[0].mLastCallTstamp, 1000);

    // The total is computed from the summed frames, not summed per block.
    time.advance (301s);
    handler->pushReport (*producer, record (9, "A", 44100, 512, 2000));
    waitFor ([&] { return rows()[0].mTotalNumSamples == 1024u; });
    EXPECT_EQ (rows()[0].mTotalUsec, 23219u);
    EXPECT_EQ (rows()[0].mLastCallTstamp, 2000);
    EXPECT_EQ (rows()[0].mInitialTstamp, 1000);

    // Within the next 300 s the totals stay in memory.
    handler->pushReport (*producer, record (9, "A", 44100, 512, 3000));
    std::this_thread::sleep_for (100ms);
    EXPECT_EQ (rows()[0].mTotalNumSamples, 1024u);
    EXPECT_EQ (rows().size(), 1u);
}

TEST_F (Reports, InstanceIdsAreConsecutiveFromARandomStart)
{
    const auto first = handler->nextPluginInstanceId();
    EXPECT_GE (first, 100u);
    EXPECT_LE (first, 999999u);
    EXPECT_EQ (handler->nextPluginInstanceId(), first + 1);
}

TEST_F (Reports, ClosedRowsOfTheSessionGoUpInBatchesOfAtLeastTenAndAtMostFifty)
{
    signIn();
    openDatabase();
    addClosedRows (9, "A");
    addClosedRows (20, "B", "other@example.com");
    time.advance (361s);
    std::this_thread::sleep_for (300ms);
    EXPECT_EQ (server.countRequests ("/v1/usage_reports", "POST"), 0u);

    // The tenth row goes at the next count, 15 s on.
    addClosedRows (1, "A");
    addClosedRows (51, "C", email, 5000);
    time.advance (16s);
    ASSERT_TRUE (server.waitForRequests ("/v1/usage_reports", 1, 10s));
    waitFor ([&] { return settled (11); });
    auto sent = uploads();
    ASSERT_EQ (sent.size(), 1u);
    ASSERT_TRUE (sent[0].is_array());
    EXPECT_EQ (sent[0].size(), 50u);
    EXPECT_EQ (sent[0][0]["pack_name"], "A");
    EXPECT_EQ (sent[0][0]["total_usec"], 2'000'000);
    EXPECT_EQ (sent[0][0]["initial_tstamp"], 1000);

    // The rest waits out the 360 s after the request.
    time.advance (30s);
    std::this_thread::sleep_for (200ms);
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

TEST_F (Reports, AFailedUploadLeavesTheRowsForTheNextPassWithoutDoubles)
{
    signIn();
    openDatabase();
    addClosedRows (12, "A");
    const ScopedRequestTimeout timeout (500);
    auto slow = answer (200, "{}");
    slow.delayMs = 1500;
    // The latest script answers first.
    server.script ("POST", "/v1/usage_reports", slow, 1);
    server.script ("POST", "/v1/usage_reports", answerOfKind (TestServer::Answer::Kind::dropped), 1);
    server.script ("POST", "/v1/usage_reports", answer (500, R"({"detail":"down"})"), 1);
    for (size_t failure = 1; failure <= 3; ++failure)
    {
        time.advance (361s);
        ASSERT_TRUE (server.waitForRequests ("/v1/usage_reports", failure, 10s));
        std::this_thread::sleep_for (50ms);
        waitFor ([&] { return settled (12); });
    }
    time.advance (361s);
    ASSERT_TRUE (server.waitForRequests ("/v1/usage_reports", 4, 10s));
    waitFor ([&] { return countState (ReportEntry::uploaded) == 1; });
    EXPECT_EQ (countState (ReportEntry::closed), 0);
    ASSERT_EQ (uploads().size(), 1u);
    EXPECT_EQ (uploads()[0].size(), 12u);
}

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
    for (const auto& c : std::vector<Case> { { true, false, 2, { "A", "B" } },
             { false, true, -1, { "A", "B", "C", "" } }, { false, false, 5, {} }, { true, true, 0, {} } })
        EXPECT_EQ (handler->getMostRecentlyUsedPackNames (c.first, c.second, c.limit), c.names) << c.limit;

    // The answer is kept until the handler inserts a row, and only for the
    // account it was read for.
    addClosedRows (1, "E", email, 99999);
    EXPECT_EQ (handler->getMostRecentlyUsedPackNames (false, true, 100).size(), 4u);
    auto producer = handler->makeProducer();
    handler->pushReport (*producer, record (1, "F", 48000, 48, 100000));
    waitFor ([&] { return handler->getMostRecentlyUsedPackNames (false, true, 100).front() == "F"; });
    EXPECT_EQ (handler->getMostRecentlyUsedPackNames (false, true, 100).size(), 6u);
    autoLoginSession.clear();
    EXPECT_TRUE (handler->getMostRecentlyUsedPackNames (false, true, 100).empty());
}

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
    EXPECT_EQ (accepted.load() + (std::int64_t) handler->getNumDroppedReports(), 2 * perThread);
}

} // namespace

namespace
{
class ReportsStress : public Reports
{
};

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
                handler->pushReport (*producer, record (1 + i % 2, pack, 1000, 500, 1000 + i));
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    std::thread uploading (
        [&]
        {
            while (!stop)
            {
                time.advance (std::chrono::seconds (361));
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
        });
    std::thread querying (
        [&]
        {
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
    ASSERT_EQ (reread.mItems.count ("k"), 1u);
    EXPECT_EQ (reread.mItems.at ("k").timestamp, lastStamp.load());
}
} // namespace
