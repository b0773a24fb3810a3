/*
 * Keeps the account values in step with their encrypted file and the account service, and tells
 * listeners about changes. Values are loaded at construction, replaced after a successful sign-in
 * and cleared by a sign-out; saving and signing out each raise an event. Service requests, file
 * access and events run without fieldsLock: methods copy what they need under it, let go, and take
 * it again to store results. In the listener list, a notifier's lock is taken before a listener's
 * notifiersLock, never the other way round.
 */
#include "online/services/account/AccountManager.h"

#include "online/services/client/ServiceAddresses.h"

#include <algorithm>

// Takes one notifier at a time and lets go of notifiersLock before calling it, because
// removeListener takes that same lock and would deadlock. Popping the entry first makes the loop
// end whatever the call returns.
AccountNotifier::Listener::~Listener()
{
    for (;;)
    {
        AccountNotifier* last = nullptr;
        {
            const std::lock_guard<std::mutex> guard (notifiersLock);
            if (notifiers.empty())
                return;
            last = notifiers.back();
            notifiers.pop_back();
        }
        last->removeListener (this);
    }
}

// Takes itself out of each listener's list, so a listener that lives longer does not call a
// destroyed notifier.
AccountNotifier::~AccountNotifier()
{
    const std::lock_guard<std::mutex> guard (lock);
    for (auto* listener : listeners)
    {
        const std::lock_guard<std::mutex> own (listener->notifiersLock);
        std::erase (listener->notifiers, this);
    }
    listeners.clear();
}

bool AccountNotifier::addListener (Listener* listener)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
        return false;
    listeners.push_back (listener);
    // Both sides record the link: the notifier to deliver events, the listener to unregister when
    // it is destroyed.
    const std::lock_guard<std::mutex> own (listener->notifiersLock);
    listener->notifiers.push_back (this);
    return true;
}

bool AccountNotifier::removeListener (Listener* listener)
{
    std::unique_lock<std::mutex> guard (lock);
    const auto found = std::find (listeners.begin(), listeners.end(), listener);
    if (found == listeners.end())
        return false;
    // Leaving the list before the wait means no new delivery to this listener can start while the
    // old ones end.
    listeners.erase (found);
    {
        const std::lock_guard<std::mutex> own (listener->notifiersLock);
        std::erase (listener->notifiers, this);
    }
    // Deliveries on the calling thread are not waited for: a listener that removes itself from its
    // own handler would otherwise wait for itself for ever. The wait releases the lock, which
    // raise needs to record that a delivery has ended.
    const auto self = std::this_thread::get_id();
    deliveryEnded.wait (guard,
        [&]
        {
            return std::none_of (deliveries.begin(), deliveries.end(),
                [&] (const auto& d) { return d.first == listener && d.second != self; });
        });
    return true;
}

void AccountNotifier::raise (const AccountEvent& event)
{
    const auto self = std::this_thread::get_id();
    // The list may change while a handler runs, so it is read again by index under the lock at
    // each step instead of holding an iterator.
    for (size_t index = 0;; ++index)
    {
        Listener* listener = nullptr;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (index >= listeners.size())
                return;
            listener = listeners[index];
            // Recorded under the same lock that found the listener, so a removal sees either a
            // listener not yet picked or a delivery to wait for.
            deliveries.emplace_back (listener, self);
        }
        listener->accountEvent (*this, event);
        {
            const std::lock_guard<std::mutex> guard (lock);
            // A handler that raises another event for the same listener on this thread makes equal
            // pairs; erasing either leaves the right number.
            const auto d = std::find (deliveries.begin(), deliveries.end(), std::make_pair (listener, self));
            deliveries.erase (d);
        }
        deliveryEnded.notify_all();
    }
}

//==============================================================================
namespace
{
const char* const credentialsNotValid = "Current credentials not valid";
}

AccountManager::AccountManager (
    const juce::File& file, std::unique_ptr<AccountServiceClient> serviceClient, OnlineSecret& secretToUse)
    : credentialsFile (file), client (std::move (serviceClient)), secret (secretToUse)
{
    AccountCredentials loaded;
    // Without stored fields the account starts empty. A shorter list leaves the password empty and
    // the account unverified, and the access token stays empty until a sign-in.
    if (const auto stored = readEncryptedFields (credentialsFile, secret))
    {
        loaded.email = (*stored)[0];
        loaded.password = stored->size() > 1 ? (*stored)[1] : juce::String();
        loaded.verified = stored->size() > 2 && (*stored)[2] == "true";
    }
    store (loaded);
}

AccountManager::~AccountManager()
{
    client->cancelRequests();
}

// Publishing inside the lock keeps the published e-mail in the same order as the fields when two
// threads store at once. The length passed is in UTF-8 bytes, not characters.
void AccountManager::store (const AccountCredentials& values)
{
    const std::lock_guard<std::mutex> guard (fieldsLock);
    fields = values;
    publishedEmail.publish (std::string_view (values.email.toRawUTF8(), values.email.getNumBytesAsUTF8()));
}

