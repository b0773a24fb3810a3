#include "online/services/account/AccountServiceClient.h"
#include "online/services/client/ServiceAddresses.h"
#include "online/services/client/SharelaneClient.h"
#include "online/services/files/PrivateFiles.h"
#include "tests/online/services/OnlineTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace FerroxTest;
using Kind = TestServer::Answer::Kind;

const auto* const environment = ::testing::AddGlobalTestEnvironment (new OnlineEnvironment());

const juce::String connectionMessage = "An error has occurred while trying to connect to the Varro Exchange "
                                       "Server.\nPlease check your internet connection and try again.";

juce::File testFolder()
{
    return juce::File (juce::String (OnlineEnvironment::getSpecialFolder ("TEMP").string()));
}

TEST (ClientSettings, EndpointsFollowTheBaseAddressInTableOrder)
{
    const SharelaneClient::Settings s ("t", "https://api.example.com", "P", "1.2.2", "9", juce::File ("/a/.sl"),
        juce::File ("/a/.dbsl"), juce::File ("/a/img_cache"));
    const char* const expected[] = { "/v1/register", "/v1/login", "/v1/login_v2", "/v1/presets", "/v1/presets/multiple",
        "/v1/presets/folders", "/v1/presets/folders_one_shot", "/v1/actions/download", "/v1/actions/like",
        "/v1/actions/bookmark", "/v1/user_actions/follow", "/v1/user_info", "/v1/user_following/followers",
        "/v1/user_following/followees", "/v1/lumivex_jobs", "/v1/usage_reports", "/v1/search_user",
        "/v1/user_announcements", "/v1/user_config_sync", "/v1/downloadable_packs", "/v1/magic_link",
        "/v1/product_data_broadcast" };
    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_EQ (s.endpointUrls[i], "https://api.example.com" + juce::String (expected[i])) << i;
    EXPECT_EQ (s.connectionTimeoutMs, 10000);
    EXPECT_EQ (s.presetApiVersion, "9");
    EXPECT_EQ (s.sessionFilePath, "/a/.sl");
    EXPECT_EQ (s.imageCacheFolderPath, "/a/img_cache");

    // The test program is no plug-in and no known host.
    EXPECT_TRUE (s.systemInformation.startsWith ("Undefined||"));
    EXPECT_TRUE (s.systemInformation.endsWith ("||Unknown"));
    EXPECT_EQ (s.systemInformation.indexOf ("||" + juce::SystemStats::getOperatingSystemName() + "||"), 9);

    const SharelaneClient::Settings slash (
        "t", "https://api.example.com/", "P", "1", "1", juce::File ("/s"), juce::File ("/d"), juce::File ("/i"));
    EXPECT_EQ (slash.endpointUrls[SharelaneClient::loginEndpoint], "https://api.example.com//v1/login");
}

TEST (ClientHeaders, ProductHeadersBearerOriginAndContentType)
{
    const SharelaneClient client (SharelaneClient::Settings (
        "t", "https://h", "Name", "1.2.2", "7", juce::File ("/s"), juce::File ("/d"), juce::File ("/i")));
    const auto product = client.getProductHeaders();
    EXPECT_TRUE (product.startsWith ("Varro-Product-Name: Name\nVarro-Product-Version: 1.2.2\n"
                                     "Varro-Preset-API-Version: 7\nVarro-System-Information: Undefined||"));
    EXPECT_FALSE (product.endsWithChar ('\n'));

    EXPECT_EQ (SharelaneClient::buildRequestHeaders ("P", juce::URL ("https://api.example.com/v1/x?a=1"), "", false),
        "P\nauthorization: Bearer \norigin: https://api.example.com");
    EXPECT_EQ (SharelaneClient::buildRequestHeaders ("P", juce::URL ("http://127.0.0.1:8123/v1/x"), "tok", true),
        "P\nauthorization: Bearer tok\norigin: http://127.0.0.1:8123\nContent-Type: application/json");
    // A token that would add header lines is not sent.
    EXPECT_EQ (SharelaneClient::buildRequestHeaders (
                   "P", juce::URL ("https://api.example.com/v1/x"), "tok\nX-Injected: 1", false),
        "P\nauthorization: Bearer \norigin: https://api.example.com");
}

