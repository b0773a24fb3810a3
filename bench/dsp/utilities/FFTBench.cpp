#include "bench/dsp/utilities/BenchCommon.h"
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
} // namespace
