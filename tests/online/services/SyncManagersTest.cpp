#include "online/services/account/AutoLoginManager.h"
#include "tests/online/services/StoreTestSupport.h"

#include <nlohmann/json.hpp>
#include <set>

namespace
{
using namespace FerroxTest;
using namespace std::chrono_literals;
using Json = nlohmann::json;

const std::string packFavourites = "mirelle_oskel_varden_artist_pack_favourites";
const std::string presetFavourites = "mirelle_oskel_varden_artist_preset_favourites";
const char* const syncPath = "/v1/user_config_sync";

class SyncConfig : public StoreSession
{
protected:
    std::optional<ConfigNamespace> find (const std::string& name)
    {
        for (auto& ns : sync->getNamespaces())
            if (ns.mNamespace == name)
                return ns;
        return std::nullopt;
    }

    bool dirty (const std::string& name)
    {
        const auto ns = find (name);
        return ns.has_value() && ns->mDirty;
    }

    /** The namespaces of the n-th sync request (from 1), by name. */
    std::map<std::string, Json> sent (size_t n)
    {
        const auto requests = server.getRequests (syncPath);
        std::map<std::string, Json> byName;
        if (n == 0 || requests.size() < n)
            return byName;
        for (const auto& ns : Json::parse (requests[n - 1].body))
            byName[ns["name"].get<std::string>()] = ns["items"];
        return byName;
    }

    static std::set<std::string> names (const std::map<std::string, Json>& namespaces)
    {
        std::set<std::string> result;
        for (const auto& [name, items] : namespaces)
            result.insert (name);
        return result;
    }

    size_t requests() const { return server.countRequests (syncPath); }

    /** Waits for the n-th request and for the worker to be back in its
        waiting loop (it sleeps again only once the cycle is applied). */
    void waitForCycle (size_t n)
    {
        ASSERT_TRUE (server.waitForRequests (syncPath, n, 10s));
        const auto slept = time.sleptMs.load();
        ASSERT_TRUE (pumpUntil ([&] { return time.sleptMs.load() > slept; }));
    }

    /** No request for a while of real time. */
    void expectNoRequestBeyond (size_t n)
    {
        pumpUntil ([] { return false; }, 300ms);
        EXPECT_EQ (requests(), n);
    }