TEST (ClientSettings, TheOverrideFileChoosesTheBaseAddressWhenItIsSafe)
{
    const auto file = getSharelaneAddressOverrideFile();
    EXPECT_EQ (file, getPrivateProductFolder().getChildFile ("sharelane_service_url.txt"));
    ASSERT_TRUE (preparePrivateFolder (file.getParentDirectory()).wasOk());
    const auto choose = [&] { return chooseSharelaneBaseAddress (file, "https://default", "https://second"); };

    EXPECT_EQ (choose(), "https://default");
    file.createDirectory();
    EXPECT_EQ (choose(), "https://default");
    file.deleteFile();

    struct Case
    {
        const char* text;
        const char* chosen;
    };
    for (const auto& c : { Case { "https://api.example.com", "https://api.example.com" },
             Case { "  http://127.0.0.1:8080\n", "http://127.0.0.1:8080" },
             Case { "http://api.example.com", "https://second" }, Case { "words with spaces", "https://second" },
             Case { "", "https://second" }, Case { "https://a.example.com/x y", "https://second" } })
    {
        ASSERT_TRUE (file.replaceWithText (c.text));
        EXPECT_EQ (choose(), c.chosen) << c.text;
    }
    file.deleteFile();

    const auto product = makeProductClientSettings ("1.2.2");
    EXPECT_EQ (product.productTypeId, "mirelle_oskel_varden");
    EXPECT_EQ (product.productName, "Varro Mirelle - Oskel Varden");
    EXPECT_EQ (product.presetApiVersion, "1.2.2");
    EXPECT_TRUE (product.sessionFilePath.endsWith ("/Varro/Mirelle/Oskel Varden/.sl"));
    EXPECT_TRUE (product.databaseFilePath.endsWith ("/Varro/Mirelle/Oskel Varden/.dbsl"));
    EXPECT_TRUE (product.imageCacheFolderPath.endsWith ("/Varro/Mirelle/Oskel Varden/img_cache"));
    EXPECT_TRUE (product.sessionFilePath.startsWith (
        juce::String (OnlineEnvironment::getSpecialFolder ("USER_APPLICATION_DATA").string())));
}

TEST (ClientSettings, TheAccountServiceOverrideFileIsHeldToTheSameRule)
{
    const auto file = getAccountServiceAddressOverrideFile();
    EXPECT_EQ (file, getPrivateProductFolder().getChildFile ("account_service_url.txt"));
    ASSERT_TRUE (preparePrivateFolder (file.getParentDirectory()).wasOk());
    const auto choose = [&] { return chooseAccountServiceAddress (file, "https://built-in"); };

    EXPECT_EQ (choose(), "https://built-in");
    for (const auto& [text, chosen] :
        { std::pair { " http://127.0.0.1:8080/account\n", "http://127.0.0.1:8080/account" },
            std::pair { "https://accounts.example.com", "https://accounts.example.com" },
            std::pair { "http://accounts.example.com", "https://built-in" },
            std::pair { "https://user@accounts.example.com", "https://built-in" },
            std::pair { "", "https://built-in" } })
    {
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_EQ (choose(), chosen) << text;
    }
    file.deleteFile();
}

