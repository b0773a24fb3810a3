/*
 * Checks FastRealFFT under each instruction set against slow references: a direct sum for the
 * spectra and plain complex products for the multiplication. Spectra are packed into n / 2 bins
 * with separate real and imaginary parts, and the Nyquist value, which is real, takes the
 * imaginary place of bin 0. Neither direction is scaled down, so a forward and an inverse
 * transform together multiply by n. A wanted set is just a request: the size, the processor and a
 * static limit decide which one runs, so the tests read it back from the object.
 */
#include "dsp/utilities/FastRealFFT.h"

#include "tests/dsp/utilities/TestSignals.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>
#include <tuple>
#include <vector>

using Ferrox::FastRealFFT;
using Set = FastRealFFT::InstructionSet;

namespace
{
/** X[k] = sum x[j] exp(-2 pi i j k / n), k = 0 ... n/2, summed in long double. */
std::vector<std::complex<double>> naiveDft (const std::vector<float>& x)
{
    const std::size_t n = x.size();
    // One turn of cosines and sines is enough, because the angle repeats every n steps: for n = 8,
    // j = 3 and k = 3 the index is 9 % 8 = 1. This also keeps the angles small, and so the
    // reference precise.
    std::vector<long double> cosines (n), sines (n);
    for (std::size_t j = 0; j < n; ++j)
    {
        const long double angle = 2.0L * std::numbers::pi_v<long double> * (long double) j / (long double) n;
        cosines[j] = std::cos (angle);
        sines[j] = std::sin (angle);
    }
    std::vector<std::complex<double>> result (n / 2 + 1);
    // The bins above n / 2 are the conjugates of those below for real input, so they are left out.
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        long double re = 0, im = 0;
        for (std::size_t j = 0; j < n; ++j)
        {
            re += (long double) x[j] * cosines[(j * k) % n];
            im -= (long double) x[j] * sines[(j * k) % n];
        }
        result[k] = { (double) re, (double) im };
    }
    return result;
}

std::vector<float> noiseF (std::size_t n, unsigned seed)
{
    const auto d = FerroxTest::noise (n, seed);
    return { d.begin(), d.end() };
}

const char* setName (Set set)
{
    return set == Set::avx2 ? "avx2" : set == Set::sse2 ? "sse2" : "portable";
}

class FastFFTCases : public ::testing::TestWithParam<std::tuple<int, Set>>
{
};
} // namespace

// Every size against the definition, in the packed layout, for each path;
// the inverse gives n times the signal back; a zero upper half may be left out.
TEST_P (FastFFTCases, MatchesTheDefinitionAndInverts)
{
    const auto [n, set] = GetParam();
    FastRealFFT fft (n, set);
    const auto x = noiseF ((std::size_t) n, (unsigned) n);
    const auto expected = naiveDft (x);
    // The allowance grows with the size of the bins, about sqrt (n) for noise, and with the number
    // of stages, log2 (n): for n = 1024 it is about 2e-6 * 32 * 10 = 6.4e-4.
    const double tolerance = 2e-6 * std::sqrt ((double) n) * std::log2 ((double) n + 1);

    const std::size_t half = (std::size_t) n / 2;
    // Filled with 99, so that a bin the transform fails to write stands out.
    std::vector<float> re (half, 99.0f), im (half, 99.0f);
    fft.forward (x.data(), re.data(), im.data());
    EXPECT_NEAR (re[0], expected[0].real(), tolerance) << setName (fft.getTransformSet());
    EXPECT_NEAR (im[0], expected[half].real(), tolerance) << "Nyquist";
    // Bin 0 is left to the two checks above. For n = 2 the half is 1 and this loop does not run:
    // DC and Nyquist are the whole spectrum.
    for (std::size_t k = 1; k < half; ++k)
    {
        ASSERT_NEAR (re[k], expected[k].real(), tolerance) << "bin " << k << " " << setName (fft.getTransformSet());
        ASSERT_NEAR (im[k], expected[k].imag(), tolerance) << "bin " << k << " " << setName (fft.getTransformSet());
    }

    std::vector<float> back ((std::size_t) n, 99.0f);
    fft.inverse (re.data(), im.data(), back.data());
    // Dividing by n returns to the scale of the input, so this tolerance has no sqrt (n) in it.
    for (std::size_t i = 0; i < (std::size_t) n; ++i)
        ASSERT_NEAR (back[i] / (float) n, x[i], 2e-6 * std::log2 ((double) n + 1)) << i;

    auto padded = x;
    std::fill (padded.begin() + (long) half, padded.end(), 0.0f);
    std::vector<float> fullRe (half), fullIm (half), shortRe (half), shortIm (half);
    fft.forward (padded.data(), fullRe.data(), fullIm.data());
    // Holds just n / 2 samples, so a transform that still read the upper half would run past the
    // end of the vector.
    std::vector<float> firstHalf (x.begin(), x.begin() + (long) half);
    fft.forwardUpperHalfZero (firstHalf.data(), shortRe.data(), shortIm.data());
    for (std::size_t k = 0; k < half; ++k)
    {
        ASSERT_NEAR (shortRe[k], fullRe[k], tolerance) << k;
        ASSERT_NEAR (shortIm[k], fullIm[k], tolerance) << k;
    }
}