    SyncConfigManager* sync = nullptr;
};

TEST_F (SyncConfig, WithNobodySignedInItHoldsNothingUntilTheSessionNamesAUser)
{
    sync = manager->getSyncConfigManager();
    EXPECT_TRUE (sync->getNamespaces().empty());
    sync->setNamespaceItem ("local_def", "k", 1);
    EXPECT_FALSE (sync->hasNamespace ("local_def"));
    time.advance (200s);
    expectNoRequestBeyond (0);

    // The sign-in's "USER_ID_CHANGED" loads the three namespaces; the first
    // cycle follows at once and sends the synchronised two only.
    signIn();
    ASSERT_TRUE (pumpUntil ([&] { return sync->getNamespaces().size() == 3; }));
    EXPECT_TRUE (sync->hasNamespace ("local_def"));
    EXPECT_FALSE (find ("local_def")->mSyncEnabled);
    EXPECT_TRUE (find (packFavourites)->mSyncEnabled);
    waitForCycle (1);
    EXPECT_EQ (names (sent (1)), (std::set<std::string> { packFavourites, presetFavourites }));
    EXPECT_FALSE (dirty (packFavourites));
    EXPECT_FALSE (dirty (presetFavourites));
    EXPECT_TRUE (dirty ("local_def"));
    EXPECT_EQ (find (packFavourites)->mUserId, autoLoginSession.getUserId().toStdString());
}

TEST_F (SyncConfig, ChangesGoOutOnceTheIntervalHasPassedAndAFailureWaitsForTheNext)
{
    signIn();
    sync = manager->getSyncConfigManager();
    waitForCycle (1);

    // Within 120 s of the cycle a change waits.
    sync->setNamespaceItem (packFavourites, "k", "v");
    const auto stamped = TestClock::read();
    EXPECT_TRUE (dirty (packFavourites));
    time.advance (119s);
    expectNoRequestBeyond (1);
    time.advance (2s);
    waitForCycle (2);
    ASSERT_EQ (names (sent (2)), std::set<std::string> { packFavourites });
    EXPECT_EQ (
        sent (2)[packFavourites].dump(), R"({"k":{"timestamp":)" + std::to_string (stamped) + R"(,"value":"v"}})");
    EXPECT_FALSE (dirty (packFavourites));

    // A failed request (error status, malformed answer) leaves the mark;
    // the next attempt comes 120 s after the failed one, not sooner.
    for (const auto& failure :
        { answer (500, R"({"detail":"down"})"), answerOfKind (TestServer::Answer::Kind::malformed) })
    {
        const auto before = requests();
        server.script ("POST", syncPath, failure, 1);
        sync->setNamespaceItem (packFavourites, "k2", before);
        time.advance (121s);
        waitForCycle (before + 1);
        EXPECT_TRUE (dirty (packFavourites));
        time.advance (119s);
        expectNoRequestBeyond (before + 1);
        time.advance (2s);
        waitForCycle (before + 2);
        EXPECT_EQ (sent (before + 2)[packFavourites]["k2"]["value"], before);
        EXPECT_FALSE (dirty (packFavourites));
    }
    // Nothing changed: no request, however long.
    const auto total = requests();
    time.advance (1000s);
    expectNoRequestBeyond (total);
}

TEST_F (SyncConfig, AnswersAreMergedByTimestampAndUnansweredNamespacesCountAsAccepted)
{
    signIn();
    sync = manager->getSyncConfigManager();
    waitForCycle (1);
    sync->setNamespaceItem (packFavourites, "k", "local");
    const auto stamped = TestClock::read();
    time.advance (121s);
    waitForCycle (2);

    // A message differing in case does nothing; the exact one reloads and
    // marks every namespace changed, for the same user too.
    manager->sendActionMessage ("user_id_changed");
    pumpUntil ([] { return false; }, 100ms);
    EXPECT_FALSE (dirty (packFavourites));
    manager->sendActionMessage ("USER_ID_CHANGED");
    ASSERT_TRUE (pumpUntil ([&] { return dirty (packFavourites) && dirty (presetFavourites); }));
    EXPECT_EQ (find (packFavourites)->mItems.at ("k").value, "local");

    // The answer: the same timestamp with another value (kept local), a new
    // item (taken, so changed again), a namespace that is not loaded; the
    // preset favourites are left out (accepted).
    const Json reply = Json::array ({ { { "name", packFavourites },
                                          { "items",
                                              { { "k", { { "timestamp", stamped }, { "value", "server" } } },
                                                  { "n", { { "timestamp", 5 }, { "value", "new" } } } } } },
        { { "name", "elsewhere" }, { "items", { { "x", { { "timestamp", 1 }, { "value", 1 } } } } } } });
    server.script ("POST", syncPath, answer (200, reply.dump()), 1);
    time.advance (121s);
    waitForCycle (3);
    EXPECT_EQ (names (sent (3)), (std::set<std::string> { packFavourites, presetFavourites }));
    const auto merged = find (packFavourites);
    EXPECT_EQ (merged->mItems.at ("k").value, "local");
    EXPECT_EQ (merged->mItems.at ("n").value, "new");
    EXPECT_TRUE (merged->mDirty);
    EXPECT_FALSE (dirty (presetFavourites));
    EXPECT_FALSE (sync->hasNamespace ("elsewhere"));

    // The taken item goes back next time; a later timestamp replaces.
    const Json later = Json::array ({ { { "name", packFavourites },
        { "items", { { "k", { { "timestamp", stamped + 1 }, { "value", "srv" } } } } } } });
    server.script ("POST", syncPath, answer (200, later.dump()), 1);
    time.advance (121s);
    waitForCycle (4);
    EXPECT_EQ (names (sent (4)), std::set<std::string> { packFavourites });
    EXPECT_EQ (sent (4)[packFavourites]["n"]["value"], "new");
    EXPECT_EQ (find (packFavourites)->mItems.at ("k").value, "srv");

    // What the merge took is in the database: a reload brings it back.
    manager->sendActionMessage ("USER_ID_CHANGED");
    ASSERT_TRUE (pumpUntil ([&] { return dirty (presetFavourites); }));
    EXPECT_EQ (find (packFavourites)->mItems.at ("k").value, "srv");
    EXPECT_EQ (find (packFavourites)->mItems.at ("n").value, "new");
}

TEST_F (SyncConfig, AReloadWaitsForTheDatabaseOffTheMessageThread)
{
    signIn();
    sync = manager->getSyncConfigManager();
    waitForCycle (1);

    // Another connection holds the file for 1.5 s.
    auto other = DbStorage::create (dbPath.getFullPathName().toStdString());
    other->open();
    std::atomic<bool> holding { false };
    std::thread holder (
        [&]
        {
            const DbStorage::Access access (*other);
            access->execute ("BEGIN EXCLUSIVE");
            holding = true;
            std::this_thread::sleep_for (1500ms);
            access->execute ("COMMIT");
        });
    while (!holding)
        std::this_thread::yield();

    manager->sendActionMessage ("USER_ID_CHANGED");
    const auto started = std::chrono::steady_clock::now();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_LT (std::chrono::steady_clock::now() - started, 1000ms);
    holder.join();
    EXPECT_TRUE (pumpUntil ([&] { return dirty (packFavourites) && dirty (presetFavourites); }));
}

TEST_F (SyncConfig, SigningOutEmptiesTheSetAndEachUserGetsTheirOwnRowsBack)
{
    server.addAccount ("bo@example.com", "pw");
    server.addSharingUser ("bo@example.com", "bo");
    signIn();
    sync = manager->getSyncConfigManager();
    sync->setNamespaceItem ("local_def", "k", "al's");

    account.signOut();
    ASSERT_TRUE (manager->waitForQueuedJobs (10000));
    ASSERT_TRUE (pumpUntil ([&] { return sync->getNamespaces().empty(); }));
    sync->setNamespaceItem ("local_def", "k", "nobody's");

    for (const auto& [who, expected] : { std::pair { "bo@example.com", Json() }, std::pair { email, Json ("al's") } })
    {
        signIn (who);
        const auto user = autoLoginSession.getUserId().toStdString();
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                const auto local = find ("local_def");
                return local.has_value() && local->mUserId == user;
            }))
            << who;
        const auto local = find ("local_def");
        EXPECT_EQ (local->mItems.count ("k") ? local->mItems.at ("k").value : Json(), expected) << who;
    }
    // A namespace that is not loaded is ignored without a word.
    CapturedOutput output;
    sync->setNamespaceItem ("not_loaded", "k", 1);
    EXPECT_FALSE (sync->hasNamespace ("not_loaded"));
    EXPECT_EQ (output.take(), "");
}

