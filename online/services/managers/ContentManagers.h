#pragma once

#include "online/services/client/SharelaneClient.h"
#include "online/services/managers/BaseManagerExtension.h"

#include <juce_events/juce_events.h>
#include <optional>
#include <string>
#include <vector>

/** Announcements: once requested, checked every 8 hours. */
class AnnouncementManager : public BaseManagerExtension, public juce::Timer
{
public:
    static constexpr int checkIntervalMs = 28'800'000;

    explicit AnnouncementManager (AutoLoginManager& owner) : BaseManagerExtension (owner) { }

    /** Nothing unless checks were requested; then restarts the timer and
        queues a check. */
    void requestNotificationCheck();

protected:
    int numUnseen = 0;
    std::vector<UserAnnouncement> announcements;

private:
    void timerCallback() override;
    void runCheck();
};

/** Downloadable content: once requested, checked every 24 hours. */
class DownloadableContentManager : public BaseManagerExtension, public juce::Timer
{
public:
    static constexpr int checkIntervalMs = 86'400'000;

    explicit DownloadableContentManager (AutoLoginManager& owner) : BaseManagerExtension (owner) { }

    void requestDownloadableContentCheck();

protected:
    std::vector<DownloadablePack> packs;

private:
    void timerCallback() override;
    void runCheck();
};

/** Popular packs: checked once per sign-in, once requested. */
class PopularPacksManager : public BaseManagerExtension
{
public:
    explicit PopularPacksManager (AutoLoginManager& owner) : BaseManagerExtension (owner) { }

    void requestPopularPacksCheck();

private:
    void runCheck();
};

/** Product data: checked once per sign-in, once requested. */
class ProductDataBroadcastManager : public BaseManagerExtension
{
public:
    explicit ProductDataBroadcastManager (AutoLoginManager& owner) : BaseManagerExtension (owner) { }

    void requestAssistantBroadcastDataCheck();

protected:
    std::optional<std::string> lastErrorText;

private:
    void runCheck();
};
