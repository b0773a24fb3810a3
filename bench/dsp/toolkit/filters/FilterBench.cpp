/*
 * Compares ways of running one order-10 load filter at the oversampled rate: factorised into a
 * cascade of sections, or directly as a single high-order filter. LoadFilter computes the analog
 * coefficients from two knob parameters, the cascade wraps it, and FixedLoad copies its
 * coefficients for the direct runs. The benchmarks cover steady knobs, by block and by sample,
 * knobs that move every block, and the cost of a single refactorisation.
 */
#include "bench/support/RealTimeFactor.h"
#include "dsp/toolkit/filters/FilterFactorizerWrapper.h"
#include "dsp/toolkit/filters/IIRFilter.h"
#include "dsp/toolkit/filters/ParametricIIRFilter.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <complex>
#include <vector>

using namespace Ferrox;

namespace
{
// The amplifier slot runs at 48 kHz x 4.
constexpr float sampleRate = 192000.0f;
// 512 samples at 192 kHz are about 2.7 ms, or 128 samples at 48 kHz.
constexpr int blockSize = 512;

void setRealTimeFactor (benchmark::State& state, std::int64_t samplesPerIteration)
{
    FerroxBench::setRealTimeFactor (state, samplesPerIteration, sampleRate);
}

// An order-10 reactive load: five pole pairs and four zero pairs plus a real
// zero, some of them moved by the knobs, coefficients in closed form.
class LoadFilter : public ParametricIIRFilter<double, 10, 6, TDFII>
{
public:
    // The coefficients are computed here so that the filter is usable before any parameter is set.
    // A virtual call in a constructor does not reach overrides in further derived classes.
    explicit LoadFilter (float rate) : ParametricIIRFilter (rate) { updateCoefficients(); }

    // Builds the denominator and numerator by multiplying second-order factors together, with
    // coefficients in ascending powers of s, then scales both and has the digital coefficients
    // derived from them.
    void updateCoefficients() override
    {
        const double p0 = getParameter (0), p1 = getParameter (1);
        double den[11] = { 1.0 };
        double num[11] = { 1.0 };
        int dn = 0, nn = 0;
        // Multiplies the polynomial c of degree n by s^2 + (w/q)s + w^2. The product is gathered
        // in r because c is still being read; starting from c = {1} and n = 0, the first call
        // leaves {w^2, w/q, 1} and n = 2. The arrays have room for degree 10, which is five calls.
        auto pair = [] (double* c, int& n, double f, double q)
        {
            const double w = 2.0 * M_PI * f;
            const double factor[3] = { w * w, w / q, 1.0 };
            double r[11] = {};
            for (int i = 0; i <= n; ++i)
                for (int j = 0; j < 3; ++j)
                    r[i + j] += c[i] * factor[j];
            n += 2;
            for (int i = 0; i <= n; ++i)
                c[i] = r[i];
        };
        pair (den, dn, 60.0 + 60.0 * p0, 1.5);
        pair (den, dn, 400.0, 0.8);
        pair (den, dn, 1500.0 * (1.0 + p1), 1.1);
        pair (den, dn, 5000.0, 0.7);
        pair (den, dn, 12000.0, 0.6);
        // Four pairs bring the numerator to degree 8, so num[9] and num[10] stay zero.
        pair (num, nn, 200.0 + 100.0 * p0, 0.6);
        pair (num, nn, 2500.0, 0.55);
        pair (num, nn, 7000.0 * (1.0 + 0.5 * p1), 0.7);
        pair (num, nn, 9000.0, 0.9);
        for (int i = 0; i <= 10; ++i)
        {
            // Dividing both polynomials by den[0] makes the constant term of the denominator 1 and
            // leaves their ratio unchanged.
            analogDenominator[i] = den[i] / den[0];
            analogNumerator[i] = num[i] / den[0];
        }
        // Comes last, since it works from the analog arrays filled just above.
        updateDigitalCoefficients();
    }
};

// The same load with its coefficients frozen at the initial parameter values of LoadFilter. The
// temporary source is needed only while its analog coefficients are copied.
class FixedLoad : public IIRFilter<double, 10, TDFII>
{
public:
    explicit FixedLoad (float rate) : IIRFilter (rate)
    {
        LoadFilter source (rate);
        for (int i = 0; i <= 10; ++i)
        {
            analogDenominator[i] = source.getAnalogDenominator()[i];
            analogNumerator[i] = source.getAnalogNumerator()[i];
        }
        updateDigitalCoefficients();
    }
};

using Cascade = FilterFactorizerWrapper<double, ParametricIIRFilter<double, 10, 6, TDFII>, 10>;

std::vector<double> makeInput()
{
    std::vector<double> x (blockSize);
    for (int i = 0; i < blockSize; ++i)
        x[static_cast<std::size_t> (i)] = 0.5 * std::sin (2.0 * M_PI * 110.0 * i / sampleRate);
    return x;
}

// The power-amp set-up of the amplifier models: curved 25 ms crossfade from
// zero state, crossfading on any root change of 2 rad/s.
void setUpAsPowerAmp (Cascade& c)
{
    c.setHandOverMode (SectionHandOver::CarryStatesUnlessCrossfading);
    c.setCrossfadeMode (CrossfadeShape::Curved);
    c.setChangeThreshold (2.0);
    // 192000 * 25 / 1000 gives 4800 samples, a little over nine blocks, so a crossfade outlasts
    // many knob changes when a new value arrives every block.
    c.setCrossfadeLength (static_cast<int> (std::ceil (sampleRate * 25.0f / 1000.0f)));
}
} // namespace

