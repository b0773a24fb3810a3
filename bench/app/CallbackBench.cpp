// The whole audio callback on a stereo host bus, 48 kHz, 64-sample blocks:
// "Stereo" routing with every slot empty and with the default program on the
// models of the build (slots whose model has not landed stay empty), the
// default program as it ships, in its own ("Mono") routing, and then the
// default program in "Stereo" with each amplifier, on a guitar-level tone at
// the amplifier's full gain and on a tone far beyond any real signal (1e15);
// the block that changes the routing, against the blocks around it; and the
// cost of each block in steady playing of each routing, its mean and its worst.
#include "app/CorvexAudioApplication.h"
#include "app/CorvexModuleRegistry.h"
#include "bench/support/RealTimeFactor.h"
#include "bench/support/StagedEnvironment.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <juce_events/juce_events.h>
#include <memory>
#include <string>
#include <vector>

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

const char* const routings[] = { "Mono", "Mono/Stereo", "Stereo" };

void setRouting (CorvexAudioApplication& app, int routing)
{
    app.setMetadataValue (Ferrox::String ("Routing"), Ferrox::Variant (Ferrox::String (routings[routing])));
}

/** A 110 Hz tone at 0.2 on both inputs, a block at a time. */
struct ToneBlocks
{
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    double phase = 0.0;

    /** The next block through the application; the seconds it took. */
    double play (CorvexAudioApplication& app)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float x = 0.2f * static_cast<float> (std::sin (phase));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
            phase += 2.0 * 3.141592653589793 * 110.0 / sampleRate;
        }
        const auto start = std::chrono::steady_clock::now();
        app.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
};

/** The default program as it ships, in one routing, playing a guitar-level
    tone: each iteration is 4 s of audio after 1 s of warm-up, each block
    timed on its own. Counters, in microseconds: the mean
    block, the 99th percentile and the worst block; ratio: the worst to the
    mean. A cost that comes back every few blocks shows as a 99th percentile
    well above the mean. Pin it to two cores (taskset -c 8,9): on one, the
    instance's own background threads take it from the measured blocks for
    milliseconds at a time. */
void runSteadyRouting (benchmark::State& state, int routing)
{
    environment();
    const juce::ScopedJuceInitialiser_GUI juce;
    auto app = std::make_unique<CorvexAudioApplication>();
    app->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    app->prepareToPlay (sampleRate, blockSize);
    setRouting (*app, routing);

    ToneBlocks tone;
    auto block = [&] { return tone.play (*app); };
    const int warmUpBlocks = static_cast<int> (sampleRate / blockSize);
    const int blocksPerIteration = static_cast<int> (4 * sampleRate / blockSize);
    for (int i = 0; i < warmUpBlocks; ++i)
        block();

    std::vector<double> times;
    times.reserve (static_cast<std::size_t> (blocksPerIteration) * 8);
    double total = 0.0;
    for (auto _ : state)
        for (int i = 0; i < blocksPerIteration; ++i)
        {
            times.push_back (block());
            total += times.back();
        }
    if (times.empty())
        return;
    const double mean = total / static_cast<double> (times.size());
    std::sort (times.begin(), times.end());
    state.counters["mean_us"] = mean * 1e6;
    state.counters["p99_us"] = times[times.size() * 99 / 100] * 1e6;
    state.counters["worst_us"] = times.back() * 1e6;
    state.counters["ratio"] = times.back() / mean;
    FerroxBench::setRealTimeFactor (state, static_cast<std::int64_t> (blockSize) * blocksPerIteration, sampleRate);
    app.reset();
}

/** The default program with a long delay and the reverb on, in a new
    instance for each iteration: the routing changes from one to the other
    while the tone plays. Into "Stereo" from another routing the change takes
    three blocks: the first after it (the right-hand path starts, unheard),
    the next (its cabinets join) and the one where "Stereo" is heard (its
    effects start), after the warm-up; otherwise one. Manual time: the
    costliest of them. Counters, in microseconds: each of them, and the mean
    of the 8 blocks before the change and the 8 after it; ratio: the
    costliest to that mean. */
void runRoutingChange (benchmark::State& state, int from, int to)
{
    environment();
    const juce::ScopedJuceInitialiser_GUI juce;
    constexpr int around = 8;
    const bool warmsUp = to == 2 && from != 2;
    // The block where "Stereo" is heard, counted from the first after the change.
    const int heard
        = warmsUp ? static_cast<int> (std::ceil (CorvexAudioProcessor::warmUpSeconds * sampleRate / blockSize)) : 0;
    double times[3] = {}, aroundTime = 0.0;
    for (auto _ : state)
    {
        auto app = std::make_unique<CorvexAudioApplication>();
        app->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        app->prepareToPlay (sampleRate, blockSize);
        for (const int slot : { Corvex::Slot::Effect2, Corvex::Slot::Effect3 })
        {
            auto* instance = app->getController().getModule (slot);
            if (instance == nullptr)
            {
                state.SkipWithError ("the delay or the reverb is not there");
                return;
            }
            for (auto* processor : { instance->getProcessor1(), instance->getProcessor2() })
                for (int p = 0; p < processor->getNumParameters(); ++p)
                {
                    const auto name = processor->getParameter (p).name.toStdString();
                    if (name == "Status" || name == "Delay Time")
                        processor->setParameterValue (p, 1.0f);
                }
        }
        setRouting (*app, from);

        ToneBlocks tone;
        auto block = [&] { return tone.play (*app); };
        for (int i = 0; i < 400; ++i)
            block();

        for (int i = 0; i < around; ++i)
            aroundTime += block();
        setRouting (*app, to);
        double change[3] = {};
        for (int i = 0; i <= heard; ++i)
        {
            const double t = block();
            if (i < 2)
                change[i] = t;
            if (i == heard && i >= 2)
                change[2] = t;
        }
        for (int i = 0; i < around; ++i)
            aroundTime += block();
        for (int i = 0; i < 3; ++i)
            times[i] += change[i];
        state.SetIterationTime (*std::max_element (change, change + 3));
    }
    const auto iterations = static_cast<double> (state.iterations());
    const double meanAround = aroundTime / (2 * around * iterations);
    state.counters["around_us"] = meanAround * 1e6;
    state.counters["first_us"] = times[0] / iterations * 1e6;
    if (warmsUp)
    {
        state.counters["cabinets_us"] = times[1] / iterations * 1e6;
        state.counters["heard_us"] = times[2] / iterations * 1e6;
    }
    state.counters["ratio"] = *std::max_element (times, times + 3) / iterations / meanAround;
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
    for (int routing = 0; routing < 3; ++routing)
        benchmark::RegisterBenchmark ((std::string ("SteadyRouting/") + routings[routing]).c_str(),
            [routing] (benchmark::State& state) { runSteadyRouting (state, routing); })
            ->Unit (benchmark::kMillisecond)
            ->Iterations (3);
    for (int from = 0; from < 3; ++from)
        for (int to = 0; to < 3; ++to)
            if (from != to)
                benchmark::RegisterBenchmark (
                    (std::string ("RoutingChange/") + routings[from] + " to " + routings[to]).c_str(),
                    [from, to] (benchmark::State& state) { runRoutingChange (state, from, to); })
                    ->Unit (benchmark::kMicrosecond)
                    ->UseManualTime()
                    ->Iterations (20);
    return true;
}();
} // namespace

BENCHMARK_CAPTURE (runCallback, EmptySlots, true, true)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK_CAPTURE (runCallback, DefaultProgram, false, true)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK_CAPTURE (runCallback, DefaultProgramAsShipped, false, false)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
