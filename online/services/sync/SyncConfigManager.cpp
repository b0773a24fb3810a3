/*
 * Keeps one user's configuration namespaces in memory, saves edits to the database and exchanges
 * changed namespaces with the server from a worker thread. An edit raises its namespace's change
 * count. The worker copies the dirty synced namespaces, sends them without holding mMutex, then
 * applies the answer under it and compares the counts to spot edits made meanwhile. A change of
 * user arrives as a flag, which the worker turns into a reload at the start of a pass.
 */
#include "online/services/sync/SyncConfigManager.h"

#include "core/ThreadStart.h"
#include "online/services/account/AutoLoginManager.h"
#include "online/services/storage/DbStorage.h"
#include "online/services/support/OnlineTime.h"

#include <unordered_set>

namespace
{
using namespace std::chrono_literals;
constexpr auto syncInterval = 120s;
constexpr auto pollSleep = 500ms;
constexpr auto pauseAfterError = 1s;
} // namespace

/** The action listener registered for the manager. JUCE may be about to
    call it on the message thread while the manager goes on another, so it
    forwards under a lock of its own and is deleted on the message thread,
    after whatever delivery is under way. */
class SyncConfigManager::Listener : public juce::ActionListener
{
public:
    explicit Listener (SyncConfigManager& m) : manager (&m) { }

    void actionListenerCallback (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (manager != nullptr)
            manager->actionListenerCallback (message);
    }

    void detach()
    {
        const std::lock_guard<std::mutex> guard (lock);
        manager = nullptr;
    }

private:
    std::mutex lock;
    SyncConfigManager* manager;
};

std::string getAutoLoginSessionUserId()
{
    return autoLoginSession.getUserId().toStdString();
}

SyncConfigManager::SyncConfigManager (AutoLoginManager& owner)
    : mAutoLoginManager (owner)
    , mDbStorage (DbStorage::getInstance (owner))
    , favouritesPrefix (owner.getClient().getSettings().productTypeId.toStdString())
    , mArtistPackFavouritesNamespace (favouritesPrefix + "_artist_pack_favourites")
    , mArtistPresetFavouritesNamespace (favouritesPrefix + "_artist_preset_favourites")
{
    // Five hours back is far beyond the 120 second interval, so the worker's first pass can sync
    // at once if something is dirty.
    mLastSyncTime = OnlineTime::now() - 18000s;
    mDbStorage->open();
    loadNamespacesForUser (
        getAutoLoginSessionUserId(), owner.getSyncedNamespaceNames(), owner.getLocalNamespaceNames());

    auto forwarder = std::make_unique<Listener> (*this);
    owner.addActionListener (forwarder.get());
    // Without the worker nothing is synced; a new user's namespaces are
    // loaded as the change is told.
    mHasWorker = Ferrox::startThread (mSyncThread, "the configuration sync worker",
        "the configuration is kept here and not synced", [this] { threadFuncSyncConfig(); });
    listener = forwarder.release();
}

SyncConfigManager::~SyncConfigManager()
{
    // The order matters: after the removal, detach waits for a message being forwarded, since that
    // holds the same lock, and cuts off later ones. The listener may then outlive the manager
    // until the message thread deletes it.
    mAutoLoginManager.removeActionListener (listener);
    listener->detach();
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager != nullptr && !messageManager->isThisTheMessageThread())
        juce::MessageManager::callAsync ([gone = listener] { delete gone; });
    else
        delete listener;

    mStopThread = true;
    if (mSyncThread.joinable())
        mSyncThread.join();
}

void SyncConfigManager::stopWorker()
{
    mStopThread = true;
    // Called on the worker itself, this just sets the flag, as a thread cannot join itself; the
    // join is then left to the destructor.
    if (mSyncThread.joinable() && mSyncThread.get_id() != std::this_thread::get_id())
        mSyncThread.join();
}

void SyncConfigManager::actionListenerCallback (const juce::String& message)
{
    // The reload runs database transactions, which may wait for another
    // connection's lock: the worker does it, not the message thread.
    if (message == AutoLoginManager::userIdChangedMessage)
    {
        mReloadRequested = true;
        if (!mHasWorker.load())
            reloadIfRequested();
    }
}

void SyncConfigManager::reloadIfRequested()
{
    // Cleared before the load, so several changes of user collapse into one reload, while one that
    // arrives during the load sets the flag again and gets its own.
    if (!mReloadRequested.exchange (false))
        return;
    try
    {
        loadNamespacesForUser (getAutoLoginSessionUserId(), mAutoLoginManager.getSyncedNamespaceNames(),
            mAutoLoginManager.getLocalNamespaceNames());
    }
    catch (const std::exception& e)
    {
        printDiagnosticLine (std::string ("SyncConfigManager reload: ") + e.what());
    }
}

void SyncConfigManager::loadNamespacesForUser (
    const std::string& userId, const std::vector<std::string>& synced, const std::vector<std::string>& local)
{
    const std::lock_guard<std::recursive_mutex> guard (mMutex);
    mNamespaces.clear();
    // With no user the map stays empty, so setNamespaceItem drops edits and the worker finds
    // nothing to send.
    if (userId.empty())
        return;

    std::vector<std::pair<std::string, bool>> wanted { { "local_def", false }, { mArtistPackFavouritesNamespace, true },
        { mArtistPresetFavouritesNamespace, true } };
    for (const auto& name : synced)
        wanted.emplace_back (name, true);
    for (const auto& name : local)
        wanted.emplace_back (name, false);

    for (const auto& [name, syncEnabled] : wanted)
    {
        // The first entry of a name wins: if the synced list also held "local_def", that namespace
        // would stay local, as its false entry comes first.
        if (mNamespaces.count (name) != 0)
            continue;
        mNamespaces.emplace (name, ConfigNamespace (name, userId, syncEnabled, *mDbStorage));
        // The counts survive the clear above and go on rising, so an answer to a request sent
        // before a reload shows up as outdated: sent at 4, now 5.
        ++mChangeCounts[name];
    }
}

