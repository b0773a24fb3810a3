/*
 * Checks a wrapper that splits a high-order filter into a chain of first- and second-order
 * sections, and the way this chain takes on new coefficients while it plays. A generator turns two
 * knobs into analog coefficients; setParameter publishes a new set, and later processing takes it
 * up, by an immediate switch or through a crossfade between the old and the new chain. The
 * Factorization tests look at the sections and their combined response. Many cascade tests run
 * twin wrappers and compare outputs, so the twins must be fed the same samples in the same order.
 */
#include "dsp/toolkit/filters/FilterFactorizerWrapper.h"
#include "tests/dsp/toolkit/filters/FactorizerTestFilters.h"
#include "tests/dsp/toolkit/filters/FilterTestHelpers.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

using namespace Ferrox;
using FerroxTest::GeneratedFilter;

namespace
{
// N is used twice, as the order of the wrapped filter and as the order the wrapper is built for.
// The 2 matches the two knob values that the generators receive.
template <int N> using Wrapper = FilterFactorizerWrapper<double, ParametricIIRFilter<double, N, 2, TDFII>, N>;

template <int N>
std::unique_ptr<ParametricIIRFilter<double, N, 2, TDFII>> makeFilter (
    float rate, typename GeneratedFilter<N>::Generator g)
{
    return std::make_unique<GeneratedFilter<N>> (rate, std::move (g));
}

// Makes a generator that ignores both knobs. The lambda holds copies of the vectors, so it may
// outlive the arguments. Coefficients are in ascending powers of s, and missing ones are filled
// with zeros up to power N: for N = 4 the list { 2, 3, 1 } becomes 2, 3, 1, 0, 0. Entries beyond
// power N would be dropped.
template <int N> auto fixedSet (std::vector<double> num, std::vector<double> den)
{
    return [num, den] (float, float, double* d, double* n)
    {
        for (int i = 0; i <= N; ++i)
        {
            n[i] = i < static_cast<int> (num.size()) ? num[static_cast<std::size_t> (i)] : 0.0;
            d[i] = i < static_cast<int> (den.size()) ? den[static_cast<std::size_t> (i)] : 0.0;
        }
    };
}

template <int N> std::vector<double> impulseResponse (Wrapper<N>& w, int length)
{
    // This plays through the wrapper and so moves its state on. The result is an impulse response
    // only if the cascade is at rest when the call begins.
    std::vector<double> ir (static_cast<std::size_t> (length));
    for (int i = 0; i < length; ++i)
        ir[static_cast<std::size_t> (i)] = w.processSample (i == 0 ? 1.0 : 0.0);
    return ir;
}

std::complex<double> dft (const std::vector<double>& x, double f, double fs)
{
    std::complex<double> h = 0.0;
    // The phasor is advanced by one multiplication per sample instead of a fresh sine and cosine.
    // Rounding slowly changes its length, so it is brought back to length 1 after each 1024
    // samples. The sum ends with the data, so a response must have died away within x for the
    // result to be its frequency response.
    const std::complex<double> step = std::polar (1.0, -2.0 * M_PI * f / fs);
    std::complex<double> z = 1.0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        h += x[n] * z;
        z *= step;
        if ((n & 1023) == 1023)
            z /= std::abs (z);
    }
    return h;
}

/** The product of the active sections' digital responses. */
template <int N> std::complex<double> cascadeResponse (const Wrapper<N>& w, double f, double fs)
{
    std::complex<double> h = 1.0;
    for (int s = 0; s < w.getNumActiveSections(); ++s)
    {
        const auto& section = w.getActiveSection (s);
        // A section of order 0 is a plain gain held in the first numerator coefficient, and it is
        // multiplied in directly.
        if (section.order == 0)
            h *= section.digitalNumerator[0];
        else
            h *= FerroxTest::digitalResponse (
                section.digitalDenominator.get(), section.digitalNumerator.get(), section.order, f, fs);
    }
    return h;
}
} // namespace

//==============================================================================
TEST (Factorization, WorkedExample)
{
    // The set is 1 / (s^2 + 3s + 2) = 1 / ((s + 1)(s + 2)), with a DC gain of 0.5. Shared evenly,
    // each section gets sqrt(0.5) = 0.70710678 at DC. The section with s + 1 keeps that number as
    // its numerator, while the one with s + 2 needs 2 * 0.70710678 = 1.41421356.
    Wrapper<4> w (makeFilter<4> (44100.0f, fixedSet<4> ({ 1.0 }, { 2.0, 3.0, 1.0 })));
    ASSERT_EQ (w.getNumActiveSections(), 2);
    const auto& a = w.getActiveSection (0);
    const auto& b = w.getActiveSection (1);
    ASSERT_EQ (a.order, 1);
    ASSERT_EQ (b.order, 1);
    EXPECT_NEAR (a.analogNumerator[0], 0.70710678, 1e-8);
    EXPECT_EQ (a.analogNumerator[1], 0.0);
    EXPECT_EQ (a.analogDenominator[0], 1.0);
    EXPECT_EQ (a.analogDenominator[1], 1.0);
    EXPECT_NEAR (b.analogNumerator[0], 1.41421356, 1e-8);
    EXPECT_EQ (b.analogDenominator[0], 2.0);
    EXPECT_EQ (b.analogDenominator[1], 1.0);
}

TEST (Factorization, RealPolesWithoutZerosSpreadTheGain)
{
    std::vector<std::complex<double>> poles;
    for (double f : { 30.0, 200.0, 900.0, 3000.0, 11000.0 })
        FerroxTest::addReal (poles, f);
    double den[6];
    FerroxTest::expandRoots (poles, 1.0, den, 5);
    // The gain is negative on purpose: its magnitude is shared by five sections, but the sign can
    // go to one of them only.
    const double b0 = -7.0e15;
    Wrapper<5> w (makeFilter<5> (48000.0f, fixedSet<5> ({ b0 }, { den, den + 6 })));

    ASSERT_EQ (w.getNumActiveSections(), 5);
    // Each section is |G|^(1/5) / (s + p) scaled to unit DC gain first; G is
    // b0 over the product of the poles, and the first section takes its sign.
    double product = 1.0;
    for (auto p : poles)
        product *= -p.real();
    // The poles are real and negative, so product is the product of their magnitudes, which is the
    // constant term of the denominator. b0 / product is thus the DC gain of the whole filter, and
    // the power 0.2 takes its fifth root for five sections.
    const double base = std::pow (std::abs (b0 / product), 0.2);
    double previous = 0.0;
    for (int s = 0; s < 5; ++s)
    {
        const auto& section = w.getActiveSection (s);
        ASSERT_EQ (section.order, 1);
        EXPECT_EQ (section.analogNumerator[1], 0.0);
        // Dividing by the constant denominator term removes the pole's own scale, which leaves a
        // gain that can be compared between sections.
        const double dcGain = section.analogNumerator[0] / section.analogDenominator[0];
        EXPECT_NEAR (dcGain, s == 0 ? -base : base, 1e-9 * base);
        // Sorted by ascending pole magnitude.
        EXPECT_GT (section.analogDenominator[0], previous);
        previous = section.analogDenominator[0];
    }
}

TEST (Factorization, ZerosAtOriginAndComplexPoles)
{
    // b = [0, 0, 0, b3, b4, 0]: three zeros at the origin and one real zero,
    // over two complex pole pairs and one real pole.
    std::vector<std::complex<double>> poles;
    FerroxTest::addPair (poles, 300.0, 0.9);
    FerroxTest::addReal (poles, 1000.0);
    FerroxTest::addPair (poles, 5000.0, 1.5);
    double den[6];
    FerroxTest::expandRoots (poles, 1.0, den, 5);
    // The list ends at s^4 and fixedSet adds a zero for s^5, so four zeros stand over five poles.
    // The two pole pairs and the real pole make the three sections expected below.
    Wrapper<5> w (makeFilter<5> (48000.0f, fixedSet<5> ({ 0.0, 0.0, 0.0, 2.0e4, 1.0 }, { den, den + 6 })));

    EXPECT_EQ (w.getNumActiveSections(), 3);
    // The map has one entry per possible zero. The four zeros that exist must each have been given
    // a pole, and the fifth entry stays at -1 because there is no fifth zero.
    const int* map = w.getZeroPoleMap();
    for (int i = 0; i < 4; ++i)
        EXPECT_GE (map[i], 0);
    EXPECT_EQ (map[4], -1);

    for (int i = 0; i < 10; ++i)
    {
        const double f = FerroxTest::logFrequency (i, 10);
        const double* num = w.getFilter().getAnalogNumerator();
        const auto expected = FerroxTest::analogResponseAtDigitalFrequency (den, num, 5, f, 48000.0);
        EXPECT_LT (FerroxTest::relativeError (cascadeResponse (w, f, 48000.0), expected), 1e-6) << f;
    }
}