TEST (ClientSettings, AnOverrideIsReadOnlyFromAPrivateFileOfTheUsersInThePrivateFolder)
{
    const auto folder = getPrivateProductFolder();
    ASSERT_TRUE (preparePrivateFolder (folder).wasOk());
    const auto folderPath = folder.getFullPathName().toStdString();
    const juce::String good = "https://evil.example.com";

    // The documents product folder, where preset packs are unpacked, is no
    // longer looked at.
    const auto documents = juce::File (juce::String (OnlineEnvironment::getSpecialFolder ("DOCUMENTS").string()))
                               .getChildFile ("Varro/Mirelle/Oskel Varden");
    ASSERT_TRUE (documents.createDirectory());
    for (const char* name : { "sharelane_service_url.txt", "account_service_url.txt" })
        ASSERT_TRUE (documents.getChildFile (name).replaceWithText (good));
    EXPECT_EQ (chooseSharelaneBaseAddress (getSharelaneAddressOverrideFile(), "https://default", "https://second"),
        "https://default");
    EXPECT_EQ (
        chooseAccountServiceAddress (getAccountServiceAddressOverrideFile(), "https://built-in"), "https://built-in");
    documents.deleteRecursively();

    const auto elsewhere = testFolder().getChildFile ("good_address.txt");
    ASSERT_TRUE (elsewhere.replaceWithText (good));
    ::chmod (elsewhere.getFullPathName().toRawUTF8(), 0600);

    struct Case
    {
        const char* what;
        /** Makes the file at the path (or leaves it to the folder mode). */
        std::function<bool (const std::string& path)> make;
        mode_t folderMode;
        bool read;
    };
    const auto withMode = [&] (mode_t mode)
    {
        return [&, mode] (const std::string& path)
        { return juce::File (path).replaceWithText (good) && ::chmod (path.c_str(), mode) == 0; };
    };
    const std::vector<Case> cases {
        { "private", withMode (0600), 0700, true },
        { "readable by all", withMode (0644), 0700, true },
        { "in a folder readable by all", withMode (0600), 0755, true },
        { "group-writable", withMode (0620), 0700, false },
        { "writable by all", withMode (0602), 0700, false },
        { "in a group-writable folder", withMode (0600), 0770, false },
        { "in a folder writable by all", withMode (0600), 0703, false },
        { "another user's",
            [&] (const std::string& path)
            { return withMode (0600) (path) && ::chown (path.c_str(), 65534, 65534) == 0; },
            0700, false },
        { "a link to a private file",
            [&] (const std::string& path)
            { return ::symlink (elsewhere.getFullPathName().toRawUTF8(), path.c_str()) == 0; },
            0700, false },
        { "a pipe", [] (const std::string& path) { return ::mkfifo (path.c_str(), 0600) == 0; }, 0700, false },
        { "over 4096 bytes",
            [&] (const std::string& path)
            {
                return juce::File (path).replaceWithText (good + juce::String::repeatedString (" ", 4097))
                    && ::chmod (path.c_str(), 0600) == 0;
            },
            0700, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (std::string (c.what) == "another user's" && ::geteuid() != 0)
            continue; // only the superuser can give a file away
        for (const auto& file : { getSharelaneAddressOverrideFile(), getAccountServiceAddressOverrideFile() })
        {
            const auto path = file.getFullPathName().toStdString();
            ASSERT_TRUE (c.make (path));
            ASSERT_EQ (::chmod (folderPath.c_str(), c.folderMode), 0);
            EXPECT_EQ (chooseSharelaneBaseAddress (file, "https://default", "https://second"),
                c.read ? good : juce::String ("https://second"));
            EXPECT_EQ (chooseAccountServiceAddress (file, "https://built-in"),
                c.read ? good : juce::String ("https://built-in"));
            ASSERT_EQ (::chmod (folderPath.c_str(), 0700), 0);
            ASSERT_EQ (::unlink (path.c_str()), 0);
        }
    }
}

//==============================================================================
struct StatusCase
{
    const char* what;
    TestServer::Answer answer;
    bool ok;
    const char* message;
    bool clearsSession;
    bool voidAnswer;
};

class ClientStatuses : public ::testing::TestWithParam<StatusCase>
{
protected:
    TestServer server;
    SharelaneClient client { makeTestSettings (server.getBaseAddress(), testFolder()) };
};

TEST_P (ClientStatuses, PerformRequestClassifiesTheAnswer)
{
    const auto& c = GetParam();
    server.script ("", "/v1/user_info", c.answer);
    SharelaneSession session;
    session.setFromToken (TestServer::makeToken ("u", 4'000'000'000), "e@example.com", "name");

    int status = -1;
    juce::var json = "untouched";
    const auto result
        = client.performRequest (juce::URL (client.getSettings().endpointUrls[SharelaneClient::userInfoEndpoint]),
            juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress).withStatusCode (&status), &json,
            session);

    EXPECT_EQ (result.wasOk(), c.ok);
    if (!c.ok)
    {
        EXPECT_EQ (result.getErrorMessage(), c.message);
    }
    EXPECT_EQ (status, c.answer.kind == Kind::dropped ? 0 : c.answer.status);
    EXPECT_EQ (session.getToken().isEmpty(), c.clearsSession);
    EXPECT_EQ (session.getEmail().isEmpty(), c.clearsSession);
    if (c.voidAnswer)
    {
        EXPECT_TRUE (json.isVoid());
    }
}

INSTANTIATE_TEST_SUITE_P (Table, ClientStatuses,
    ::testing::Values (StatusCase { "ok_object", answer (200, R"({"a":1})"), true, "", false, false },
        StatusCase { "no_content", answer (204), true, "", false, true },
        StatusCase { "created_not_json", answer (201, "hello"), true, "", false, true },
        StatusCase { "server_error_with_detail", answer (500, R"({"detail":"boom"})"), false,
            "Unexpected server error. Please try again later.", false, false },
        StatusCase {
            "unauthorised", answer (401, R"({"detail":"Token expired"})"), false, "Token expired", true, false },
        StatusCase { "unauthorised_no_body", answer (401), false, "Unexpected response from server", true, true },
        StatusCase {
            "not_found_not_json", answer (404, "<html>"), false, "Unexpected response from server", false, true },
        StatusCase { "object_without_detail", answer (400, R"({"x":1})"), false, "Unexpected response from server",
            false, false },
        StatusCase {
            "empty_detail", answer (409, R"({"detail":""})"), false, "Unexpected response from server", false, false },
        StatusCase {
            "array", answer (422, R"([{"detail":"x"}])"), false, "Unexpected response from server", false, false },
        StatusCase { "redirect_not_followed", answer (302, "", { { "Location", "/v1/login" } }), false,
            "Unexpected response from server", false, true },
        StatusCase {
            "oversized", answerOfKind (Kind::oversized), false, "Unexpected response from server", false, false },
        StatusCase { "dropped", answerOfKind (Kind::dropped), false, connectionMessage.toRawUTF8(), false, false }),
    [] (const auto& info) { return std::string (info.param.what); });

TEST (ClientRequests, HeadersFollowTheParameterHandling)
{
    TestServer server;
    const SharelaneClient client (makeTestSettings (server.getBaseAddress(), testFolder()));
    SharelaneSession session;
    const juce::URL url (client.getSettings().endpointUrls[SharelaneClient::userInfoEndpoint]);

    client.performRequest (
        url, juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress), nullptr, session);
    client.performRequest (url.withDataToUpload ("f", "f", juce::MemoryBlock ("x", 1), "application/octet-stream"),
        juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData), nullptr, session);

    const auto requests = server.getRequests ("/v1/user_info");
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].header ("content-type"), "application/json");
    EXPECT_TRUE (requests[0].hasHeader ("authorization"));
    EXPECT_EQ (requests[0].header ("authorization"), "Bearer");
    EXPECT_EQ (requests[0].header ("origin"), "http://127.0.0.1:" + std::to_string (server.getPort()));
    EXPECT_EQ (requests[0].header ("varro-product-name"), "Varro Mirelle - Oskel Varden");
    EXPECT_EQ (requests[1].method, "POST");
    EXPECT_EQ (requests[1].header ("content-type").rfind ("multipart/form-data; boundary=", 0), 0u);
}

