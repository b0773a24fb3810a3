#include "online/sharing/CorvexSharelane.h"

#include "models/common/ModelCatalogue.h"
#include "online/services/account/AccountManager.h"
#include "online/services/account/AutoLoginManager.h"
#include "online/services/client/SharelaneSession.h"

const char* const SharelaneManager::listNeedsUpdateMessage = "Sharelane list needs update";

SharelaneManager::SharelaneManager (std::unique_ptr<CorvexSharelaneImpl> implToOwn)
    : impl (std::move (implToOwn))
    , core (std::make_shared<RequestCore> (impl->getClientSettings()))
    , client (&core->client)
    , profileImageCache (ProfileImageCache::getInstance())
    , autoLoginManager (AutoLoginManager::getInstance (*impl))
    , accountManager (impl->getAccountManager())
{
}

SharelaneManager::~SharelaneManager()
{
    masterReference.clear();
    // The sign-up's host may outlive the manager: it must not call back.
    closeRegisterWindow();
    autoLoginManager.reset();
    reportHandler.reset();
}

std::shared_ptr<IPluginProcReportHandler> SharelaneManager::getReportHandler()
{
    if (reportHandler == nullptr)
        reportHandler = ReportHandler::getInstance (autoLoginManager);
    return reportHandler;
}

CorvexSharelaneBridge::CorvexSharelaneBridge (CorvexSharingProcessor& processorToReport)
    : processor (&processorToReport)
    , manager (std::make_unique<SharelaneManager> (std::make_unique<CorvexSharelaneImpl> (processorToReport)))
    , reportHandler (manager->getReportHandler())
    , producer (reportHandler->makeProducer())
    , instanceId (reportHandler->nextPluginInstanceId())
{
    // Descriptors are built on their first request: not on the audio thread.
    for (int model = 0; model < Corvex::Model::numModels; ++model)
        Corvex::Model::getDescriptor (model);
}

CorvexSharelaneBridge::~CorvexSharelaneBridge()
{
    // The filing end goes first, then the handler, then the manager.
    producer.reset();
    reportHandler.reset();
    manager.reset();
}

PluginProcReport CorvexSharelaneBridge::makeReport (int numSamples, double sampleRate) const noexcept
{
    PluginProcReport report;
    report.timestamp = OnlineClock::nowMs();
    report.numSamples = (std::uint32_t) std::max (0, numSamples);
    report.sampleRate = sampleRate > 0.0 && sampleRate < 4.0e9 ? (std::uint32_t) sampleRate : 0u;

    AccountManager::PublishedEmail::Copy email;
    manager->getAccountManager().readPublishedEmail (email);
    report.userEmail.assign (email.view());

    if (const auto* descriptor = Corvex::Model::getDescriptor (processor->getAmplifierModel()))
        report.packName.assign (std::string_view (descriptor->name.toRawUTF8(), descriptor->name.getNumBytesAsUTF8()));

    report.pluginInstanceId = instanceId;
    return report;
}

void CorvexSharelaneBridge::reportProcessedBlock (const juce::AudioBuffer<float>& buffer, double sampleRate) noexcept
{
    reportHandler->pushReport (*producer, makeReport (buffer.getNumSamples(), sampleRate));
}