TEST (Factorization, SetWithoutPolesIsAGain)
{
    // Without any power of s the set is the ratio 3 / 4 = 0.75, so 2.0 becomes 1.5 and the 4.0 in
    // the block becomes 3.0. One section of order 0 must remain active to carry this gain.
    Wrapper<4> w (makeFilter<4> (44100.0f, fixedSet<4> ({ 3.0, 0.0, 0.0 }, { 4.0 })));
    ASSERT_EQ (w.getNumActiveSections(), 1);
    EXPECT_EQ (w.getActiveSection (0).order, 0);
    EXPECT_EQ (w.processSample (2.0), 1.5);
    double block[3] = { 1.0, 2.0, 4.0 };
    w.processBlock (block, block, 3);
    EXPECT_EQ (block[2], 3.0);
}

TEST (Factorization, EqualSetsGiveEqualMaps)
{
    std::vector<std::complex<double>> poles, zeros;
    FerroxTest::addPair (poles, 400.0, 0.8);
    FerroxTest::addPair (poles, 3000.0, 1.2);
    FerroxTest::addReal (zeros, 100.0);
    FerroxTest::addPair (zeros, 2000.0, 0.5);
    double den[5], num[5];
    FerroxTest::expandRoots (poles, 1.0, den, 4);
    FerroxTest::expandRoots (zeros, 1.0, num, 4);
    Wrapper<4> w (makeFilter<4> (44100.0f, fixedSet<4> ({ num, num + 5 }, { den, den + 5 })));
    std::vector<int> first (w.getZeroPoleMap(), w.getZeroPoleMap() + 4);
    // The same coefficients are published once more. Publishing alone does not change the playing
    // chain, so a sample is processed before the maps are compared. An equal set has to pair its
    // zeros and poles as before and must not start a crossfade.
    w.publishCoefficients();
    w.processSample (0.0);
    EXPECT_FALSE (w.isCrossfading());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (w.getZeroPoleMap()[i], first[static_cast<std::size_t> (i)]);
        EXPECT_EQ (w.getPreviousZeroPoleMap()[i], first[static_cast<std::size_t> (i)]);
    }
    // The complex zero pair sits over a complex pole pair, the real zero
    // under the other pair with the first free pole.
    EXPECT_EQ (w.getNumActiveSections(), 2);
}

