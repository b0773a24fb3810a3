/*
 * Compares a single-block convolver and a dual-block one with a convolution summed directly in
 * double precision. Noise input and a noise response from fixed seeds go through runInCalls, which
 * cuts the input into calls of chosen sizes, and relativeError sets the result against the output
 * of direct. Both convolvers carry state from call to call, so a comparison starts on a fresh or
 * cleared object. Further tests cover trimming, block sizes, copying, clearing, allocations and
 * the instruction sets of the transform.
 */
#include "dsp/cabinet/FFTConvolver.h"

#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using Convolver = Ferrox::FFTConvolver<float, 1>;
using DualBlock = Ferrox::FFTConvolverDualBlock<float, 1>;

namespace
{
// The seed fixes the sequence, so a test can ask again for the same samples and a failure repeats
// from run to run.
std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> v ((std::size_t) n);
    for (auto& x : v)
        x = uniform (generator);
    return v;
}

/** An impulse response without a quiet tail, decaying like a room. */
std::vector<float> decayingNoise (int n, unsigned seed)
{
    // The gain starts at 1, is about 0.68 at sample 3000 and stays above one half, so errors in
    // the last partitions of a long response are as visible as those in the first.
    auto v = noise (n, seed);
    for (int i = 0; i < n; ++i)
        v[(std::size_t) i] *= 0.5f + 0.5f * std::exp (-(float) i / 3000.0f);
    return v;
}

// The sum stops at k = n because the input counts as zero before its first sample. The result is
// as long as the input, so the ring-out after the last sample is left out. Accumulating in double
// keeps the reference's own rounding far below the 1e-5 the tests allow.
std::vector<double> direct (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (std::size_t n = 0; n < x.size(); ++n)
        for (std::size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += (double) h[k] * (double) x[n - k];
    return y;
}

/** Largest difference relative to the signal's largest sample. */
double relativeError (const std::vector<float>& actual, const std::vector<double>& expected)
{
    // The tiny starting peak keeps the division defined when the expected signal is silent.
    double peak = 1e-30, error = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        peak = std::max (peak, std::fabs (expected[i]));
        error = std::max (error, std::fabs ((double) actual[i] - expected[i]));
    }
    return error / peak;
}

// Goes round the list of call sizes until the input is used up and shortens the last call to what
// is left. 1500 samples with { 1, 37, 200, 64 } take four rounds of 302, then 1, 37, 200 and a
// final 54. The list must hold a positive size, or the loop would not end.
template <typename C> std::vector<float> runInCalls (C& c, const std::vector<float>& x, const std::vector<int>& calls)
{
    std::vector<float> y (x.size());
    std::size_t done = 0;
    for (std::size_t i = 0; done < x.size(); ++i)
    {
        const int n = std::min<int> (calls[i % calls.size()], (int) (x.size() - done));
        c.process (x.data() + done, y.data() + done, n);
        done += (std::size_t) n;
    }
    return y;
}
} // namespace

TEST (FFTConvolver, EqualsDirectConvolutionForEveryLengthAndBlock)
{
    const auto x = noise (2600, 1);
    // The lengths lie below, at and just above the 64-sample block, and far beyond it. With 20000
    // only the first 2600 coefficients can reach the output, as the input is no longer than that.
    for (const int length : { 1, 7, 64, 65, 100, 513, 2048, 5000, 20000 })
    {
        const auto h = decayingNoise (length, (unsigned) length);
        const auto expected = direct (x, h);
        for (const int block : { 64, 100, 512 })
        {
            Convolver c (h.data(), length, block, 0.0f);
            // A threshold of 0 trims nothing here, and a response shorter than the block still
            // reports its own length, such as 1 or 7.
            EXPECT_EQ (c.getImpulseResponseLength(), length);
            EXPECT_LT (relativeError (runInCalls (c, x, { block }), expected), 1e-5) << length << " / " << block;
        }
    }
}

