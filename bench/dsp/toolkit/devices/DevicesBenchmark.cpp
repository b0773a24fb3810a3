/*
 * Times the nonlinear device models of the amplifier and overdrive stages at the oversampled rate.
 * Two benchmarks run audio through a stage that is set up before the loop and report a real-time
 * factor; the third times the building of the lookup tables themselves. The push-pull benchmarks
 * take an amplifier index that selects matching entries from the circuit and variant arrays.
 */
#include "bench/support/RealTimeFactor.h"
#include "dsp/toolkit/devices/DiodeModels.h"
#include "dsp/toolkit/devices/OpAmpDiodeClipper.h"
#include "dsp/toolkit/devices/PushPullPentodeStages.h"
#include "dsp/toolkit/devices/SharedDeviceModels.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

using namespace Ferrox;

namespace
{
// The amplifier slot runs at 48 kHz four times oversampled.
constexpr double sampleRate = 192000.0;
constexpr int blockSize = 2048;

// One row for each amplifier, read with the same index as variants; a row added here needs an
// entry there and a wider DenseRange in both push-pull benchmarks.
constexpr PentodeStageCircuit circuits[] = {
    { 470.0, 465.0, 2200.0, 2200.0, 2500.0, 1.0, 1e50, 1e50, 0.0 },
    { 504.0, 502.0, 3300.0, 1000.0, 2500.0, 1.0, 1e50, 1e50, 0.0 },
    { 468.0, 467.0, 5600.0, 1000.0, 2500.0, 1.0, 1e50, 1e50, 0.0 },
};
constexpr int variants[] = { 1, 1, 0 };

std::vector<double> makeSine (double amplitude, double frequency, int count)
{
    std::vector<double> x (static_cast<size_t> (count));
    for (int n = 0; n < count; ++n)
        x[static_cast<size_t> (n)] = amplitude * std::sin (6.283185307179586 * frequency * n / sampleRate);
    return x;
}

// Passes the 192 kHz rate of this code, so a block of 2048 samples counts as about 10.7 ms of
// audio.
void setRealTimeFactor (benchmark::State& state, int samplesPerIteration)
{
    FerroxBench::setRealTimeFactor (state, samplesPerIteration, sampleRate);
}
} // namespace

// Overdrive clipping stage, drive at half of a 500 k potentiometer, on a 1 V sine.
static void OpAmpDiodeClipperOneVoltSine (benchmark::State& state)
{
    // The clipper is given the address of this model, which therefore has to outlive it.
    static const ShockleyAntiparallelDiodesCurrentModel diodes (DiodeParameterSets::overdriveClipper);
    OpAmpDiodeClipper clipper (&diodes, 58000.0 + 250000.0, 4700.0, 47e-9, 51e-12, sampleRate);
    // 96000 samples hold exactly 220 cycles of 440 Hz, so the wrap to the start continues the sine
    // without a jump.
    const auto input = makeSine (1.0, 440.0, 96000);
    std::vector<double> output (static_cast<size_t> (blockSize));
    size_t position = 0;

    for (auto _ : state)
    {
        for (int n = 0; n < blockSize; ++n)
        {
            output[static_cast<size_t> (n)] = clipper.processSample (input[position]);
            position = position + 1 == input.size() ? 0 : position + 1;
        }
        benchmark::DoNotOptimize (output.data());
    }
    setRealTimeFactor (state, blockSize);
}
BENCHMARK (OpAmpDiodeClipperOneVoltSine);

// Push-pull output stage of each amplifier (index 0 to 2), driven with a 20 V sine.
static void PushPullStage (benchmark::State& state)
{
    const auto amp = static_cast<size_t> (state.range (0));
    ParametricPushPullPentodeCoupledStages stages (
        circuits[amp], circuits[amp], variants[amp], -36.0, -1.06, sampleRate, false);
    // Done ahead of the loop, so that the cost of the tables stays out of the stage's figure.
    stages.installSharedTables();
    // One block holds about 1.17 cycles of 110 Hz, and every iteration plays this same block.
    const auto input = makeSine (20.0, 110.0, blockSize);
    std::vector<double> output (static_cast<size_t> (blockSize));

    for (auto _ : state)
    {
        stages.process (input.data(), output.data(), blockSize);
        benchmark::DoNotOptimize (output.data());
    }
    setRealTimeFactor (state, blockSize);
}
BENCHMARK (PushPullStage)->DenseRange (0, 2);

// Computing one amplifier's six transfer, screen-current and grid-current tables.
static void BuildAmplifierTables (benchmark::State& state)
{
    const auto amp = static_cast<size_t> (state.range (0));
    for (auto _ : state)
    {
        // The tables go out of scope at the end of each iteration, so releasing them is timed
        // along with building them.
        auto tables = PushPullPentodeTables::build (circuits[amp], circuits[amp], variants[amp]);
        benchmark::DoNotOptimize (tables.transferA.get());
    }
}
BENCHMARK (BuildAmplifierTables)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