TEST_F (SyncConfig, TheSessionEndsWithoutWaitingForARequestInFlight)
{
    signIn();
    auto slow = answer (200, "[]");
    slow.delayMs = 8000;
    server.script ("POST", syncPath, slow);
    sync = manager->getSyncConfigManager();
    ASSERT_TRUE (server.waitForRequests (syncPath, 1, 10s));

    const auto started = std::chrono::steady_clock::now();
    manager.reset();
    EXPECT_LT (std::chrono::steady_clock::now() - started, 4s);

    // The marks stayed in the database, unharmed.
    auto storage = DbStorage::create (dbPath.getFullPathName().toStdString());
    storage->open();
    EXPECT_EQ (queryInteger (*storage, "SELECT COUNT(*) FROM config_namespaces"), 3);
    server.clearScripts();
}

//==============================================================================
/** The four content managers' checks. The timers keep their periods
    (hours) unless a test shortens them. */
class ContentChecks : public StoreSession
{
protected:
    void SetUp() override
    {
        time.nominalTimers = true;
        StoreSession::SetUp();
        manager->addActionListener (&log);
    }

    void TearDown() override
    {
        manager->removeActionListener (&log);
        StoreSession::TearDown();
    }

    bool jobsDone() { return manager->waitForQueuedJobs (10000); }

    /** The action messages delivered so far that name the message. */
    int delivered (const char* message)
    {
        log.deliver();
        int n = 0;
        for (const auto& m : log.messages)
            n += m == message ? 1 : 0;
        return n;
    }