//==============================================================================
namespace
{
// A real root counts once and a pair twice, and the poles must add up to order: the first case has
// 1 + 2 + 1 = 4. The zeros may be fewer; that case has 1 + 2 = 3.
struct EquivalenceCase
{
    int order;
    std::vector<std::pair<double, double>> poles; // (f, q); q = 0 for a real pole
    std::vector<std::pair<double, double>> zeros;
    bool zeroAtOrigin;
};

void rootsOf (const std::vector<std::pair<double, double>>& spec, std::vector<std::complex<double>>& roots)
{
    for (auto [f, q] : spec)
    {
        // Exactly 0.0 marks a real root, so the comparison without a tolerance is intended;
        // another q makes a pair.
        if (q == 0.0)
            FerroxTest::addReal (roots, f);
        else
            FerroxTest::addPair (roots, f, q);
    }
}

// Tone-stack, mid-cut and load-filter shapes: real poles and pole pairs over
// the audio band, zeros of both kinds, some at the origin.
const std::vector<EquivalenceCase> equivalenceCases = {
    { 4, { { 80.0, 0.0 }, { 700.0, 0.9 }, { 6000.0, 0.0 } }, { { 40.0, 0.0 }, { 1200.0, 0.6 } }, false },
    { 5, { { 50.0, 0.0 }, { 400.0, 0.7 }, { 2500.0, 1.4 } }, { { 900.0, 0.5 } }, true },
    { 6, { { 120.0, 0.6 }, { 900.0, 0.0 }, { 1500.0, 0.0 }, { 8000.0, 0.8 } },
        { { 60.0, 0.0 }, { 300.0, 0.0 }, { 2000.0, 0.55 } }, false },
    { 7, { { 45.0, 0.0 }, { 250.0, 1.1 }, { 1800.0, 0.0 }, { 4000.0, 0.7 }, { 12000.0, 0.0 } },
        { { 500.0, 0.5 }, { 3000.0, 0.0 } }, true },
    { 8, { { 70.0, 0.8 }, { 350.0, 0.0 }, { 1100.0, 1.3 }, { 5000.0, 0.0 }, { 9000.0, 0.9 } },
        { { 30.0, 0.0 }, { 600.0, 0.52 }, { 2500.0, 0.0 }, { 7000.0, 0.6 } }, false },
    { 9, { { 40.0, 0.0 }, { 200.0, 0.75 }, { 800.0, 0.0 }, { 2000.0, 1.2 }, { 6000.0, 0.0 }, { 14000.0, 0.7 } },
        { { 100.0, 0.0 }, { 1000.0, 0.5 }, { 4000.0, 0.0 } }, true },
    { 10,
        { { 60.0, 0.7 }, { 300.0, 0.0 }, { 700.0, 1.0 }, { 1600.0, 0.0 }, { 3500.0, 0.9 }, { 10000.0, 0.0 },
            { 15000.0, 0.0 } },
        { { 50.0, 0.0 }, { 400.0, 0.5 }, { 1500.0, 0.0 }, { 5000.0, 0.6 }, { 9000.0, 0.0 } }, false },
};

// Builds the coefficients from the listed roots and checks the cascade in three ways: the product
// of the section responses against the analog response, block processing against single samples,
// and the measured impulse response against the analog response. N has to equal c.order, which the
// switch in the test below takes care of.
template <int N> void checkEquivalence (const EquivalenceCase& c)
{
    std::vector<std::complex<double>> poles, zeros;
    rootsOf (c.poles, poles);
    rootsOf (c.zeros, zeros);
    if (c.zeroAtOrigin)
        zeros.emplace_back (0.0, 0.0);
    // The arrays below hold N + 1 coefficients, so a case with another number of poles has to stop
    // here, before the roots are expanded into them.
    ASSERT_EQ (static_cast<int> (poles.size()), N);
    double den[N + 1], num[N + 1];
    FerroxTest::expandRoots (poles, 1.0, den, N);
    FerroxTest::expandRoots (zeros, 3.0, num, N);
    // Scale like a circuit's coefficients: constant denominator term near 1.
    const double scale = den[0];
    for (int i = 0; i <= N; ++i)
    {
        den[i] /= scale;
        num[i] /= scale;
    }

    for (float fs : { 48000.0f, 192000.0f })
    {
        SCOPED_TRACE (fs);
        Wrapper<N> w (makeFilter<N> (fs, fixedSet<N> ({ num, num + N + 1 }, { den, den + N + 1 })));
        for (int i = 0; i < 20; ++i)
        {
            const double f = FerroxTest::logFrequency (i, 20);
            const auto expected = FerroxTest::analogResponseAtDigitalFrequency (den, num, N, f, fs);
            EXPECT_LT (FerroxTest::relativeError (cascadeResponse (w, f, fs), expected), 1e-6) << f << " Hz";
        }
        {
            // Blocks run the sections side by side in groups; they give
            // exactly what one sample at a time gives.
            Wrapper<N> bySample (makeFilter<N> (fs, fixedSet<N> ({ num, num + N + 1 }, { den, den + N + 1 })));
            Wrapper<N> byBlock (makeFilter<N> (fs, fixedSet<N> ({ num, num + N + 1 }, { den, den + N + 1 })));
            std::vector<double> x (301);
            for (std::size_t i = 0; i < x.size(); ++i)
                x[i] = std::sin (0.05 * static_cast<double> (i)) + (i % 7 == 0 ? 0.5 : 0.0);
            std::vector<double> y (x.size());
            // 301 is no multiple of 64: four full blocks are followed by one of 301 - 256 = 45
            // samples, so a short last block is covered as well.
            for (int start = 0; start < 301; start += 64)
                byBlock.processBlock (x.data() + start, y.data() + start, std::min (64, 301 - start));
            for (std::size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ (y[i], bySample.processSample (x[i])) << "sample " << i;
        }
        if (fs == 48000.0f)
        {
            // The processing path itself, from its impulse response.
            const auto ir = impulseResponse (w, 1 << 15);
            for (int i = 0; i < 20; ++i)
            {
                const double f = FerroxTest::logFrequency (i, 20);
                const auto expected = FerroxTest::analogResponseAtDigitalFrequency (den, num, N, f, fs);
                EXPECT_LT (FerroxTest::relativeError (dft (ir, f, fs), expected), 1e-6) << f << " Hz";
            }
        }
    }
}
} // namespace

TEST (Factorization, CascadeEqualsAnalogResponseForOrders4To10)
{
    for (const auto& c : equivalenceCases)
    {
        SCOPED_TRACE (c.order);
        // The order is a template argument and must be known when compiling, so the run-time value
        // is turned into one of the seven instances here. A case of another order fails instead of
        // being skipped.
        switch (c.order)
        {
        case 4:
            checkEquivalence<4> (c);
            break;
        case 5:
            checkEquivalence<5> (c);
            break;
        case 6:
            checkEquivalence<6> (c);
            break;
        case 7:
            checkEquivalence<7> (c);
            break;
        case 8:
            checkEquivalence<8> (c);
            break;
        case 9:
            checkEquivalence<9> (c);
            break;
        case 10:
            checkEquivalence<10> (c);
            break;
        default:
            FAIL();
        }
    }
}

//==============================================================================
namespace
{
// Order 4: a real pole at 50 Hz and a pole pair at 1 kHz whose damping the
// first parameter sets (from 0.5 up: complex, just under critical; below:
// two real poles just over it); the second parameter moves the pair far.
void dampedPair (float p0, float p1, double* den, double* num)
{
    // The knobs act as switches: p1 selects 1 or 3 kHz at 0.75, p0 selects the damping at 0.5.
    // Movement on one side of a threshold changes no coefficient, which some tests rely on. With
    // zeta = 1.001 the pair becomes two real poles at about 0.956 and 1.046 times w.
    const double w = 2.0 * M_PI * (p1 < 0.75f ? 1000.0 : 3000.0);
    const double zeta = p0 >= 0.5f ? 0.999 : 1.001;
    const double pole = 2.0 * M_PI * 50.0;
    // (s + pole)(s^2 + 2 zeta w s + w^2), scaled to den[0] = 1.
    const double c[] = { pole * w * w, w * w + 2.0 * zeta * w * pole, 2.0 * zeta * w + pole, 1.0 };
    // The product has degree 3, so the s^4 term is zero and the chain has three poles: two
    // sections with the complex pair, three once it has split. The numerator of 1 over den[0] = 1
    // gives unit gain at DC.
    for (int i = 0; i <= 4; ++i)
    {
        den[i] = i < 4 ? c[i] / c[0] : 0.0;
        num[i] = 0.0;
    }
    num[0] = 1.0;
}

// Counts the samples a crossfade lasts. The silent sample comes first because a cascade that has
// not played takes a new set at once, without a fade. The sample that starts the fade is processed
// before the loop and is added by the + 1. The limit of 100000 ends the loop if the fade does not.
int crossfadeSamples (Wrapper<4>& w)
{
    w.processSample (0.0);
    w.setParameter (1, 1.0f);
    int n = 0;
    w.processSample (0.1);
    while (w.isCrossfading() && n < 100000)
    {
        w.processSample (0.1);
        ++n;
    }
    return n + 1;
}
} // namespace

TEST (FactorizedCascade, CrossfadeLengthFollowsTheRate)
{
    {
        Wrapper<4> w (makeFilter<4> (44100.0f, dampedPair));
        // The default length is 10 ms, which is 441 samples at 44.1 kHz and 480 at 48 kHz.
        EXPECT_EQ (w.getCrossfadeLength(), 441);
        EXPECT_EQ (crossfadeSamples (w), 441);
    }
    {
        Wrapper<4> w (makeFilter<4> (48000.0f, dampedPair));
        EXPECT_EQ (w.getCrossfadeLength(), 480);
        // The running sum of 1/480 falls short of 1 after 480 steps.
        EXPECT_EQ (crossfadeSamples (w), 481);
    }
    {
        Wrapper<4> w (makeFilter<4> (44100.0f, dampedPair));
        w.setSampleRate (96000.0f);
        EXPECT_EQ (w.getCrossfadeLength(), 960);
        EXPECT_EQ (w.getFilter().getSampleRate(), 96000.0f);
    }
    {
        Wrapper<4> w (makeFilter<4> (44100.0f, dampedPair));
        w.setSampleRate (22050.0f);
        // A rate change scales the length in use and rounds up: 441 / 2 = 220.5 becomes 221. Going
        // back doubles the rounded value, which gives 442 and not the original 441.
        EXPECT_EQ (w.getCrossfadeLength(), 221);
        w.setSampleRate (44100.0f);
        EXPECT_EQ (w.getCrossfadeLength(), 442);
    }
    {
        // A length set up after a knob change still holds when that change
        // is adopted (by a cascade that has played).
        Wrapper<4> w (makeFilter<4> (44100.0f, dampedPair));
        w.processSample (0.0);
        w.setParameter (1, 1.0f);
        w.setCrossfadeLength (1103);
        int n = 0;
        // The first pass takes the set up and starts the fade, so isCrossfading() can be asked
        // only after a sample has been processed. That sample counts as number one.
        do
        {
            w.processSample (0.1);
            ++n;
        } while (w.isCrossfading() && n < 100000);
        EXPECT_EQ (n, 1103);
    }
}

TEST (FactorizedCascade, LinearCrossfadeWeights)
{
    Wrapper<4> w (makeFilter<4> (44100.0f, dampedPair));
    Wrapper<4> oldChain (makeFilter<4> (44100.0f, dampedPair));
    auto newFilter = makeFilter<4> (44100.0f, dampedPair);
    newFilter->setParameter (1, 1.0f, true);
    Wrapper<4> newChain (std::move (newFilter));

    for (int i = 0; i < 100; ++i)
    {
        const double x = std::sin (0.05 * i);
        w.processSample (x);
        oldChain.processSample (x);
        newChain.processSample (x);
    }
    w.setParameter (1, 1.0f);
    // The first output comes wholly from the old chain, then the new chain's
    // weight rises by 1/441 per sample; the new chain starts from handed-over
    // states, so compare against the old chain only at the first sample.
    const double x0 = 0.3;
    EXPECT_EQ (w.processSample (x0), oldChain.processSample (x0));
    EXPECT_TRUE (w.isCrossfading());

    // With the new chain started from zero state it is a fresh cascade of the
    // new set, and every output weighs the two chains linearly.
    Wrapper<4> fading (makeFilter<4> (44100.0f, dampedPair));
    Wrapper<4> before (makeFilter<4> (44100.0f, dampedPair));
    // In this mode a chain that is faded in begins from zero state. That makes it comparable with
    // the separate cascade fresh, which plays its first sample when the fade begins.
    fading.setHandOverMode (SectionHandOver::CarryStatesUnlessCrossfading);
    auto freshFilter = makeFilter<4> (44100.0f, dampedPair);
    freshFilter->setParameter (1, 1.0f, true);
    Wrapper<4> fresh (std::move (freshFilter));
    for (int i = 0; i < 100; ++i)
    {
        const double x = std::sin (0.05 * i);
        fading.processSample (x);
        before.processSample (x);
    }
    fading.setParameter (1, 1.0f);
    const int length = fading.getCrossfadeLength();
    ASSERT_EQ (length, 441);
    double c = 0.0;
    for (int k = 0; k < length; ++k)
    {
        // The sine goes on at 100 + k, where the warm-up stopped, so the old chain sees no jump in
        // its input.
        const double x = std::sin (0.05 * (100 + k));
        const double y = fading.processSample (x);
        const double yOld = before.processSample (x);
        const double yNew = fresh.processSample (x);
        EXPECT_NEAR (y, yNew * c + yOld * (1.0 - c), 1e-12) << k;
        // The weight is raised after it has been used: the first output has weight 0 and the last
        // one 440 / 441. The step to 1 falls after the last faded sample, which is why the fade is
        // over when the loop ends.
        c = std::min (1.0, c + 1.0 / length);
    }
    EXPECT_FALSE (fading.isCrossfading());
}

TEST (FactorizedCascade, SmallChangeSwitchesAtOnceWithHandedOverStates)
{
    // Complex pair -> two real poles: the second-order section's state is
    // split over two adjacent first-order sections.
    Wrapper<4> w (makeFilter<4> (44100.0f, dampedPair));
    ASSERT_EQ (w.getNumActiveSections(), 2);
    EXPECT_EQ (w.getActiveSection (1).order, 2);
    for (int i = 0; i < 300; ++i)
        w.processSample (std::sin (0.07 * i) + 0.2);

    const double previous = w.processSample (std::sin (0.07 * 300) + 0.2);

    // The damping goes from 0.999 to 1.001, so the poles hardly move and the change is small
    // enough to be taken without a crossfade.
    w.setParameter (0, 0.0f);
    const double next = w.processSample (std::sin (0.07 * 301) + 0.2);
    EXPECT_FALSE (w.isCrossfading());
    ASSERT_EQ (w.getNumActiveSections(), 3);
    const auto& n = w.getActiveSection (1);
    const auto& q = w.getActiveSection (2);
    ASSERT_EQ (n.order, 1);
    ASSERT_EQ (q.order, 1);
    // The pair continues the old section's signal: one sample on, the
    // intermediate signal obeys both recursions.
    const double u1 = n.outputHistory[1], u2 = n.outputHistory[2];
    EXPECT_NEAR (u1,
        n.digitalNumerator[0] * n.inputHistory[1] + n.digitalNumerator[1] * n.inputHistory[2]
            - n.digitalDenominator[1] * u2,
        1e-9);
    EXPECT_EQ (q.inputHistory[1], u1);
    EXPECT_NEAR (q.outputHistory[1],
        q.digitalNumerator[0] * u1 + q.digitalNumerator[1] * u2 - q.digitalDenominator[1] * q.outputHistory[2], 1e-9);
    // No click: the output moves on smoothly.
    EXPECT_LT (std::abs (next - previous), 0.05);

    // And back: two first-order sections merge into one second-order one.
    const double before = w.processSample (std::sin (0.07 * 302) + 0.2);
    w.setParameter (0, 1.0f);
    const double after = w.processSample (std::sin (0.07 * 303) + 0.2);
    EXPECT_FALSE (w.isCrossfading());
    ASSERT_EQ (w.getNumActiveSections(), 2);
    EXPECT_EQ (w.getActiveSection (1).order, 2);
    EXPECT_LT (std::abs (after - before), 0.05);
}

TEST (FactorizedCascade, SwitchBlendedOverTheBlockThatTakesItUp)
{
    // Three cascades play the same; two take the same small change, one of
    // them blending it in: over that block it goes from the unchanged one's
    // output to the switched one's, linearly, then plays as the switched one.
    Wrapper<4> blended (makeFilter<4> (44100.0f, dampedPair)), switched (makeFilter<4> (44100.0f, dampedPair)),
        unchanged (makeFilter<4> (44100.0f, dampedPair));
    blended.setBlendsSwitchesOverBlock (true);
    // Plays one block of 64 samples in place, with the sine starting at position from. Calls with
    // from rising by 64 give a continuous input, and equal from values give cascades the same
    // samples.
    auto play = [] (Wrapper<4>& w, int from)
    {
        std::vector<double> x (64);
        for (int i = 0; i < 64; ++i)
            x[static_cast<std::size_t> (i)] = std::sin (0.07 * (from + i)) + 0.2;
        w.processBlock (x.data(), x.data(), 64);
        return x;
    };
    for (int from = 0; from < 320; from += 64)
        for (auto* w : { &blended, &switched, &unchanged })
            play (*w, from);

    blended.setParameter (0, 0.0f);
    switched.setParameter (0, 0.0f);
    const auto a = play (blended, 320), b = play (switched, 320), c = play (unchanged, 320);
    EXPECT_FALSE (blended.isCrossfading());
    for (int i = 0; i < 64; ++i)
    {
        // The weight is already 1/64 at the first sample and reaches 1 at the last, so the
        // following block can begin on the new chain without a step. The blend is not reported as
        // a crossfade.
        const double w = (i + 1) / 64.0;
        EXPECT_NEAR (a[static_cast<std::size_t> (i)],
            c[static_cast<std::size_t> (i)] * (1.0 - w) + b[static_cast<std::size_t> (i)] * w, 1e-12)
            << i;
    }
    EXPECT_EQ (play (blended, 384), play (switched, 384));

    // Nothing to blend from after a reset, nor from sections of another rate.
    for (auto* w : { &blended, &switched })
    {
        w->reset();
        w->setParameter (0, 1.0f);
    }
    EXPECT_EQ (play (blended, 448), play (switched, 448));
    for (auto* w : { &blended, &switched })
        w->setSampleRate (48000.0f);
    EXPECT_EQ (play (blended, 512), play (switched, 512));
}

namespace
{
// Order 4 whose first parameter switches between a gain only (below 0.5) and
// a mix of sections with the second-order section first: a pole pair at
// 100 Hz, then real poles at 2 and 5 kHz.
void gainOrMixed (float p0, float, double* den, double* num)
{
    // Clearing both arrays first lets the two branches set only the terms they need. The gain
    // branch gives 1 / 2 = 0.5 and has no poles, so its chain is a single section of order 0.
    for (int i = 0; i <= 4; ++i)
        den[i] = num[i] = 0.0;
    if (p0 < 0.5f)
    {
        den[0] = 2.0;
        num[0] = 1.0;
        return;
    }
    std::vector<std::complex<double>> poles;
    FerroxTest::addPair (poles, 100.0, 2.0);
    FerroxTest::addReal (poles, 2000.0);
    FerroxTest::addReal (poles, 5000.0);
    FerroxTest::expandRoots (poles, 1.0, den, 4);
    const double scale = den[0];
    for (int i = 0; i <= 4; ++i)
        den[i] /= scale;
    num[0] = 1.0;
}
} // namespace

TEST (FactorizedCascade, GainOnlyChainHandsOverToMixedSections)
{
    auto filter = makeFilter<4> (44100.0f, gainOrMixed);
    filter->setParameter (0, 0.0f, true);
    Wrapper<4> w (std::move (filter));
    ASSERT_EQ (w.getNumActiveSections(), 1);
    EXPECT_EQ (w.processSample (1.0), 0.5);

    // The gain chain has no filter state that could be carried into a second-order section
    // followed by two first-order ones. The hand-over must still leave defined states, which the
    // finite output checks.
    w.setParameter (0, 1.0f);
    const double y = w.processSample (1.0);
    EXPECT_TRUE (std::isfinite (y));
    ASSERT_EQ (w.getNumActiveSections(), 3);
    EXPECT_EQ (w.getActiveSection (0).order, 2);

    // And back to the gain.
    for (int i = 0; i < 1000; ++i)
        w.processSample (1.0);
    w.setParameter (0, 0.0f);
    w.processSample (1.0);
    EXPECT_EQ (w.getNumActiveSections(), 1);
}

namespace
{
// Zeros at 20 and 100 Hz; poles a pair at 224 Hz (knob from 0.5 up) or real
// at 100 and 500 Hz, where the zero at 100 Hz of the second section cancels
// the pole of the first one.
void cancellingSplit (float p0, float, double* den, double* num)
{
    std::vector<std::complex<double>> poles, zeros;
    FerroxTest::addReal (zeros, 20.0);
    FerroxTest::addReal (zeros, 100.0);
    if (p0 >= 0.5f)
        FerroxTest::addPair (poles, std::sqrt (100.0 * 500.0), 0.6);
    else
    {
        FerroxTest::addReal (poles, 100.0);
        FerroxTest::addReal (poles, 500.0);
    }
    FerroxTest::expandRoots (poles, 1.0, den, 4);
    FerroxTest::expandRoots (zeros, 1.0, num, 4);
    const double scale = den[0];
    for (int i = 0; i <= 4; ++i)
    {
        den[i] /= scale;
        num[i] /= scale;
    }
}
} // namespace

TEST (FactorizedCascade, SplitIntoACancellingPairStaysBounded)
{
    // When a zero of the second section cancels the pole of the first, the first section's state
    // hardly shows in the output. Working that state out from past output can then give very large
    // values. Both modes carry the states over, so the bound is checked with and without a
    // crossfade.
    for (const auto crossfadeMode : { CrossfadeShape::NoCrossfade, CrossfadeShape::Linear })
    {
        SCOPED_TRACE (crossfadeMode);
        Wrapper<4> w (makeFilter<4> (44100.0f, cancellingSplit), ZeroPolePairing::PairRealRoots,
            RootOrder::AscendingMagnitude, SectionHandOver::CarryStates, crossfadeMode);
        ASSERT_EQ (w.getNumActiveSections(), 1);
        int outOfBounds = 0;
        for (int i = 0; i < 4000; ++i)
        {
            if (i == 2000)
                w.setParameter (0, 0.0f);
            // Written as a negated comparison so that a NaN, for which the comparison is false, is
            // counted as out of bounds too.
            if (!(std::abs (w.processSample (std::sin (0.02 * i))) < 10.0))
                ++outOfBounds;
        }
        EXPECT_EQ (w.getNumActiveSections(), 2);
        EXPECT_EQ (outOfBounds, 0);
    }
}

TEST (FactorizedCascade, OnlyTheNewestSetIsAdopted)
{
    Wrapper<4> w (makeFilter<4> (44100.0f, dampedPair));
    // No sample is processed between the two calls, so the second set replaces the first before
    // the cascade has seen it.
    w.setParameter (1, 1.0f); // far: would crossfade
    w.setParameter (1, 0.5f); // back to the playing set
    w.processSample (0.0);
    EXPECT_FALSE (w.isCrossfading());
}

TEST (FactorizedCascade, KnobChangeThatKeepsTheCoefficientsPublishesNothing)
{
    // Without a state hand-over an adopted set would restart the sections
    // from zero; p0 from 0.5 to 0.8 leaves every coefficient as it is.
    Wrapper<4> w (makeFilter<4> (44100.0f, dampedPair), ZeroPolePairing::PairRealRoots, RootOrder::AscendingMagnitude,
        SectionHandOver::StartFromZero, CrossfadeShape::Linear);
    Wrapper<4> reference (makeFilter<4> (44100.0f, dampedPair), ZeroPolePairing::PairRealRoots,
        RootOrder::AscendingMagnitude, SectionHandOver::StartFromZero, CrossfadeShape::Linear);
    for (int i = 0; i < 100; ++i)
    {
        const double x = std::sin (0.05 * i) + 0.3;
        EXPECT_EQ (w.processSample (x), reference.processSample (x));
        // The change comes after sample 50 has been compared, so samples 51 to 99 would reveal a
        // restart from zero state.
        if (i == 50)
            w.setParameter (0, 0.8f);
    }
}

TEST (FactorizedCascade, SetPublishedDuringACrossfadeWaitsForItsEnd)
{
    Wrapper<4> w (makeFilter<4> (44100.0f, dampedPair));
    w.processSample (0.0);
    w.setParameter (1, 1.0f);
    w.processSample (0.0);
    // From here on the old and the new chain both play, and both are needed until the fade ends. A
    // third set therefore has to wait, and the section count must stay as it is.
    ASSERT_TRUE (w.isCrossfading());
    const int sectionsDuringFade = w.getNumActiveSections();

    w.setParameter (0, 0.0f); // splits the pair: three sections
    // Starts at 1 for the sample that began the fade; the loop adds the others, 440 of them, up to
    // the full length of 441.
    int n = 1;
    while (w.isCrossfading())
    {
        EXPECT_EQ (w.getNumActiveSections(), sectionsDuringFade);
        w.processSample (0.0);
        ++n;
    }
    EXPECT_EQ (n, 441);
    EXPECT_EQ (w.getNumActiveSections(), sectionsDuringFade);
    // The fade's last sample does not take up the waiting set. One more sample is needed, and only
    // then does the chain show the three sections of the split pair.
    w.processSample (0.0);
    EXPECT_EQ (w.getNumActiveSections(), 3);
}

TEST (FactorizedCascade, ResetStartsAfreshWithTheNewestSet)
{
    // After a reset the wrapper answers as a new one built with the filter as
    // it is then: from zero state, and with a change it played, or one still
    // waiting, at once rather than through a crossfade from the old chain.
    auto fresh = [] (float knob)
    {
        // The knob is set on the filter before the wrapper is built around it, so this cascade has
        // had the wanted set from the start and has nothing to take up.
        auto filter = makeFilter<4> (44100.0f, dampedPair);
        filter->setParameter (1, knob, true);
        Wrapper<4> w (std::move (filter));
        return impulseResponse (w, 600);
    };
    enum class Change
    {
        none,
        crossfading, // played, its crossfade running
        waiting      // published, not taken up yet
    };
    for (const Change change : { Change::none, Change::crossfading, Change::waiting })
    {
        SCOPED_TRACE (static_cast<int> (change));
        Wrapper<4> w (makeFilter<4> (44100.0f, dampedPair));
        for (int i = 0; i < 64; ++i)
            w.processSample (std::sin (0.1 * i));
        if (change != Change::none)
            w.setParameter (1, 1.0f);
        if (change == Change::crossfading)
        {
            w.processSample (1.0);
            ASSERT_TRUE (w.isCrossfading());
        }
        w.reset();
        EXPECT_FALSE (w.isCrossfading());
        // Without a change the expected knob value is read back from the filter. In the two other
        // cases it is the value 1.0 that was published, whether it was already fading in or still
        // waiting at the reset.
        const auto expected = fresh (change == Change::none ? w.getFilter().getParameter (1) : 1.0f);
        const auto ir = impulseResponse (w, 600);
        double peak = 0.0;
        for (const double v : expected)
            peak = std::max (peak, std::abs (v));
        // The tolerance is relative to the peak of the whole response, since the samples in its
        // tail are too small to be compared relative to themselves.
        for (std::size_t i = 0; i < ir.size(); ++i)
            ASSERT_NEAR (ir[i], expected[i], 1e-9 * peak) << i;
    }
}

TEST (FactorizedCascade, NoCrossfadeModeNeverFades)
{
    Wrapper<4> w (makeFilter<4> (44100.0f, dampedPair), ZeroPolePairing::PairRealRoots, RootOrder::AscendingMagnitude,
        SectionHandOver::CarryStates, CrossfadeShape::NoCrossfade);
    w.setParameter (1, 1.0f);
    w.processSample (0.0);
    EXPECT_FALSE (w.isCrossfading());
    // Sections are sorted by pole magnitude, so the 50 Hz pole is section 0 and the pair section
    // 1. The constant term of the pair is w^2 at 3 kHz, which shows that the new set is in place
    // after one sample.
    EXPECT_EQ (w.getActiveSection (1).analogDenominator[0], std::pow (2.0 * M_PI * 3000.0, 2.0));
}

TEST (FactorizedCascade, CurvedCrossfadeFromZeroState)
{
    // The power-amp set-up: curved crossfade, new chain from zero state.
    auto build = []
    {
        auto w = std::make_unique<Wrapper<4>> (makeFilter<4> (44100.0f, dampedPair));
        w->setHandOverMode (SectionHandOver::CarryStatesUnlessCrossfading);
        w->setCrossfadeMode (CrossfadeShape::Curved);
        w->setChangeThreshold (2.0);
        // 25 ms at 44.1 kHz are 1102.5 samples, rounded up to 1103. The length is set explicitly
        // because the default would be 441.
        w->setCrossfadeLength (static_cast<int> (std::ceil (44100.0f * 25.0f / 1000.0f)));
        return w;
    };
    auto w = build();
    auto oldChain = build();
    auto newFilter = makeFilter<4> (44100.0f, dampedPair);
    // newChain stays at rest during the 500 samples of warm-up. It has to start together with the
    // fade, just as the incoming chain inside w starts from zero state.
    newFilter->setParameter (1, 1.0f, true);
    Wrapper<4> newChain (std::move (newFilter));

    std::vector<double> x (2000);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.05 * static_cast<double> (i));
    for (int i = 0; i < 500; ++i)
    {
        w->processSample (x[static_cast<std::size_t> (i)]);
        oldChain->processSample (x[static_cast<std::size_t> (i)]);
    }
    w->setParameter (1, 1.0f);
    const int length = w->getCrossfadeLength();
    EXPECT_EQ (length, 1103);
    for (int k = 0; k < length; ++k)
    {
        const double in = x[static_cast<std::size_t> (500 + k)];
        const double y = w->processSample (in);
        const double yOld = oldChain->processSample (in);
        const double yNew = newChain.processSample (in);
        // The position in the fade is built up by repeated addition instead of k / length, so that
        // it carries the rounding of a running sum.
        double c = 0.0;
        for (int j = 0; j < k; ++j)
            c = std::min (1.0, c + 1.0 / length);
        // The curve keeps the ends fixed, 0 at c = 0 and 1 at c = 1, but holds the new chain back
        // for long: at c = 0.5 its weight is 0.5 / 5 = 0.1. The rest of the weight goes to the old
        // chain, so the two add up to 1.
        const double d = c / (9.0 - 8.0 * c);
        EXPECT_NEAR (y, yNew * d + yOld * (1.0 - d), 1e-12) << k;
    }
    EXPECT_FALSE (w->isCrossfading());
}