void SyncConfigManager::setNamespaceItem (
    const std::string& namespaceName, const std::string& key, const nlohmann::json& value)
{
    const std::lock_guard<std::recursive_mutex> guard (mMutex);
    if (!hasNamespace (namespaceName))
        return;
    ++mChangeCounts[namespaceName];
    mNamespaces.at (namespaceName).setItemAndSave (*mDbStorage, key, value, OnlineClock::nowMs());
}

bool SyncConfigManager::hasNamespace (const std::string& namespaceName)
{
    const std::lock_guard<std::recursive_mutex> guard (mMutex);
    return mNamespaces.count (namespaceName) != 0;
}

std::vector<ConfigNamespace> SyncConfigManager::getNamespaces()
{
    const std::lock_guard<std::recursive_mutex> guard (mMutex);
    std::vector<ConfigNamespace> copies;
    for (const auto& [name, ns] : mNamespaces)
        copies.push_back (ns);
    return copies;
}

SyncConfigManager::Collected SyncConfigManager::collectChangedNamespaces()
{
    // Copies and counts are taken under one lock, so each count belongs to exactly the state that
    // is sent.
    const std::lock_guard<std::recursive_mutex> guard (mMutex);
    Collected collected;
    for (const auto& [name, ns] : mNamespaces)
        if (ns.mSyncEnabled && ns.mDirty)
        {
            collected.namespaces.push_back (ns);
            collected.changeCounts[name] = mChangeCounts[name];
        }
    return collected;
}

std::vector<ConfigNamespace> SyncConfigManager::syncWithServer (const std::vector<ConfigNamespace>& changed)
{
    mAutoLoginManager.refreshSession (false);
    juce::Array<ConfigNamespace> request;
    for (const auto& ns : changed)
        request.add (ns);
    SharelaneClient::ConfigSyncResponse response;
    // After a failed request nothing is applied and the dirty flags stay; the worker still moves
    // mLastSyncTime, so the next attempt comes about 120 seconds later.
    if (mAutoLoginManager.getClient().syncConfigNamespaces (request, response).failed())
        return {};

    std::unordered_set<std::string> unanswered;
    for (const auto& ns : changed)
        unanswered.insert (ns.mNamespace);
    std::vector<ConfigNamespace> result;
    for (const auto& ns : response.namespaces)
    {
        unanswered.erase (ns.mNamespace);
        result.push_back (ns);
    }
    // A namespace the answer leaves out counts as accepted.
    for (const auto& ns : changed)
        if (unanswered.erase (ns.mNamespace) != 0)
        {
            // If A and B were sent and the answer holds just A, B's own copy is returned as clean.
            result.push_back (ns);
            result.back().mDirty = false;
        }
    return result;
}

void SyncConfigManager::threadFuncSyncConfig()
{
    while (!mStopThread.load())
    {
        try
        {
            reloadIfRequested();
            if (OnlineTime::now() - mLastSyncTime < syncInterval)
            {
                // Short sleeps instead of one for the rest of the interval let a stop or a new
                // user be noticed within about half a second.
                OnlineTime::sleepFor (pollSleep);
                continue;
            }
            const auto changed = collectChangedNamespaces();
            if (changed.namespaces.empty())
            {
                // mLastSyncTime is not moved here, so once the interval has run out, the next edit
                // is sent after about one poll, not another 120 seconds.
                OnlineTime::sleepFor (pollSleep);
                continue;
            }
            const auto answer = syncWithServer (changed.namespaces);

            const std::lock_guard<std::recursive_mutex> guard (mMutex);
            try
            {
                for (const auto& ns : answer)
                {
                    const auto entry = mNamespaces.find (ns.mNamespace);
                    if (entry == mNamespaces.end())
                        continue;
                    const auto sent = changed.changeCounts.find (ns.mNamespace);
                    // A count sent as 7 that is now 8 means an edit or reload happened during the
                    // request. A namespace that was not in the request counts as changed too.
                    const bool changedMeanwhile
                        = sent == changed.changeCounts.end() || sent->second != mChangeCounts[ns.mNamespace];
                    entry->second.applyServerState (*mDbStorage, ns);
                    // Set after applyServerState so that the flag ends up true and the newer edit
                    // goes out in the next round. The user check keeps an answer for the previous
                    // user from marking the new user's namespace.
                    if (changedMeanwhile && entry->second.mUserId == ns.mUserId)
                        entry->second.mDirty = true;
                }
            }
            catch (...)
            {
                // Moved on failure too, so an answer that cannot be applied is not requested again
                // right after the one second pause, but after the full interval. Rethrowing
                // releases mMutex before the outer handler sleeps.
                mLastSyncTime = OnlineTime::now();
                throw;
            }
            mLastSyncTime = OnlineTime::now();
        }
        catch (const std::exception& e)
        {
            printDiagnosticLine (std::string ("threadFuncSyncConfig: ") + e.what());
            OnlineTime::sleepFor (pauseAfterError);
        }
    }
}
