#include "bench/dsp/utilities/BenchCommon.h"
#include "dsp/utilities/GuitarTuner.h"
#include "framework/ProcessorDispatch.h"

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
} // namespace