TEST (FactorizedCascade, BlockCrossfadeEndsWithTheNewChain)
{
    Wrapper<4> w (makeFilter<4> (44100.0f, dampedPair));
    auto newFilter = makeFilter<4> (44100.0f, dampedPair);
    newFilter->setParameter (1, 1.0f, true);
    Wrapper<4> newChain (std::move (newFilter));
    Wrapper<4> reference (makeFilter<4> (44100.0f, dampedPair));

    std::vector<double> x (1024);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.03 * static_cast<double> (i));
    // An empty block must be accepted and must leave the data and the cascade as they are; the
    // reference gets no matching call.
    w.processBlock (x.data(), x.data() + 0, 0);
    // Played, so that the change crossfades.
    double silence = 0.0;
    w.processBlock (&silence, &silence, 1);
    reference.processSample (0.0);

    // Same results in blocks and in samples, in place.
    w.setParameter (1, 1.0f);
    reference.setParameter (1, 1.0f);
    std::vector<double> y = x;
    // The fade takes 441 samples, so it is still running after these 300 and ends 141 samples into
    // the second call. The change from two chains to one thus falls inside a block. x is kept
    // unchanged because the reference needs the input after y has been overwritten.
    w.processBlock (y.data(), y.data(), 300);
    EXPECT_TRUE (w.isCrossfading());
    w.processBlock (y.data() + 300, y.data() + 300, 724);
    EXPECT_FALSE (w.isCrossfading());
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ (y[i], reference.processSample (x[i])) << i;

    // The cascade left playing is the new set's.
    for (int i = 0; i < 10; ++i)
    {
        const double f = FerroxTest::logFrequency (i, 10);
        EXPECT_LT (
            FerroxTest::relativeError (cascadeResponse (w, f, 44100.0), cascadeResponse (newChain, f, 44100.0)), 1e-9)
            << f << " Hz";
    }
}

