/*
 * Runs the account and Sharelane clients against a local test server, first through a table of
 * failures and then through whole flows. In the table, every kind of failure meets every kind of
 * operation, and each pair is checked for its message, its duration, a responsive message thread,
 * bounded memory and untouched files. The flows cover sign-in, restoring a session, upload, a
 * revoked token and the absence of secrets in logs and files. The two sessions are shared by the
 * whole process, so the fixtures clear them around each test. Requests have to run on a worker,
 * because the client refuses them on the message thread, where the tests run.
 */
#include "online/services/client/ServiceAddresses.h"
#include "online/services/files/FileHelpers.h"
#include "online/services/files/PrivateFiles.h"
#include "tests/online/services/AccountTestSupport.h"
#include "tests/support/MessageGapTimer.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace
{
using namespace FerroxTest;
using Clock = std::chrono::steady_clock;
using Kind = TestServer::Answer::Kind;

const char* const email = "al@example.com";
// The last test searches all output and files for this text, so it must be something that would
// not turn up there by chance.
const char* const password = "pw-Secret-123";

/** Runs the call on a worker while the message thread goes on with its
    loop; answers the call's result and the longest timer gap. */
template <typename Call> auto besideTheMessageLoop (Call&& call, double& maxGapMs)
{
    // Started on the message thread before the call, so that the gaps are measured over its whole
    // length.
    MessageGapTimer timer;
    auto future = std::async (std::launch::async, std::forward<Call> (call));
    // A wait of 0 ms just asks whether the call is done. Blocking in get() instead would stop the
    // message loop, and the measured gap would be the test's own doing.
    while (future.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // Gives the timer the chance to fire once more after the call, so that a delay at its very end
    // is counted as well.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    maxGapMs = timer.getMaxGapMs();
    // Also throws again here whatever the call threw on its worker.
    return future.get();
}

// Reads the resident size from the line that Linux writes as, say, "VmRSS:   12345 kB". Dropping
// the first 6 characters leaves the number, whose reading skips the blanks and stops before the
// unit, giving 12345. Without such a line the result is 0.
long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmRSS:", 0) == 0)
        {
            long kilobytes = 0;
            std::istringstream (line.substr (6)) >> kilobytes;
            return kilobytes;
        }
    return 0;
}

// Lets a server choose a port and then ends it, so nothing listens at the address returned and a
// connection is refused instead of timing out.
std::string deadAddress()
{
    int port = 0;
    {
        TestServer gone;
        port = gone.getPort();
    }
    return "http://127.0.0.1:" + std::to_string (port);
}

//==============================================================================
enum class Scenario
{
    serverDown,
    unauthorised,
    serverError,
    malformed,
    oversized,
    slow
};

enum class Operation
{
    accountSignIn,
    sessionSignIn,
    backgroundRequest,
    upload
};

struct FailureCase
{
    Scenario scenario;
    Operation operation;
    /** The result's message; "" for success; null where the operation
        reports nothing (the session's sign-in). */
    const char* message;
};

// Short names for the client's own texts, which keep the table of cases readable and in step with
// the client.
const char* const connection = SharelaneClient::connectionFailureMessage;
const char* const unexpected = SharelaneClient::unexpectedResponseMessage;
const char* const serverError = SharelaneClient::serverErrorMessage;

// One test for each row of failureCases(), each with a server and a folder of its own.
class FailureTable : public ::testing::TestWithParam<FailureCase>
{
protected:
    // The sessions outlive a test, so what an earlier one left there would change which requests
    // are made. TearDown clears them again for tests that do not use this fixture.
    void SetUp() override
    {
        interactiveSession.clear();
        autoLoginSession.clear();
        server.addAccount (email, password);
        server.addSharingUser (email, "al");
    }
    void TearDown() override
    {
        interactiveSession.clear();
        autoLoginSession.clear();
    }

    // Builds what the server is to answer in a scenario. For serverDown there is nothing to
    // answer; the test does not script it, and the empty answer just completes the function.
    TestServer::Answer failingAnswer (Scenario s)
    {
        switch (s)
        {
        case Scenario::unauthorised:
            return answer (401, R"({"detail":"Not authenticated"})");
        case Scenario::serverError:
            return answer (500, R"({"detail":"boom"})");
        case Scenario::malformed:
            return answerOfKind (Kind::malformed);
        case Scenario::oversized:
        {
            auto a = answerOfKind (Kind::oversized);
            // 64 MiB is 64 times the cap that the test sets, and twice the growth in memory that
            // it allows, so a client that kept the whole body would be noticed.
            a.oversizedBytes = 64 * 1024 * 1024;
            return a;
        }
        case Scenario::slow:
        {
            auto a = answer (200, "{}");
            // Far longer than the 800 ms timeout, so a client that waited for the answer would
            // miss the time limit checked below.
            a.delayMs = 5000;
            return a;
        }
        case Scenario::serverDown:
            break;
        }
        return {};
    }

    TestServer server;
    TemporaryFolder temp;
    juce::File folder = toJuceFile (temp.getPath());
};

// Puts one operation through one failure. The account is signed in and both sessions are filled
// while the server still answers properly; the failure is scripted after that. This order matters,
// since the account's sign-in uses the same path that the accountSignIn cases make fail.
TEST_P (FailureTable, GivesThePartsMessageInTimeAndKeepsTheFiles)
{
    const auto& c = GetParam();
    constexpr int timeoutMs = 800;
    const ScopedRequestTimeout timeout (timeoutMs);
    // A cap the oversized answer passes quickly, also in sanitizer builds.
    const ScopedAnswerCap cap (1024 * 1024);
    const bool down = c.scenario == Scenario::serverDown;
    // Only the clients under test get the dead address. The account below always signs in on the
    // running server, so in the serverDown cases too there is a credentials file to compare.
    const auto base = down ? deadAddress() : server.getBaseAddress();

    AccountManager account (folder.getChildFile (".account"),
        std::make_unique<HttpAccountServiceClient> (server.getAccountServiceAddress()));
    bool verified = false;
    ASSERT_TRUE (onWorker ([&] { return account.sendAuthenticateRequest (email, password, false, verified); }).wasOk());
    juce::MemoryBlock accountBefore;
    readFileToMemoryBlock (account.getCredentialsFile(), accountBefore);
    // Expires an hour from now, so the sessions count as usable and a 401 has a token to clear.
    const auto someToken = TestServer::makeToken ("user-1", juce::Time::currentTimeMillis() / 1000 + 3600);
    interactiveSession.setFromToken (someToken, email, "al");
    autoLoginSession.setFromToken (someToken, email, "al");

    // The path the operation will ask for. The scripted answer is tied to it, so a wrong one would
    // let the operation succeed.
    const char* path = c.operation == Operation::accountSignIn ? "/account/v1/authenticate"
        : c.operation == Operation::sessionSignIn              ? "/v1/login_v2"
        : c.operation == Operation::backgroundRequest          ? "/v1/user_announcements"
                                                               : "/v1/presets";
    if (!down)
        server.script ("", path, failingAnswer (c.scenario));

    TestPlugin plugin (base, folder, account);
    HttpAccountServiceClient accountService (
        down ? juce::String (deadAddress()) : juce::String (server.getAccountServiceAddress()));
    const SharelaneClient client (makeTestSettings (base, folder));
    std::shared_ptr<AutoLoginManager> manager;
    // The manager has a reason to sign in only when there is no session yet.
    if (c.operation == Operation::sessionSignIn)
        autoLoginSession.clear();

    // Unused in address-sanitizer builds, where the comparison below is left out.
    [[maybe_unused]] const auto memoryBefore = residentKilobytes();
    const auto started = Clock::now();
    double maxGap = 0;
    const auto result = besideTheMessageLoop (
        [&]
        {
            switch (c.operation)
            {
            case Operation::accountSignIn:
            {
                AccountServiceClient::AuthenticateResponse response;
                auto r = accountService.authenticate ({ email, password, false }, response);
                // A refusal by the service can arrive as a successful request with an error in the
                // response. Turning it into a failed result lets the table compare a single
                // message for all operations.
                return r.wasOk() && response.error.isNotEmpty() ? juce::Result::fail (response.errorMessage) : r;
            }
            case Operation::sessionSignIn:
                // The variable lives outside the lambda, so the manager is still there for the
                // checks after the worker has finished. Its sign-in runs as a queued job, hence
                // the wait; it has no result to return.
                manager = AutoLoginManager::getInstance (plugin);
                manager->waitForQueuedJobs (10000);
                return juce::Result::ok();
            case Operation::backgroundRequest:
            {
                SharelaneClient::UserAnnouncementsResponse response;
                return client.getUserAnnouncements (response);
            }
            case Operation::upload:
            {
                SharelaneClient::PostPresetRequest request;
                request.entity_type = "full_signal_chain";
                request.name = "Lead";
                request.entity_metadata = juce::var (new juce::DynamicObject());
                request.file_data = juce::MemoryBlock ("{}", 2);
                request.file_name = "Lead.ph";
                int status = 0;
                return client.uploadPreset (request, &status);
            }
            }
            return juce::Result::ok();
        },
        maxGap);
    const auto elapsed = Clock::now() - started;

    // The session's sign-in has null here, as it reports nothing; its outcome is checked through
    // the session and its file.
    if (c.message != nullptr)
    {
        EXPECT_EQ (result.getErrorMessage(), c.message);
    }
    // The timeout plus a second of allowance, 1800 ms. The slow answer would take 5000.
    EXPECT_LT (elapsed, std::chrono::milliseconds (timeoutMs + 1000));
    // A message thread held by the request would miss the timer for up to
    // the whole request timeout; a busy machine alone delays it far less.
    EXPECT_LE (maxGap, timeoutMs / 2.0);
#if !defined(__SANITIZE_ADDRESS__) // its quarantine keeps what was freed
    EXPECT_LT (residentKilobytes() - memoryBefore, 32 * 1024);
#endif

    juce::MemoryBlock accountAfter;
    readFileToMemoryBlock (account.getCredentialsFile(), accountAfter);
    // A failed request must not touch the stored credentials, not even by writing them anew with
    // other bytes.
    EXPECT_EQ (accountAfter, accountBefore);
    if (c.operation == Operation::sessionSignIn)
    {
        // The session stays empty and is saved so.
        EXPECT_TRUE (autoLoginSession.getToken().isEmpty());
        EXPECT_FALSE (folder.getChildFile (".sl").exists());
        manager.reset();
    }
    if (c.operation == Operation::backgroundRequest || c.operation == Operation::upload)
    {
        // An upload acts for the interactive session and a background request for the automatic
        // one, so each is checked on the session whose token it sent.
        auto& session = c.operation == Operation::upload ? interactiveSession : autoLoginSession;
        // Only the 401 may take the token away. After a 500, a timeout or a bad body the user
        // stays signed in.
        EXPECT_EQ (session.getToken().isEmpty(), c.scenario == Scenario::unauthorised);
    }
}

std::vector<FailureCase> failureCases()
{
    using S = Scenario;
    using O = Operation;
    // Six scenarios by four operations, 24 rows. The malformed body shows how the operations
    // differ: the background request needs its content and fails, whereas the upload succeeds, so
    // its message is empty.
    return {
        { S::serverDown, O::accountSignIn, connection },
        { S::serverDown, O::sessionSignIn, nullptr },
        { S::serverDown, O::backgroundRequest, connection },
        { S::serverDown, O::upload, connection },
        { S::unauthorised, O::accountSignIn, unexpected },
        { S::unauthorised, O::sessionSignIn, nullptr },
        { S::unauthorised, O::backgroundRequest, "Not authenticated" },
        { S::unauthorised, O::upload, "Not authenticated" },
        { S::serverError, O::accountSignIn, serverError },
        { S::serverError, O::sessionSignIn, nullptr },
        { S::serverError, O::backgroundRequest, serverError },
        { S::serverError, O::upload, serverError },
        { S::malformed, O::accountSignIn, unexpected },
        { S::malformed, O::sessionSignIn, nullptr },
        { S::malformed, O::backgroundRequest, "Invalid response" },
        { S::malformed, O::upload, "" },
        { S::oversized, O::accountSignIn, unexpected },
        { S::oversized, O::sessionSignIn, nullptr },
        { S::oversized, O::backgroundRequest, unexpected },
        { S::oversized, O::upload, unexpected },
        { S::slow, O::accountSignIn, connection },
        { S::slow, O::sessionSignIn, nullptr },
        { S::slow, O::backgroundRequest, connection },
        { S::slow, O::upload, connection },
    };
}

std::string failureCaseName (const ::testing::TestParamInfo<FailureCase>& info)
{
    // Indexed by the enumerators' values, so both arrays must follow the order of Scenario and
    // Operation; a new enumerator needs its name here. Scenario slow with operation upload gives
    // "slow_upload". GoogleTest accepts just letters, digits and underscores, and each name once.
    static const char* const scenarios[] = { "down", "unauthorised", "serverError", "malformed", "oversized", "slow" };
    static const char* const operations[] = { "accountSignIn", "sessionSignIn", "backgroundRequest", "upload" };
    return std::string (scenarios[(int) info.param.scenario]) + "_" + operations[(int) info.param.operation];
}

INSTANTIATE_TEST_SUITE_P (Table, FailureTable, ::testing::ValuesIn (failureCases()), failureCaseName);

//==============================================================================
class Flows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        interactiveSession.clear();
        autoLoginSession.clear();
        server.addAccount (email, password);
        server.addSharingUser (email, "al");
    }
    void TearDown() override
    {
        interactiveSession.clear();
        autoLoginSession.clear();
    }

    TestServer server;
};

