// How long placing a model holds the message thread: its module built (panel
// and both processors) and prepared at its slot's rate, as the chain places
// it. "First" is the first placement of the model in a process (each
// iteration in a fresh child process, so that nothing is built yet); "Again"
// is a further placement in the same process. Before either, the process
// holds what an instance builds before it places a model (the desktop and
// the product's look-and-feel). The time is the benchmark's (manual) time
// per iteration.
#include "bench/support/ChildProcess.h"
#include "bench/support/StagedEnvironment.h"
#include "tests/app/ModelLoop.h"
#include "ui/controls/CorvexLookAndFeel.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <juce_events/juce_events.h>
#include <string>

namespace
{
constexpr int blockSize = 512;

FerroxBench::StagedEnvironment& environment()
{
    return FerroxBench::stagedEnvironment (FERROX_STAGED_DATA_DIR);
}

/** What every instance has built before it places its first model. */
void buildInstanceBasics()
{
    juce::Desktop::getInstance();
    CorvexLookAndFeel::installAsDefault();
}

/** Seconds that placing the model takes here. */
double place (const CorvexModuleRegistration& registration)
{
    const auto start = std::chrono::steady_clock::now();
    const FerroxTest::ModuleDriver driver (registration, blockSize);
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** The first placement of the model in a fresh process; negative when the
    child failed. */
double placeFirstInChild (const CorvexModuleRegistration& registration)
{
    return FerroxBench::inChildProcess (
        [&]
        {
            const juce::ScopedJuceInitialiser_GUI juce;
            buildInstanceBasics();
            return place (registration);
        });
}

void placeFirst (benchmark::State& state, const FerroxTest::RegisteredModel& model)
{
    environment();
    for (auto _ : state)
    {
        const double seconds = placeFirstInChild (model.registration);
        if (seconds < 0.0)
        {
            state.SkipWithError ("the child process failed");
            return;
        }
        state.SetIterationTime (seconds);
    }
}

void placeAgain (benchmark::State& state, const FerroxTest::RegisteredModel& model)
{
    environment();
    const juce::ScopedJuceInitialiser_GUI juce;
    buildInstanceBasics();
    place (model.registration);
    for (auto _ : state)
        state.SetIterationTime (place (model.registration));
}

const bool registered = []
{
    for (const auto& model : FerroxTest::getModelsUnderTest (false))
    {
        benchmark::RegisterBenchmark (("Placement/First/" + model.name).c_str(), placeFirst, model)
            ->UseManualTime()
            ->Unit (benchmark::kMillisecond)
            ->Iterations (3);
        benchmark::RegisterBenchmark (("Placement/Again/" + model.name).c_str(), placeAgain, model)
            ->UseManualTime()
            ->Unit (benchmark::kMillisecond)
            ->Iterations (3);
    }
    return true;
}();
} // namespace