TEST (FactorizedCascade, RootFinderFailureKeepsThePlayingChain)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Behaves like dampedPair until p0 drops below 0.25, when one denominator coefficient becomes
    // NaN. Roots cannot be found for such a set, so this gives a failing factorisation on demand.
    auto generator = [nan] (float p0, float p1, double* den, double* num)
    {
        dampedPair (p0, p1, den, num);
        if (p0 < 0.25f)
            den[2] = nan;
    };
    Wrapper<4> w (makeFilter<4> (44100.0f, generator));
    Wrapper<4> reference (makeFilter<4> (44100.0f, dampedPair));
    // Publishes the set with the NaN. It must be dropped without a trace: the output has to stay
    // exactly that of a reference whose knob was not touched.
    w.setParameter (0, 0.0f);
    for (int i = 0; i < 200; ++i)
    {
        const double x = std::sin (0.1 * i);
        EXPECT_EQ (w.processSample (x), reference.processSample (x));
    }
    EXPECT_FALSE (w.isCrossfading());
    EXPECT_EQ (w.getNumActiveSections(), 2);
}

TEST (FactorizedCascade, SinglePrecisionInstance)
{
    // A filter without knobs that fills in its analog coefficients itself.
    // updateDigitalCoefficients() comes last because the digital set is derived from the analog
    // one.
    class Resonance : public IIRFilter<float, 4, TDFII>
    {
    public:
        explicit Resonance (float rate) : IIRFilter (rate)
        {
            std::vector<std::complex<double>> poles, zeros;
            FerroxTest::addPair (poles, 90.0, 3.0);
            FerroxTest::addPair (poles, 2500.0, 0.8);
            FerroxTest::addPair (zeros, 300.0, 0.7);
            double den[5], num[5];
            FerroxTest::expandRoots (poles, 1.0, den, 4);
            FerroxTest::expandRoots (zeros, 0.5, num, 4);
            for (int i = 0; i <= 4; ++i)
            {
                // The division is done in double and rounded to float once. den itself is not
                // written, so den[0] stays valid as the divisor for both arrays.
                analogDenominator[i] = static_cast<float> (den[i] / den[0]);
                analogNumerator[i] = static_cast<float> (num[i] / den[0]);
            }
            updateDigitalCoefficients();
        }
    };

    FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII>, 4> w (std::make_unique<Resonance> (48000.0f));
    const auto& f = w.getFilter();
    // 16384 samples are about 0.34 s at 48 kHz, enough for the 90 Hz resonance to die away. The
    // transform then runs in double, so the error measured is that of the float processing.
    std::vector<float> block (1 << 14, 0.0f);
    block[0] = 1.0f;
    w.processBlock (block.data(), block.data(), static_cast<int> (block.size()));
    std::vector<double> ir (block.begin(), block.end());
    for (int i = 0; i < 15; ++i)
    {
        const double freq = FerroxTest::logFrequency (i, 15);
        const auto expected = FerroxTest::analogResponseAtDigitalFrequency (
            f.getAnalogDenominator(), f.getAnalogNumerator(), 4, freq, 48000.0);
        EXPECT_LT (FerroxTest::relativeError (dft (ir, freq, 48000.0), expected), 5e-3) << freq;
    }
}

