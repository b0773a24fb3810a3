#include "online/services/files/FileHelpers.h"
#include "tests/online/services/AccountTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
using namespace FerroxTest;
using Clock = std::chrono::steady_clock;

const char* const email = "al@example.com";

class AutoLogin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        interactiveSession.clear();
        autoLoginSession.clear();
        server.setClock (&TestClock::read);
        server.setSessionTokenLifetime (std::chrono::minutes (20));
        server.addAccount (email, "pw");
        server.addSharingUser (email, "al");
    }

    void TearDown() override
    {
        interactiveSession.clear();
        autoLoginSession.clear();
    }

    std::shared_ptr<AutoLoginManager> start()
    {
        auto manager = AutoLoginManager::getInstance (plugin);
        EXPECT_TRUE (manager->waitForQueuedJobs (10000));
        return manager;
    }

    void signIn()
    {
        bool verified = false;
        ASSERT_TRUE (onWorker ([&] { return account.sendAuthenticateRequest (email, "pw", false, verified); }).wasOk());
    }

    size_t signIns() const { return server.countRequests ("/v1/login_v2"); }

    void writeSession (const juce::StringArray& fields)
    {
        ASSERT_TRUE (writeEncryptedFields (sessionFile, fields, OnlineSecret::getDefault()).wasOk());
    }

    TestClock clock;
    TestServer server;
    TemporaryFolder temp;
    juce::File folder = toJuceFile (temp.getPath());
    juce::File sessionFile = folder.getChildFile (".sl");
    AccountManager account { folder.getChildFile (".account"),
        std::make_unique<HttpAccountServiceClient> (server.getAccountServiceAddress()) };
    TestPlugin plugin { server.getBaseAddress(), folder, account };
};

TEST_F (AutoLogin, WithoutAnAccountNothingIsSentOrSaved)
{
    auto manager = start();
    ActionLog log;
    manager->addActionListener (&log);
    onWorker ([&] { manager->refreshSession (false); });
    EXPECT_TRUE (log.deliver().isEmpty());
    EXPECT_TRUE (server.getRequests().empty());
    EXPECT_FALSE (sessionFile.exists());
    manager->removeActionListener (&log);
}

TEST_F (AutoLogin, ASignInOfTheAccountSignsTheSessionInOnThePool)
{
    auto manager = start();
    ActionLog log;
    manager->addActionListener (&log);
    signIn();
    ASSERT_TRUE (manager->waitForQueuedJobs (10000));

    EXPECT_EQ (signIns(), 1u);
    const auto session = autoLoginSession.getFields();
    EXPECT_EQ (session.email, email);
    EXPECT_EQ (session.userName, "al");
    EXPECT_EQ (session.productVersion, "1.2.2");
    EXPECT_TRUE (autoLoginSession.isUsable());
    EXPECT_EQ (interactiveSession.getToken(), session.token);
    const auto stored = readEncryptedFields (sessionFile, OnlineSecret::getDefault());
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (*stored, (juce::StringArray { session.token, email, "1.2.2", "al", "false" }));
    EXPECT_EQ (log.deliver(), juce::StringArray { "USER_ID_CHANGED" });

    // The content checks were never requested, so none runs.
    for (const char* path : { "/v1/user_announcements", "/v1/downloadable_packs", "/v1/usage_reports/popular",
             "/v1/product_data_broadcast" })
        EXPECT_EQ (server.countRequests (path), 0u) << path;
    EXPECT_FALSE (manager->AnnouncementManager::isTimerRunning());
    manager->removeActionListener (&log);
}

