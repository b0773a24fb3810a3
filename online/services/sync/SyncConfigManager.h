#pragma once

#include "online/services/storage/ConfigNamespace.h"

#include <atomic>
#include <cstdint>
#include <juce_events/juce_events.h>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class AutoLoginManager;
class DbStorage;

/** The configuration namespaces of the signed-in user, kept in the local
    database and, for the synchronised ones, exchanged with the service by a
    worker thread at most every 120 s. Made on first request by the shared
    account session and owned by it alone; its worker reloads the namespaces
    after every "USER_ID_CHANGED" of the session. */
class SyncConfigManager
{
public:
    ~SyncConfigManager();

    /** Stores the item (stamped now) into a loaded namespace and saves it; a
        namespace that is not loaded is ignored. Throws database errors. */
    void setNamespaceItem (const std::string& namespaceName, const std::string& key, const nlohmann::json& value);
    bool hasNamespace (const std::string& namespaceName);

    /** Copies of the loaded namespaces (for inspection). */
    std::vector<ConfigNamespace> getNamespaces();

    const std::string& getFavouritesPrefix() const noexcept { return favouritesPrefix; }

    /** Ends the worker ahead of the destructor (at the process's exit): no
        sync pass runs after it. */
    void stopWorker();

protected:
    /** Called with the owner's creation lock held; throws database errors. */
    explicit SyncConfigManager (AutoLoginManager& owner);

private:
    class Listener;
    struct Collected
    {
        std::vector<ConfigNamespace> namespaces;
        std::unordered_map<std::string, std::uint64_t> changeCounts;
    };

    void actionListenerCallback (const juce::String& message);
    void reloadIfRequested();
    void loadNamespacesForUser (
        const std::string& userId, const std::vector<std::string>& synced, const std::vector<std::string>& local);
    void threadFuncSyncConfig();
    Collected collectChangedNamespaces();
    std::vector<ConfigNamespace> syncWithServer (const std::vector<ConfigNamespace>& changed);

    std::unordered_map<std::string, ConfigNamespace> mNamespaces;
    /** Local changes and reloads per namespace name: a change made while a
        cycle was on the network keeps its mark when the cycle is applied. */
    std::unordered_map<std::string, std::uint64_t> mChangeCounts;
    AutoLoginManager& mAutoLoginManager;
    std::shared_ptr<DbStorage> mDbStorage;
    std::recursive_mutex mMutex;
    std::atomic<bool> mStopThread { false };
    /** "USER_ID_CHANGED" came: the worker reloads at its next pass. */
    std::atomic<bool> mReloadRequested { false };
    std::thread mSyncThread;
    std::atomic<bool> mHasWorker { false };
    std::chrono::steady_clock::time_point mLastSyncTime;
    std::string favouritesPrefix;
    std::string mArtistPackFavouritesNamespace;
    std::string mArtistPresetFavouritesNamespace;
    Listener* listener = nullptr;
};

class SyncConfigManagerMakeSharedEnabler : public SyncConfigManager
{
public:
    explicit SyncConfigManagerMakeSharedEnabler (AutoLoginManager& owner) : SyncConfigManager (owner) { }
};

/** The user id of the automatic session, empty when nobody is signed in. */
std::string getAutoLoginSessionUserId();
