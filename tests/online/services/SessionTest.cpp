#include "online/services/client/SharelaneSession.h"
#include "tests/online/services/OnlineTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using FerroxTest::TestClock;
using FerroxTest::TestServer;

std::string base64url (const std::string& text)
{
    return juce::Base64::toBase64 (text).replace ("+", "-").replace ("/", "_").replace ("=", "").toStdString();
}

std::string tokenWithPayload (const std::string& payload, const std::string& signature = "c2ln")
{
    return base64url (R"({"alg":"none"})") + "." + base64url (payload) + "." + signature;
}

struct TokenCase
{
    const char* what;
    std::string token;
    bool signsIn;
    const char* userId;
    std::int64_t expiryMs;
};

class SessionTokens : public ::testing::TestWithParam<TokenCase>
{
};

TEST_P (SessionTokens, SetFromTokenStoresOnlyTokensWithStringSubAndIntegerExp)
{
    const auto& c = GetParam();
    SharelaneSession session;
    session.setFromToken (TestServer::makeToken ("old", 1'900'000'000), "old@example.com", "old name");
    session.setProductVersion ("1.0.0");

    session.setFromToken (c.token, "new@example.com", "new name");
    const auto f = session.getFields();
    if (c.signsIn)
    {
        EXPECT_EQ (f.token, juce::String (c.token));
        EXPECT_EQ (f.userId, juce::String (c.userId));
        EXPECT_EQ (f.expiryMs, c.expiryMs);
        EXPECT_EQ (f.email, "new@example.com");
        EXPECT_EQ (f.userName, "new name");
    }
    else
    {
        EXPECT_TRUE (f.token.isEmpty());
        EXPECT_TRUE (f.userId.isEmpty());
        EXPECT_EQ (f.expiryMs, 0);
        // The other fields keep what the session held.
        EXPECT_EQ (f.email, "old@example.com");
        EXPECT_EQ (f.userName, "old name");
    }
    EXPECT_EQ (f.productVersion, "1.0.0");
}

INSTANTIATE_TEST_SUITE_P (Table, SessionTokens,
    ::testing::Values (
        TokenCase { "valid", TestServer::makeToken ("user-1", 1'700'000'000), true, "user-1", 1'700'000'000'000 },
        TokenCase { "64-bit exp", TestServer::makeToken ("u", 40'000'000'000), true, "u", 40'000'000'000'000 },
        TokenCase { "empty third segment", tokenWithPayload (R"({"sub":"a","exp":5})", ""), true, "a", 5000 },
        TokenCase { "two segments", base64url (R"({"alg":"none"})") + "." + base64url (R"({"sub":"a","exp":5})"), false,
            "", 0 },
        TokenCase { "four segments", tokenWithPayload (R"({"sub":"a","exp":5})") + ".x", false, "", 0 },
        TokenCase { "exp with a fraction", tokenWithPayload (R"({"sub":"a","exp":5.5})"), false, "", 0 },
        TokenCase { "exp with an exponent", tokenWithPayload (R"({"sub":"a","exp":5e3})"), false, "", 0 },
        TokenCase { "exp as text", tokenWithPayload (R"({"sub":"a","exp":"5"})"), false, "", 0 },
        TokenCase { "sub as number", tokenWithPayload (R"({"sub":7,"exp":5})"), false, "", 0 },
        TokenCase { "no sub", tokenWithPayload (R"({"exp":5})"), false, "", 0 },
        TokenCase { "payload an array", tokenWithPayload (R"([1,2])"), false, "", 0 },
        TokenCase { "payload not JSON", tokenWithPayload ("sub=a"), false, "", 0 },
        TokenCase { "empty", "", false, "", 0 },
        // The token goes into every request's header.
        TokenCase {
            "line break after the signature", TestServer::makeToken ("a", 5) + "\r\nX-Injected: 1", false, "", 0 },
        TokenCase { "control character", TestServer::makeToken ("a", 5) + "\x01", false, "", 0 },
        // JUCE's reader recurses per level and overflows long integers.
        TokenCase { "payload nested 50,000 deep",
            tokenWithPayload (R"({"sub":"a","exp":5,"x":)" + std::string (50000, '[') + std::string (50000, ']') + "}"),
            false, "", 0 },
        TokenCase { "payload at the depth limit",
            tokenWithPayload (R"({"sub":"a","exp":5,"x":)" + std::string (511, '[') + std::string (511, ']') + "}"),
            true, "a", 5000 },
        TokenCase { "payload with a 25-digit number",
            tokenWithPayload (R"({"sub":"a","exp":5,"n":1234567890123456789012345})"), false, "", 0 }),
    [] (const auto& info)
    {
        auto name = std::string (info.param.what);
        for (auto& ch : name)
            if (!std::isalnum ((unsigned char) ch))
                ch = '_';
        return name;
    });

TEST (SessionTokenPayload, PaddingAndBothAlphabetsDecode)
{
    // Payload lengths leaving each remainder, and a payload whose base-64
    // text holds "+" and "/" (as "-" and "_" in base64url).
    bool sawPlus = false, sawSlash = false;
    for (const std::string sub : { "a", "ab", "abc", "~~~???", "a~~~???", "ab~~~???" })
    {
        const auto payload = "{\"sub\":\"" + sub + "\",\"exp\":1}";
        const auto url = base64url (payload);
        const auto standard = juce::Base64::toBase64 (payload).replace ("=", "").toStdString();
        const auto fromUrl = decodeTokenPayload ("h." + url + ".s");
        const auto fromStandard = decodeTokenPayload ("h." + standard + ".s");
        ASSERT_TRUE (fromUrl.isObject()) << sub;
        EXPECT_EQ (fromUrl["sub"].toString(), juce::String::fromUTF8 (sub.c_str())) << sub;
        EXPECT_EQ (juce::JSON::toString (fromUrl), juce::JSON::toString (fromStandard)) << sub;
        sawPlus = sawPlus || standard.find ('+') != std::string::npos;
        sawSlash = sawSlash || standard.find ('/') != std::string::npos;
    }
    EXPECT_TRUE (sawPlus && sawSlash);
}

TEST (SessionBase64, DecodesGroupsAndRefusesLengthsOutOfStep)
{
    EXPECT_EQ (Base64::decode ("TWE=").toString(), "Ma");
    EXPECT_EQ (Base64::decode ("TQ==").toString(), "M");
    EXPECT_EQ (Base64::decode ("TWFu").toString(), "Man");
    EXPECT_EQ (Base64::decode ("").getSize(), 0u);
    try
    {
        Base64::decode ("TWFuTW");
        FAIL() << "a length of 6 must raise";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ (e.what(), "Base64::decode input data size is not a multiple of 4");
    }
}

TEST (SessionTime, ThreeMinutesAheadIsNotLaterButOneMillisecondMoreIs)
{
    TestClock clock (1'800'000'000'000);
    const auto now = TestClock::read();
    EXPECT_FALSE (isTimeLaterThanMinutesFromNow (now + 180'000, 3));
    EXPECT_TRUE (isTimeLaterThanMinutesFromNow (now + 180'001, 3));
    EXPECT_FALSE (isTimeLaterThanMinutesFromNow (0, 0));

    // Tokens count whole seconds of "exp"; "sub" does not matter.
    const auto exp = now / 1000 + 300;
    EXPECT_FALSE (isTokenValidForMinutes (TestServer::makeToken ("a", exp), 5));
    EXPECT_TRUE (isTokenValidForMinutes (TestServer::makeToken ("a", exp + 1), 5));
    EXPECT_TRUE (isTokenValidForMinutes (tokenWithPayload ("{\"exp\":" + std::to_string (exp + 1) + "}"), 5));
    EXPECT_FALSE (isTokenValidForMinutes ("", 0));

    SharelaneSession session;
    session.setFromToken (TestServer::makeToken ("a", now / 1000 + 180), "e@example.com", "n");
    EXPECT_FALSE (session.isUsable());
    clock.set (now - 1);
    EXPECT_TRUE (session.isUsable());
    session.clear();
    EXPECT_FALSE (session.isUsable());
}
} // namespace