    bool waitDelivered (const char* message, int n)
    {
        return pumpUntil ([&] { return delivered (message) >= n; });
    }

    std::optional<Json> localItem (const char* key)
    {
        auto* sync = manager->getSyncConfigManager();
        for (const auto& ns : sync->getNamespaces())
            if (ns.mNamespace == "local_def" && ns.mItems.count (key) != 0)
                return ns.mItems.at (key).value;
        return std::nullopt;
    }

    /** Slow answers keep the first job running while further requests come. */
    void slowDown (const char* path)
    {
        auto slow = answer (200, "[]");
        slow.delayMs = 300;
        server.script ("GET", path, slow, 1);
    }

    ActionLog log;
};

const char* const announcementsPath = "/v1/user_announcements";
const std::string announcements = R"([
    {"id":"a1","notification_type":"downloadable_pack","seen":false,"version":1,"entity_metadata":{},"filename_in_bucket":"f1"},
    {"id":"a2","notification_type":"downloadable_pack","seen":true,"version":1,"entity_metadata":{},"filename_in_bucket":"f2"},
    {"id":"a3","notification_type":"downloadable_pack","seen":false,"version":2,"entity_metadata":{},"filename_in_bucket":"f3"}])";

TEST_F (ContentChecks, InactiveManagersIgnoreTheSignInAndRequestNothing)
{
    signIn();
    manager->AnnouncementManager::onAccountSignedIn();
    manager->DownloadableContentManager::onAccountSignedIn();
    manager->PopularPacksManager::onAccountSignedIn();
    manager->ProductDataBroadcastManager::onAccountSignedIn();
    ASSERT_TRUE (jobsDone());
    for (const char* path :
        { announcementsPath, "/v1/downloadable_packs", "/v1/usage_reports/popular", "/v1/product_data_broadcast" })
        EXPECT_EQ (server.countRequests (path), 0u) << path;
    EXPECT_FALSE (manager->AnnouncementManager::isTimerRunning());
    EXPECT_FALSE (manager->DownloadableContentManager::isTimerRunning());
    EXPECT_FALSE (manager->AnnouncementManager::isActive());
    EXPECT_FALSE (manager->PopularPacksManager::isActive());
}

TEST_F (ContentChecks, AnnouncementsCountTheUnseenKeepOneJobAndMarkSeenThenCheckAgain)
{
    signIn();
    server.setAnnouncements (announcements);
    slowDown (announcementsPath);
    manager->requestNotificationCheck (true);
    manager->requestNotificationCheck (true);
    ASSERT_TRUE (jobsDone());
    EXPECT_EQ (server.countRequests (announcementsPath), 1u);
    EXPECT_TRUE (manager->AnnouncementManager::isTimerRunning());
    EXPECT_EQ (manager->AnnouncementManager::getTimerInterval(), 28'800'000);
    // The slow answer was "[]": nothing yet.
    EXPECT_EQ (manager->getNumUnseenNotifications(), 0);
    EXPECT_TRUE (manager->areNotificationsReceived());
    EXPECT_TRUE (waitDelivered ("NUM_NOTIFICATIONS_UPDATED", 1));

    manager->requestNotificationCheck (true);
    ASSERT_TRUE (jobsDone());
    EXPECT_EQ (manager->getNumUnseenNotifications(), 2);
    ASSERT_EQ (manager->getNotifications().size(), 3u);
    EXPECT_EQ (manager->getNotifications()[2].id, "a3");

    // Mark-seen sends the unseen ones, then a check follows on the pool.
    manager->markAllNotificationsSeen();
    ASSERT_TRUE (jobsDone());
    ASSERT_TRUE (jobsDone());
    const auto seen = server.getRequests ("/v1/user_announcements/seen");
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (Json::parse (seen[0].body),
        Json::parse (
            R"([{"id":"a1","notification_type":"downloadable_pack"},{"id":"a3","notification_type":"downloadable_pack"}])"));
    EXPECT_EQ (server.countRequests (announcementsPath), 3u);

    // A failure after a success empties the list, silently; the message
    // still goes and the received flag stays.
    for (const auto& failure :
        { answer (500, R"({"detail":"down"})"), answerOfKind (TestServer::Answer::Kind::malformed),
            answer (200, R"([{"id":"x","notification_type":"nonsense"}])") })
    {
        server.script ("GET", announcementsPath, failure, 1);
        const int before = delivered ("NUM_NOTIFICATIONS_UPDATED");
        CapturedOutput output;
        manager->requestNotificationCheck (true);
        ASSERT_TRUE (jobsDone());
        EXPECT_EQ (output.take(), "");
        EXPECT_EQ (manager->getNumUnseenNotifications(), 0);
        EXPECT_TRUE (manager->getNotifications().empty());
        EXPECT_TRUE (manager->areNotificationsReceived());
        EXPECT_TRUE (waitDelivered ("NUM_NOTIFICATIONS_UPDATED", before + 1));
        // Back to the full list for the next failure.
        manager->requestNotificationCheck (true);
        ASSERT_TRUE (jobsDone());
        ASSERT_EQ (manager->getNumUnseenNotifications(), 2);
    }

    // An active manager checks at every sign-in.
    const auto checks = server.countRequests (announcementsPath);
    signIn();
    ASSERT_TRUE (jobsDone());
    EXPECT_EQ (server.countRequests (announcementsPath), checks + 1);
}

