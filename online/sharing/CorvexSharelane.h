#pragma once

#include "online/services/client/SharelaneClient.h"
#include "online/services/reports/ReportHandler.h"
#include "online/sharing/CorvexSharelaneImpl.h"

#include <cstdint>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class AccountManager;
class AutoLoginManager;

/** The sharing flows of one processor: its view of the application, its
    service client and its holds on the process's shared online objects. */
class SharelaneManager : public juce::ActionBroadcaster, public juce::ComponentListener
{
public:
    /** Takes the implementation; obtains the shared account session. */
    explicit SharelaneManager (std::unique_ptr<CorvexSharelaneImpl> impl);
    ~SharelaneManager() override;

    CorvexSharelaneImpl& getPlugin() const noexcept { return *impl; }
    const SharelaneClient& getClient() const noexcept { return client; }
    const std::shared_ptr<AutoLoginManager>& getAutoLoginManager() const noexcept { return autoLoginManager; }
    AccountManager& getAccountManager() const noexcept { return *accountManager; }

    /** The process's usage-report handler, obtained on the first call. */
    std::shared_ptr<IPluginProcReportHandler> getReportHandler();

private:
    std::unique_ptr<CorvexSharelaneImpl> impl;
    SharelaneClient client;
    std::shared_ptr<IPluginProcReportHandler> reportHandler;
    std::shared_ptr<AutoLoginManager> autoLoginManager;
    AccountManager* accountManager = nullptr;
};

/** What a processor reports to the online services: one usage record per
    processed block, filed into the shared report handler's queue. */
class CorvexSharelaneBridge
{
public:
    explicit CorvexSharelaneBridge (CorvexSharingProcessor& processor);
    ~CorvexSharelaneBridge();

    /** Audio thread, first in every block: files a record; allocates nothing,
        takes no lock and leaves the buffer as it is. */
    void reportProcessedBlock (const juce::AudioBuffer<float>& buffer, double sampleRate) noexcept;

    SharelaneManager& getManager() const noexcept { return *manager; }
    IPluginProcReportHandler& getReportHandler() const noexcept { return *reportHandler; }
    std::uint32_t getPluginInstanceId() const noexcept { return instanceId; }

    /** The record a block would file now. */
    PluginProcReport makeReport (int numSamples, double sampleRate) const noexcept;

private:
    CorvexSharingProcessor* processor;
    std::unique_ptr<SharelaneManager> manager;
    std::shared_ptr<IPluginProcReportHandler> reportHandler;
    std::unique_ptr<IPluginProcReportHandler::Producer> producer;
    std::uint32_t instanceId;
};
