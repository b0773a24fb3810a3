// The usage records a processor files per block through its sharing bridge.
#include "online/sharing/CorvexSharelane.h"
#include "tests/online/sharing/SharingTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <thread>
#include <vector>

using namespace FerroxTest;

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new AppEnvironment (true));

std::string text (std::string_view view)
{
    return std::string (view);
}

/** Every record waiting in the handler's queue. */
std::vector<PluginProcReport> drain (UsageReportHandler& handler)
{
    std::vector<PluginProcReport> all;
    PluginProcReport chunk[256];
    while (const auto n = handler.takeReports (chunk, 256))
        all.insert (all.end(), chunk, chunk + n);
    return all;
}
} // namespace

TEST (SharingBridge, RecordCarriesAccountAmplifierRateAndClock)
{
    FixedOnlineClock clock (1'790'000'000'123);
    SignedInAccount account ("player@example.com");
    auto app = makeApplication (44100.0, 64);
    auto& bridge = app->getSharingBridge();

    app->getController().setModule (Corvex::Model::ZudodEdovez, Corvex::Slot::Amplifier);
    ASSERT_EQ (app->getAmplifierModel(), Corvex::Model::ZudodEdovez);

    struct Case
    {
        int samples;
        double rate;
        std::uint32_t expectedRate;
    };
    for (const auto& c : { Case { 64, 44100.0, 44100u }, Case { 0, 48000.0, 48000u }, Case { 17, 88199.99, 88199u } })
    {
        const auto report = bridge.makeReport (c.samples, c.rate);
        EXPECT_EQ (report.numSamples, (std::uint32_t) c.samples);
        EXPECT_EQ (report.sampleRate, c.expectedRate);
        EXPECT_EQ (text (report.userEmail.view()), "player@example.com");
        EXPECT_EQ (text (report.packName.view()),
            Corvex::Model::getDescriptor (Corvex::Model::ZudodEdovez)->name.toStdString());
        EXPECT_EQ (report.pluginInstanceId, bridge.getPluginInstanceId());
        EXPECT_EQ (report.timestamp, 1'790'000'000'123);
    }

    // An empty amplifier slot and a signed-out account still file a record.
    app->getController().removeModule (Corvex::Slot::Amplifier);
    getProcessAccountManager().setCredentials ({});
    const auto empty = bridge.makeReport (32, 44100.0);
    EXPECT_TRUE (empty.packName.empty());
    EXPECT_TRUE (empty.userEmail.empty());
    EXPECT_EQ (empty.numSamples, 32u);
}

TEST (SharingBridge, EveryBlockFilesOneRecord)
{
    auto app = makeApplication (48000.0, 128);
    auto& handler = app->getSharingBridge().getReportHandler();
    drain (handler);

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    for (int b = 0; b < 25; ++b)
    {
        buffer.clear();
        app->processBlock (buffer, midi);
    }
    const auto records = drain (handler);
    ASSERT_EQ (records.size(), 25u);
    for (const auto& r : records)
    {
        EXPECT_EQ (r.numSamples, 128u);
        EXPECT_EQ (r.sampleRate, 48000u);
        EXPECT_EQ (r.pluginInstanceId, app->getSharingBridge().getPluginInstanceId());
    }
}

TEST (SharingBridge, InstancesShareOneHandlerThatGoesWithTheLast)
{
    std::weak_ptr<UsageReportHandler> shared;
    {
        auto first = makeApplication();
        auto second = makeApplication();
        EXPECT_EQ (&first->getSharingBridge().getReportHandler(), &second->getSharingBridge().getReportHandler());
        EXPECT_GT (second->getSharingBridge().getPluginInstanceId(), first->getSharingBridge().getPluginInstanceId());
        EXPECT_NE (first->getSharingBridge().getPluginInstanceId(), second->getSharingBridge().getPluginInstanceId());
        shared = first->getSharingBridge().getManager().getReportHandler();
        first.reset();
        EXPECT_FALSE (shared.expired());
    }
    EXPECT_TRUE (shared.expired());
}

TEST (SharingBridge, TenThousandBlocksWithASignedInAccountAllocateNothing)
{
    SignedInAccount account ("player@example.com");
    auto app = makeApplication (48000.0, 64, getModuleRegistrations());
    app->getController().setModule (Corvex::Model::ZudodEdovez, Corvex::Slot::Amplifier);
    auto& handler = app->getSharingBridge().getReportHandler();

    std::atomic<bool> done { false };
    std::int64_t allocations = -1;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;
            for (int b = 0; b < 200; ++b)
            {
                fillSine (buffer, 220.0, 48000.0, 0.2f, 2);
                app->processBlock (buffer, midi);
            }
            ScopedAllocationCounter counter;
            for (int b = 0; b < 10000; ++b)
            {
                fillSine (buffer, 220.0, 48000.0, 0.2f, 2);
                app->processBlock (buffer, midi);
            }
            allocations = counter.getNumAllocations();
            done.store (true);
        });
    // The records are taken off meanwhile, as the handler's own thread does.
    std::size_t taken = 0;
    std::vector<PluginProcReport> chunk (256);
    while (!done.load())
    {
        taken += handler.takeReports (chunk.data(), chunk.size());
        pumpMessages (2);
    }
    audio.join();
    taken += drain (handler).size();

    EXPECT_EQ (allocations, 0);
    EXPECT_GT (taken, 0u);
}