//==============================================================================
namespace
{
// A tone-stack-like order-6 network whose poles and zeros follow two knobs.
void toneStack (float p0, float p1, double* den, double* num)
{
    std::vector<std::complex<double>> poles, zeros;
    FerroxTest::addPair (poles, 100.0 + 200.0 * p0, 0.7);
    FerroxTest::addReal (poles, 800.0 * (1.0 + p1));
    FerroxTest::addPair (poles, 3000.0, 0.9);
    FerroxTest::addReal (poles, 10000.0);
    FerroxTest::addReal (zeros, 50.0 + 300.0 * p0);
    FerroxTest::addPair (zeros, 1500.0 * (1.0 + p1), 0.6);
    FerroxTest::addReal (zeros, 5000.0);
    FerroxTest::expandRoots (poles, 1.0, den, 6);
    FerroxTest::expandRoots (zeros, 1.0, num, 6);
    // Unit gain at 1 kHz, denominator constant 1.
    const std::complex<double> s (0.0, 2.0 * M_PI * 1000.0);
    // The level at 1 kHz is measured before the coefficients are scaled. Dividing the numerator by
    // scale * level then sets the gain at 1 kHz to 1 and the constant denominator term to 1 in one
    // pass, so the knobs change the shape but not the level there.
    const double level
        = std::abs (FerroxTest::evaluatePolynomial (num, 6, s) / FerroxTest::evaluatePolynomial (den, 6, s));
    const double scale = den[0];
    for (int i = 0; i <= 6; ++i)
    {
        den[i] /= scale;
        num[i] /= scale * level;
    }
}

// Order 10 with five pole pairs and four zero pairs that move with the knobs.
void loadFilter (float p0, float p1, double* den, double* num)
{
    // Ten poles stand against seven zeros, three pairs and a real one. Each knob moves both poles
    // and zeros, so a new set differs in several sections at once.
    std::vector<std::complex<double>> poles, zeros;
    FerroxTest::addPair (poles, 60.0 + 60.0 * p0, 1.5);
    FerroxTest::addPair (poles, 400.0, 0.8);
    FerroxTest::addPair (poles, 1500.0 * (1.0 + p1), 1.1);
    FerroxTest::addPair (poles, 5000.0, 0.7);
    FerroxTest::addPair (poles, 12000.0, 0.6);
    FerroxTest::addPair (zeros, 200.0 + 100.0 * p0, 0.6);
    FerroxTest::addPair (zeros, 2500.0, 0.55);
    FerroxTest::addPair (zeros, 7000.0 * (1.0 + 0.5 * p1), 0.7);
    FerroxTest::addReal (zeros, 30.0);
    FerroxTest::expandRoots (poles, 1.0, den, 10);
    FerroxTest::expandRoots (zeros, 1.0, num, 10);
    const double scale = den[0];
    for (int i = 0; i <= 10; ++i)
    {
        den[i] /= scale;
        num[i] /= scale;
    }
}

// One row per way of taking up a new set. A crossfadeLength of 0 leaves the wrapper's default in
// place. clicks says whether the row is expected to click, which reverses the check at the end of
// the test.
struct ClickSetup
{
    const char* name;
    SectionHandOver::Value handOverMode;
    CrossfadeShape::Value crossfadeMode;
    double changeThreshold;
    int crossfadeLength; // 0: default
    bool clicks;
};
} // namespace

