#include "bench/support/RealTimeFactor.h"
#include "dsp/utilities/PolyphaseIIROversamplerWrapper.h"
#include "models/nightmare/DriftwoodPurpleNightmare.h"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using namespace Ferrox;

namespace
{
constexpr int blockSize = 64;
constexpr double hostRate = 48000.0;
constexpr int factor = 4;

/** Plucked strings (Karplus-Strong): a new 110 Hz or 165 Hz pluck every half
    second, 0.5 V at the strike. */
std::vector<double> plucks (double rate, double seconds)
{
    std::vector<double> x (static_cast<std::size_t> (rate * seconds));
    std::minstd_rand random (7);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);
    std::vector<double> line;
    std::size_t position = 0;
    const auto interval = static_cast<std::size_t> (rate / 2.0);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        if (i % interval == 0)
        {
            line.assign (static_cast<std::size_t> (rate / ((i / interval) % 2 == 0 ? 110.0 : 165.0)), 0.0);
            for (auto& v : line)
                v = noise (random);
            position = 0;
        }
        const std::size_t next = (position + 1) % line.size();
        const double y = line[position];
        line[position] = 0.498 * (line[position] + line[next]);
        position = next;
        x[i] = y;
    }
    return x;
}

struct Settings
{
    float channel, leadMode, boost;
};

std::unique_ptr<DriftwoodPurpleNightmare> makeAmp (const Settings& s, float rate)
{
    auto amp = std::make_unique<DriftwoodPurpleNightmare> ("Driftwood Purple Nightmare", 44100.0f);
    amp->setSampleRate (rate);
    amp->setParameterValue (1, s.channel);
    amp->setParameterValue (12, s.leadMode);
    amp->setParameterValue (2, s.boost);
    amp->reset();
    return amp;
}

/** The amplifier in the four-times slot at 48 kHz, mono, 64-sample blocks. */
void runOversampled (benchmark::State& state, const Settings& settings)
{
    Array<PolyphaseIIRPrototype<double>> prototypes;
    prototypes.add ({ 0.01, 0.0, 8 });
    prototypes.add ({ 0.025, 0.0, 4 });
    prototypes.add ({ 0.05, 0.0, 2 });
    PolyphaseIIROversamplerWrapper<double, 1> slot (prototypes, static_cast<float> (hostRate));
    auto* amp = makeAmp (settings, static_cast<float> (hostRate * 8.0)).release();
    slot.processors.add (amp);
    slot.setOversamplingFactor (factor);
    slot.setBlockSize (blockSize);

    const auto input = plucks (hostRate, 2.0);
    std::vector<double> output (blockSize);
    std::size_t position = 0;
    for (auto _ : state)
    {
        slot.dispatchMode0Double (input.data() + position, output.data(), blockSize);
        benchmark::DoNotOptimize (output.data());
        position += blockSize;
        if (position + blockSize > input.size())
            position = 0;
    }
    FerroxBench::setRealTimeFactor (state, blockSize, hostRate);
    const auto& lead = amp->getLeadStages (static_cast<int> (settings.leadMode));
    const auto& clean = amp->getCleanStage1();
    state.counters["iterations"] = settings.channel < 0.5f
        ? static_cast<double> (clean.getIterationCount() + amp->getCleanStage2().getIterationCount())
            / static_cast<double> (clean.getSampleCount())
        : static_cast<double> (lead.getIterationCount()) / static_cast<double> (lead.getSampleCount());
}

void WholeAmpLeadBoosted (benchmark::State& state)
{
    runOversampled (state, { 1.0f, 1.0f, 1.0f });
}
BENCHMARK (WholeAmpLeadBoosted);

void WholeAmpClean (benchmark::State& state)
{
    runOversampled (state, { 0.0f, 1.0f, 0.0f });
}
BENCHMARK (WholeAmpClean);

//==============================================================================
// Each solver alone at the slot's rate, on what reaches it in the amplifier.
constexpr double innerRate = hostRate * factor;

template <typename Step, typename Iterations>
void runSolver (benchmark::State& state, const std::vector<double>& input, Step&& step, Iterations&& iterations)
{
    std::size_t position = 0;
    double sink = 0.0;
    const auto before = iterations();
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            sink += step (input[position + static_cast<std::size_t> (i)]);
        samples += blockSize;
        position += blockSize;
        if (position + blockSize > input.size())
            position = 0;
    }
    benchmark::DoNotOptimize (sink);
    FerroxBench::setRealTimeFactor (state, blockSize, innerRate);
    state.counters["iterations"] = static_cast<double> (iterations() - before) / static_cast<double> (samples);
}

void BoostStage (benchmark::State& state)
{
    DriftwoodPurpleNightmareTS boost ("boost", static_cast<float> (innerRate));
    boost.setParameterValue (1, 0.7f);
    boost.setBlockSize (blockSize);
    const auto input = plucks (innerRate, 2.0);
    std::vector<double> block (blockSize);
    std::size_t position = 0;
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        boost.dispatchMode0Double (input.data() + position, block.data(), blockSize);
        benchmark::DoNotOptimize (block.data());
        samples += blockSize;
        position += blockSize;
        if (position + blockSize > input.size())
            position = 0;
    }
    FerroxBench::setRealTimeFactor (state, blockSize, innerRate);
    // Both emitter followers' iterations (the clipper counts none).
    state.counters["iterations"]
        = static_cast<double> (boost.getInputBuffer().getIterationCount() + boost.getOutputBuffer().getIterationCount())
        / static_cast<double> (samples);
}
BENCHMARK (BoostStage);

void CleanStages (benchmark::State& state)
{
    DriftwoodPurpleNightmareCleanStage1 first (static_cast<float> (innerRate));
    DriftwoodPurpleNightmareCleanStage2 second (static_cast<float> (innerRate));
    runSolver (
        state, plucks (innerRate, 2.0), [&] (double x) { return second.solve (first.solve (x)); },
        [&] { return first.getIterationCount() + second.getIterationCount(); });
}
BENCHMARK (CleanStages);

void LeadStages (benchmark::State& state)
{
    const int mode = static_cast<int> (state.range (0));
    auto amp = makeAmp ({ 1.0f, static_cast<float> (mode), 0.0f }, static_cast<float> (innerRate));
    auto& stages = const_cast<DriftwoodPurpleNightmareLeadStages&> (amp->getLeadStages (mode));
    const int last = mode == 0 ? 2 : 3;
    runSolver (
        state, plucks (innerRate, 2.0),
        [&] (double x)
        {
            stages.solve (x);
            const double y = stages.getOutput (last);
            for (int lane = last; lane >= 1; --lane)
                stages.setLaneInput (lane, static_cast<float> (stages.getOutput (lane - 1)));
            return y;
        },
        [&] { return stages.getIterationCount(); });
}
BENCHMARK (LeadStages)->Arg (1)->Arg (0);
} // namespace
