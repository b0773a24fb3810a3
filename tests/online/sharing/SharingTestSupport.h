/*
 * Scope guards that set process-wide state for a test: one makes OnlineClock read a settable
 * value, the other puts credentials into the process account manager. Their destructors reset to a
 * null source or empty credentials instead of restoring earlier values, so guards of one kind must
 * not be nested.
 */
#pragma once

#include "online/services/account/AccountManager.h"
#include "online/services/client/SharelaneSession.h"
#include "tests/app/AppTestSupport.h"

#include <atomic>
#include <cstdint>

namespace FerroxTest
{

/** Sets the online layer's wall clock while alive. */
class FixedOnlineClock
{
public:
    explicit FixedOnlineClock (std::int64_t ms)
    {
        // Stored before the source is installed, so that the first reading already yields ms.
        value().store (ms);
        OnlineClock::setSource (&read);
    }
    ~FixedOnlineClock() { OnlineClock::setSource (nullptr); }
    void set (std::int64_t ms) { value().store (ms); }

private:
    static std::int64_t read() { return value().load(); }
    static std::atomic<std::int64_t>& value()
    {
        static std::atomic<std::int64_t> ms { 0 };
        return ms;
    }
};

/** The process account signed in with the e-mail while alive. */
class SignedInAccount
{
public:
    explicit SignedInAccount (const juce::String& email)
    {
        AccountCredentials credentials;
        credentials.email = email;
        credentials.password = "secret-password";
        credentials.verified = true;
        getProcessAccountManager().setCredentials (credentials);
    }
    ~SignedInAccount() { getProcessAccountManager().setCredentials ({}); }
};

} // namespace FerroxTest
