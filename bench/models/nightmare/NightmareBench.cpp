// The two-channel amplifier in the four-times oversampled amplifier slot at
// 48 kHz (mono, 64-sample blocks, plucked strings), and each of its solvers
// alone at the slot's rate with its mean Newton iterations per sample.
#include "bench/support/LoopedBlocks.h"
#include "bench/support/NightmareVoicing.h"
#include "models/nightmare/DriftwoodPurpleNightmare.h"
#include "tests/dsp/utilities/TestSignals.h"
#include "tests/models/pedals/PedalRigs.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <vector>

using namespace Ferrox;
using Amp = DriftwoodPurpleNightmare;

namespace
{
constexpr int blockSize = 64;
constexpr float hostRate = 48000.0f;
constexpr float innerRate = hostRate * 4.0f;

/** A fresh pluck every half second. */
std::vector<double> plucks (float rate)
{
    const int period = static_cast<int> (rate / 2.0f);
    std::vector<double> x;
    // The pitch changes from pluck to pluck, so the solvers' mean does not rest on a single note.
    // Each pluck fills half a second, giving two seconds in all.
    for (double hz : { 110.0, 165.0, 110.0, 220.0 })
    {
        const auto one = FerroxTest::pluckedString (hz, rate, period);
        x.insert (x.end(), one.begin(), one.end());
    }
    return x;
}

using Voicing = FerroxBench::NightmareVoicing;
using FerroxBench::makeNightmare;

// Publishes the mean iterations per sample. Callers may pass the sum of several solvers, with the
// samples counted once: 300 + 200 iterations over 100 samples give 5. A count of zero samples is
// treated as 1.
void setIterations (benchmark::State& state, std::int64_t iterations, std::int64_t samples)
{
    state.counters["iterations"]
        = static_cast<double> (iterations) / static_cast<double> (std::max<std::int64_t> (1, samples));
}

/** The whole amplifier (circuit mode 0) in the slot. */
void runSlot (benchmark::State& state, const Voicing& v)
{
    PolyphaseIIROversamplerWrapper<double, 1> slot (FerroxTest::oversamplerPrototypes(), hostRate);
    auto owned = makeNightmare (v, innerRate);
    // This reference outlives the owning pointer, which is emptied on the next line. It is used to
    // read the counters after the run, while the slot still exists.
    const Amp& amp = *owned;
    slot.processors.add (owned.release());
    slot.setOversamplingFactor (4);
    slot.setBlockSize (blockSize);

    FerroxBench::processLoopedBlocks (state, slot, plucks (hostRate), blockSize, hostRate);
    // Only the solvers of the selected channel describe the run. The clean stages work in series
    // on the same samples, so their iterations are added but divided by the first stage's sample
    // count alone.
    if (v.channel < 0.5f)
        setIterations (state, amp.getCleanStage1().getIterationCount() + amp.getCleanStage2().getIterationCount(),
            amp.getCleanStage1().getSampleCount());
    else
    {
        // The voicing's lead mode also serves as the index of the stage set to read, so 1.0
        // selects set 1.
        const auto& lead = amp.getLeadStages (static_cast<int> (v.leadMode));
        setIterations (state, lead.getIterationCount(), lead.getSampleCount());
    }
}

/** One solver over a looping input, sample by sample. */
template <typename Step> void runSolver (benchmark::State& state, Step&& step)
{
    const auto input = plucks (innerRate);
    std::size_t position = 0;
    double sink = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            sink += step (input[position + static_cast<std::size_t> (i)]);
        position += blockSize;
        if (position + blockSize > input.size())
            position = 0;
    }
    // The sum depends on each step's result, so using it once after the loop is enough to keep the
    // calls from being removed.
    benchmark::DoNotOptimize (sink);
    FerroxBench::setRealTimeFactor (state, blockSize, innerRate);
}
} // namespace

static void WholeAmpLeadBoosted (benchmark::State& state)
{
    // Selects the lead branch of runSlot, so the iterations reported are those of lead stage set
    // 1.
    runSlot (state, { 1.0f, 1.0f, 1.0f });
}
BENCHMARK (WholeAmpLeadBoosted);

static void WholeAmpClean (benchmark::State& state)
{
    runSlot (state, { 0.0f, 1.0f, 0.0f });
}
BENCHMARK (WholeAmpClean);

static void BoostStage (benchmark::State& state)
{
    DriftwoodPurpleNightmareTS boost (String ("boost"), innerRate);
    boost.setParameterValue (1, 0.7f);
    boost.setBlockSize (blockSize);
    FerroxBench::processLoopedBlocks (state, boost, plucks (innerRate), blockSize, innerRate);
    // Both emitter followers (the clipper counts none).
    const auto& in = boost.getInputBuffer();
    // No oversampling wrapper is involved: the blocks are already at the inner rate, so the
    // samples are just iterations x 64. The two followers' counts are added, giving the iterations
    // both need for one sample.
    setIterations (state, in.getIterationCount() + boost.getOutputBuffer().getIterationCount(),
        static_cast<std::int64_t> (state.iterations()) * blockSize);
}
BENCHMARK (BoostStage);

static void CleanStages (benchmark::State& state)
{
    DriftwoodPurpleNightmareCleanStage1 first (innerRate);
    DriftwoodPurpleNightmareCleanStage2 second (innerRate);
    // The second stage solves the first stage's output, so the pair is timed as a chain and each
    // of them takes one step per input sample.
    runSolver (state, [&] (double x) { return second.solve (first.solve (x)); });
    setIterations (state, first.getIterationCount() + second.getIterationCount(), first.getSampleCount());
}
BENCHMARK (CleanStages);

static void LeadStages (benchmark::State& state)
{
    const int mode = static_cast<int> (state.range (0));
    auto amp = makeNightmare ({ 1.0f, static_cast<float> (mode), 0.0f }, innerRate);
    // The accessor returns a const reference, while the benchmark drives the stages directly. They
    // belong to amp, which must therefore stay alive throughout the loop.
    auto& stages = const_cast<DriftwoodPurpleNightmareLeadStages&> (amp->getLeadStages (mode));
    // The last stage to solve depends on the mode: 2 for mode 0, otherwise 3.
    const int last = mode == 0 ? 2 : 3;
    // Blocks of the slot's inner block size, as the preamp runs them.
    constexpr int innerBlock = blockSize * 4;
    const auto input = plucks (innerRate);
    std::vector<double> output (innerBlock);
    std::size_t position = 0;
    for (auto _ : state)
    {
        stages.solveChain (input.data() + position, output.data(), innerBlock, last);
        benchmark::DoNotOptimize (output.data());
        position += innerBlock;
        // The input is 384000 samples, or 1500 blocks of 256, so it is read to its end before
        // wrapping.
        if (position + innerBlock > input.size())
            position = 0;
    }
    // A block of 256 samples at 192 kHz lasts as long as 64 at 48 kHz, about 1.33 ms, so this
    // factor can be compared with the whole amplifier's.
    FerroxBench::setRealTimeFactor (state, innerBlock, innerRate);
    setIterations (state, stages.getIterationCount(), stages.getSampleCount());
    // The rate flag divides the value by the elapsed seconds and the invert flag takes the
    // reciprocal, which leaves nanoseconds per iteration. With 2000000 iterations in 0.5 s, 0.002
    // / 0.5 = 0.004, and its inverse is 250 ns.
    state.counters["ns/iteration"] = benchmark::Counter (static_cast<double> (stages.getIterationCount()) * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (LeadStages)->Arg (1)->Arg (0);
