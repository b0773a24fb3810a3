#include "online/services/account/AutoLoginManager.h"

#include "online/services/files/PrivateFiles.h"
#include "online/services/support/ProcessExit.h"
#include "online/services/sync/SyncConfigManager.h"

const char* const AutoLoginManager::userIdChangedMessage = "USER_ID_CHANGED";
const char* const AutoLoginManager::notificationsUpdatedMessage = "NUM_NOTIFICATIONS_UPDATED";
const char* const AutoLoginManager::popularPacksUpdatedMessage = "POPULAR_PACKS_UPDATED";
const char* const AutoLoginManager::downloadableContentUpdatedMessage = "DOWNLOADABLE_CONTENT_UPDATED";
const char* const AutoLoginManager::broadcastDataUpdatedMessage = "ASSISTANT_BROADCAST_DATA_UPDATED";

namespace
{
bool onMessageThread()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}
} // namespace

std::shared_ptr<AutoLoginManager> AutoLoginManager::getInstance (SharelanePluginInterface& plugin)
{
    static std::mutex instanceMutex;
    static std::weak_ptr<AutoLoginManager> weakInstance;

    const std::lock_guard<std::mutex> guard (instanceMutex);
    if (auto live = weakInstance.lock())
        return live;
    auto created = std::make_shared<AutoLoginManagerMakeSharedEnabler> (plugin);
    weakInstance = created;
    ProcessExit::endAtExit<AutoLoginManager> (created, &AutoLoginManager::endRequestsAndJobs);
    return created;
}

AutoLoginManager::AutoLoginManager (SharelanePluginInterface& plugin)
    : AnnouncementManager (*this)
    , PopularPacksManager (*this)
    , DownloadableContentManager (*this)
    , ProductDataBroadcastManager (*this)
    , client (plugin.getClientSettings())
    , accountManager (plugin.getAccountManager())
    , localNamespaceNames (plugin.getSecondTextList())
    , syncedNamespaceNames (plugin.getFirstTextList())
{
    loadSession();
    accountManager->addListener (this);
    // The first refresh may sign in: it runs on the pool, not under the
    // creation lock on the thread that builds the first processor.
    threadPool->addJob (
        [this]
        {
            poolThread = std::this_thread::get_id();
            refreshSession (true);
        });
}

AutoLoginManager::~AutoLoginManager()
{
    accountManager->removeListener (this);
    AnnouncementManager::stopTimer();
    DownloadableContentManager::stopTimer();

    // Running requests end at once, queued jobs are dropped and the running
    // one is waited for: the pool thread is never killed.
    shutdown->cancelAll();
    client.cancelRequests();
    if (poolThread.load() == std::this_thread::get_id())
    {
        // The last holder let go inside a job of the pool: its thread cannot
        // wait for itself. The pool is left to idle; nothing of this object
        // runs there again.
        threadPool->removeAllJobs (true, 0);
        [[maybe_unused]] auto* idle = threadPool.release();
    }
    else
        threadPool->removeAllJobs (true, -1);

    publishedSyncConfigManager.store (nullptr, std::memory_order_release);
    syncConfigManager.reset();
}

void AutoLoginManager::endRequestsAndJobs()
{
    shutdown->cancelAll();
    client.cancelRequests();
    if (poolThread.load() != std::this_thread::get_id())
        threadPool->removeAllJobs (true, -1);
    if (auto* store = findSyncConfigManager())
        store->stopWorker();
}

bool AutoLoginManager::waitForQueuedJobs (int timeoutMs)
{
    auto done = std::make_shared<juce::WaitableEvent>();
    threadPool->addJob ([done] { done->signal(); });
    return done->wait (timeoutMs);
}

void AutoLoginManager::accountEvent (AccountNotifier&, const AccountEvent& event)
{
    const bool saved = event.code == AccountEvent::credentialsSaved;
    if (!saved && event.code != AccountEvent::credentialsRemoved)
        return;
    if (!saved)
        interactiveSession.clear();

    // The event arrives on the thread that saved or removed the credentials
    // (the message thread, perhaps); the refresh may sign in, so it runs on
    // the pool, and the delivery never waits for the session lock.
    threadPool->addJob (
        [this, saved]
        {
            refreshNow (true);
            if (saved)
            {
                DownloadableContentManager::onAccountSignedIn();
                AnnouncementManager::onAccountSignedIn();
                PopularPacksManager::onAccountSignedIn();
                ProductDataBroadcastManager::onAccountSignedIn();
            }
        });
}

