// The usage records a processor files per block through its sharing bridge.
#include "online/services/files/PrivateFiles.h"
#include "online/services/storage/DbStorage.h"
#include "online/services/storage/ReportTable.h"
#include "online/sharing/CorvexSharelane.h"
#include "tests/online/services/StoreTestSupport.h"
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

/** Every row of the process's database, read after its handler ended. */
std::vector<ReportEntry> storedRows()
{
    auto storage = DbStorage::create (getPrivateProductFolder().getChildFile (".dbsl").getFullPathName().toStdString());
    storage->open();
    const DbStorage::Access access (*storage);
    return ReportTable::selectAll (*access);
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

TEST (SharingBridge, EveryBlockReachesTheInstancesRow)
{
    // 400 blocks of 128 frames: more than a second, so the row stays when
    // the handler closes it.
    std::uint32_t instance = 0;
    const auto before = storedRows().size();
    {
        auto app = makeApplication (48000.0, 128);
        instance = app->getSharingBridge().getPluginInstanceId();
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        for (int b = 0; b < 400; ++b)
        {
            buffer.clear();
            app->processBlock (buffer, midi);
        }
        // Every record taken in before the end, which then only closes the
        // row: its half second for storing is no measure of a loaded machine.
        const auto& handler = dynamic_cast<const ReportHandler&> (app->getSharingBridge().getReportHandler());
        ASSERT_TRUE (pumpUntil ([&] { return handler.getNumWaitingRecords() == 0; }));
    }
    const auto rows = storedRows();
    ASSERT_EQ (rows.size(), before + 1);
    EXPECT_EQ (rows.back().mPluginInstanceId, instance);
    // Building the application may process a block of its own.
    EXPECT_GE (rows.back().mTotalNumSamples, 400u * 128u);
    EXPECT_LE (rows.back().mTotalNumSamples, 402u * 128u);
    EXPECT_EQ (rows.back().mSamplerate, 48000u);
    EXPECT_EQ (rows.back().mEntryState, ReportEntry::closed);
}

TEST (SharingBridge, InstancesShareOneHandlerThatGoesWithTheLast)
{
    std::weak_ptr<IPluginProcReportHandler> shared;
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
        });
    audio.join();
    EXPECT_EQ (allocations, 0);
}