// 13 sizes times 3 sets make 39 runs. Where a set is not available for a size, the run checks the
// one chosen in its place.
INSTANTIATE_TEST_SUITE_P (SizesAndPaths, FastFFTCases,
    ::testing::Combine (::testing::Values (2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192),
        ::testing::Values (Set::portable, Set::sse2, Set::avx2)));

TEST (FastRealFFT, PathsFollowSizeAndProcessor)
{
    // The wider sets need a minimum size: a request for avx2 ends at portable for 16 and at sse2
    // for 32. At 128 it depends on the processor, so the expected value is the best set rather
    // than avx2.
    EXPECT_EQ (FastRealFFT (16, Set::avx2).getTransformSet(), Set::portable);
    EXPECT_EQ (FastRealFFT (32, Set::avx2).getTransformSet(), Set::sse2);
    EXPECT_EQ (FastRealFFT (128, Set::sse2).getTransformSet(), Set::sse2);
    EXPECT_EQ (FastRealFFT (128, Set::avx2).getTransformSet(), FastRealFFT::bestInstructionSet());
    EXPECT_EQ (FastRealFFT (4096, Set::portable).getTransformSet(), Set::portable);
    // 100 is not a power of two; such a size is refused and leaves the object with size 0.
    EXPECT_EQ (FastRealFFT (100).getSize(), 0);
}

// Every transform of one size and set reads one table set (an instance
// builds no tables of its own); a copy shares it, another size or set does
// not, and each keeps its own work buffers.
TEST (FastRealFFT, TransformsOfOneSizeShareTheirTables)
{
    FastRealFFT a (1024, Set::sse2), b (1024, Set::sse2), other (2048, Set::sse2), portable (1024, Set::portable);
    const FastRealFFT copy (a);
    EXPECT_TRUE (a.sharesTablesWith (b));
    EXPECT_TRUE (copy.sharesTablesWith (a));
    EXPECT_FALSE (a.sharesTablesWith (other));
    EXPECT_FALSE (a.sharesTablesWith (portable));
    // Objects without a size have no tables to share, not even with each other.
    EXPECT_FALSE (FastRealFFT().sharesTablesWith (FastRealFFT()));

    // Two transforms of the same input at once: the same spectrum.
    std::vector<float> x (1024), reA (512), imA (512), reB (512), imB (512);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.37f * static_cast<float> (i)) + 0.25f * std::cos (1.9f * static_cast<float> (i));
    a.forward (x.data(), reA.data(), imA.data());
    b.forward (x.data(), reB.data(), imB.data());
    // Exact equality is right here, as both run the same code over the same tables.
    EXPECT_EQ (reA, reB);
    EXPECT_EQ (imA, imB);
}

// With the higher sets unavailable, the best and every wanted set fall back.
TEST (FastRealFFT, FallsBackBelowTheLimit)
{
    struct Case
    {
        Set limit, wanted, transform;
    };
    const Set best = FastRealFFT::bestInstructionSet();
    for (const auto& c : { Case { Set::sse2, Set::avx2, Set::sse2 }, Case { Set::sse2, Set::sse2, Set::sse2 },
             Case { Set::portable, Set::avx2, Set::portable }, Case { Set::avx2, Set::avx2, best } })
    {
        // The limit is static and would reach later tests, so it is lifted again before the
        // checks. Both objects are built under it and examined afterwards, which shows that the
        // set is fixed at construction and that a copy keeps it.
        FastRealFFT::limitInstructionSet (c.limit);
        const Set limitedBest = FastRealFFT::bestInstructionSet();
        FastRealFFT fft (256, c.wanted);
        FastRealFFT copy (fft);
        FastRealFFT::limitInstructionSet (Set::avx2);
        // Relies on the enumerators ascending from portable to avx2. A limit above what the
        // processor offers leaves the best set as it was.
        EXPECT_EQ (limitedBest, (int) c.limit < (int) best ? c.limit : best) << setName (c.limit);
        EXPECT_EQ (fft.getTransformSet(), c.transform) << setName (c.limit) << " " << setName (c.wanted);
        EXPECT_EQ (fft.getProductSet(), c.transform) << setName (c.limit) << " " << setName (c.wanted);
        EXPECT_EQ (copy.getTransformSet(), c.transform) << setName (c.limit) << " " << setName (c.wanted);
    }
}