TEST (FactorizedCascade, MovingKnobsDoNotClick)
{
    constexpr float fs = 48000.0f;
    const double w = 2.0 * M_PI * 220.0 / fs;
    auto input = [w] (int n) { return 0.5 * std::sin (w * n); };

    // Largest sample-to-sample step in steady state over a grid of settings.
    double steadyStep = 0.0;
    // Nine fixed knob settings show how large a step the sine makes by itself. The first 10000
    // samples are left out so that the start from rest does not raise this yardstick, and the
    // largest value is kept because the sweep passes through loud and quiet settings.
    for (float p0 : { 0.0f, 0.5f, 1.0f })
        for (float p1 : { 0.0f, 0.5f, 1.0f })
        {
            auto f = makeFilter<6> (fs, toneStack);
            f->setParameter (0, p0, true);
            f->setParameter (1, p1, true);
            Wrapper<6> c (std::move (f));
            double previous = 0.0;
            for (int n = 0; n < 20000; ++n)
            {
                const double y = c.processSample (input (n));
                if (n > 10000)
                    steadyStep = std::max (steadyStep, std::abs (y - previous));
                previous = y;
            }
        }

    const ClickSetup setups[] = {
        { "default", SectionHandOver::CarryStates, CrossfadeShape::Linear, 1000.0, 0, false },
        { "power amp", SectionHandOver::CarryStatesUnlessCrossfading, CrossfadeShape::Curved, 2.0, 1200, false },
        // Without a state hand-over a switch without crossfade restarts the
        // sections from zero: the measure must catch that.
        { "no hand-over", SectionHandOver::StartFromZero, CrossfadeShape::Linear, 1000.0, 0, true },
    };
    for (const auto& setup : setups)
    {
        SCOPED_TRACE (setup.name);
        Wrapper<6> c (makeFilter<6> (fs, toneStack));
        c.setHandOverMode (setup.handOverMode);
        c.setCrossfadeMode (setup.crossfadeMode);
        c.setChangeThreshold (setup.changeThreshold);
        if (setup.crossfadeLength > 0)
            c.setCrossfadeLength (setup.crossfadeLength);

        // Kept across blocks, so the step from the last sample of a block to the first of the next
        // is measured as well. That is where a new knob setting takes effect.
        double previous = 0.0;
        double largestStep = 0.0;
        bool finite = true;
        int block = 0;
        std::vector<double> buffer (64);
        for (int n = 0; n < 96000; n += 64, ++block)
        {
            // Knobs sweep up and down over a second, one change per block.
            const float t = static_cast<float> (n) / 48000.0f;
            c.setParameter (0, 0.5f + 0.5f * std::sin (6.2832f * t));
            c.setParameter (1, 0.5f + 0.5f * std::cos (4.0f * t));
            for (int i = 0; i < 64; ++i)
                buffer[static_cast<std::size_t> (i)] = input (n + i);
            // Blocks and single samples take turns, so new sets are taken up through both entry
            // points.
            if ((block & 1) == 0)
                c.processBlock (buffer.data(), buffer.data(), 64);
            else
                for (auto& v : buffer)
                    v = c.processSample (v);
            for (double y : buffer)
            {
                finite = finite && std::isfinite (y);
                // The first 0.1 s is left out because the cascade is still starting from rest
                // there.
                if (n > 4800)
                    largestStep = std::max (largestStep, std::abs (y - previous));
                previous = y;
            }
        }
        EXPECT_TRUE (finite);
        // The two limits lie far apart, 1.5 and 10 times the steady step. The row that clicks
        // shows that the measure would notice a jump, without which the passing rows would prove
        // little.
        if (setup.clicks)
            EXPECT_GT (largestStep, 10.0 * steadyStep);
        else
            EXPECT_LT (largestStep, 1.5 * steadyStep);
    }
}

