// Reference: the same round trips through FFTW's real transforms in double
// precision (planned with FFTW_MEASURE), single-precision buffers converted
// in and out as the processor does.
#include "bench/dsp/utilities/BenchCommon.h"

#include <cmath>
#include <fftw3.h>
#include <vector>

namespace
{
// Runs float data through double-precision transforms with separate time and spectrum buffers, so
// the conversions are timed together with the transforms.
void BM_FFTWRoundTrip (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    double* time = fftw_alloc_real ((size_t) n);
    fftw_complex* spectrum = fftw_alloc_complex ((size_t) n / 2 + 1);
    // Planning with FFTW_MEASURE overwrites the arrays it is given, so both plans are made before
    // any signal is placed in them.
    fftw_plan forward = fftw_plan_dft_r2c_1d (n, time, spectrum, FFTW_MEASURE);
    fftw_plan inverse = fftw_plan_dft_c2r_1d (n, spectrum, time, FFTW_MEASURE);

    std::vector<float> x ((size_t) n), re ((size_t) n / 2 + 1), im ((size_t) n / 2 + 1);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) std::sin (0.01 * i);
    // FFTW leaves its transforms unnormalised: a forward and an inverse one multiply the signal by
    // n. Scaling by 1/n keeps x at the same level however many iterations run.
    const double scale = 1.0 / n;

    for (auto _ : state)
    {
        for (int i = 0; i < n; ++i)
            time[i] = x[(size_t) i];
        fftw_execute (forward);
        for (int k = 0; k <= n / 2; ++k)
        {
            re[(size_t) k] = (float) spectrum[k][0];
            im[(size_t) k] = (float) spectrum[k][1];
        }
        // Only the n / 2 + 1 non-redundant bins of a real signal are stored. They are written back
        // from the float arrays before each inverse, which destroys its input.
        for (int k = 0; k <= n / 2; ++k)
        {
            spectrum[k][0] = re[(size_t) k];
            spectrum[k][1] = im[(size_t) k];
        }
        fftw_execute (inverse);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = (float) (time[i] * scale);
        benchmark::DoNotOptimize (x.data());
        benchmark::ClobberMemory();
    }
    FerroxBench::setRealTimeFactor (state, n);

    // The plans are destroyed before the buffers they refer to are freed.
    fftw_destroy_plan (forward);
    fftw_destroy_plan (inverse);
    fftw_free (time);
    fftw_free (spectrum);
}
BENCHMARK (BM_FFTWRoundTrip)->RangeMultiplier (2)->Range (128, 8192);

// The same round trip without float conversion, the spectrum overlaying the time samples.
void BM_FFTWRoundTripDoubleInPlace (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    // The n / 2 + 1 complex bins need n + 2 doubles: for n = 128, 65 bins take 130.
    double* data = fftw_alloc_real ((size_t) n + 2);
    fftw_plan forward = fftw_plan_dft_r2c_1d (n, data, (fftw_complex*) data, FFTW_MEASURE);
    fftw_plan inverse = fftw_plan_dft_c2r_1d (n, (fftw_complex*) data, data, FFTW_MEASURE);
    // Filled after planning, which would have overwritten the signal.
    for (int i = 0; i < n; ++i)
        data[i] = std::sin (0.01 * i);
    const double scale = 1.0 / n;

    for (auto _ : state)
    {
        fftw_execute (forward);
        fftw_execute (inverse);
        for (int i = 0; i < n; ++i)
            data[i] *= scale;
        benchmark::DoNotOptimize (data);
        benchmark::ClobberMemory();
    }
    FerroxBench::setRealTimeFactor (state, n);

    fftw_destroy_plan (forward);
    fftw_destroy_plan (inverse);
    fftw_free (data);
}
BENCHMARK (BM_FFTWRoundTripDoubleInPlace)->RangeMultiplier (2)->Range (128, 8192);
} // namespace