juce::Result AccountManager::sendAuthenticateRequest (
    juce::String email, juce::String password, bool remember, bool& verified)
{
    if (!isServiceAvailable())
        return juce::Result::fail (AccountServiceClient::notAvailableMessage);
    AccountServiceClient::AuthenticateResponse response;
    // A failed exchange and an error in the response both return before anything is stored, so the
    // earlier account and the caller's verified flag stay as they were.
    if (auto exchange = client->authenticate ({ email, password, remember }, response); exchange.failed())
        return exchange;
    if (response.error.isNotEmpty())
        return juce::Result::fail (response.errorMessage);

    verified = response.verified;
    // An unverified account is stored too, since sending its code needs the access token from this
    // response.
    store ({ email, password, response.verified, response.accessToken });
    {
        const std::lock_guard<std::mutex> guard (fieldsLock);
        if (!response.verified && response.verificationId.isNotEmpty())
        {
            pendingVerificationEmail = email;
            pendingVerificationId = response.verificationId;
        }
        else if (response.verified)
            pendingVerificationEmail = pendingVerificationId = {};
    }
    saveCredentials();
    return juce::Result::ok();
}

juce::Result AccountManager::checkStoredCredentials (bool requireVerified)
{
    // Works on a copy, as the sign-in below stores new values. When only the verified check fails,
    // that sign-in has already been stored and saved.
    const auto stored = getCredentials();
    if (stored.email.isEmpty() || stored.password.isEmpty())
        return juce::Result::fail (credentialsNotValid);
    bool verified = false;
    if (auto signIn = sendAuthenticateRequest (stored.email, stored.password, true, verified); signIn.failed())
        return signIn;
    if (requireVerified && !verified)
        return juce::Result::fail ("Account not verified");
    return juce::Result::ok();
}

juce::Result AccountManager::setCredentials (const AccountCredentials& credentials)
{
    // Signing out first drops the old token and any open verification, so listeners hear of a
    // removal before the save.
    signOut();
    store (credentials);
    if (!saveCredentials())
        return juce::Result::fail ("Error updating credentials file");
    return juce::Result::ok();
}

juce::Result AccountManager::signOut()
{
    // Memory is cleared before the event, so a listener that asks for the account finds it empty.
    // This and the event happen even if the file cannot be deleted.
    store ({});
    {
        const std::lock_guard<std::mutex> guard (fieldsLock);
        pendingVerificationEmail = pendingVerificationId = {};
    }
    const bool gone = deleteCredentialsFile();
    raise ({ AccountEvent::credentialsRemoved, {} });
    if (!gone)
        return juce::Result::fail ("Error deleting the account credentials file");
    return juce::Result::ok();
}

bool AccountManager::saveCredentials()
{
    const auto values = getCredentials();
    // The order of e-mail, password and verified flag must match the positions the constructor
    // reads.
    const bool written = writeEncryptedFields (
        credentialsFile, { values.email, values.password, values.verified ? "true" : "false" }, secret)
                             .wasOk();
    raise ({ AccountEvent::credentialsSaved, {} });
    return written;
}

// True means that no file is left, so a missing file counts as success.
bool AccountManager::deleteCredentialsFile()
{
    if (!credentialsFile.exists())
        return true;
    credentialsFile.deleteFile();
    return !credentialsFile.exists();
}

juce::Result AccountManager::submitVerificationCode (const juce::String& code)
{
    if (!isServiceAvailable())
        return juce::Result::fail (AccountServiceClient::notAvailableMessage);
    AccountServiceClient::VerifyRequest request;
    {
        const std::lock_guard<std::mutex> guard (fieldsLock);
        request = { pendingVerificationId, code, fields.accessToken };
    }
    // No identifier means no sign-in has opened a verification, or it has since ended, so nothing
    // is sent.
    if (request.verificationId.isEmpty())
        return juce::Result::fail ("The verification has expired. Please log in again.");

    AccountServiceClient::VerifyResponse response;
    if (auto exchange = client->submitVerificationCode (request, response); exchange.failed())
        return exchange;
    if (response.error.isNotEmpty() || !response.verified)
    {
        // While the service still reports the verification as pending, its identifier is kept and
        // another code can be tried.
        if (!response.pending)
        {
            const std::lock_guard<std::mutex> guard (fieldsLock);
            // A sign-in on another thread may have opened a newer verification during the request;
            // only the one that was refused is forgotten.
            if (pendingVerificationId == request.verificationId)
                pendingVerificationEmail = pendingVerificationId = {};
        }
        return juce::Result::fail (response.errorMessage);
    }
    {
        // The e-mail does not change here, so the flag is set directly and nothing is published
        // again.
        const std::lock_guard<std::mutex> guard (fieldsLock);
        fields.verified = true;
        pendingVerificationEmail = pendingVerificationId = {};
    }
    saveCredentials();
    return juce::Result::ok();
}

bool AccountManager::isVerificationPending() const
{
    const std::lock_guard<std::mutex> guard (fieldsLock);
    return pendingVerificationEmail.isNotEmpty() && pendingVerificationId.isNotEmpty();
}

AccountCredentials AccountManager::getCredentials() const
{
    const std::lock_guard<std::mutex> guard (fieldsLock);
    return fields;
}

juce::String AccountManager::getEmail() const
{
    const std::lock_guard<std::mutex> guard (fieldsLock);
    return fields.email;
}

juce::String AccountManager::getAccessToken() const
{
    const std::lock_guard<std::mutex> guard (fieldsLock);
    return fields.accessToken;
}

AccountManager& getProcessAccountManager()
{
    // Built by the first call, which also loads the file; C++ makes other threads wait until that
    // is done.
    static AccountManager account (getPrivateProductFolder().getChildFile (".account"),
        std::make_unique<HttpAccountServiceClient> (chooseAccountServiceAddress (
            getAccountServiceAddressOverrideFile(), ServiceAddresses::getAccountServiceAddress())));
    return account;
}
