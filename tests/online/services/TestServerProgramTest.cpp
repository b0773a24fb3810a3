#include "framework/transport/ServiceTransport.h"
#include "tests/online/services/OnlineTestSupport.h"
#include "tests/support/FileContent.h"

#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using namespace FerroxTest;

/** The test server program, started with arguments, its first line read. */
class ServerProcess
{
public:
    explicit ServerProcess (std::vector<std::string> arguments)
    {
        int fds[2];
        if (::pipe (fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose (&actions, fds[0]);
        arguments.insert (arguments.begin(), FERROX_TEST_SERVER_PROGRAM);
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        if (posix_spawn (&pid, FERROX_TEST_SERVER_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        ::close (fds[1]);
        for (char c; ::read (fds[0], &c, 1) == 1 && c != '\n';)
            address += c;
        ::close (fds[0]);
    }

    ~ServerProcess()
    {
        if (pid > 0)
            stop();
    }

    /** SIGTERM; the exit status. */
    int stop()
    {
        ::kill (pid, SIGTERM);
        int status = -1;
        ::waitpid (pid, &status, 0);
        pid = -1;
        return status;
    }

    pid_t pid = -1;
    std::string address;
};

juce::var getJson (const std::string& url)
{
    const auto answer = sendServiceRequest ({ juce::URL (url), false, {}, {}, 5000, nullptr });
    return juce::JSON::parse (answer.body.toString());
}

juce::var post (const std::string& url, const juce::String& body)
{
    const auto answer = sendServiceRequest (
        { juce::URL (url).withPOSTData (body), false, {}, "Content-Type: application/json", 5000, nullptr });
    juce::var json = juce::JSON::parse (answer.body.toString());
    if (json.isObject())
        json.getDynamicObject()->setProperty ("status", answer.status);
    return json;
}

TEST (TestServerProgram, ServesRecordsTakesOrdersAndStopsOnSigterm)
{
    TemporaryFolder temp;
    const auto portFile = temp.getPath() / "port";
    ServerProcess server (
        { "--port-file", portFile.string(), "--account", "al@example.com:pw", "--user", "al@example.com:al" });
    ASSERT_GT (server.pid, 0);
    ASSERT_EQ (server.address.rfind ("http://127.0.0.1:", 0), 0u) << server.address;
    int port = 0;
    std::istringstream (readFile (portFile)) >> port;
    EXPECT_EQ (server.address, "http://127.0.0.1:" + std::to_string (port));

    const auto signedIn = post (
        server.address + "/account/v1/authenticate", R"({"email":"al@example.com","password":"pw","remember":false})");
    EXPECT_EQ ((int) signedIn["status"], 200);
    EXPECT_TRUE (isTokenValidForMinutes (signedIn["access_token"].toString(), 30));

    EXPECT_EQ (
        (int) post (server.address + "/_test/script", R"({"path":"/v1/user_info","status":503,"body":"{}"})")["status"],
        200);
    EXPECT_EQ (
        sendServiceRequest ({ juce::URL (server.address + "/v1/user_info"), false, {}, {}, 5000, nullptr }).status,
        503);

    const auto recorded = getJson (server.address + "/_test/requests");
    ASSERT_TRUE (recorded.isArray());
    ASSERT_EQ (recorded.size(), 2);
    EXPECT_EQ (recorded[0]["path"].toString(), "/account/v1/authenticate");
    EXPECT_EQ (recorded[1]["path"].toString(), "/v1/user_info");

    const auto status = server.stop();
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
}
} // namespace
