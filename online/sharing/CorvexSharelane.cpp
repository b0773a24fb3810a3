#include "online/sharing/CorvexSharelane.h"

#include "online/services/account/AccountManager.h"
#include "online/services/client/ServiceAddresses.h"
#include "programs/PluginProperties.h"

#include <chrono>

CorvexSharelaneImpl::CorvexSharelaneImpl (ProgramLoader loader) : programLoader (std::move (loader)) { }

SharelaneClient::Settings CorvexSharelaneImpl::getClientSettings()
{
    return makeProductClientSettings (PluginProperties::getInstance().getVersionText (false).toJuceString());
}

AccountManager* CorvexSharelaneImpl::getAccountManager()
{
    return &getProcessAccountManager();
}

void CorvexSharelaneImpl::loadProgram (const Ferrox::Program& program)
{
    if (programLoader)
        programLoader (program);
}

SharelaneManager::SharelaneManager (std::unique_ptr<CorvexSharelaneImpl> pluginToOwn) : plugin (std::move (pluginToOwn))
{
}

SharelaneManager::~SharelaneManager() = default;

namespace
{
std::uint64_t nextInstanceId()
{
    static std::atomic<std::uint64_t> counter { 0 };
    return ++counter;
}
} // namespace

CorvexSharelaneBridge::CorvexSharelaneBridge (CorvexSharelaneImpl::ProgramLoader loader)
    : reportHandler (UsageReportHandler::getShared())
    , producer (std::make_unique<UsageReportHandler::Producer> (*reportHandler))
    , manager (std::make_unique<SharelaneManager> (std::make_unique<CorvexSharelaneImpl> (std::move (loader))))
    , instanceId (nextInstanceId())
{
}

CorvexSharelaneBridge::~CorvexSharelaneBridge()
{
    // The report handle goes first, then the manager.
    producer.reset();
    reportHandler.reset();
    manager.reset();
}

void CorvexSharelaneBridge::reportProcessedBlock (const juce::AudioBuffer<float>& buffer, double sampleRate) noexcept
{
    using namespace std::chrono;
    PluginProcReport report;
    report.time = duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
    report.instance = instanceId;
    report.sampleRate = sampleRate;
    report.numSamples = buffer.getNumSamples();
    report.numChannels = buffer.getNumChannels();
    if (!producer->file (report))
        dropped.fetch_add (1, std::memory_order_relaxed);
}
