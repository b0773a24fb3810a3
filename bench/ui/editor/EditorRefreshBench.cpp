// The editor window's periodic refresh, the building of its preset menu,
// with 100 banks of 50 presets, and what the process costs while idle.
#include "app/CorvexAudioApplication.h"
#include "tests/support/IdleCpu.h"
#include "tests/support/TemporaryFolder.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace
{
struct Rig
{
    Rig()
    {
        folder.overrideSpecialFolders();
        app = std::make_unique<CorvexAudioApplication>();
        auto& banks = app->getProgramBankAggregator();
        const Ferrox::ProgramBank first (banks.getCurrentBank());
        for (int b = 0; b < 100; ++b)
        {
            Ferrox::ProgramBank bank (first);
            bank.setName (Ferrox::String ("Bank " + std::to_string (b)));
            Ferrox::Program preset (bank.getCurrentProgram());
            for (int p = 0; p < 50; ++p)
            {
                preset.setName (Ferrox::String ("Preset " + std::to_string (p)));
                bank.addProgram (preset, false);
            }
            banks.addBank (bank, b == 50);
        }
        editor = std::make_unique<CorvexAudioApplicationEditor> (*app);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    FerroxTest::TemporaryFolder folder;
    std::unique_ptr<CorvexAudioApplication> app;
    std::unique_ptr<CorvexAudioApplicationEditor> editor;
};

Rig& rig()
{
    static Rig r;
    return r;
}

void BM_EditorRefresh (benchmark::State& state)
{
    auto& editor = *rig().editor;
    for (auto _ : state)
        editor.tick (true);
    state.counters["banks"] = rig().app->getProgramBankAggregator().getNumBanks();
}
BENCHMARK (BM_EditorRefresh)->Unit (benchmark::kMicrosecond);

void BM_PresetMenuBuild (benchmark::State& state)
{
    auto& editor = *rig().editor;
    for (auto _ : state)
        editor.updatePresetSelector (false);
}
BENCHMARK (BM_PresetMenuBuild)->Unit (benchmark::kMillisecond);

/** The share of a core ("coreShare") the process spends while its message
    loop sleeps between timers: the application's own timers (0), and with
    the editor's 30 ms refresh as well (1). */
void BM_IdleCoreShare (benchmark::State& state)
{
    auto& editor = *rig().editor;
    if (state.range (0) != 0)
        editor.startTimer (30);
    double share = 0.0;
    for (auto _ : state)
        share += FerroxTest::measureIdleCpu (500);
    editor.stopTimer();
    state.counters["coreShare"] = share / static_cast<double> (state.iterations());
}
BENCHMARK (BM_IdleCoreShare)->Arg (0)->Arg (1)->Iterations (4)->Unit (benchmark::kMillisecond);
} // namespace