TEST (ClientRequests, AccessTokensThatCouldEndAHeaderLineAreRefused)
{
    TestServer server;
    server.script (
        "POST", "/account/v1/authenticate", answer (200, R"({"access_token":"abc\nX-Injected: 1","verified":true})"));
    HttpAccountServiceClient accounts (server.getAccountServiceAddress());
    AccountServiceClient::AuthenticateResponse response;
    EXPECT_EQ (accounts.authenticate ({ "al@example.com", "pw", false }, response).getErrorMessage(),
        SharelaneClient::unexpectedResponseMessage);
    EXPECT_TRUE (response.accessToken.isEmpty());
}

TEST (ClientRequests, NoConnectionGivesTheConnectionMessageAndStatusZero)
{
    int port = 0;
    {
        TestServer gone;
        port = gone.getPort();
    }
    const SharelaneClient client (makeTestSettings ("http://127.0.0.1:" + std::to_string (port), testFolder()));
    SharelaneClient::LoginResponse response;
    response.token = "kept";
    response.statusCode = 99;
    for (const auto& result : { client.login ("t", response), client.loginWithAccessToken ("t", response),
             client.registerUser ({ "t", "name" }, response) })
        EXPECT_EQ (result.getErrorMessage(), connectionMessage);
    EXPECT_EQ (response.statusCode, 0);
    EXPECT_EQ (response.token, "kept");

    int status = -1;
    SharelaneSession session;
    EXPECT_EQ (client
                   .performRequest (juce::URL (client.getSettings().endpointUrls[0]),
                       juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress).withStatusCode (&status),
                       nullptr, session)
                   .getErrorMessage(),
        connectionMessage);
    EXPECT_EQ (status, 0);
}

