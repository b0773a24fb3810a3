#pragma once

#include "online/services/client/SharelaneClient.h"
#include "online/services/managers/BaseManagerExtension.h"

#include <juce_events/juce_events.h>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/** The announcements of the signed-in user: once requested, checked every
    8 hours and at every sign-in. */
class AnnouncementManager : public BaseManagerExtension, public juce::Timer
{
public:
    static constexpr int checkIntervalMs = 28'800'000;

    explicit AnnouncementManager (AutoLoginManager& owner) : BaseManagerExtension (owner) { }
    ~AnnouncementManager() override;

    /** Activates the manager, restarts the 8-hour countdown and queues a
        check unless one is queued or running. Any thread. */
    void requestNotificationCheck (bool notificationsReceived);
    /** A check when active; nothing otherwise. */
    void onAccountSignedIn();
    /** Tells the service that every unseen announcement was seen, then
        requests a check. Returns at once. */
    void markAllNotificationsSeen();

    int getNumUnseenNotifications() const noexcept { return mNumUnseenNotifications.load(); }
    bool areNotificationsReceived() const noexcept { return mNotificationsReceived.load(); }
    /** A copy of the announcements of the last check. */
    std::vector<UserAnnouncement> getNotifications() const;

protected:
    std::atomic<int> mNumUnseenNotifications { 0 };
    std::atomic<bool> mNotificationsReceived { false };
    std::vector<UserAnnouncement> mNotifications;

private:
    void timerCallback() override;
    void runCheck();
    void runMarkSeen();

    mutable std::mutex notificationsLock;
};

/** The downloadable packs of this product: once requested, checked every
    24 hours and at every sign-in. */
class DownloadableContentManager : public BaseManagerExtension, public juce::Timer
{
public:
    static constexpr int checkIntervalMs = 86'400'000;

    explicit DownloadableContentManager (AutoLoginManager& owner) : BaseManagerExtension (owner) { }
    ~DownloadableContentManager() override;

    void requestDownloadableContentCheck (bool contentReceived);
    void onAccountSignedIn();

    bool isContentReceived() const noexcept { return mContentReceived.load(); }
    std::vector<DownloadablePack> getDownloadablePacks() const;

protected:
    std::vector<DownloadablePack> mDownloadablePacks;
    std::atomic<bool> mContentReceived { false };

private:
    void timerCallback() override;
    void runCheck();

    mutable std::mutex packsLock;
};

/** The popular packs, kept as "sl_popular_packs" in the user's "local_def"
    namespace: once requested, checked at every sign-in. */
class PopularPacksManager : public BaseManagerExtension
{
public:
    explicit PopularPacksManager (AutoLoginManager& owner) : BaseManagerExtension (owner) { }

    void requestPopularPacksCheck (bool force);
    void onAccountSignedIn();

private:
    void runCheck();
};

/** The product's "assistant" broadcast data, kept as
    "sl_assistant_broadcast_data" in "local_def": once requested, checked at
    every sign-in. */
class ProductDataBroadcastManager : public BaseManagerExtension
{
public:
    explicit ProductDataBroadcastManager (AutoLoginManager& owner) : BaseManagerExtension (owner) { }
    ~ProductDataBroadcastManager() override;

    void requestAssistantBroadcastDataCheck (bool force);
    void onAccountSignedIn();

    /** The error of the last failed fetch; empty after a successful one. */
    std::optional<std::string> getLastError() const;

protected:
    std::optional<std::string> mLastError;

private:
    void runCheck();

    mutable std::mutex errorLock;
};

/** The stored form of the broadcast data: "_namespace", "expire_in_seconds",
    "last_modified" and "value". */
nlohmann::json broadcastDataToJson (const ProductDataNamespace& data);
