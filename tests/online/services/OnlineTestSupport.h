#pragma once

#include "framework/transport/ServiceTransport.h"
#include "online/services/client/SharelaneClient.h"
#include "online/services/client/SharelanePluginInterface.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestServer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <memory>
#include <string>

namespace FerroxTest
{

/** Special folders in a temporary folder for the whole program, so that
    the private folder and its key file are the test's own. */
class OnlineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = std::make_unique<TemporaryFolder>();
        folder->overrideSpecialFolders();
    }
    void TearDown() override { folder.reset(); }

    static std::filesystem::path getSpecialFolder (const char* name)
    {
        return std::filesystem::path (std::getenv ((std::string ("FERROX_") + name + "_DIR").c_str()));
    }

private:
    std::unique_ptr<TemporaryFolder> folder;
};

/** A wall clock the test moves; set as the online layer's clock while alive. */
class TestClock
{
public:
    explicit TestClock (std::int64_t startMs = 1'800'000'000'000)
    {
        now().store (startMs);
        OnlineClock::setSource (&read);
    }
    ~TestClock() { OnlineClock::setSource (nullptr); }

    void set (std::int64_t ms) { now().store (ms); }
    void advance (std::int64_t ms) { now().fetch_add (ms); }
    static std::int64_t read() { return now().load(); }

private:
    static std::atomic<std::int64_t>& now()
    {
        static std::atomic<std::int64_t> value { 0 };
        return value;
    }
};

inline SharelaneClient::Settings makeTestSettings (
    const std::string& baseAddress, const juce::File& folder, const juce::String& version = "1.2.2")
{
    return SharelaneClient::Settings ("mirelle_oskel_varden", juce::String (baseAddress),
        "Varro Mirelle - Oskel Varden", version, version, folder.getChildFile (".sl"), folder.getChildFile (".dbsl"),
        folder.getChildFile ("img_cache"));
}

/** Runs the call on a thread of its own and waits for it: requests may not
    run on the message thread. */
template <typename Call> auto onWorker (Call&& call)
{
    return std::async (std::launch::async, std::forward<Call> (call)).get();
}

/** A shortened deadline for every request while alive. */
struct ScopedRequestTimeout
{
    explicit ScopedRequestTimeout (int ms) { ServiceRequestLimits::setTimeoutOverrideMs (ms); }
    ~ScopedRequestTimeout() { ServiceRequestLimits::setTimeoutOverrideMs (0); }
};

/** A smaller cap on every answer while alive, which an oversized answer
    reaches quickly, also in sanitizer builds. */
struct ScopedAnswerCap
{
    explicit ScopedAnswerCap (std::size_t bytes) { ServiceRequestLimits::setMaxAnswerBytes (bytes); }
    ~ScopedAnswerCap() { ServiceRequestLimits::setMaxAnswerBytes (ServiceRequestLimits::defaultMaxAnswerBytes); }
};

inline TestServer::Answer answer (
    int status, std::string body = {}, std::vector<std::pair<std::string, std::string>> headers = {})
{
    TestServer::Answer a;
    a.status = status;
    a.body = std::move (body);
    a.headers = std::move (headers);
    return a;
}

inline TestServer::Answer answerOfKind (TestServer::Answer::Kind kind, int status = 200)
{
    TestServer::Answer a;
    a.status = status;
    a.kind = kind;
    return a;
}

inline std::string toStd (const juce::String& s)
{
    return s.toStdString();
}

} // namespace FerroxTest
