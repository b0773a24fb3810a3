#pragma once

#include "online/services/storage/DbStorage.h"
#include "online/services/support/OnlineTime.h"
#include "tests/online/services/AccountTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace FerroxTest
{

/** The online layer's monotonic time while alive: the real clock plus an
    offset the test moves, and sleeps cut to at most 2 ms, so that minutes of
    intervals and seconds of retries pass at once. */
class FastTime : public OnlineTime::Source
{
public:
    FastTime() { OnlineTime::setSource (this); }
    ~FastTime() override { OnlineTime::setSource (nullptr); }

    OnlineTime::Clock::time_point now() override
    {
        return OnlineTime::Clock::now() + std::chrono::milliseconds (offsetMs.load());
    }

    void sleepFor (OnlineTime::Milliseconds duration) override
    {
        sleptMs.fetch_add (duration.count());
        std::this_thread::sleep_for (std::min (duration, OnlineTime::Milliseconds (2)));
    }

    int timerPeriodMs (int nominalMs) override { return nominalTimers ? nominalMs : std::max (1, nominalMs / 100000); }

    void advance (std::chrono::milliseconds by) { offsetMs.fetch_add (by.count()); }

    std::atomic<std::int64_t> offsetMs { 0 };
    std::atomic<std::int64_t> sleptMs { 0 };
    /** Timers keep their periods (hours). */
    std::atomic<bool> nominalTimers { false };
};

/** Standard output written while alive. */
class CapturedOutput
{
public:
    CapturedOutput() { ::testing::internal::CaptureStdout(); }
    ~CapturedOutput()
    {
        if (!taken)
            ::testing::internal::GetCapturedStdout();
    }
    std::string take()
    {
        taken = true;
        return ::testing::internal::GetCapturedStdout();
    }

private:
    bool taken = false;
};

inline std::string readBytes (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), {});
}

inline void writeBytes (const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream (path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::int64_t queryInteger (DbStorage& storage, const char* sql)
{
    const DbStorage::Access access (storage);
    Sqlite::Statement statement (*access, sql);
    return statement.step() ? statement.getInteger (0) : -1;
}

/** Waits for the condition with a generous deadline, delivering the
    message thread's messages meanwhile (the test thread is the message
    thread); true when it holds. */
inline bool pumpUntil (
    const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds (10))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition() && std::chrono::steady_clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return condition();
}

/** The shared account session on the test server, with the fast online
    time and a wall clock the test moves. */
class StoreSession : public ::testing::Test
{
protected:
    static constexpr const char* email = "al@example.com";

    void SetUp() override
    {
        interactiveSession.clear();
        autoLoginSession.clear();
        server.setClock (&TestClock::read);
        server.setSessionTokenLifetime (std::chrono::minutes (600));
        server.addAccount (email, "pw");
        server.addSharingUser (email, "al");
        manager = AutoLoginManager::getInstance (plugin);
        ASSERT_TRUE (manager->waitForQueuedJobs (10000));
    }

    void TearDown() override
    {
        manager.reset();
        interactiveSession.clear();
        autoLoginSession.clear();
    }

    void signIn (const char* who = email)
    {
        bool verified = false;
        ASSERT_TRUE (onWorker ([&] { return account.sendAuthenticateRequest (who, "pw", false, verified); }).wasOk());
        ASSERT_TRUE (manager->waitForQueuedJobs (10000));
        ASSERT_EQ (getAutoLoginSessionEmail(), who);
    }

    FastTime time;
    TestClock clock;
    TestServer server;
    TemporaryFolder temp;
    juce::File folder = toJuceFile (temp.getPath());
    juce::File dbPath = folder.getChildFile (".dbsl");
    AccountManager account { folder.getChildFile (".account"),
        std::make_unique<HttpAccountServiceClient> (server.getAccountServiceAddress()) };
    TestPlugin plugin { server.getBaseAddress(), folder, account };
    std::shared_ptr<AutoLoginManager> manager;
};

} // namespace FerroxTest
