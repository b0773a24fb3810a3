#pragma once

#include "online/services/UsageReportHandler.h"
#include "online/services/client/SharelanePluginInterface.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>

/** The sharing service's view of the application. */
class CorvexSharelaneImpl : public SharelanePluginInterface
{
public:
    using ProgramLoader = std::function<void (const Ferrox::Program&)>;

    /** The loader is the application's own program loading. */
    explicit CorvexSharelaneImpl (ProgramLoader loader);

    SharelaneClient::Settings getClientSettings() override;
    AccountManager* getAccountManager() override;
    std::vector<std::string> getFirstTextList() override { return {}; }
    std::vector<std::string> getSecondTextList() override { return {}; }
    void loadProgram (const Ferrox::Program& program) override;

private:
    ProgramLoader programLoader;
};

/** The sharing flows of one processor; owns its view of the application. */
class SharelaneManager
{
public:
    explicit SharelaneManager (std::unique_ptr<CorvexSharelaneImpl> plugin);
    ~SharelaneManager();

    SharelanePluginInterface& getPlugin() const noexcept { return *plugin; }

private:
    std::unique_ptr<CorvexSharelaneImpl> plugin;
};

/** What a processor reports to the online services: one usage record per
    processed block, filed into the shared report handler's queue. */
class CorvexSharelaneBridge
{
public:
    explicit CorvexSharelaneBridge (CorvexSharelaneImpl::ProgramLoader loader);
    ~CorvexSharelaneBridge();

    /** Audio thread, first in every block: files a record; allocates nothing,
        takes no lock and leaves the buffer as it is. */
    void reportProcessedBlock (const juce::AudioBuffer<float>& buffer, double sampleRate) noexcept;

    SharelaneManager& getManager() const noexcept { return *manager; }
    UsageReportHandler& getReportHandler() const noexcept { return *reportHandler; }
    std::uint64_t getNumDroppedReports() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    std::shared_ptr<UsageReportHandler> reportHandler;
    std::unique_ptr<UsageReportHandler::Producer> producer;
    std::unique_ptr<SharelaneManager> manager;
    std::uint64_t instanceId;
    std::atomic<std::uint64_t> dropped { 0 };
};
