#pragma once

#include "online/services/account/AccountManager.h"
#include "online/services/client/SharelaneClient.h"
#include "online/services/client/SharelanePluginInterface.h"
#include "online/services/managers/ContentManagers.h"
#include "online/services/sync/SyncConfigManager.h"

#include <atomic>
#include <juce_events/juce_events.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/** The shared account session: one per process, held by every sharing
    manager and by the usage-report handler, destroyed with its last holder.
    It keeps the automatic session signed in from the account, renews it
    before it runs out, keeps it in the session file and owns the one-thread
    pool on which its work and the content checks run.

    Nothing here waits on the network on the message thread: the first
    refresh of a new instance, the refreshes that account events ask for and
    any refresh asked for on the message thread run on the pool. */
class AutoLoginManager : public AccountNotifier::Listener,
                         public juce::ActionBroadcaster,
                         public AnnouncementManager,
                         public PopularPacksManager,
                         public DownloadableContentManager,
                         public ProductDataBroadcastManager
{
public:
    static const char* const userIdChangedMessage;
    static const char* const notificationsUpdatedMessage;
    static const char* const popularPacksUpdatedMessage;
    static const char* const downloadableContentUpdatedMessage;
    static const char* const broadcastDataUpdatedMessage;

    /** The live instance, or a new one built from the plug-in interface. */
    static std::shared_ptr<AutoLoginManager> getInstance (SharelanePluginInterface& plugin);

    ~AutoLoginManager() override;

    /** Ahead of the destructor (at the process's exit, see ProcessExit):
        ends the running requests and makes later ones fail at once, drops
        the queued jobs and waits for the running one, and ends the
        configuration store's worker. */
    void endRequestsAndJobs();

    /** Brings the automatic session in line with the account; called by
        every background user just before it sends a request. */
    void refreshSession (bool skipExpiryCheck);

    /** Fills the automatic session (and the interactive one, when the file
        says it was the same user's) from the session file. */
    void loadSession();

    /** Writes the automatic session to its file, or deletes the file when the
        session is incomplete; then sends "USER_ID_CHANGED". */
    void saveSession();

    /** The configuration store, made on the first call. */
    SyncConfigManager* getSyncConfigManager();
    /** The configuration store if it was made; never makes it. */
    SyncConfigManager* findSyncConfigManager() const noexcept
    {
        return publishedSyncConfigManager.load (std::memory_order_acquire);
    }

    void accountEvent (AccountNotifier& source, const AccountEvent& event) override;

    const SharelaneClient& getClient() const noexcept { return client; }
    AccountManager& getAccountManager() noexcept { return *accountManager; }
    juce::ThreadPool& getThreadPool() noexcept { return *threadPool; }
    const std::vector<std::string>& getLocalNamespaceNames() const noexcept { return localNamespaceNames; }
    const std::vector<std::string>& getSyncedNamespaceNames() const noexcept { return syncedNamespaceNames; }

    /** Waits until the jobs queued so far have run; false on time-out. */
    bool waitForQueuedJobs (int timeoutMs);

protected:
    explicit AutoLoginManager (SharelanePluginInterface& plugin);

private:
    void refreshNow (bool skipExpiryCheck);

    SharelaneClient client;
    std::mutex sessionMutex;
    AccountManager* const accountManager;
    const std::vector<std::string> localNamespaceNames;
    const std::vector<std::string> syncedNamespaceNames;
    /** Ends the account's and the service's requests made for this object. */
    const std::shared_ptr<RequestCancellation> shutdown = std::make_shared<RequestCancellation>();
    std::unique_ptr<juce::ThreadPool> threadPool = std::make_unique<juce::ThreadPool> (1);
    /** The pool's one thread, known from its first job. */
    std::atomic<std::thread::id> poolThread;
    std::shared_ptr<SyncConfigManager> syncConfigManager;
    std::atomic<SyncConfigManager*> publishedSyncConfigManager { nullptr };
    std::mutex syncConfigMutex;
    std::mutex sessionFileMutex;
};

class AutoLoginManagerMakeSharedEnabler : public AutoLoginManager
{
public:
    explicit AutoLoginManagerMakeSharedEnabler (SharelanePluginInterface& plugin) : AutoLoginManager (plugin) { }
};

/** The e-mail of the automatic session (UTF-8), empty when none. */
std::string getAutoLoginSessionEmail();
