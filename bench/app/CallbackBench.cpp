// The whole audio callback on a stereo host bus, 48 kHz, 64-sample blocks:
// "Stereo" routing with every slot empty and with the default program on the
// models of the build (slots whose model has not landed stay empty), the
// default program as it ships, in its own ("Mono") routing, and then the
// default program in "Stereo" with each amplifier, on a guitar-level tone at
// the amplifier's full gain and on a tone far beyond any real signal (1e15).
#include "app/CorvexAudioApplication.h"
#include "app/CorvexModuleRegistry.h"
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

enum Input
{
    tone,
    fullGainTone,
    hugeTone
};

void runCallback (
    benchmark::State& state, bool emptySlots, bool stereoRouting = true, int amplifier = -1, Input input = tone)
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
    if (amplifier >= 0)
    {
        auto* instance
            = app->getController().setModule (static_cast<Corvex::Model::Value> (amplifier), Corvex::Slot::Amplifier);
        if (instance == nullptr)
        {
            state.SkipWithError ("the amplifier is not there");
            return;
        }
        // Every gain control of the amplifier at its maximum.
        if (input == fullGainTone)
            for (auto* processor : { instance->getProcessor1(), instance->getProcessor2() })
                for (int p = 0; p < processor->getNumParameters(); ++p)
                    if (processor->getParameter (p).name.toStdString().ends_with ("Gain"))
                        processor->setParameterValue (p, 1.0f);
    }

    int occupied = 0;
    for (int slot = 0; slot < 10; ++slot)
        occupied += app->getController().getModule (slot) != nullptr ? 1 : 0;
    state.counters["modules"] = occupied;

    const float amplitude = input == hugeTone ? 1e15f : 0.2f;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float x = amplitude * static_cast<float> (std::sin (phase));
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

const bool registered = []
{
    // Before any descriptor: each decides once whether its data is installed.
    environment();
    for (const auto& registration : getModuleRegistrations())
    {
        if (getModuleKind (registration.model) != CorvexModule::amplifier)
            continue;
        const std::string name = Corvex::Model::makeDescriptor (registration.model, Ferrox::File())->name.toStdString();
        for (const Input input : { fullGainTone, hugeTone })
            benchmark::RegisterBenchmark (
                ("Amplifier/" + name + (input == hugeTone ? "/HugeInput" : "/FullGain")).c_str(),
                [model = registration.model, input] (benchmark::State& state)
                { runCallback (state, false, true, model, input); })
                ->Unit (benchmark::kMicrosecond)
                ->MinTime (2.0);
    }
    return true;
}();
} // namespace

BENCHMARK_CAPTURE (runCallback, EmptySlots, true, true)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK_CAPTURE (runCallback, DefaultProgram, false, true)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK_CAPTURE (runCallback, DefaultProgramAsShipped, false, false)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