static void FactorizedCascadeOrder10Steady (benchmark::State& state)
{
    Cascade c (std::make_unique<LoadFilter> (sampleRate));
    setUpAsPowerAmp (c);
    const auto input = makeInput();
    std::vector<double> output (blockSize);
    for (auto _ : state)
    {
        c.processBlock (input.data(), output.data(), blockSize);
        benchmark::DoNotOptimize (output.data());
    }
    setRealTimeFactor (state, blockSize);
}
BENCHMARK (FactorizedCascadeOrder10Steady);

// Goes through processSample() and keeps the cascade's default hand-over and crossfade settings,
// so the set-up differs from the block version as well as the call pattern.
static void FactorizedCascadeOrder10SteadyPerSample (benchmark::State& state)
{
    Cascade c (std::make_unique<LoadFilter> (sampleRate));
    const auto input = makeInput();
    std::vector<double> output (blockSize);
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            output[static_cast<std::size_t> (i)] = c.processSample (input[static_cast<std::size_t> (i)]);
        benchmark::DoNotOptimize (output.data());
    }
    setRealTimeFactor (state, blockSize);
}
BENCHMARK (FactorizedCascadeOrder10SteadyPerSample);

// A knob swept continuously: a new value every block, so the cascade is
// crossfading or refactorising nearly all the time. The parameter side (the
// filter's coefficient routine and the publication) is timed as well.
static void FactorizedCascadeOrder10KnobMoving (benchmark::State& state)
{
    Cascade c (std::make_unique<LoadFilter> (sampleRate));
    // Argument 0 keeps the cascade's default settings and argument 1 applies the power-amp ones.
    if (state.range (0) != 0)
        setUpAsPowerAmp (c);
    const auto input = makeInput();
    std::vector<double> output (blockSize);
    int block = 0;
    for (auto _ : state)
    {
        // A sweep takes 400 blocks, about 1.07 s of audio. Parameter 0 follows a sine and
        // parameter 1 a ramp that drops back to 0: at block 100, t is 0.25 and the parameters are
        // 1.0 and 0.25.
        const float t = static_cast<float> (block++ % 400) / 400.0f;
        c.setParameter (0, 0.5f + 0.5f * std::sin (6.2831853f * t));
        c.setParameter (1, t);
        c.processBlock (input.data(), output.data(), blockSize);
        benchmark::DoNotOptimize (output.data());
    }
    setRealTimeFactor (state, blockSize);
}
BENCHMARK (FactorizedCascadeOrder10KnobMoving)->ArgName ("powerAmp")->Arg (0)->Arg (1);

// Baseline for the cascade: the unfactorised filter with fixed coefficients, on the same input and
// block size.
static void DirectFilterOrder10 (benchmark::State& state)
{
    FixedLoad f (sampleRate);
    const auto input = makeInput();
    std::vector<double> output (blockSize);
    for (auto _ : state)
    {
        f.processBlock (input.data(), output.data(), blockSize);
        benchmark::DoNotOptimize (output.data());
    }
    setRealTimeFactor (state, blockSize);
}
BENCHMARK (DirectFilterOrder10);

static void DirectFilterOrder10PerSample (benchmark::State& state)
{
    FixedLoad f (sampleRate);
    const auto input = makeInput();
    std::vector<double> output (blockSize);
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            output[static_cast<std::size_t> (i)] = f.processSample (input[static_cast<std::size_t> (i)]);
        benchmark::DoNotOptimize (output.data());
    }
    setRealTimeFactor (state, blockSize);
}
BENCHMARK (DirectFilterOrder10PerSample);

// One adoption on the processing thread: two root findings of degree 10,
// pairing, sections, gain staging and the state hand-over (no crossfade).
static void FactorizedCascadeOrder10Refactorise (benchmark::State& state)
{
    Cascade c (std::make_unique<LoadFilter> (sampleRate), ZeroPolePairing::PairRealRoots, RootOrder::AscendingMagnitude,
        SectionHandOver::CarryStates, CrossfadeShape::NoCrossfade);
    int n = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Successive iterations alternate between 0.8 and 0.2, which moves the lowest pole pair
        // between 108 Hz and 72 Hz, so the new value always differs from the last one. The pause
        // keeps the parameter side out of the figure.
        c.setParameter (0, (n++ & 1) != 0 ? 0.2f : 0.8f);
        state.ResumeTiming();
        // One sample is enough to make the cascade take up the new coefficients, and its own
        // processing is included in the time.
        benchmark::DoNotOptimize (c.processSample (0.1));
    }
}
BENCHMARK (FactorizedCascadeOrder10Refactorise);