void AutoLoginManager::refreshSession (bool skipExpiryCheck)
{
    if (onMessageThread())
        threadPool->addJob ([this, skipExpiryCheck] { refreshNow (skipExpiryCheck); });
    else
        refreshNow (skipExpiryCheck);
}

void AutoLoginManager::refreshNow (bool skipExpiryCheck)
{
    const RequestCancellation::Scope scope (shutdown);
    const std::lock_guard<std::mutex> guard (sessionMutex);

    const auto accountEmail = accountManager->getEmail();
    const auto session = autoLoginSession.getFields();
    if (accountEmail.isEmpty())
    {
        if (session.email.isNotEmpty())
        {
            autoLoginSession.clear();
            saveSession();
        }
        return;
    }

    const auto& productVersion = client.getSettings().productVersion;
    bool signIn = accountEmail != session.email || session.productVersion != productVersion;
    if (!skipExpiryCheck)
    {
        const bool complete = session.token.isNotEmpty() && session.userId.isNotEmpty() && session.email.isNotEmpty();
        signIn = signIn || !complete || !isTimeLaterThanMinutesFromNow (session.expiryMs, 3);
    }
    if (!signIn && session.userName.isNotEmpty())
        return;

    autoLoginSession.clear();

    auto credentials = juce::Result::ok();
    if (!isTokenValidForMinutes (accountManager->getAccessToken(), 5))
    {
        // Unregistered meanwhile, so that the credentialsSaved of this
        // re-check does not queue yet another refresh.
        accountManager->removeListener (this);
        credentials = accountManager->checkStoredCredentials (true);
        accountManager->addListener (this);
    }
    if (credentials.wasOk())
    {
        SharelaneClient::LoginResponse response;
        if (client.loginWithAccessToken (accountManager->getAccessToken(), response).wasOk())
        {
            autoLoginSession.setFromToken (response.token, accountEmail, response.username);
            autoLoginSession.setProductVersion (productVersion);
            if (!response.anon)
                interactiveSession.setFromToken (response.token, accountEmail, response.username);
        }
    }
    saveSession();
}

SyncConfigManager* AutoLoginManager::getSyncConfigManager()
{
    if (auto* existing = publishedSyncConfigManager.load (std::memory_order_acquire))
        return existing;
    const std::lock_guard<std::mutex> guard (syncConfigMutex);
    if (syncConfigManager == nullptr)
    {
        syncConfigManager = std::make_shared<SyncConfigManagerMakeSharedEnabler> (*this);
        publishedSyncConfigManager.store (syncConfigManager.get(), std::memory_order_release);
    }
    return syncConfigManager.get();
}

//==============================================================================
void AutoLoginManager::saveSession()
{
    {
        const std::lock_guard<std::mutex> guard (sessionFileMutex);
        const juce::File file (client.getSettings().sessionFilePath);
        const auto session = autoLoginSession.getFields();
        if (session.token.isEmpty() || session.userId.isEmpty() || session.email.isEmpty())
        {
            if (file.exists())
                file.deleteFile();
        }
        else
        {
            const auto interactiveName = interactiveSession.getUserName();
            const bool sameUser = session.userName.isNotEmpty() && session.userName == interactiveName;
            // A failed write is dropped: the next refresh signs in again.
            writeEncryptedFields (file,
                { session.token, session.email, session.productVersion, session.userName, sameUser ? "false" : "true" },
                OnlineSecret::getDefault());
        }
    }
    sendActionMessage (userIdChangedMessage);
}

void AutoLoginManager::loadSession()
{
    const auto fields
        = readEncryptedFields (juce::File (client.getSettings().sessionFilePath), OnlineSecret::getDefault());
    if (!fields.has_value())
        return;
    const auto& f = *fields;
    const bool restoreInteractive = f.size() >= 5 && f[4] != "true";
    const auto userName = f.size() >= 4 ? f[3] : juce::String();
    autoLoginSession.setFromToken (f[0], f[1], userName);
    if (restoreInteractive)
        interactiveSession.setFromToken (f[0], f[1], userName);
    if (f.size() >= 3)
        autoLoginSession.setProductVersion (f[2]);
}

std::string getAutoLoginSessionEmail()
{
    return autoLoginSession.getEmail().toStdString();
}
