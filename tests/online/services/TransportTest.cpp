#include "framework/transport/ServiceTransport.h"
#include "online/services/client/SharelaneClient.h"
#include "tests/online/services/OnlineTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
using namespace FerroxTest;
using Clock = std::chrono::steady_clock;

TEST (TransportAddresses, HttpsOnlyAndPlainHttpOnlyToLoopback)
{
    struct Case
    {
        const char* address;
        bool permitted;
    };
    const Case cases[] = {
        { "https://api.example.com/v1/login", true },
        { "HTTPS://api.example.com:8443", true },
        { "http://127.0.0.1:8080/v1", true },
        { "http://[::1]:8080/v1", true },
        { "http://127.0.0.1", true },
        { "http://api.example.com/v1", false },
        { "http://localhost:8080", false },
        { "http://127.0.0.2", false },
        { "http://127.0.0.1.evil.com", false },
        { "http://evil.com@127.0.0.1/", false },
        { "https://user:pw@api.example.com", false },
        { "ftp://api.example.com", false },
        { "https://", false },
        { "https://host:port", false },
        { "https://api.example.com/a b", false },
        { "https://api.example.com\n", false },
        { "api.example.com", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isPermittedServiceAddress (c.address), c.permitted) << c.address;
}

TEST (TransportAddresses, ServerChosenAddressesStayOnTheServiceOrItsPictureHosts)
{
    struct Case
    {
        const char* service;
        const char* address;
        bool permitted;
    };
    const juce::StringArray pictureHosts { "cdn.example.net" };
    const Case cases[] = {
        { "https://api.example.com/v1/register", "https://api.example.com/p/a.png", true },
        { "https://api.example.com", "https://API.example.com:8443/p", true },
        { "https://api.example.com", "https://CDN.example.net/a.png", true },
        { "https://api.example.com", "https://other.example.net/a.png", false },
        { "https://api.example.com", "https://api.example.com.evil.com/a.png", false },
        { "https://api.example.com", "https://evil.com@api.example.com/a.png", false },
        { "https://api.example.com", "http://api.example.com/a.png", false },
        // Plain http to the user's own machine only for a service that is there.
        { "https://api.example.com", "http://127.0.0.1:8080/a.png", false },
        { "https://api.example.com", "http://[::1]:8080/a.png", false },
        { "http://127.0.0.1:8080/v1/register", "http://127.0.0.1:8080/p/a.png", true },
        { "http://127.0.0.1:8080", "http://127.0.0.1:9090/a.png", false },
        { "http://127.0.0.1:8080", "http://[::1]:8080/a.png", false },
        { "http://127.0.0.1:8080", "https://127.0.0.1:8080/a.png", true },
        { "http://api.example.com", "http://api.example.com/a.png", false },
        { "", "https://api.example.com/a.png", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isPermittedServerChosenAddress (c.address, c.service, pictureHosts), c.permitted)
            << c.service << " -> " << c.address;
}

TEST (Transport, AnswerHeadersThatAreNotUtf8MakeAMalformedAnswer)
{
    // C0 80 is a NUL in an overlong form: JUCE's decoder sized a copy of
    // the line by it and then copied the whole line.
    TestServer server;
    server.script ("", "*", answer (200, "{}", { { "X-Note", "a\xC0\x80" + std::string (200, 'z') } }));
    ServiceRequest request;
    request.url = juce::URL (server.getBaseAddress() + "/v1/user_info");
    const auto reply = sendServiceRequest (request);
    EXPECT_TRUE (reply.malformed);
    EXPECT_FALSE (reply.received);
    EXPECT_EQ (reply.status, 200);

    const SharelaneClient client (makeTestSettings (server.getBaseAddress(), juce::File ("/tmp")));
    SharelaneClient::LoginResponse response;
    EXPECT_EQ (client.login ("t", response).getErrorMessage(), SharelaneClient::unexpectedResponseMessage);
}

TEST (Transport, HeaderLinesWithControlCharactersAreNotSent)
{
    TestServer server;
    ServiceRequest request;
    request.url = juce::URL (server.getBaseAddress() + "/v1/user_info");
    request.headers = "X-Good: 1\nX-Bad: a\x01"
                      "b";
    EXPECT_FALSE (sendServiceRequest (request).received);
    EXPECT_EQ (server.countRequests ("/v1/user_info"), 0u);
    request.headers = "X-Good: 1\r\nX-Also: 2";
    EXPECT_TRUE (sendServiceRequest (request).received);
    EXPECT_EQ (server.getRequests ("/v1/user_info").at (0).header ("x-also"), "2");
}

/** A juce::String holding exactly these bytes, malformed or not. */
juce::String stringOfBytes (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

TEST (TransportHeaders, ValuesAreCheckedOnTheirBytesAndMalformedOnesAreRefused)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool permitted;
    };
    // A lead byte promises continuation bytes: a decoder that steps over
    // them without looking walks past the end of a cut sequence.
    const Case cases[] = {
        { "token", "eyJhbGciOi.eyJzdWIi.c2ln", true },
        { "empty", "", true },
        { "beyond ASCII", "caf\xC3\xA9", true },
        { "control character", "a\x01z", false },
        { "line feed", "a\nX-Injected: 1", false },
        { "delete", "a\x7F", false },
        { "lead byte at the end", "ab\xF0", false },
        { "cut three-byte sequence at the end", "ab\xE2\x82", false },
        { "line break behind a lead byte", "abc\xE0\r\nX-Injected: 1", false },
        { "control character behind a lead byte", "\xF0\x01\x02\x03", false },
        { "lone continuation byte", "\x80xyz", false },
        { "overlong form", "a\xC0\xAF", false },
        { "byte never in UTF-8", "a\xFF", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isPermittedHeaderValue (stringOfBytes (c.bytes)), c.permitted) << c.what;
}

TEST (TransportHeaders, HeadersThatAreNotUtf8AreNotSent)
{
    TestServer server;
    ServiceRequest request;
    request.url = juce::URL (server.getBaseAddress() + "/v1/user_info");
    for (const std::string headers : { "Authorization: Bearer abc\xE0\r\nX-Injected: 1", "X-Note: ab\xF0" })
    {
        request.headers = stringOfBytes (headers);
        EXPECT_FALSE (sendServiceRequest (request).received) << headers;
    }
    EXPECT_EQ (server.countRequests ("/v1/user_info"), 0u);
}

TEST (Transport, SlowAnswersEndAtTheDeadline)
{
    TestServer server;
    server.script ("", "*",
        []
        {
            auto a = answer (200, "{}");
            a.delayMs = 5000;
            return a;
        }());
    const ScopedRequestTimeout timeout (800);

    ServiceRequest request;
    request.url = juce::URL (server.getBaseAddress() + "/v1/user_info");
    const auto start = Clock::now();
    const auto answer = sendServiceRequest (request);
    const auto elapsed = Clock::now() - start;
    EXPECT_FALSE (answer.received);
    EXPECT_EQ (answer.status, 0);
    EXPECT_GE (elapsed, std::chrono::milliseconds (700));
    EXPECT_LT (elapsed, std::chrono::milliseconds (800 + 1000));
}

TEST (Transport, CancellingEndsRunningRequestsAndRefusesLaterOnes)
{
    TestServer server;
    server.script ("", "*",
        []
        {
            auto a = answer (200, "{}");
            a.delayMs = 5000;
            return a;
        }());
    const SharelaneClient client (makeTestSettings (server.getBaseAddress(), juce::File ("/tmp")));

    SharelaneClient::LoginResponse response;
    juce::Result result = juce::Result::ok();
    const auto start = Clock::now();
    std::thread worker ([&] { result = client.login ("t", response); });
    ASSERT_TRUE (server.waitForRequests ("/v1/login", 1, std::chrono::seconds (5)));
    client.cancelRequests();
    worker.join();
    EXPECT_LT (Clock::now() - start, std::chrono::milliseconds (2500));
    EXPECT_EQ (result.getErrorMessage(), SharelaneClient::connectionFailureMessage);

    EXPECT_EQ (client.login ("t", response).getErrorMessage(), SharelaneClient::connectionFailureMessage);
    EXPECT_EQ (server.countRequests ("/v1/login"), 1u);

    // A scope reaches requests of other owners made on its thread.
    auto shutdown = std::make_shared<RequestCancellation>();
    std::thread scoped (
        [&]
        {
            const RequestCancellation::Scope scope (shutdown);
            ServiceRequest request;
            request.url = juce::URL (server.getBaseAddress() + "/v1/user_info");
            EXPECT_FALSE (sendServiceRequest (request).received);
        });
    ASSERT_TRUE (server.waitForRequests ("/v1/user_info", 1, std::chrono::seconds (5)));
    const auto cancelled = Clock::now();
    shutdown->cancelAll();
    scoped.join();
    EXPECT_LT (Clock::now() - cancelled, std::chrono::milliseconds (1500));
}

TEST (Transport, RefusedAddressesAndSelfSignedServersAreNotUsed)
{
    TestServer tls (TestServer::Options { true });
    ServiceRequest request;
    request.url = juce::URL (tls.getBaseAddress() + "/v1/user_info");
    const auto answer = sendServiceRequest (request);
    EXPECT_FALSE (answer.received);
    EXPECT_EQ (answer.status, 0);
    EXPECT_EQ (tls.countRequests ("/v1/user_info"), 0u);

    TestServer plain;
    request.url = juce::URL ("http://localhost:" + std::to_string (plain.getPort()) + "/v1/user_info");
    EXPECT_FALSE (sendServiceRequest (request).received);
    EXPECT_EQ (plain.countRequests ("/v1/user_info"), 0u);
}

TEST (Transport, AnswerBodiesAreCapped)
{
    TestServer server;
    auto big = answerOfKind (TestServer::Answer::Kind::oversized);
    big.oversizedBytes = 64 * 1024 * 1024;
    server.script ("", "*", big);
    ServiceRequest request;
    request.url = juce::URL (server.getBaseAddress() + "/v1/user_info");
    const auto answer = sendServiceRequest (request);
    EXPECT_TRUE (answer.tooLarge);
    EXPECT_FALSE (answer.received);
    EXPECT_EQ (answer.body.getSize(), 0u);
}
} // namespace
