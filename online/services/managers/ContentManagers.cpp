#include "online/services/managers/ContentManagers.h"

#include "online/services/account/AutoLoginManager.h"

template <typename Check> void BaseManagerExtension::queueCheck (Check check)
{
    if (checkRunning.exchange (1) == 1)
        return;
    owner->getThreadPool().addJob (
        [this, check]
        {
            struct Done
            {
                std::atomic<int>& flag;
                ~Done() { flag.store (0); }
            } done { checkRunning };
            check();
        });
}

// The checks themselves come with the stores they fill; until a check is
// requested they never run.
void AnnouncementManager::requestNotificationCheck()
{
    if (!checksRequested.load())
        return;
    startTimer (checkIntervalMs);
    queueCheck ([this] { runCheck(); });
}

void AnnouncementManager::timerCallback()
{
    checksRequested = true;
    requestNotificationCheck();
}

void AnnouncementManager::runCheck() { }

void DownloadableContentManager::requestDownloadableContentCheck()
{
    if (!checksRequested.load())
        return;
    startTimer (checkIntervalMs);
    queueCheck ([this] { runCheck(); });
}

void DownloadableContentManager::timerCallback()
{
    checksRequested = true;
    requestDownloadableContentCheck();
}

void DownloadableContentManager::runCheck() { }

void PopularPacksManager::requestPopularPacksCheck()
{
    if (checksRequested.load())
        queueCheck ([this] { runCheck(); });
}

void PopularPacksManager::runCheck() { }

void ProductDataBroadcastManager::requestAssistantBroadcastDataCheck()
{
    if (checksRequested.load())
        queueCheck ([this] { runCheck(); });
}

void ProductDataBroadcastManager::runCheck() { }