// One continuous story in which each step relies on the state the one before left: sign in,
// restore, upload, lose the session and get it back.
TEST_F (Flows, EndToEndOnTheTestServer)
{
    TemporaryFolder temp;
    const auto folder = toJuceFile (temp.getPath());
    AccountManager account (folder.getChildFile (".account"),
        std::make_unique<HttpAccountServiceClient> (server.getAccountServiceAddress()));
    TestPlugin plugin (server.getBaseAddress(), folder, account);
    const auto sessionFile = folder.getChildFile (".sl");

    // The account signs in; the shared session follows with login_v2 and
    // keeps its file.
    auto manager = AutoLoginManager::getInstance (plugin);
    bool verified = false;
    // The manager already exists at this point, so the account's sign-in reaches it and queues the
    // session's login, which the next line waits for.
    ASSERT_TRUE (onWorker ([&] { return account.sendAuthenticateRequest (email, password, false, verified); }).wasOk());
    ASSERT_TRUE (manager->waitForQueuedJobs (10000));
    EXPECT_EQ (server.countRequests ("/v1/login_v2"), 1u);
    EXPECT_TRUE (sessionFile.existsAsFile());
    EXPECT_TRUE (autoLoginSession.isUsable());

    // A new instance restores the session with no request.
    manager.reset();
    // Empties the sessions in memory after the manager is gone, so that the new manager has just
    // the saved file to take them from.
    autoLoginSession.clear();
    interactiveSession.clear();
    // From here on the lists and counts cover new requests only, which is why an empty list below
    // proves a restore without the network.
    server.clearRequests();
    manager = AutoLoginManager::getInstance (plugin);
    ASSERT_TRUE (manager->waitForQueuedJobs (10000));
    EXPECT_TRUE (server.getRequests().empty());
    EXPECT_TRUE (autoLoginSession.isUsable());
    EXPECT_TRUE (interactiveSession.isUsable());

    // A preset upload arrives with its parts in order.
    SharelaneClient::PostPresetRequest preset;
    preset.entity_type = "full_signal_chain";
    preset.name = "Lead";
    preset.entity_metadata = juce::var (new juce::DynamicObject());
    // The 15 bytes are the length of the text without its closing zero, which must not become part
    // of the upload.
    preset.file_data = juce::MemoryBlock ("{\"Name\":\"Lead\"}", 15);
    preset.file_name = "Lead.ph";
    preset.hidden = false;
    int status = 0;
    ASSERT_TRUE (onWorker ([&] { return manager->getClient().uploadPreset (preset, &status); }).wasOk());
    EXPECT_EQ (status, 201);
    const auto stored = server.getPresets();
    ASSERT_EQ (stored.size(), 1u);
    EXPECT_EQ (stored[0].fileData, "{\"Name\":\"Lead\"}");
    // Compares the names as a list, so a missing, added or reordered part fails alike.
    EXPECT_EQ (server.getRequests ("/v1/presets")[0].partNames(),
        (std::vector<std::string> {
            "product_type", "entity_type", "name", "hidden", "entity_metadata", "preset_file" }));

    // A 401 clears the session; the next refresh signs in again.
    server.revokeSessionTokens();
    SharelaneClient::UserAnnouncementsResponse announcements;
    EXPECT_EQ (onWorker ([&] { return manager->getClient().getUserAnnouncements (announcements); }).getErrorMessage(),
        "Not authenticated");
    EXPECT_TRUE (autoLoginSession.getToken().isEmpty());
    onWorker ([&] { manager->refreshSession (false); });
    // The first login is not counted, as the requests were cleared after it; this one is the
    // refresh alone.
    EXPECT_EQ (server.countRequests ("/v1/login_v2"), 1u);
    EXPECT_TRUE (autoLoginSession.isUsable());
    EXPECT_TRUE (onWorker ([&] { return manager->getClient().getUserAnnouncements (announcements); }).wasOk());
}