TEST_F (AutoLogin, RefreshesSignInAgainOnlyWhenTheSessionIsStale)
{
    signIn();
    auto manager = start();
    ASSERT_EQ (signIns(), 1u);

    struct Step
    {
        const char* what;
        std::int64_t advanceMs;
        bool skipExpiryCheck;
        size_t signIns;
    };
    const Step steps[] = {
        { "10 minutes left", 10 * 60'000, false, 1 },
        { "2 minutes left, expiry skipped", 8 * 60'000, true, 1 },
        { "2 minutes left", 0, false, 2 },
        { "fresh again", 60'000, false, 2 },
    };
    for (const auto& s : steps)
    {
        clock.advance (s.advanceMs);
        onWorker ([&] { manager->refreshSession (s.skipExpiryCheck); });
        EXPECT_EQ (signIns(), s.signIns) << s.what;
    }

    // An anonymous session is signed in again on every refresh.
    server.addAccount ("anon@example.com", "pw");
    bool verified = false;
    ASSERT_TRUE (
        onWorker ([&] { return account.sendAuthenticateRequest ("anon@example.com", "pw", false, verified); }).wasOk());
    ASSERT_TRUE (manager->waitForQueuedJobs (10000));
    EXPECT_EQ (signIns(), 3u);
    EXPECT_TRUE (autoLoginSession.getUserName().isEmpty());
    EXPECT_TRUE (interactiveSession.getToken().isEmpty() || interactiveSession.getEmail() == email);
    onWorker ([&] { manager->refreshSession (false); });
    onWorker ([&] { manager->refreshSession (true); });
    EXPECT_EQ (signIns(), 5u);
    // Stored with an empty user name and "true": only the automatic session comes back.
    const auto stored = readEncryptedFields (sessionFile, OnlineSecret::getDefault());
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ ((*stored)[3], "");
    EXPECT_EQ ((*stored)[4], "true");
}

TEST_F (AutoLogin, ANewInstanceRestoresTheSessionWithoutARequest)
{
    signIn();
    {
        auto manager = start();
        ASSERT_EQ (signIns(), 1u);
        EXPECT_EQ (AutoLoginManager::getInstance (plugin), manager);
    }
    const auto token = autoLoginSession.getToken();
    autoLoginSession.clear();
    interactiveSession.clear();
    server.clearRequests();

    auto fresh = start();
    EXPECT_EQ (autoLoginSession.getToken(), token);
    EXPECT_EQ (interactiveSession.getToken(), token);
    EXPECT_TRUE (server.getRequests().empty());

    // After a product update the first refresh signs in again.
    fresh.reset();
    plugin.version = "1.3.0";
    auto updated = start();
    EXPECT_EQ (signIns(), 1u);
    EXPECT_EQ (autoLoginSession.getFields().productVersion, "1.3.0");
}

TEST_F (AutoLogin, SigningOutDropsBothSessionsAndTheFile)
{
    signIn();
    auto manager = start();
    ASSERT_TRUE (sessionFile.existsAsFile());
    ActionLog log;
    manager->addActionListener (&log);
    server.clearRequests();

    account.signOut();
    EXPECT_TRUE (interactiveSession.getToken().isEmpty());
    ASSERT_TRUE (manager->waitForQueuedJobs (10000));
    EXPECT_TRUE (autoLoginSession.getToken().isEmpty());
    EXPECT_FALSE (sessionFile.exists());
    EXPECT_EQ (log.deliver(), juce::StringArray { "USER_ID_CHANGED" });
    EXPECT_TRUE (server.getRequests().empty());
    manager->removeActionListener (&log);

    // A session restored for an account that is gone is dropped at once.
    writeSession ({ TestServer::makeToken ("u", TestClock::read() / 1000 + 3600), email, "1.2.2", "al", "true" });
    manager.reset();
    auto again = start();
    EXPECT_TRUE (autoLoginSession.getToken().isEmpty());
    EXPECT_FALSE (sessionFile.exists());
    EXPECT_TRUE (server.getRequests().empty());
}

TEST_F (AutoLogin, AnAccessTokenCloseToItsEndIsRenewedFirst)
{
    server.setAccessTokenLifetime (std::chrono::minutes (4));
    signIn();
    auto manager = start();
    EXPECT_EQ (server.countRequests ("/account/v1/authenticate"), 2u);
    EXPECT_EQ (signIns(), 1u);
    EXPECT_TRUE (autoLoginSession.isUsable());

    // A failed renewal leaves the session empty, saved so.
    server.script ("POST", "/account/v1/authenticate", answer (500), 1);
    clock.advance (18 * 60'000);
    onWorker ([&] { manager->refreshSession (false); });
    EXPECT_TRUE (autoLoginSession.getToken().isEmpty());
    EXPECT_FALSE (sessionFile.exists());
    EXPECT_EQ (signIns(), 1u);
}

using AutoLoginStress = AutoLogin;

TEST_F (AutoLoginStress, RefreshesFromManyThreadsSignInOnce)
{
    signIn();
    auto manager = start();
    clock.advance (18 * 60'000);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back ([&] { manager->refreshSession (false); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (signIns(), 2u);
    EXPECT_TRUE (autoLoginSession.isUsable());

    std::vector<SyncConfigManager*> made (8);
    threads.clear();
    for (size_t i = 0; i < made.size(); ++i)
        threads.emplace_back ([&, i] { made[i] = manager->getSyncConfigManager(); });
    for (auto& t : threads)
        t.join();
    EXPECT_NE (made[0], nullptr);
    EXPECT_TRUE (std::all_of (made.begin(), made.end(), [&] (auto* m) { return m == made[0]; }));
    EXPECT_EQ (made[0]->getFavouritesPrefix(), "mirelle_oskel_varden");
}

TEST_F (AutoLogin, NeitherStartNorShutdownWaitsForTheNetwork)
{
    signIn();
    auto slow = answer (201);
    slow.delayMs = 10'000;
    server.script ("POST", "/v1/login_v2", slow);

    auto started = Clock::now();
    auto manager = AutoLoginManager::getInstance (plugin);
    EXPECT_LT (Clock::now() - started, std::chrono::milliseconds (500));
    ASSERT_TRUE (server.waitForRequests ("/v1/login_v2", 1, std::chrono::seconds (5)));

    started = Clock::now();
    manager.reset();
    EXPECT_LT (Clock::now() - started, std::chrono::milliseconds (2000));
    EXPECT_TRUE (autoLoginSession.getToken().isEmpty());
}

TEST_F (AutoLogin, TheLastHolderMayLetGoOnThePool)
{
    auto manager = start();
    auto& pool = manager->getThreadPool();
    auto released = std::make_shared<std::promise<void>>();
    auto done = released->get_future();
    pool.addJob (
        [held = std::move (manager), released]() mutable
        {
            held.reset();
            released->set_value();
        });
    EXPECT_EQ (done.wait_for (std::chrono::seconds (5)), std::future_status::ready);
}

//==============================================================================
class SessionFile : public AutoLogin
{
protected:
    void SetUp() override
    {
        AutoLogin::SetUp();
        manager = start();
    }
    void TearDown() override
    {
        manager.reset();
        AutoLogin::TearDown();
    }

    juce::String token() const { return TestServer::makeToken ("user-7", TestClock::read() / 1000 + 3600); }

    std::shared_ptr<AutoLoginManager> manager;
};

TEST_F (SessionFile, SavesFiveFieldsWithTheSameUserFlag)
{
    struct Case
    {
        const char* autoName;
        const char* interactiveName;
        const char* flag;
    };
    for (const auto& c : { Case { "al", "al", "false" }, Case { "al", "bo", "true" }, Case { "al", "", "true" },
             Case { "", "", "true" }, Case { "a|l", "a|l", "false" } })
    {
        autoLoginSession.setFromToken (token(), email, c.autoName);
        autoLoginSession.setProductVersion ("1.2.2");
        interactiveSession.setFromToken (token(), email, c.interactiveName);
        manager->saveSession();
        const auto stored = readEncryptedFields (sessionFile, OnlineSecret::getDefault());
        ASSERT_TRUE (stored.has_value());
        EXPECT_EQ (*stored, (juce::StringArray { token(), email, "1.2.2", c.autoName, c.flag }));
    }

    juce::MemoryBlock first, second;
    readFileToMemoryBlock (sessionFile, first);
    manager->saveSession();
    readFileToMemoryBlock (sessionFile, second);
    EXPECT_EQ (first, second);
    EXPECT_EQ (modeOf (sessionFile), 0600);

    ActionLog log;
    manager->addActionListener (&log);
    autoLoginSession.clear();
    manager->saveSession();
    EXPECT_FALSE (sessionFile.exists());
    EXPECT_EQ (log.deliver(), juce::StringArray { "USER_ID_CHANGED" });
    manager->removeActionListener (&log);
}

TEST_F (SessionFile, LoadsWhatTheFileHolds)
{
    const auto expired = TestServer::makeToken ("user-7", TestClock::read() / 1000 - 60);
    struct Case
    {
        juce::StringArray fields;
        bool autoRestored;
        bool interactiveRestored;
        const char* version;
    };
    const Case cases[] = {
        { { token(), email, "1.0", "al", "false" }, true, true, "1.0" },
        { { token(), email, "1.0", "al", "TRUE" }, true, true, "1.0" },
        { { token(), email, "1.0", "al", "" }, true, true, "1.0" },
        { { token(), email, "1.0", "al", "true" }, true, false, "1.0" },
        { { token(), email, "1.0", "al" }, true, false, "1.0" },
        { { expired, email, "1.0", "al", "false" }, true, true, "1.0" },
        { { "not a token", email, "1.0" }, false, false, "1.0" },
        { { "no bar" }, false, false, "kept" },
    };
    for (const auto& c : cases)
    {
        autoLoginSession.clear();
        interactiveSession.clear();
        autoLoginSession.setProductVersion ("kept");
        writeSession (c.fields);
        manager->loadSession();
        EXPECT_EQ (autoLoginSession.getToken().isNotEmpty(), c.autoRestored) << c.fields.joinIntoString ("|");
        EXPECT_EQ (interactiveSession.getToken().isNotEmpty(), c.interactiveRestored) << c.fields.joinIntoString ("|");
        EXPECT_EQ (autoLoginSession.getFields().productVersion, c.version) << c.fields.joinIntoString ("|");
        if (c.autoRestored)
        {
            EXPECT_EQ (autoLoginSession.getUserId(), "user-7");
            EXPECT_EQ (autoLoginSession.getUserName(), "al");
        }
    }

    // A file made for another path does not decrypt here and restores nothing.
    const auto elsewhere = folder.getChildFile ("elsewhere.sl");
    ASSERT_TRUE (
        writeEncryptedFields (elsewhere, { token(), email, "1.0", "al", "false" }, OnlineSecret::getDefault()).wasOk());
    ASSERT_TRUE (elsewhere.copyFileTo (sessionFile));
    autoLoginSession.clear();
    manager->loadSession();
    EXPECT_TRUE (autoLoginSession.getToken().isEmpty());
}
} // namespace
