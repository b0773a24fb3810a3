// The version check against a local service.
#include "framework/transport/ServiceTransport.h"
#include "tests/support/TestServer.h"
#include "ui/editor/CorvexVersionChecker.h"

#include <gtest/gtest.h>

namespace
{
using FerroxTest::TestServer;
const std::string versionPath = "/license_service/api/version/5";

CorvexVersionChecker::Settings settingsFor (const std::string& address)
{
    CorvexVersionChecker::Settings s;
    s.serviceAddress = address;
    s.downloadAddress = "https://downloads.example.com/installers/";
    s.productId = "5";
    s.productName = "Varro Mirelle - Oskel Varden";
    s.installedVersion = "1.2.2";
    return s;
}

TEST (VersionChecker, VersionsCompareNumericallyPartByPart)
{
    struct Case
    {
        const char* a;
        const char* b;
        int order;
    };
    for (const Case& c : { Case { "1.10.0", "1.2.2", 1 }, Case { "1.2.2", "1.3.0", -1 }, Case { "1.2", "1.2.0", 0 },
             Case { "1.2.2", "1.2.2.1", -1 }, Case { "01.2", "1.2", 0 }, Case { "10", "9.9.9", 1 } })
        EXPECT_EQ (CorvexVersionChecker::compareVersions (c.a, c.b), c.order) << c.a << " " << c.b;

    for (const char* text : { "1.3.0", "2", "10.0.12" })
        EXPECT_TRUE (CorvexVersionChecker::isVersionText (text)) << text;
    for (const char* text : { "", "1.3.0-beta", ".1", "1.", "1..2", "1.3.0\n", "<b>1</b>", "1 .2" })
        EXPECT_FALSE (CorvexVersionChecker::isVersionText (text)) << text;
}

TEST (VersionChecker, EveryAnswerOfTheServiceAndWhatItLeaves)
{
    struct Case
    {
        const char* name;
        int status;
        std::string body;
        TestServer::Answer::Kind kind;
        juce::String result;
        juce::String latest;
    };
    const auto normal = TestServer::Answer::Kind::normal;
    const Case cases[] = {
        { "newer", 200, R"({"version":"1.3.0"})", normal, "", "1.3.0" },
        { "older", 200, R"({"version":"1.0.0"})", normal, "", "1.0.0" },
        { "no version member", 200, R"({"latest":"1.3.0"})", normal, "", "" },
        { "not an object", 200, R"(["1.3.0"])", normal, "Unexpected response from server", "" },
        { "not JSON", 200, "<html>", normal, "Unexpected response from server", "" },
        { "nested too deep for JUCE's reader", 200, std::string (50000, '['), normal, "Unexpected response from server",
            "" },
        { "not UTF-8", 200, "{\"version\":\"1.3.0\xC0\x80\"}", normal, "Unexpected response from server", "" },
        { "cut-off JSON", 200, R"({"version":"1.3.0"})", TestServer::Answer::Kind::malformed,
            "Unexpected response from server", "" },
        { "not a version", 200, R"({"version":"1.3.0; rm -rf"})", normal, "Unexpected response from server", "" },
        { "error status", 500, R"({"version":"1.3.0"})", normal, "Unexpected response from server", "" },
        { "redirect to http", 302, "", normal, "Unexpected response from server", "" },
    };
    TestServer server;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestServer::Answer answer;
        answer.status = c.status;
        answer.body = c.body;
        answer.kind = c.kind;
        if (c.status == 302)
            answer.headers.emplace_back ("Location", server.getBaseAddress() + versionPath);
        server.clearScripts();
        server.script ("GET", versionPath, answer);
        CorvexVersionChecker checker (settingsFor (server.getBaseAddress()), sendServiceRequest, nullptr);
        EXPECT_EQ (checker.fetchLatestVersion(), c.result);
        EXPECT_EQ (checker.getLatestVersion(), c.latest);
        EXPECT_EQ (checker.isUpToDate(), c.latest != "1.3.0");
    }
    EXPECT_EQ (server.getRequests (versionPath).front().header ("content-type"), "application/json");

    // Nobody listening: the transport's failure, still up to date.
    CorvexVersionChecker unreachable (settingsFor ("http://127.0.0.1:1"), sendServiceRequest, nullptr);
    EXPECT_EQ (unreachable.fetchLatestVersion(), "Server replied with error");
    EXPECT_TRUE (unreachable.isUpToDate());
}

TEST (VersionChecker, OneRequestOnItsOwnThreadAndTheLinkOnlyOnTheDownloadHost)
{
    TestServer server;
    TestServer::Answer answer;
    answer.body = R"({"version":"1.3.0"})";
    server.script ("GET", versionPath, answer);

    std::vector<juce::String> opened;
    CorvexVersionChecker checker (settingsFor (server.getBaseAddress()), sendServiceRequest,
        [&] (const juce::URL& url)
        {
            opened.push_back (url.toString (false));
            return true;
        });
    checker.start();
    checker.start();
    checker.waitForCheck();
    EXPECT_EQ (server.countRequests (versionPath, "GET"), 1u);
    EXPECT_FALSE (checker.isUpToDate());

    EXPECT_EQ (juce::URL (checker.getDownloadUrl()).getSubPath(),
        "installers/Varro+Mirelle+-+Oskel+Varden+1.3.0+Installer.exe");
    EXPECT_TRUE (checker.openDownloadUrl());
    EXPECT_TRUE (checker.openDownloadUrl());
    EXPECT_EQ (opened.size(), 2u);

    // A download address that is not https, or no service address, opens and asks nothing.
    auto plain = settingsFor (server.getBaseAddress());
    plain.downloadAddress = "http://downloads.example.com/";
    CorvexVersionChecker insecure (plain, sendServiceRequest, [&] (const juce::URL&) { return true; });
    insecure.fetchLatestVersion();
    EXPECT_FALSE (insecure.openDownloadUrl());

    server.clearRequests();
    CorvexVersionChecker unset (settingsFor (""), sendServiceRequest, nullptr);
    unset.start();
    unset.waitForCheck();
    EXPECT_TRUE (unset.isUpToDate());
    EXPECT_EQ (server.countRequests (versionPath), 0u);
}
} // namespace