TEST_F (ContentChecks, TheTimersCheckAgainAfterTheirPeriod)
{
    time.nominalTimers = false;
    signIn();
    manager->requestNotificationCheck (true);
    manager->requestDownloadableContentCheck (true);
    EXPECT_EQ (manager->AnnouncementManager::getTimerInterval(), OnlineTime::timerPeriodMs (28'800'000));
    EXPECT_EQ (manager->DownloadableContentManager::getTimerInterval(), OnlineTime::timerPeriodMs (86'400'000));
    EXPECT_TRUE (pumpUntil ([&] { return server.countRequests (announcementsPath) >= 3; }));
    EXPECT_TRUE (pumpUntil ([&] { return server.countRequests ("/v1/downloadable_packs") >= 2; }));
}

TEST_F (ContentChecks, DownloadablePacksAreReplacedByEachCheckAndEmptiedByAFailure)
{
    signIn();
    server.setDownloadablePacks (
        R"([{"id":"p1","title":"One","version":3,"entity_metadata":{"k":1},"_filename_in_bucket":"b1"},
        {"id":"p2","title":"Two","version":1,"entity_metadata":null,"_filename_in_bucket":"b2"}])");
    slowDown ("/v1/downloadable_packs");
    manager->requestDownloadableContentCheck (true);
    manager->requestDownloadableContentCheck (true);
    ASSERT_TRUE (jobsDone());
    EXPECT_EQ (server.countRequests ("/v1/downloadable_packs"), 1u);
    EXPECT_EQ (manager->DownloadableContentManager::getTimerInterval(), 86'400'000);
    EXPECT_TRUE (manager->getDownloadablePacks().empty());

    manager->requestDownloadableContentCheck (true);
    ASSERT_TRUE (jobsDone());
    ASSERT_EQ (manager->getDownloadablePacks().size(), 2u);
    EXPECT_EQ (manager->getDownloadablePacks()[0].filename_in_bucket, "b1");
    EXPECT_EQ (manager->getDownloadablePacks()[0].entity_metadata, Json ({ { "k", 1 } }));

    server.script ("GET", "/v1/downloadable_packs", answerOfKind (TestServer::Answer::Kind::dropped), 1);
    CapturedOutput output;
    manager->requestDownloadableContentCheck (true);
    ASSERT_TRUE (jobsDone());
    EXPECT_EQ (output.take(), "");
    EXPECT_TRUE (manager->getDownloadablePacks().empty());
    EXPECT_TRUE (manager->isContentReceived());
    EXPECT_TRUE (waitDelivered ("DOWNLOADABLE_CONTENT_UPDATED", 3));
}

