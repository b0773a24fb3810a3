// The whole audio callback on a stereo host bus, 48 kHz, 64-sample blocks:
// "Stereo" routing with every slot empty and with the default program on the
// models of the build (slots whose model has not landed stay empty), and the
// default program as it ships, in its own ("Mono") routing.
#include "app/CorvexAudioApplication.h"
#include "bench/support/RealTimeFactor.h"
#include "bench/support/StagedEnvironment.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <juce_events/juce_events.h>
#include <memory>
#include <string>

namespace
{
constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;

FerroxBench::StagedEnvironment& environment()
{
    return FerroxBench::stagedEnvironment (FERROX_STAGED_DATA_DIR);
}

void runCallback (benchmark::State& state, bool emptySlots, bool stereoRouting)
{
    environment();
    const juce::ScopedJuceInitialiser_GUI juce;
    auto app = std::make_unique<CorvexAudioApplication>();
    app->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    app->prepareToPlay (sampleRate, blockSize);
    if (stereoRouting)
        app->setMetadataValue (Ferrox::String ("Routing"), Ferrox::Variant (Ferrox::String ("Stereo")));
    if (emptySlots)
        for (int slot = 0; slot < 10; ++slot)
            app->getController().removeModule (slot);

    int occupied = 0;
    for (int slot = 0; slot < 10; ++slot)
        occupied += app->getController().getModule (slot) != nullptr ? 1 : 0;
    state.counters["modules"] = occupied;

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float x = 0.2f * static_cast<float> (std::sin (phase));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
            phase += 2.0 * 3.141592653589793 * 110.0 / sampleRate;
        }
        app->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    FerroxBench::setRealTimeFactor (state, blockSize, sampleRate);
    app.reset();
}
} // namespace

BENCHMARK_CAPTURE (runCallback, EmptySlots, true, true)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK_CAPTURE (runCallback, DefaultProgram, false, true)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK_CAPTURE (runCallback, DefaultProgramAsShipped, false, false)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
