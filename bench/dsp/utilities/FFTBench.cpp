#include "bench/dsp/utilities/BenchCommon.h"
#include "dsp/utilities/FastRealFFT.h"
#include "dsp/utilities/OouraFFTProcessor.h"

#include <cmath>
#include <vector>

namespace
{
// One forward and one inverse transform of n points: the work of one
// convolver partition, n / 2 new samples each.
void BM_FFTRoundTrip (benchmark::State& state)
{
    const auto n = (std::size_t) state.range (0);
    Ferrox::OouraFFTProcessor fft (n);
    std::vector<float> x (n), re (n / 2 + 1), im (n / 2 + 1);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = (float) std::sin (0.01 * (double) i);

    for (auto _ : state)
    {
        fft.forwardTransform (x.data(), re.data(), im.data());
        fft.inverseTransform (x.data(), re.data(), im.data());
        benchmark::DoNotOptimize (x.data());
        benchmark::ClobberMemory();
    }
    FerroxBench::setRealTimeFactor (state, (std::int64_t) n);
}
BENCHMARK (BM_FFTRoundTrip)->RangeMultiplier (2)->Range (128, 8192);

void BM_FFTRoundTripDoubleInterleaved (benchmark::State& state)
{
    const auto n = (std::size_t) state.range (0);
    Ferrox::OouraFFTProcessor fft (n);
    std::vector<double> x (n + 2);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = std::sin (0.01 * (double) i);

    for (auto _ : state)
    {
        fft.forwardTransform (x.data());
        fft.inverseTransform (x.data());
        benchmark::DoNotOptimize (x.data());
        benchmark::ClobberMemory();
    }
    FerroxBench::setRealTimeFactor (state, (std::int64_t) n);
}
BENCHMARK (BM_FFTRoundTripDoubleInterleaved)->RangeMultiplier (2)->Range (128, 8192);

// The convolvers' single-precision transform in its packed layout; argument 1
// chooses the path (0 portable, 1 SSE2, 2 AVX2 where the processor has it).
void BM_FastFFTRoundTrip (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    const auto set = (Ferrox::FastRealFFT::InstructionSet) state.range (1);
    Ferrox::FastRealFFT fft (n, set);
    std::vector<float> x ((std::size_t) n), y ((std::size_t) n), re ((std::size_t) n / 2), im ((std::size_t) n / 2);
    for (int i = 0; i < n; ++i)
        x[(std::size_t) i] = (float) std::sin (0.01 * i);

    // The inverse is unscaled: it goes to its own buffer.
    for (auto _ : state)
    {
        fft.forward (x.data(), re.data(), im.data());
        fft.inverse (re.data(), im.data(), y.data());
        benchmark::DoNotOptimize (y.data());
        benchmark::ClobberMemory();
    }
    FerroxBench::setRealTimeFactor (state, n);
}
BENCHMARK (BM_FastFFTRoundTrip)->ArgsProduct ({ { 128, 256, 512, 1024, 2048, 4096, 8192 }, { 1, 2 } });
} // namespace