TEST_F (Flows, RequestsAreRefusedOnTheMessageThread)
{
    const SharelaneClient client (makeTestSettings (server.getBaseAddress(), juce::File ("/tmp")));
    SharelaneClient::LoginResponse response;
    // Called directly, without onWorker. The message is the same as for a real connection failure,
    // so the empty request list is what shows that nothing was sent.
    EXPECT_EQ (client.login ("t", response).getErrorMessage(), SharelaneClient::connectionFailureMessage);
    EXPECT_TRUE (server.getRequests().empty());
}

// Goes through a sign-in and a failing request with the product's own settings, then searches
// everything printed, logged and stored for the password, the tokens and the key.
TEST_F (Flows, NoSecretInTheClear)
{
    // The product's own paths: the private folder, and the override file
    // naming the test server (trimmed).
    const auto overrideFile = getSharelaneAddressOverrideFile();
    ASSERT_TRUE (preparePrivateFolder (overrideFile.getParentDirectory()).wasOk());
    // The blanks and the line end are there on purpose: the check of the first endpoint below
    // fails unless they are trimmed.
    ASSERT_TRUE (overrideFile.replaceWithText ("  " + server.getBaseAddress() + "\n"));
    const auto settings = makeProductClientSettings ("1.2.2");
    ASSERT_EQ (settings.endpointUrls[0].toStdString(), server.getBaseAddress() + "/v1/register");

    struct Capture : juce::Logger
    {
        void logMessage (const juce::String& message) override { text << message << "\n"; }
        juce::String text;
    } logger;
    // JUCE does not take ownership of the logger, so it has to be unset again before this local
    // object ends.
    juce::Logger::setCurrentLogger (&logger);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();

    // Copied out of the block below, since the account and the manager are gone by the time of the
    // search.
    juce::String accessToken, sessionToken;
    {
        AccountManager account (getPrivateProductFolder().getChildFile (".account"),
            std::make_unique<HttpAccountServiceClient> (server.getAccountServiceAddress()));
        struct ProductPlugin : TestPlugin
        {
            using TestPlugin::TestPlugin;
            // Replaces the test settings by the product's, so the address comes from the override
            // file and the files go where the product puts them.
            SharelaneClient::Settings getClientSettings() override { return makeProductClientSettings ("1.2.2"); }
        } plugin (server.getBaseAddress(), getPrivateProductFolder(), account);

        auto manager = AutoLoginManager::getInstance (plugin);
        bool verified = false;
        ASSERT_TRUE (
            onWorker ([&] { return account.sendAuthenticateRequest (email, password, false, verified); }).wasOk());
        ASSERT_TRUE (manager->waitForQueuedJobs (10000));
        accessToken = account.getAccessToken();
        sessionToken = autoLoginSession.getToken();
        ASSERT_TRUE (sessionToken.isNotEmpty());

        // A failure on the way: its texts carry no secret either.
        server.script ("", "/v1/user_info", answer (500), 1);
        SharelaneClient::UserInfoResponse info;
        onWorker ([&] { return manager->getClient().getUserInfo (info); });
    }

    // Collected after the block has ended, so that messages written while the manager, plug-in and
    // account are destroyed are searched too.
    const auto output
        = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr() + logger.text.toStdString();
    juce::Logger::setCurrentLogger (nullptr);

    const auto keyFile = OnlineSecret::getDefault().getKeyFile();
    juce::MemoryBlock key;
    readFileToMemoryBlock (keyFile, key);
    ASSERT_EQ (key.getSize(), OnlineSecret::secretSize);
    // The key is looked for as raw bytes, as hexadecimal digits without gaps and in Base64, since
    // a log or a file could carry it in any of these forms.
    const std::vector<std::string> secrets { password, accessToken.toStdString(), sessionToken.toStdString(),
        std::string (static_cast<const char*> (key.getData()), key.getSize()),
        juce::String::toHexString (key.getData(), (int) key.getSize(), 0).toStdString(),
        juce::Base64::toBase64 (key.getData(), key.getSize()).toStdString() };

    for (const auto& secret : secrets)
        EXPECT_EQ (output.find (secret), std::string::npos);

    // Starts one level above the home folder, so that files written next to it are found as well.
    const auto home = OnlineEnvironment::getSpecialFolder ("HOME").parent_path();
    size_t scanned = 0;
    for (const auto& path : filesBelow (home))
    {
        // The key file is the one place where the key belongs, so it is left out of the search.
        if (path == std::filesystem::path (keyFile.getFullPathName().toStdString()))
            continue;
        std::ifstream in (path, std::ios::binary);
        const std::string content ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        for (const auto& secret : secrets)
            EXPECT_EQ (content.find (secret), std::string::npos) << path;
        ++scanned;
    }
    // Without a lower bound, a search that looked in the wrong place and read no files would pass.
    EXPECT_GE (scanned, 3u);

    const auto privateFolder = getPrivateProductFolder();
    // The folder is open to its owner alone, and the files in it can be read and written by the
    // owner alone.
    EXPECT_EQ (modeOf (privateFolder), 0700);
    for (const char* name : { ".key", ".account", ".sl" })
        EXPECT_EQ (modeOf (privateFolder.getChildFile (name)), 0600) << name;
}
} // namespace