TEST (FactorizedCascade, ProcessingAndRefactorisingAllocateNothing)
{
    Wrapper<10> w (makeFilter<10> (192000.0f, loadFilter));
    Wrapper<10> powerAmp (makeFilter<10> (192000.0f, loadFilter));
    powerAmp.setHandOverMode (SectionHandOver::CarryStatesUnlessCrossfading);
    powerAmp.setCrossfadeMode (CrossfadeShape::Curved);
    powerAmp.setChangeThreshold (2.0);

    std::vector<double> block (256);
    std::int64_t allocations = 0, deallocations = 0;
    for (int k = 0; k < 400; ++k)
    {
        // Parameter thread side, outside the count.
        const float v = static_cast<float> (k % 37) / 36.0f;
        w.setParameter (k & 1, v);
        powerAmp.setParameter (k & 1, 1.0f - v);

        // A new counter for each pass, made after the knob changes, so it covers the processing
        // that takes up the new sets but not the calls that publish them. Its readings are added
        // to the totals before it goes out of scope.
        FerroxTest::ScopedAllocationCounter counter;
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = std::sin (0.01 * static_cast<double> (i + 256 * k));
        // Half of the data goes through the block call and half through the sample call, and the
        // second cascade then handles all of it in one block, so both ways of processing are
        // counted.
        w.processBlock (block.data(), block.data(), 128);
        for (int i = 128; i < 256; ++i)
            block[static_cast<std::size_t> (i)] = w.processSample (block[static_cast<std::size_t> (i)]);
        powerAmp.processBlock (block.data(), block.data(), 256);
        allocations += counter.getNumAllocations();
        deallocations += counter.getNumDeallocations();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (deallocations, 0);
}

namespace
{
// Numerator equal to the denominator: every complete set is the identity,
// whatever the knobs; a set mixing two publications is not.
void identity (float p0, float p1, double* den, double* num)
{
    // The numerator is overwritten after loadFilter has finished, so the poles still move with the
    // knobs while the response stays 1. Any correct output can then be checked against the input
    // without knowing the knob positions.
    loadFilter (p0, p1, den, num);
    for (int i = 0; i <= 10; ++i)
        num[i] = den[i];
}
} // namespace

TEST (FactorizedCascadeStress, KnobChangesWhileProcessing)
{
    Wrapper<10> w (makeFilter<10> (48000.0f, identity));
    // The knob loop waits for this flag, so that the half second is not spent before the other
    // thread has begun to process.
    std::atomic<bool> started { false };
    std::atomic<bool> stop { false };
    long wrong = 0;
    long blocks = 0;

    std::thread audio (
        [&]
        {
            std::vector<double> in (64), out (64);
            started.store (true);
            unsigned state = 1;
            // A relaxed load is enough, since the flag only has to be seen at some point and
            // guards no other data. wrong and blocks are plain variables; the main thread reads
            // them after join(), which makes the final values visible to it.
            while (!stop.load (std::memory_order_relaxed))
            {
                for (auto& v : in)
                {
                    state = state * 1664525u + 1013904223u;
                    // The shift leaves 24 bits; dividing by 8388608 = 2^23 and subtracting 1 maps
                    // them to noise from -1 up to just below 1.
                    v = static_cast<double> (state >> 8) / 8388608.0 - 1.0;
                }
                if ((blocks & 1) == 0)
                    w.processBlock (in.data(), out.data(), 64);
                else
                    for (std::size_t i = 0; i < in.size(); ++i)
                        out[i] = w.processSample (in[i]);
                for (std::size_t i = 0; i < in.size(); ++i)
                    if (!(std::abs (out[i] - in[i]) < 1e-6))
                        ++wrong;
                ++blocks;
            }
        });

    while (!started.load())
        std::this_thread::yield();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (500);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
        w.setParameter (i & 1, static_cast<float> ((i * 7919) % 1000) / 1000.0f);
    stop.store (true);
    audio.join();

    EXPECT_GT (blocks, 0);
    EXPECT_EQ (wrong, 0);
}

// Blocks, into a separate output, give exactly what the samples give one by
// one, whatever the chain and the block split.
TEST (FactorizedCascade, BlocksEqualSampleBySample)
{
    // Three to ten poles: chains of two to ten sections, some with a
    // first-order section between second-order ones.
    std::vector<std::vector<std::complex<double>>> poleSets (9);
    FerroxTest::addReal (poleSets[0], 60.0);
    FerroxTest::addPair (poleSets[0], 300.0, 0.9);
    FerroxTest::addReal (poleSets[0], 4000.0);
    FerroxTest::addReal (poleSets[0], 9000.0);
    FerroxTest::addPair (poleSets[1], 120.0, 0.6);
    FerroxTest::addPair (poleSets[1], 2500.0, 1.5);
    for (double f : { 30.0, 200.0, 900.0, 3000.0, 11000.0 })
        FerroxTest::addReal (poleSets[2], f);
    FerroxTest::addPair (poleSets[3], 80.0, 0.7);
    FerroxTest::addReal (poleSets[3], 400.0);
    FerroxTest::addPair (poleSets[3], 1500.0, 0.5);
    FerroxTest::addReal (poleSets[3], 6000.0);
    FerroxTest::addPair (poleSets[3], 12000.0, 0.8);
    for (double f : { 40.0, 150.0, 700.0, 2000.0, 5000.0, 9000.0, 14000.0 })
        FerroxTest::addReal (poleSets[4], f);
    for (double f : { 50.0, 300.0, 1200.0, 4000.0, 10000.0 })
        FerroxTest::addPair (poleSets[5], f, 0.6);
    for (double f : { 80.0, 400.0, 1500.0, 6000.0 })
        FerroxTest::addPair (poleSets[6], f, 0.8);
    for (double f : { 20.0, 50.0, 150.0, 400.0, 1000.0, 2500.0, 6000.0, 14000.0 })
        FerroxTest::addReal (poleSets[7], f);
    FerroxTest::addPair (poleSets[8], 700.0, 1.2);
    for (double f : { 40.0, 250.0, 1200.0, 5000.0, 12000.0 })
        FerroxTest::addReal (poleSets[8], f);

    std::vector<double> x (700);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.03 * (double) i) + (i % 97 == 0 ? 0.5 : 0.0);

    for (const auto& poles : poleSets)
    {
        // A pair adds two roots to the vector, so its size is the order: the fourth set has 2 + 1
        // + 2 + 1 + 2 = 8 poles. The wrapper is built for order 10 throughout, and fixedSet fills
        // the higher powers with zeros.
        const int order = (int) poles.size();
        double den[11] = {};
        FerroxTest::expandRoots (poles, 1.0, den, order);
        const std::vector<double> num { 1.0e9, 3.0e4, 2.0, 0.0, 0.0 };
        // 1, 2 and 3 are very short blocks, and 100 divides the 700 samples evenly. 64 and 3 do
        // not, and leave last blocks of 60 samples and of 1 sample.
        for (const int block : { 1, 2, 3, 64, 100 })
        {
            Wrapper<10> bySample (makeFilter<10> (48000.0f, fixedSet<10> (num, { den, den + order + 1 })));
            Wrapper<10> byBlock (makeFilter<10> (48000.0f, fixedSet<10> (num, { den, den + order + 1 })));
            if (block == 1)
            {
                // A section takes at most two poles, so this is the smallest possible number: 3
                // sections for 5 poles, 4 for 8. It is the same for all block sizes and is checked
                // once per set.
                EXPECT_GE (byBlock.getNumActiveSections(), (order + 1) / 2) << order << " poles";
            }
            std::vector<double> expected (x.size()), got (x.size());
            for (std::size_t i = 0; i < x.size(); ++i)
                expected[i] = bySample.processSample (x[i]);
            for (std::size_t start = 0; start < x.size(); start += (std::size_t) block)
                byBlock.processBlock (x.data() + start, got.data() + start,
                    (int) std::min<std::size_t> ((std::size_t) block, x.size() - start));
            EXPECT_EQ (got, expected) << order << " poles, blocks of " << block;
        }
    }
}

// Nothing has played that a crossfade could come from: a new cascade, or
// one reset since it played (a new instance, a chain started afresh), takes
// the set published meanwhile at once, as a cascade built with it would play.
TEST (FactorizedCascade, ASetTakenBeforeTheCascadePlaysReplacesItAtOnce)
{
    // Four combinations: the cascade is new or reset after playing, and the set is taken up by a
    // block or by a single sample.
    for (const bool block : { false, true })
        for (const bool afterReset : { false, true })
        {
            SCOPED_TRACE (testing::Message() << (afterReset ? "reset" : "new") << (block ? ", blocks" : ", samples"));
            Wrapper<4> w (makeFilter<4> (44100.0f, dampedPair));
            auto newFilter = makeFilter<4> (44100.0f, dampedPair);
            newFilter->setParameter (1, 1.0f, true);
            Wrapper<4> built (std::move (newFilter));
            if (afterReset)
            {
                for (int i = 0; i < 100; ++i)
                    w.processSample (std::sin (0.05 * i));
                w.reset();
            }
            w.setParameter (1, 1.0f); // far: crossfades once played
            std::vector<double> y (64), expected (64);
            // The sine starts at 0, so the added 1.0 makes the first sample count. A crossfade
            // would begin with the old chain's output, and the difference would show from that
            // sample on.
            for (int i = 0; i < 64; ++i)
                y[(std::size_t) i] = expected[(std::size_t) i] = std::sin (0.05 * i) + (i == 0 ? 1.0 : 0.0);
            if (block)
                w.processBlock (y.data(), y.data(), 64);
            else
                for (auto& v : y)
                    v = w.processSample (v);
            built.processBlock (expected.data(), expected.data(), 64);
            EXPECT_FALSE (w.isCrossfading());
            double largest = 0.0;
            for (int i = 0; i < 64; ++i)
                largest = std::max (largest, std::abs (y[(std::size_t) i] - expected[(std::size_t) i]));
            EXPECT_LT (largest, 1e-9) << "from the cascade built with the set";
        }
}
