/*
 * Times the tuner on a looping three-partial tone, in two ways. The first benchmark lets the
 * library average over the blocks, which hides a block that does much more work than its
 * neighbours. The second reads the clock around each block, keeps the largest time of each group
 * of 16 blocks and reports the median of those maxima beside the plain mean.
 */
#include "bench/dsp/utilities/BenchCommon.h"
#include "dsp/utilities/GuitarTuner.h"
#include "framework/ProcessorDispatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
std::vector<double> guitarTone (std::size_t length)
{
    std::vector<double> signal (length);
    for (std::size_t i = 0; i < length; ++i)
    {
        // The fundamental is 110 Hz, and the second and third partials reuse its phase. The
        // amplitudes add up to 0.9, so the sum stays within full scale.
        const double phase = 2.0 * std::numbers::pi * 110.0 * (double) i / FerroxBench::sampleRate;
        signal[i] = 0.5 * std::sin (phase) + 0.3 * std::sin (2.0 * phase) + 0.1 * std::sin (3.0 * phase);
    }
    return signal;
}

// The tuner on the audio thread: a frame of 4096 samples analysed every 1024,
// mono, 64-sample blocks.
void BM_TunerAnalysis (benchmark::State& state)
{
    constexpr int blockSize = 64;
    Ferrox::GuitarTuner tuner ("Guitar Tuner", (float) FerroxBench::sampleRate);
    tuner.setBlockSize (blockSize);
    const auto signal = guitarTone (48000);
    std::vector<double> output (blockSize);

    std::size_t position = 0;
    for (auto _ : state)
    {
        Ferrox::ProcessorDispatch::run<double> (
            tuner, Ferrox::ChannelMode::Mono, signal.data() + position, nullptr, output.data(), nullptr, blockSize);
        position = (position + blockSize) % (signal.size() - blockSize);
        benchmark::DoNotOptimize (output.data());
    }
    FerroxBench::setRealTimeFactor (state, blockSize);
}
BENCHMARK (BM_TunerAnalysis);

// The same, each block timed: the mean block and, in microseconds, the
// costliest block of each hop of 1024 samples (the median over the hops, so
// that a block the system took from the benchmark does not count).
void BM_TunerCostliestBlockOfAHop (benchmark::State& state)
{
    // 1024 / 64 gives 16 blocks to a hop.
    constexpr int blockSize = 64, blocksPerHop = 1024 / blockSize;
    Ferrox::GuitarTuner tuner ("Guitar Tuner", (float) FerroxBench::sampleRate);
    tuner.setBlockSize (blockSize);
    const auto signal = guitarTone (48000);
    std::vector<double> output (blockSize);

    std::size_t position = 0;
    double total = 0.0, costliest = 0.0;
    std::int64_t blocks = 0;
    std::vector<double> hops;
    // Space is reserved before timing starts, so that storing a result does not allocate inside
    // the loop.
    hops.reserve (1 << 16);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Ferrox::ProcessorDispatch::run<double> (
            tuner, Ferrox::ChannelMode::Mono, signal.data() + position, nullptr, output.data(), nullptr, blockSize);
        // Only the dispatch lies between the two clock readings; the bookkeeping that follows is
        // left out of t, though the library's own timing includes it.
        const double t = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        position = (position + blockSize) % (signal.size() - blockSize);
        benchmark::DoNotOptimize (output.data());
        total += t;
        costliest = std::max (costliest, t);
        // Hops are counted in blocks processed, not by position, because the signal wraps after
        // 749 blocks, which is no multiple of 16.
        if (++blocks % blocksPerHop == 0)
        {
            // Once the reserved space is full, further hops are not stored, which avoids a
            // reallocation; the mean still covers them through total and blocks.
            if (hops.size() < hops.capacity())
                hops.push_back (costliest);
            costliest = 0.0;
        }
    }
    // A run of fewer than 16 blocks completes no hop, so it reports neither counter.
    if (!hops.empty())
    {
        // Puts the middle element in its sorted place without sorting the rest. For an even count
        // this is the upper of the two middle values: with 4 hops, index 2, the third smallest.
        std::nth_element (hops.begin(), hops.begin() + (std::ptrdiff_t) hops.size() / 2, hops.end());
        state.counters["mean_us"] = total / (double) blocks * 1e6;
        state.counters["hop_worst_us"] = hops[hops.size() / 2] * 1e6;
    }
    FerroxBench::setRealTimeFactor (state, blockSize);
}
BENCHMARK (BM_TunerCostliestBlockOfAHop);
} // namespace
