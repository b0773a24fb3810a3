#include "bench/dsp/utilities/BenchCommon.h"
#include "dsp/utilities/Tuner.h"

#include <cmath>
#include <vector>

namespace
{
// The tuner's analysis on the audio thread: frames of 4096 samples every 1024,
// pushed in 64-sample blocks of a guitar-like tone.
void BM_TunerAnalysis (benchmark::State& state)
{
    constexpr int blockSize = 64;
    Ferrox::Tuner<double> tuner (3, 4096, (float) FerroxBench::sampleRate, 1024, 220.0f);
    std::vector<double> signal (48000);
    for (std::size_t i = 0; i < signal.size(); ++i)
    {
        const double phase = 2.0 * 3.141592653589793 * 110.0 * (double) i / FerroxBench::sampleRate;
        signal[i] = 0.5 * std::sin (phase) + 0.3 * std::sin (2.0 * phase) + 0.1 * std::sin (3.0 * phase);
    }

    std::size_t position = 0;
    for (auto _ : state)
    {
        tuner.push (signal.data() + position, blockSize);
        position = (position + blockSize) % (signal.size() - blockSize);
        benchmark::DoNotOptimize (tuner.getFrequency());
    }
    FerroxBench::setRealTimeFactor (state, blockSize);
}
BENCHMARK (BM_TunerAnalysis);
} // namespace