TEST (FFTConvolver, AnySplitOfTheCallsEqualsOneCallAndInPlaceIsSafe)
{
    const auto h = decayingNoise (300, 3);
    const auto x = noise (1500, 4);
    // The reference itself is one call of 1500 samples on blocks of 64, so a single call may span
    // many blocks.
    Convolver whole (h.data(), 300, 64, 0.0f);
    const auto reference = runInCalls (whole, x, { 1500 });
    const auto same = [] (const std::vector<float>& a, const std::vector<float>& b)
    {
        double error = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i)
            error = std::max (error, (double) std::fabs (a[i] - b[i]));
        return error < 1e-5;
    };
    for (const auto& calls : std::vector<std::vector<int>> { { 1 }, { 37 }, { 200 }, { 1, 37, 200, 64 } })
    {
        // A new convolver for each pattern, since the overlap left by the previous run would
        // otherwise sound at the start of the next.
        Convolver split (h.data(), 300, 64, 0.0f);
        EXPECT_TRUE (same (runInCalls (split, x, calls), reference)) << calls[0];
    }

    Convolver inPlace (h.data(), 300, 64, 0.0f);
    auto y = x;
    // 1500 samples make 15 calls of 100, so no shortened last call is needed.
    for (std::size_t done = 0; done < y.size(); done += 100)
        inPlace.process (y.data() + done, y.data() + done, 100);
    EXPECT_TRUE (same (y, reference));
}

TEST (FFTConvolver, DefaultsTrimmingAndBlockSizes)
{
    Convolver unit;
    EXPECT_EQ (unit.getBlockSize(), 64);
    EXPECT_EQ (unit.getImpulseResponseLength(), 64);
    const auto x = noise (333, 5);
    std::vector<float> y (x.size());
    unit.process (x.data(), y.data(), 333);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR (y[i], x[i], 1e-6f) << i;

    // Samples 50 to 99 lie under the threshold of 1e-6, yet the length stops at 64: trimming does
    // not go below one block, even when the threshold exceeds each sample.
    std::vector<float> h (100, 0.5f);
    for (int i = 50; i < 100; ++i)
        h[(std::size_t) i] = 1e-7f;
    EXPECT_EQ (Convolver (h.data(), 100, 64, 1e-6f).getImpulseResponseLength(), 64);
    EXPECT_EQ (Convolver (h.data(), 64, 64, 1.0f).getImpulseResponseLength(), 64);
    // One loud last sample keeps the full length, including the quiet samples before it.
    h[99] = 1e-5f;
    EXPECT_EQ (Convolver (h.data(), 100, 64, 1e-6f).getImpulseResponseLength(), 100);

    // Block sizes are rounded up to a power of two, so 100 becomes 128 while 128 stays.
    EXPECT_EQ (Convolver (h.data(), 100, 100, 0.0f).getBlockSize(), 128);
    EXPECT_EQ (Convolver (h.data(), 100, 128, 0.0f).getBlockSize(), 128);
}

TEST (FFTConvolver, ResetDropsTheOverlapAndClearingDropsEverything)
{
    const auto h = decayingNoise (200, 6);
    Convolver c (h.data(), 200, 64, 0.0f);
    const auto x = noise (64, 7);
    std::vector<float> y (64), silence (64, 0.0f);
    c.process (x.data(), y.data(), 64);

    // A 200-sample response rings for up to 199 samples after the input ends, so the silent block
    // would carry that overlap if the state were kept.
    c.clearState();
    c.process (silence.data(), y.data(), 64);
    for (const float v : y)
        EXPECT_EQ (v, 0.0f);

    // Copies take the impulse response, not the running state.
    c.process (x.data(), y.data(), 64);
    Convolver copy (c);
    copy.process (silence.data(), y.data(), 64);
    for (const float v : y)
        EXPECT_EQ (v, 0.0f);
    EXPECT_EQ (copy.getImpulseResponseLength(), 200);
}

TEST (FFTConvolver, ProcessingAllocatesNothing)
{
    const auto h = decayingNoise (5000, 8);
    Convolver c (h.data(), 5000, 256, 0.0f);
    DualBlock d;
    d.setImpulseResponse (64, 1024, h.data(), 5000);
    auto x = noise (256, 9);
    // Counting starts after construction, where allocating is allowed. Twenty blocks of 256 are
    // 5120 samples, or five long blocks of 1024, so the work of the long blocks is counted too.
    FerroxTest::ScopedAllocationCounter counter;
    for (int i = 0; i < 20; ++i)
    {
        c.process (x.data(), x.data(), 256);
        d.process (x.data(), x.data(), 256);
    }
    EXPECT_EQ (counter.getNumAllocations(), 0);
}

