#include "online/services/account/AccountManager.h"
#include "online/services/reports/ReportRing.h"
#include "online/services/storage/DbStorage.h"
#include "online/services/storage/ReportTable.h"
#include "tests/online/services/AccountTestSupport.h"

#include <benchmark/benchmark.h>

namespace
{
struct Fixture
{
    Fixture() { temp.overrideSpecialFolders(); }
    FerroxTest::TemporaryFolder temp;
    juce::File folder { juce::String (temp.getPath().string()) };
    AccountManager account { folder.getChildFile (".account"),
        std::make_unique<HttpAccountServiceClient> ("http://127.0.0.1:9") };
    FerroxTest::TestPlugin plugin { "http://127.0.0.1:9", folder, account };
};

PluginProcReport makeRecord()
{
    PluginProcReport record;
    record.userEmail.assign ("al@example.com");
    record.packName.assign ("Pack");
    record.sampleRate = 48000;
    record.numSamples = 128;
    record.pluginInstanceId = 7;
    record.timestamp = 1000;
    return record;
}

// One processor's filing per audio block, into the ring its producer files
// through, which the insert thread keeps drained: every share's worth of
// records is taken out again with the clock stopped, so that no push is dropped.
void BM_PushReport (benchmark::State& state)
{
    ReportRing ring;
    const int slot = ring.claimSlot();
    const auto record = makeRecord();
    PluginProcReport taken;
    std::size_t queued = 0;
    std::int64_t dropped = 0;
    for (auto _ : state)
    {
        if (!ring.push (slot, record))
            ++dropped;
        if (++queued == ReportRing::shareOfOneSlot)
        {
            state.PauseTiming();
            while (ring.pop (taken))
            {
            }
            queued = 0;
            state.ResumeTiming();
        }
    }
    state.counters["dropped"] = (double) dropped;
    ring.releaseSlot (slot);
}
BENCHMARK (BM_PushReport);

// Rows written to the encrypted table, one statement each.
void BM_InsertRow (benchmark::State& state)
{
    Fixture fixture;
    auto storage = DbStorage::create (fixture.folder.getChildFile (".dbsl").getFullPathName().toStdString());
    storage->open();
    ReportEntry row;
    row.mUserEmail = "al@example.com";
    row.mPackName = "Pack";
    row.mEntryState = ReportEntry::closed;
    for (auto _ : state)
    {
        const DbStorage::Access access (*storage);
        benchmark::DoNotOptimize (ReportTable::insert (*access, row));
    }
    state.counters["records/s"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_InsertRow)->Unit (benchmark::kMicrosecond);
} // namespace
