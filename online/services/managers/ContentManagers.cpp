/*
 * Fetches four kinds of account content on the owner's thread pool and announces each outcome with
 * an action message. A request marks its manager active and goes through queueCheck, which lets
 * one check per manager wait or run; the check refreshes the session, calls the client and stores
 * the result. Announcements and downloadable packs are kept in memory under a mutex and also
 * checked by timer, while popular packs and broadcast data go into the sync configuration. A
 * sign-in starts a new check only in managers that are already active.
 */
#include "online/services/managers/ContentManagers.h"

#include "online/services/account/AutoLoginManager.h"
#include "online/services/support/OnlineTime.h"

namespace
{
const char* const localNamespace = "local_def";
const char* const popularPacksItem = "sl_popular_packs";
const char* const broadcastDataItem = "sl_assistant_broadcast_data";
} // namespace

// The job keeps the name as a bare pointer, so pass a string literal or something else that
// outlives the job. Only exceptions derived from std::exception are caught.
template <typename Job> void BaseManagerExtension::queueJob (const char* name, Job job)
{
    mOwner.getThreadPool().addJob (
        [name, job]
        {
            try
            {
                job();
            }
            catch (const std::exception& e)
            {
                printDiagnosticLine (std::string (name) + ": " + e.what());
            }
        });
}

template <typename Check> void BaseManagerExtension::queueCheck (Check check)
{
    // exchange sets the mark and tells whether it was set before, in one step, so of two threads
    // asking together just one queues a job. A request made while a check is pending is not
    // remembered for later.
    if (mCheckPending.exchange (true))
        return;
    queueJob ("content check",
        [this, check]
        {
            // Clears the mark in its destructor, so it is cleared also when the check throws,
            // before queueJob prints the error. The job uses this manager, which therefore has to
            // live until the job has ended.
            struct Done
            {
                std::atomic<bool>& flag;
                ~Done() { flag.store (false); }
            } done { mCheckPending };
            check();
        });
}

//==============================================================================
AnnouncementManager::~AnnouncementManager()
{
    // Stopped here and not left to the Timer base, since by then this class's part, with its
    // timerCallback, would already be gone.
    stopTimer();
}

void AnnouncementManager::requestNotificationCheck (bool)
{
    mActive = true;
    // Restarts the countdown even if queueCheck then finds a check pending. The timer also calls
    // this method, so the next check comes a full interval after the latest request, whatever
    // caused it.
    startTimer (OnlineTime::timerPeriodMs (checkIntervalMs));
    queueCheck ([this] { runCheck(); });
}

void AnnouncementManager::onAccountSignedIn()
{
    if (mActive.load())
        requestNotificationCheck (true);
}

void AnnouncementManager::timerCallback()
{
    requestNotificationCheck (true);
}

void AnnouncementManager::markAllNotificationsSeen()
{
    // Goes past queueCheck, so a pending check doesn't swallow it and the pending mark stays free
    // for the check that follows.
    queueJob ("markAllNotificationsSeen", [this] { runMarkSeen(); });
}

std::vector<UserAnnouncement> AnnouncementManager::getNotifications() const
{
    const std::lock_guard<std::mutex> guard (notificationsLock);
    return mNotifications;
}

// A failed fetch empties the list and the count instead of keeping old ones, and still marks the
// announcements as received and sends the message.
void AnnouncementManager::runCheck()
{
    mOwner.refreshSession (false);
    SharelaneClient::UserAnnouncementsResponse response;
    const auto result = mOwner.getClient().getUserAnnouncements (response);
    if (result.failed())
    {
        mNumUnseenNotifications = 0;
        const std::lock_guard<std::mutex> guard (notificationsLock);
        mNotifications.clear();
    }
    else
    {
        // Counted before the list is moved out of the response, as the move leaves nothing
        // reliable to count. Seen flags true, false, false give 2.
        int unseen = 0;
        for (const auto& announcement : response.announcements)
            unseen += announcement.seen ? 0 : 1;
        mNumUnseenNotifications = unseen;
        const std::lock_guard<std::mutex> guard (notificationsLock);
        mNotifications = std::move (response.announcements);
    }
    // Set after the list is stored, so whoever sees it true finds the result of a finished check.
    mNotificationsReceived = true;
    mOwner.sendActionMessage (AutoLoginManager::notificationsUpdatedMessage);
}

