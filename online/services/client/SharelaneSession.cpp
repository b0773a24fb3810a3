#include "online/services/client/SharelaneSession.h"

#include "framework/transport/AnswerJson.h"
#include "framework/transport/ServiceTransport.h"

#include <atomic>
#include <limits>
#include <stdexcept>

// The interactive session is made first.
SharelaneSession interactiveSession;
SharelaneSession autoLoginSession;

namespace OnlineClock
{
namespace
{
std::atomic<Source> source { nullptr };
}

std::int64_t nowMs()
{
    if (auto s = source.load (std::memory_order_acquire))
        return s();
    return juce::Time::currentTimeMillis();
}

void setSource (Source newSource)
{
    source.store (newSource, std::memory_order_release);
}
} // namespace OnlineClock

namespace
{
bool isIntegerNumber (const juce::var& v)
{
    return v.isInt() || v.isInt64();
}

std::int64_t secondsToMs (std::int64_t seconds)
{
    constexpr auto limit = std::numeric_limits<std::int64_t>::max() / 1000;
    if (seconds > limit)
        return std::numeric_limits<std::int64_t>::max();
    if (seconds < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return seconds * 1000;
}

std::int64_t laterBy (std::uint32_t minutes)
{
    return OnlineClock::nowMs() + static_cast<std::int64_t> (minutes) * 60000;
}

int alphabetValue (juce::juce_wchar c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+' || c == '-')
        return 62;
    if (c == '/' || c == '_')
        return 63;
    return 0;
}
} // namespace

void SharelaneSession::clear()
{
    const juce::ScopedLock sl (lock);
    token = userId = email = userName = productVersion = {};
    expiryMs = 0;
}

void SharelaneSession::setFromToken (
    const juce::String& newToken, const juce::String& newEmail, const juce::String& newUserName)
{
    const juce::ScopedLock sl (lock);
    token = userId = {};
    expiryMs = 0;

    // The token goes into the header of every request.
    if (!isPermittedHeaderValue (newToken))
        return;
    const auto payload = decodeTokenPayload (newToken);
    if (!payload.isObject())
        return;
    const auto sub = payload.getProperty ("sub", {});
    const auto exp = payload.getProperty ("exp", {});
    if (!sub.isString() || !isIntegerNumber (exp))
        return;

    token = newToken;
    userId = sub.toString();
    email = newEmail;
    userName = newUserName;
    expiryMs = secondsToMs (static_cast<juce::int64> (exp));
}

void SharelaneSession::setProductVersion (const juce::String& version)
{
    const juce::ScopedLock sl (lock);
    productVersion = version;
}

SharelaneSession::Fields SharelaneSession::getFields() const
{
    const juce::ScopedLock sl (lock);
    return { token, userId, email, userName, productVersion, expiryMs };
}

juce::String SharelaneSession::getToken() const
{
    const juce::ScopedLock sl (lock);
    return token;
}

juce::String SharelaneSession::getUserId() const
{
    const juce::ScopedLock sl (lock);
    return userId;
}

juce::String SharelaneSession::getEmail() const
{
    const juce::ScopedLock sl (lock);
    return email;
}

juce::String SharelaneSession::getUserName() const
{
    const juce::ScopedLock sl (lock);
    return userName;
}

bool SharelaneSession::isUsable() const
{
    const auto f = getFields();
    return f.token.isNotEmpty() && f.userId.isNotEmpty() && f.email.isNotEmpty()
        && isTimeLaterThanMinutesFromNow (f.expiryMs, 3);
}

juce::MemoryBlock Base64::decode (const juce::String& text)
{
    const std::string input = text.toStdString();
    if (input.size() % 4 != 0)
        throw std::invalid_argument ("Base64::decode input data size is not a multiple of 4");

    juce::MemoryBlock output;
    if (input.empty())
        return output;

    auto length = input.size() / 4 * 3;
    if (input[input.size() - 1] == '=')
        --length;
    if (input[input.size() - 2] == '=')
        --length;
    output.setSize (length);
    auto* bytes = static_cast<std::uint8_t*> (output.getData());

    std::size_t written = 0;
    for (std::size_t i = 0; i < input.size(); i += 4)
    {
        std::uint32_t bits = 0;
        for (std::size_t k = 0; k < 4; ++k)
            bits = (bits << 6) | (std::uint32_t) alphabetValue ((juce::juce_wchar) (unsigned char) input[i + k]);
        for (int shift = 16; shift >= 0 && written < length; shift -= 8)
            bytes[written++] = (std::uint8_t) (bits >> shift);
    }
    return output;
}

juce::var decodeTokenPayload (const juce::String& token)
{
    if (token.isEmpty())
        return {};

    const std::string text = token.toStdString();
    const auto first = text.find ('.');
    if (first == std::string::npos)
        return {};
    const auto second = text.find ('.', first + 1);
    if (second == std::string::npos || text.find ('.', second + 1) != std::string::npos)
        return {};

    std::string segment = text.substr (first + 1, second - first - 1);
    while (segment.size() % 4 != 0)
        segment += '=';

    // The segment is a piece of a juce::String's text, so valid UTF-8.
    const auto bytes = Base64::decode (juce::String::fromUTF8 (segment.data(), (int) segment.size()));
    juce::var payload;
    if (!AnswerJson::parse (bytes, payload))
        return {};
    return payload;
}

bool isTokenValidForMinutes (const juce::String& token, std::uint32_t minutes)
{
    const auto payload = decodeTokenPayload (token);
    if (!payload.isObject())
        return false;
    const auto exp = payload.getProperty ("exp", {});
    if (!isIntegerNumber (exp))
        return false;
    return laterBy (minutes) < secondsToMs (static_cast<juce::int64> (exp));
}

bool isTimeLaterThanMinutesFromNow (std::int64_t timeMs, std::uint32_t minutes)
{
    return timeMs != 0 && laterBy (minutes) < timeMs;
}