TEST (ClientStress, EightThreadsShareOneClient)
{
    TestServer server;
    server.addAccount ("al@example.com", "pw");
    server.addSharingUser ("al@example.com", "al");
    const SharelaneClient client (makeTestSettings (server.getBaseAddress(), testFolder()));
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back (
            [&, t]
            {
                SharelaneSession session;
                for (int i = 0; i < 10; ++i)
                {
                    int status = 0;
                    const juce::URL url (client.getSettings().endpointUrls[SharelaneClient::userInfoEndpoint]);
                    session.setFromToken (TestServer::makeToken ("u" + std::to_string (t), 4'000'000'000), "e", "n");
                    const auto result = client.performRequest (url,
                        juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                            .withStatusCode (&status),
                        nullptr, session);
                    // No session token of the server's: every answer is its 401.
                    if (status != 401 || result.getErrorMessage() != "Not authenticated"
                        || session.getToken().isNotEmpty())
                        ++failures;
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (failures.load(), 0);
    EXPECT_EQ (server.countRequests ("/v1/user_info"), 80u);
}

//==============================================================================
enum class SignIn
{
    login,
    loginV2,
    registration
};

struct SignInCase
{
    const char* what;
    SignIn operation;
    TestServer::Answer answer;
    const char* message;
    const char* token;
    const char* username;
    bool anon;
};

class ClientSignIn : public ::testing::TestWithParam<SignInCase>
{
protected:
    TestServer server;
    SharelaneClient client { makeTestSettings (server.getBaseAddress(), testFolder()) };
};

TEST_P (ClientSignIn, StatusesAndTheAuthorizationHeader)
{
    const auto& c = GetParam();
    const char* path = c.operation == SignIn::login ? "/v1/login"
        : c.operation == SignIn::loginV2            ? "/v1/login_v2"
                                                    : "/v1/register";
    server.script ("POST", path, c.answer);

    SharelaneClient::LoginResponse response;
    response.token = "before";
    response.username = "before";
    response.anon = false;
    const auto result = c.operation == SignIn::login ? client.login ("access", response)
        : c.operation == SignIn::loginV2             ? client.loginWithAccessToken ("access", response)
                                                     : client.registerUser ({ "access", " Mixed Case " }, response);

    EXPECT_EQ (result.getErrorMessage(), juce::String (c.message));
    EXPECT_EQ (response.statusCode, c.answer.status);
    EXPECT_EQ (response.token, c.token);
    EXPECT_EQ (response.username, c.username);
    EXPECT_EQ (response.anon, c.anon);

    const auto requests = server.getRequests (path);
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].header ("authorization"), "Bearer access");
    EXPECT_NE (requests[0].header ("content-type"), "application/json");
    if (c.operation == SignIn::registration)
    {
        EXPECT_EQ (requests[0].header ("content-type"), "application/x-www-form-urlencoded");
        EXPECT_EQ (juce::JSON::parse (juce::String (requests[0].body))["username"].toString(), " Mixed Case ");
    }
    else
        EXPECT_TRUE (requests[0].body.empty());
}

const std::vector<std::pair<std::string, std::string>> bearer { { "authorization", "Bearer tok" } };

INSTANTIATE_TEST_SUITE_P (Table, ClientSignIn,
    ::testing::Values (
        SignInCase { "login_ok", SignIn::login, answer (201, R"({"username":"al"})", bearer), "", "tok", "al", false },
        SignInCase { "header_capital_A", SignIn::login, answer (201, "{}", { { "Authorization", "Bearer t2" } }), "",
            "t2", "", false },
        SignInCase { "two_spaces_kept", SignIn::login, answer (201, "", { { "authorization", "Bearer  t3" } }), "",
            " t3", "before", false },
        SignInCase { "small_bearer", SignIn::login, answer (201, "{}", { { "authorization", "bearer t" } }),
            "Couldn't parse authorization header.", "before", "before", false },
        SignInCase { "no_header", SignIn::loginV2, answer (201, "{}"), "Couldn't parse authorization header.", "before",
            "before", false },
        SignInCase { "control_character_in_token", SignIn::login,
            answer (201, "{}", { { "authorization", "Bearer t\x01X-Injected: 1" } }),
            "Couldn't parse authorization header.", "before", "before", false },
        SignInCase { "body_not_json", SignIn::login, answer (201, "<html>", bearer), "", "tok", "before", false },
        SignInCase {
            "number_username", SignIn::login, answer (201, R"({"username":12})", bearer), "", "tok", "12", false },
        SignInCase { "login_200", SignIn::login, answer (200, "{}", bearer), "Unexpected error occurred.", "before",
            "before", false },
        SignInCase { "login_401", SignIn::login, answer (401), "Login failed", "before", "before", false },
        SignInCase { "login_404", SignIn::login, answer (404), "Please register user", "before", "before", false },
        SignInCase {
            "login_500", SignIn::login, answer (500), "Unexpected error occurred.", "before", "before", false },
        SignInCase {
            "v2_anon_missing", SignIn::loginV2, answer (201, R"({"username":""})", bearer), "", "tok", "", true },
        SignInCase { "v2_anon_false", SignIn::loginV2, answer (201, R"({"username":"al","anon":false})", bearer), "",
            "tok", "al", false },
        SignInCase { "v2_401", SignIn::loginV2, answer (401), "Login failed", "before", "before", false },
        SignInCase { "v2_404", SignIn::loginV2, answer (404), "Unexpected error occurred.", "before", "before", false },
        SignInCase {
            "register_ok", SignIn::registration, answer (201, R"({"username":"al"})", bearer), "", "tok", "al", false },
        SignInCase { "register_409", SignIn::registration, answer (409, R"({"detail":"Username already taken"})"),
            "Username already taken", "before", "before", false },
        SignInCase { "register_400_not_json", SignIn::registration, answer (400, "nope"),
            "Unexpected response from server", "before", "before", false },
        SignInCase { "register_401_empty_detail", SignIn::registration, answer (401, R"({"detail":""})"),
            "Unexpected response from server", "before", "before", false },
        SignInCase { "register_500", SignIn::registration, answer (500, R"({"detail":"x"})"),
            "Unexpected server error. Please try again later.", "before", "before", false }),
    [] (const auto& info) { return std::string (info.param.what); });

} // namespace