void AnnouncementManager::runMarkSeen()
{
    mOwner.refreshSession (false);
    std::vector<SharelaneClient::SeenNotification> seen;
    // Works on a copy, so the lock is not held during the request that follows.
    for (const auto& announcement : getNotifications())
        if (!announcement.seen)
            seen.push_back ({ announcement.id, announcement.notification_type });
    std::int32_t status = 0;
    mOwner.getClient().markNotificationsSeen (seen, &status);
    // Fetches the list again instead of changing the local flags, so what is shown comes from the
    // service whether or not the marking worked. This also activates a manager that wasn't active
    // yet.
    requestNotificationCheck (true);
}

//==============================================================================
DownloadableContentManager::~DownloadableContentManager()
{
    stopTimer();
}

void DownloadableContentManager::requestDownloadableContentCheck (bool)
{
    mActive = true;
    startTimer (OnlineTime::timerPeriodMs (checkIntervalMs));
    queueCheck ([this] { runCheck(); });
}

void DownloadableContentManager::onAccountSignedIn()
{
    if (mActive.load())
        requestDownloadableContentCheck (true);
}

void DownloadableContentManager::timerCallback()
{
    requestDownloadableContentCheck (true);
}

std::vector<DownloadablePack> DownloadableContentManager::getDownloadablePacks() const
{
    const std::lock_guard<std::mutex> guard (packsLock);
    return mDownloadablePacks;
}

void DownloadableContentManager::runCheck()
{
    mOwner.refreshSession (false);
    SharelaneClient::DownloadablePacksResponse response;
    const auto result = mOwner.getClient().getDownloadablePacks (response);
    {
        // Held just for replacing the packs; it is released before the message goes out, so a
        // listener can read them without waiting for this thread.
        const std::lock_guard<std::mutex> guard (packsLock);
        if (result.failed())
            mDownloadablePacks.clear();
        else
            mDownloadablePacks = std::move (response.packs);
    }
    mContentReceived = true;
    mOwner.sendActionMessage (AutoLoginManager::downloadableContentUpdatedMessage);
}

//==============================================================================
void PopularPacksManager::requestPopularPacksCheck (bool)
{
    mActive = true;
    queueCheck ([this] { runCheck(); });
}

void PopularPacksManager::onAccountSignedIn()
{
    if (mActive.load())
        requestPopularPacksCheck (true);
}

void PopularPacksManager::runCheck()
{
    mOwner.refreshSession (false);
    SharelaneClient::PopularPacksResponse response;
    // A failed fetch leaves the item stored earlier in place. The message is sent either way, so
    // it tells that the check ended, not that the packs changed.
    if (mOwner.getClient().getPopularPacks (response).wasOk())
        mOwner.getSyncConfigManager()->setNamespaceItem (localNamespace, popularPacksItem, response.packs);
    mOwner.sendActionMessage (AutoLoginManager::popularPacksUpdatedMessage);
}

//==============================================================================
ProductDataBroadcastManager::~ProductDataBroadcastManager() = default;

void ProductDataBroadcastManager::requestAssistantBroadcastDataCheck (bool)
{
    mActive = true;
    queueCheck ([this] { runCheck(); });
}

void ProductDataBroadcastManager::onAccountSignedIn()
{
    if (mActive.load())
        requestAssistantBroadcastDataCheck (true);
}

std::optional<std::string> ProductDataBroadcastManager::getLastError() const
{
    const std::lock_guard<std::mutex> guard (errorLock);
    return mLastError;
}

void ProductDataBroadcastManager::runCheck()
{
    mOwner.refreshSession (false);
    SharelaneClient::ProductDataResponse response;
    const auto result = mOwner.getClient().getAssistantBroadcastData (response);
    // Stays a JSON null when the fetch fails, and that null is then handed to the configuration in
    // place of the data, unlike in PopularPacksManager.
    nlohmann::json stored;
    {
        // Covers the error text, which getLastError copies from other threads; the configuration
        // is written after it is released.
        const std::lock_guard<std::mutex> guard (errorLock);
        if (result.wasOk())
        {
            mLastError.reset();
            stored = broadcastDataToJson (response.data);
        }
        else
            mLastError = result.getErrorMessage().toStdString();
    }
    mOwner.getSyncConfigManager()->setNamespaceItem (localNamespace, broadcastDataItem, stored);
    mOwner.sendActionMessage (AutoLoginManager::broadcastDataUpdatedMessage);
}

nlohmann::json broadcastDataToJson (const ProductDataNamespace& data)
{
    // The library builds an object from this list because each entry is a pair that starts with a
    // string; an entry of another shape would turn the whole into an array.
    return nlohmann::json { { "_namespace", data.namespace_name },
        { "expire_in_seconds", (std::int64_t) data.expire_in_seconds }, { "last_modified", data.last_modified },
        { "value", data.value } };
}