TEST (FFTConvolverDualBlock, SplitsALongResponseAndEqualsDirectConvolution)
{
    const auto h = decayingNoise (5000, 10);
    DualBlock d;
    d.setImpulseResponse (64, 2048, h.data(), 5000);
    // Head and first tail take 2048 samples each, and the second tail takes the remaining 5000 -
    // 4096 = 904.
    EXPECT_EQ (d.getHeadLength(), 2048);
    EXPECT_EQ (d.getFirstTailLength(), 2048);
    EXPECT_EQ (d.getSecondTailLength(), 904);
    EXPECT_EQ (d.getImpulseResponse(), h);

    const auto x = noise (9000, 11);
    std::vector<float> y (x.size());
    for (std::size_t done = 0; done < x.size(); done += 64)
        d.process (x.data() + done, y.data() + done, (int) std::min<std::size_t> (64, x.size() - done));
    EXPECT_LT (relativeError (y, direct (x, h)), 1e-5);

    // A copy re-initialised with a short response keeps no tail.
    DualBlock copy (d);
    // 2048 samples fit the head exactly. Since d has already run with both tails, any tail kept by
    // the copy would show in the impulse run below from sample 2048 on.
    copy.setImpulseResponse (64, 2048, h.data(), 2048);
    EXPECT_EQ (copy.getFirstTailLength(), 0);
    EXPECT_EQ (copy.getSecondTailLength(), 0);
    const std::vector<float> impulse = []
    {
        std::vector<float> v (6000, 0.0f);
        v[0] = 1.0f;
        return v;
    }();
    std::vector<float> response (impulse.size());
    for (std::size_t done = 0; done < impulse.size(); done += 64)
        copy.process (
            impulse.data() + done, response.data() + done, (int) std::min<std::size_t> (64, impulse.size() - done));
    for (std::size_t i = 2048; i < response.size(); ++i)
        ASSERT_LT (std::fabs (response[i]), 1e-6f) << i;

    DualBlock unit;
    auto z = noise (100, 12);
    const auto before = z;
    unit.process (z.data(), z.data(), 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR (z[(std::size_t) i], before[(std::size_t) i], 1e-6f);
}

// The second tail's work is spread over the short blocks of a long block:
// several segments over several steps, calls that end anywhere, a long block
// as long as the short one; the output stays the direct convolution.
TEST (FFTConvolverDualBlock, SpreadTailEqualsDirectConvolutionForAnyCalls)
{
    const auto x = noise (6000, 13);
    // The two block sizes and the response length for setImpulseResponse, and the call sizes that
    // runInCalls repeats.
    struct Case
    {
        int head, tail, length;
        std::vector<int> calls;
    };
    for (const auto& c : std::vector<Case> { { 64, 256, 3000, { 64 } }, { 64, 256, 3000, { 1, 37, 200, 64, 256 } },
             { 64, 64, 1000, { 64 } }, { 100, 512, 4000, { 100, 512, 3 } }, { 32, 1024, 5000, { 32 } } })
    {
        const auto h = decayingNoise (c.length, (unsigned) c.length);
        DualBlock d;
        d.setImpulseResponse (c.head, c.tail, h.data(), c.length);
        EXPECT_LT (relativeError (runInCalls (d, x, c.calls), direct (x, h)), 1e-5)
            << c.head << " / " << c.tail << " / " << c.length << " calls " << c.calls[0];
    }
}

// The convolvers on the SSE2 and portable transforms, as on processors
// without AVX2: the same direct convolution, short and long blocks alike.
TEST (FFTConvolver, EqualsDirectConvolutionOnEveryInstructionSet)
{
    using Set = Ferrox::FastRealFFT::InstructionSet;
    // The limit is static and outlives the convolvers, so the destructor lifts it at the end of
    // each pass and later tests do not inherit it. It is declared before the convolvers, so they
    // are both built and destroyed under it.
    struct Limit
    {
        explicit Limit (Set set) { Ferrox::FastRealFFT::limitInstructionSet (set); }
        ~Limit() { Ferrox::FastRealFFT::limitInstructionSet (Set::avx2); }
    };
    const auto x = noise (6000, 14);
    const auto h = decayingNoise (5000, 15);
    const auto expected = direct (x, h);
    for (const Set set : { Set::portable, Set::sse2, Set::avx2 })
    {
        const Limit limit (set);
        Convolver c (h.data(), 5000, 64, 0.0f);
        EXPECT_LT (relativeError (runInCalls (c, x, { 64, 37 }), expected), 1e-5) << (int) set;
        DualBlock d;
        d.setImpulseResponse (64, 1024, h.data(), 5000);
        EXPECT_LT (relativeError (runInCalls (d, x, { 64 }), expected), 1e-5) << (int) set;
    }
}
