#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

/** The wall clock of the online layer, in milliseconds since 1970-01-01 UTC.
    Tests replace its source; nullptr restores the system clock. */
namespace OnlineClock
{
using Source = std::int64_t (*)();
std::int64_t nowMs();
void setSource (Source source);
} // namespace OnlineClock

/** One signed-in state of the sharing service. Every field is read and
    written under the session's own lock, which is held only while fields are
    copied or stored, never during network traffic. */
class SharelaneSession
{
public:
    /** A copy of every field, taken under the lock. */
    struct Fields
    {
        juce::String token;
        juce::String userId;
        juce::String email;
        juce::String userName;
        juce::String productVersion;
        std::int64_t expiryMs = 0;
    };

    SharelaneSession() = default;
    SharelaneSession (const SharelaneSession&) = delete;
    SharelaneSession& operator= (const SharelaneSession&) = delete;

    /** Empties the five texts and sets the expiry to 0. */
    void clear();

    /** Stores the token when its payload carries a string "sub" and an
        integer "exp"; otherwise only the token, user id and expiry are
        emptied (e-mail, user name and product version keep their values). */
    void setFromToken (const juce::String& token, const juce::String& email, const juce::String& userName);

    void setProductVersion (const juce::String& version);

    Fields getFields() const;
    juce::String getToken() const;
    juce::String getUserId() const;
    juce::String getEmail() const;
    juce::String getUserName() const;

    /** Token, user id and e-mail are set and more than 3 minutes of validity
        are left. */
    bool isUsable() const;

private:
    mutable juce::CriticalSection lock;
    juce::String token, userId, email, userName, productVersion;
    std::int64_t expiryMs = 0;
};

/** The session of what the user starts in the sharing screens. */
extern SharelaneSession interactiveSession;
/** The session of the background services. */
extern SharelaneSession autoLoginSession;

/** Standard base-64 decoding ("-" and "_" also stand for 62 and 63). */
struct Base64
{
    /** Throws std::invalid_argument when the length is not a multiple of 4. */
    static juce::MemoryBlock decode (const juce::String& text);
};

/** A JSON Web Token's payload; void when it cannot be decoded. The signature
    is not checked. */
juce::var decodeTokenPayload (const juce::String& token);

/** The token's "exp" lies more than the given minutes ahead. */
bool isTokenValidForMinutes (const juce::String& token, std::uint32_t minutes);

/** The time lies more than the given minutes ahead; 0 never does. */
bool isTimeLaterThanMinutesFromNow (std::int64_t timeMs, std::uint32_t minutes);