TEST_F (ContentChecks, PopularPacksAreStoredAsTheyCameAndKeptThroughAFailure)
{
    signIn();
    const auto packs = Json::parse (R"([{"pack_name":"A","count":3},{"pack_name":"\u00e4","count":1}])");
    server.setPopularPacks (packs.dump());
    manager->requestPopularPacksCheck (true);
    ASSERT_TRUE (jobsDone());
    EXPECT_EQ (localItem ("sl_popular_packs"), packs);

    server.script ("GET", "/v1/usage_reports/popular", answer (500, R"({"detail":"down"})"), 1);
    CapturedOutput output;
    manager->requestPopularPacksCheck (true);
    ASSERT_TRUE (jobsDone());
    EXPECT_EQ (output.take(), "");
    EXPECT_EQ (localItem ("sl_popular_packs"), packs);
    EXPECT_TRUE (waitDelivered ("POPULAR_PACKS_UPDATED", 2));

    // "local_def" is never sent.
    time.advance (200s);
    pumpUntil ([] { return false; }, 200ms);
    for (const auto& request : server.getRequests (syncPath))
        EXPECT_EQ (request.body.find ("local_def"), std::string::npos);
}

TEST_F (ContentChecks, ProductDataIsStoredInItsFormAndAFailureStoresNullWithTheError)
{
    signIn();
    server.setProductData (R"({"namespace":"assistant","value":42,"last_modified":5000,"expire_in_seconds":3600})");
    manager->requestAssistantBroadcastDataCheck (true);
    ASSERT_TRUE (jobsDone());
    const auto stored = localItem ("sl_assistant_broadcast_data");
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (
        stored->dump(), R"({"_namespace":"assistant","expire_in_seconds":3600,"last_modified":5000,"value":42})");
    EXPECT_FALSE (manager->getLastError().has_value());

    server.script ("GET", "/v1/product_data_broadcast", answer (500, R"({"detail":"Down for now"})"), 1);
    CapturedOutput output;
    manager->requestAssistantBroadcastDataCheck (true);
    ASSERT_TRUE (jobsDone());
    EXPECT_EQ (output.take(), "");
    EXPECT_EQ (localItem ("sl_assistant_broadcast_data"), Json());
    ASSERT_TRUE (manager->getLastError().has_value());
    EXPECT_EQ (*manager->getLastError(), "Unexpected server error. Please try again later.");

    manager->requestAssistantBroadcastDataCheck (true);
    ASSERT_TRUE (jobsDone());
    EXPECT_FALSE (manager->getLastError().has_value());
    EXPECT_TRUE (localItem ("sl_assistant_broadcast_data")->is_object());
    EXPECT_TRUE (waitDelivered ("ASSISTANT_BROADCAST_DATA_UPDATED", 3));
}

TEST_F (ContentChecks, WithNobodySignedInNothingIsStoredButTheMessagesGo)
{
    manager->requestPopularPacksCheck (true);
    manager->requestAssistantBroadcastDataCheck (true);
    ASSERT_TRUE (jobsDone());
    EXPECT_TRUE (manager->getSyncConfigManager()->getNamespaces().empty());
    EXPECT_TRUE (waitDelivered ("POPULAR_PACKS_UPDATED", 1));
    EXPECT_TRUE (waitDelivered ("ASSISTANT_BROADCAST_DATA_UPDATED", 1));
}

TEST_F (ContentChecks, AJobWhoseStoreFailsEndsWithOneLineAndLetsTheNextCheckQueue)
{
    signIn();
    // A folder where the database file belongs: the store cannot open it.
    ASSERT_TRUE (dbPath.createDirectory());
    ASSERT_TRUE (dbPath.getChildFile ("x").create());
    CapturedOutput output;
    manager->requestPopularPacksCheck (true);
    ASSERT_TRUE (jobsDone());
    EXPECT_FALSE (manager->PopularPacksManager::isCheckPending());
    manager->requestPopularPacksCheck (true);
    ASSERT_TRUE (jobsDone());
    const auto printed = output.take();
    EXPECT_EQ (server.countRequests ("/v1/usage_reports/popular"), 2u);
    EXPECT_EQ (std::count (printed.begin(), printed.end(), '\n'), 2) << printed;
    EXPECT_EQ (printed.find ("pw"), std::string::npos);
}

} // namespace
