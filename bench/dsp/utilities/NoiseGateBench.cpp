/*
 * Times the gate on one looping test signal, block by block, and reports how the cost compares
 * with real time.
 */
#include "bench/dsp/utilities/BenchCommon.h"
#include "dsp/utilities/NoiseGate.h"
#include "framework/ProcessorDispatch.h"

#include <cmath>
#include <vector>

namespace
{
// The input gate at its default settings on a signal that opens and closes
// it; mono, 64-sample blocks.
void BM_NoiseGate (benchmark::State& state)
{
    constexpr int blockSize = 64;
    Ferrox::NoiseGate gate ("Noise Gate", (float) FerroxBench::sampleRate);
    gate.setBlockSize (blockSize);
    gate.applyAllValues();

    std::vector<double> signal (48000);
    // The level switches between 0.3 and 0.0001 every 6000 samples, or 93.75 blocks, so some
    // blocks contain a level change.
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = ((i / 6000) % 2 == 0 ? 0.3 : 1e-4) * std::sin (0.03 * (double) i);
    std::vector<double> output (blockSize);

    std::size_t position = 0;
    for (auto _ : state)
    {
        Ferrox::ProcessorDispatch::run<double> (
            gate, Ferrox::ChannelMode::Mono, signal.data() + position, nullptr, output.data(), nullptr, blockSize);
        // The modulus is 47936, or 749 blocks, so position plus 64 stays inside the 48000 samples.
        position = (position + blockSize) % (signal.size() - blockSize);
        benchmark::DoNotOptimize (output.data());
    }
    FerroxBench::setRealTimeFactor (state, blockSize);
}
BENCHMARK (BM_NoiseGate);
} // namespace