// Products of packed spectra: a ring of b spectra entered at any slot, with
// and without what acc held, over all bins or a range; DC and Nyquist
// multiply as reals.
TEST (FastRealFFT, ProductsOfPackedSpectraFollowTheRing)
{
    // The stride is 2 * 40 + 8 = 88: 40 reals, 40 imaginaries and 8 unused floats between spectra,
    // so a mix-up of stride and length gives wrong products.
    constexpr int bins = 40, stride = 2 * bins + 8; // vector groups and a scalar rest
    // Entering 7 slots at 4 and taking 5 visits 4, 5, 6, 0 and 1, so the ring wraps in the middle
    // of the run.
    constexpr int count = 5, slots = 7, first = 4;
    const auto a = noiseF ((std::size_t) (count * stride), 1);
    const auto b = noiseF ((std::size_t) (slots * stride), 2);
    const auto start = noiseF ((std::size_t) (2 * bins), 3);

    struct Range
    {
        int first, bins;
    };
    for (Set set : { Set::portable, Set::sse2, Set::avx2 })
    {
        for (bool accumulate : { false, true })
        {
            // All bins, then 16 to 39, then 3 to 11, which starts off a vector boundary. The last
            // two leave out bin 0, so its special case must not be applied to their first bin.
            for (const Range range : { Range { 0, bins }, Range { 16, 24 }, Range { 3, 9 } })
            {
                // Starts from noise even without accumulation, so that old contents which should
                // be replaced would show.
                std::vector<float> acc = start;
                Ferrox::FastRealFFTProducts p;
                p.acc = acc.data();
                p.accumulate = accumulate;
                p.a = a.data();
                p.aStride = stride;
                p.b = b.data();
                p.bStride = stride;
                p.firstSlot = first;
                p.slotCount = slots;
                p.count = count;
                p.imaginaryOffset = bins;
                p.firstBin = range.first;
                p.bins = range.bins;
                // The transform has size 64, yet 40 bins are multiplied: the range comes from p
                // and not from the object.
                FastRealFFT (64, set).multiplyAccumulate (p);

                for (int k = 0; k < bins; ++k)
                {
                    const bool inRange = k >= range.first && k < range.first + range.bins;
                    // Bins outside the range must keep their old value whether or not the products
                    // accumulate.
                    double re = accumulate || !inRange ? start[(std::size_t) k] : 0.0;
                    double im = accumulate || !inRange ? start[(std::size_t) (bins + k)] : 0.0;
                    for (int i = 0; inRange && i < count; ++i)
                    {
                        const float* x = a.data() + i * stride;
                        const float* y = b.data() + ((first + i) % slots) * stride;
                        // A complex product here would subtract the Nyquist product from the DC
                        // one and mix both into the imaginary part.
                        if (k == 0)
                        {
                            re += (double) x[0] * y[0];
                            im += (double) x[bins] * y[bins];
                        }
                        else
                        {
                            const auto z
                                = std::complex<double> (x[k], x[bins + k]) * std::complex<double> (y[k], y[bins + k]);
                            re += z.real();
                            im += z.imag();
                        }
                    }
                    EXPECT_NEAR (acc[(std::size_t) k], re, 1e-5) << setName (set) << " bin " << k;
                    EXPECT_NEAR (acc[(std::size_t) (bins + k)], im, 1e-5) << setName (set) << " bin " << k;
                }
            }
        }
    }
}

TEST (FastRealFFT, TransformsAndProductsAllocateNothing)
{
    FastRealFFT fft (256);
    auto x = noiseF (256, 5);
    std::vector<float> spectrum (256), acc (256);
    // One buffer holds the reals in 0 to 127 and the imaginaries from 128 on, so the transform's
    // output serves the product as it is, with an imaginaryOffset of 128.
    float* re = spectrum.data();
    float* im = spectrum.data() + 128;
    Ferrox::FastRealFFTProducts p;
    p.acc = acc.data();
    p.a = spectrum.data();
    p.b = spectrum.data();
    p.count = 1;
    p.imaginaryOffset = 128;
    p.bins = 128;

    // Counting starts after the vectors and the transform exist, as building them may allocate.
    // Setting the size it already has must not allocate either.
    FerroxTest::ScopedAllocationCounter counter;
    fft.setSize (256);
    fft.forward (x.data(), re, im);
    fft.forwardUpperHalfZero (x.data(), re, im);
    fft.inverse (re, im, x.data());
    fft.multiplyAccumulate (p);
    EXPECT_EQ (counter.getNumAllocations(), 0);
}
