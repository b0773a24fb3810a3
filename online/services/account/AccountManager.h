#pragma once

#include "online/services/account/AccountServiceClient.h"
#include "online/services/account/PublishedText.h"
#include "online/services/files/PrivateFiles.h"

#include <condition_variable>
#include <cstdint>
#include <juce_core/juce_core.h>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct AccountEvent
{
    static constexpr std::int32_t credentialsSaved = 652329;
    static constexpr std::int32_t credentialsRemoved = 652330;

    std::int32_t code = 0;
    juce::String text;
};

/** The listener list of the account. Events are delivered synchronously on
    the thread that raised them, with no lock held during a call, so a
    listener may add or remove listeners from its handler. Removing a
    listener waits for its deliveries on other threads to end. */
class AccountNotifier
{
public:
    class Listener
    {
    public:
        virtual ~Listener();
        virtual void accountEvent (AccountNotifier& source, const AccountEvent& event) { }

    private:
        friend class AccountNotifier;
        std::mutex notifiersLock;
        std::vector<AccountNotifier*> notifiers;
    };

    AccountNotifier() = default;
    AccountNotifier (const AccountNotifier&) = delete;
    AccountNotifier& operator= (const AccountNotifier&) = delete;
    virtual ~AccountNotifier();

    /** False when the listener was registered already. */
    bool addListener (Listener* listener);
    /** Whether the listener was registered. */
    bool removeListener (Listener* listener);

protected:
    void raise (const AccountEvent& event);

private:
    std::mutex lock;
    std::condition_variable deliveryEnded;
    std::vector<Listener*> listeners;
    std::vector<std::pair<Listener*, std::thread::id>> deliveries;
};

/** A complete set of account values. */
struct AccountCredentials
{
    juce::String email;
    juce::String password;
    bool verified = false;
    juce::String accessToken;
};

/** The user's account with the maker: e-mail, password, verified flag and
    the access token of the last sign-in, kept under a lock of its own, and
    the credentials file that keeps all but the token, encrypted under a key
    derived from the per-user secret and the file's path. The e-mail is also
    published for readers that may not wait (audio threads). Sign-ins block
    the calling thread: call them on worker threads. */
class AccountManager : public AccountNotifier
{
public:
    using PublishedEmail = PublishedText<256>;

    /** Loads the credentials file once. */
    AccountManager (const juce::File& credentialsFile, std::unique_ptr<AccountServiceClient> client,
        OnlineSecret& secret = OnlineSecret::getDefault());
    ~AccountManager() override;

    /** Whether there is an account service to sign in with. Without one,
        the sign-in and the code submission fail at once with
        AccountServiceClient::notAvailableMessage and send nothing. */
    bool isServiceAvailable() const { return client->isConfigured(); }

    /** Signs in; on success stores the account and saves the file. */
    juce::Result sendAuthenticateRequest (juce::String email, juce::String password, bool remember, bool& verified);
    /** Signs in again with the stored e-mail and password. */
    juce::Result checkStoredCredentials (bool requireVerified);
    juce::Result setCredentials (const AccountCredentials& credentials);
    juce::Result signOut();
    bool saveCredentials();
    bool deleteCredentialsFile();

    /** Sends the code of the verification that a sign-in of an unverified
        account opened; on success the account is verified and saved. */
    juce::Result submitVerificationCode (const juce::String& code);
    bool isVerificationPending() const;

    AccountCredentials getCredentials() const;
    juce::String getEmail() const;
    juce::String getAccessToken() const;

    /** Any thread, without a lock or an allocation: the stored e-mail. */
    void readPublishedEmail (PublishedEmail::Copy& copy) const noexcept { publishedEmail.read (copy); }
    std::uint64_t getPublishedEmailVersion() const noexcept { return publishedEmail.getVersion(); }

    const juce::File& getCredentialsFile() const noexcept { return credentialsFile; }
    AccountServiceClient& getServiceClient() noexcept { return *client; }

private:
    void store (const AccountCredentials& values);

    const juce::File credentialsFile;
    const std::unique_ptr<AccountServiceClient> client;
    OnlineSecret& secret;

    mutable std::mutex fieldsLock;
    AccountCredentials fields;
    juce::String pendingVerificationEmail, pendingVerificationId;
    PublishedEmail publishedEmail;
};

/** The process's account: the private folder's ".account" and our account
    service at its built-in address. */
AccountManager& getProcessAccountManager();
