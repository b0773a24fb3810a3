/*
 * Checks OouraFFTProcessor against a directly summed DFT, against its own inverse and against
 * signals with known spectra. The same transform is run split, interleaved and in place, in double
 * and float, and the interleaved forms carry the opposite imaginary sign to the split one. The
 * parameterised tests run over a list of power-of-two lengths. Others compare the piecewise calls
 * and the lane kernels with the one-call transform bit for bit, and count allocations on resizing
 * and on sharing tables.
 */
#include "dsp/utilities/OouraFFTProcessor.h"

#include "tests/dsp/utilities/TestSignals.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LaneKernels.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using Ferrox::OouraFFTProcessor;
using FerroxTest::noise;

namespace
{
constexpr double twoPi = 2.0 * std::numbers::pi;

/** X[k] = sum x[j] exp(-2 pi i j k / n), k = 0 ... n/2, summed in long double. */
std::vector<std::complex<double>> naiveDft (const std::vector<double>& x)
{
    const std::size_t n = x.size();
    std::vector<long double> cosines (n), sines (n);
    for (std::size_t j = 0; j < n; ++j)
    {
        const long double angle = 2.0L * std::numbers::pi_v<long double> * (long double) j / (long double) n;
        cosines[j] = std::cos (angle);
        sines[j] = std::sin (angle);
    }
    std::vector<std::complex<double>> result (n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        long double re = 0, im = 0;
        for (std::size_t j = 0; j < n; ++j)
        {
            // Reducing the product modulo n keeps to the tabulated angles: with n = 8, j = 5 and k
            // = 3 the product 15 becomes 7, the same point on the circle. No error builds up from
            // large angles.
            const std::size_t index = (j * k) % n;
            re += (long double) x[j] * cosines[index];
            im -= (long double) x[j] * sines[index];
        }
        result[k] = { (double) re, (double) im };
    }
    return result;
}

// Adds nothing to the base class; it carries the transform length n to the TEST_P cases.
class FFTSizes : public ::testing::TestWithParam<std::size_t>
{
};
} // namespace

TEST_P (FFTSizes, ForwardMatchesNaiveDftInEveryLayout)
{
    const std::size_t n = GetParam();
    const auto x = noise (n, (unsigned) n);
    const auto expected = naiveDft (x);
    const double tolerance = 1e-12 * (double) n;

    OouraFFTProcessor fft (n);

    // Filled with 99.0 so that an element the transform fails to write shows up, above all the
    // imaginary ends, which must be exactly 0.
    std::vector<double> re (n / 2 + 1, 99.0), im (n / 2 + 1, 99.0);
    fft.forwardTransform (x.data(), re.data(), im.data());
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR (re[k], expected[k].real(), tolerance) << "bin " << k;
        EXPECT_NEAR (im[k], expected[k].imag(), tolerance) << "bin " << k;
    }
    // For real input the bins 0 and n/2 have no imaginary part, and the transform stores a true
    // zero there, not a rounding remainder.
    EXPECT_EQ (im[0], 0.0);
    EXPECT_EQ (im[n / 2], 0.0);

    std::vector<double> interleaved (n + 2, 99.0);
    fft.forwardTransform (x.data(), interleaved.data());
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR (interleaved[2 * k], expected[k].real(), tolerance) << "bin " << k;
        // Interleaved output uses exp(+2 pi i j k / n), hence the minus sign.
        EXPECT_NEAR (interleaved[2 * k + 1], -expected[k].imag(), tolerance) << "bin " << k;
    }
    EXPECT_EQ (interleaved[1], 0.0);
    EXPECT_EQ (interleaved[n + 1], 0.0);

    std::vector<double> inPlace (x);
    // n real samples turn into n/2 + 1 pairs, so the buffer needs two more elements: for n = 8,
    // ten elements for five bins. The 99.0 in them must not reach the result.
    inPlace.resize (n + 2, 99.0);
    fft.forwardTransform (inPlace.data());
    EXPECT_EQ (inPlace, interleaved);

    std::vector<float> xf (x.begin(), x.end());
    std::vector<float> ref (n / 2 + 1), imf (n / 2 + 1);
    fft.forwardTransform (xf.data(), ref.data(), imf.data());
    std::vector<float> interleavedF (n + 2);
    fft.forwardTransform (xf.data(), interleavedF.data());
    std::vector<float> inPlaceF (xf);
    inPlaceF.resize (n + 2);
    fft.forwardTransform (inPlaceF.data());
    // Float carries about 7 digits, so the bound is far wider than for double; it grows with n, as
    // the sums do.
    const double floatTolerance = 1e-5 * (double) n;
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR (ref[k], expected[k].real(), floatTolerance);
        EXPECT_NEAR (imf[k], expected[k].imag(), floatTolerance);
        EXPECT_NEAR (interleavedF[2 * k], expected[k].real(), floatTolerance);
        EXPECT_NEAR (interleavedF[2 * k + 1], -expected[k].imag(), floatTolerance);
    }
    EXPECT_EQ (imf[0], 0.0f);
    EXPECT_EQ (imf[n / 2], 0.0f);
    EXPECT_EQ (interleavedF[1], 0.0f);
    EXPECT_EQ (interleavedF[n + 1], 0.0f);
    EXPECT_EQ (inPlaceF, interleavedF);
}

TEST_P (FFTSizes, InverseUndoesForwardInEveryLayout)
{
    const std::size_t n = GetParam();
    const auto x = noise (n, 7u + (unsigned) n);
    OouraFFTProcessor fft (n);

    // Split, double; the ignored imaginary ends are poisoned.
    std::vector<double> re (n / 2 + 1), im (n / 2 + 1), back (n);
    fft.forwardTransform (x.data(), re.data(), im.data());
    im[0] = 1234.0;
    im[n / 2] = -4321.0;
    // Gives the input back at its original scale; the caller does not divide by n.
    fft.inverseTransform (back.data(), re.data(), im.data());
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_NEAR (back[i], x[i], 1e-13 * (double) n) << i;

    // Interleaved in place, double.
    std::vector<double> data (x);
    data.resize (n + 2);
    fft.forwardTransform (data.data());
    // Elements 1 and n + 1 are the imaginary parts of bins 0 and n/2, for n = 8 the elements 1 and
    // 9.
    data[1] = 555.0;
    data[n + 1] = -555.0;
    fft.inverseTransform (data.data());
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_NEAR (data[i], x[i], 1e-13 * (double) n) << i;

    // Split, float.
    std::vector<float> xf (x.begin(), x.end()), ref (n / 2 + 1), imf (n / 2 + 1), backF (n);
    fft.forwardTransform (xf.data(), ref.data(), imf.data());
    fft.inverseTransform (backF.data(), ref.data(), imf.data());
    // Compared with xf rather than x, so rounding the input to float is not charged to the
    // transform.
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_NEAR (backF[i], xf[i], 1e-6 * std::log2 ((double) n + 1)) << i;
}

// The in-place transforms run piece by piece, with each lane kernel, give the
// one-call transforms' values bit for bit, and allocate nothing.
TEST_P (FFTSizes, PiecesDoWhatTheOneCallDoes)
{
    const std::size_t n = GetParam();
    std::vector<double> x = noise (n, 5u);
    x.resize (n + 2, 0.0);
    for (auto kernel : FerroxTest::laneKernelsHere())
    {
        // Made before the processor and kept to the end of the iteration, so construction and all
        // transforms fall under the same limit.
        const FerroxTest::ScopedLaneKernels limit (kernel);
        OouraFFTProcessor fft (n);
        ASSERT_GT (fft.getNumForwardPieces(), 0);
        ASSERT_GT (fft.getNumInversePieces(), 0);

        std::vector<double> whole (x), pieces (x);
        fft.forwardTransform (whole.data());
        {
            FerroxTest::ScopedAllocationCounter counter;
            // Pieces go in ascending order over one buffer, and the result is complete only after
            // the last of them.
            for (int p = 0; p < fft.getNumForwardPieces(); ++p)
                fft.runForwardPiece (pieces.data(), p);
            EXPECT_EQ (counter.getNumAllocations(), 0);
        }
        EXPECT_EQ (pieces, whole) << n << " " << FerroxTest::nameOf (kernel);

        // The ignored elements of the interleaved layout poisoned.
        whole[1] = pieces[1] = 555.0;
        whole[n + 1] = pieces[n + 1] = -555.0;
        fft.inverseTransform (whole.data());
        for (int p = 0; p < fft.getNumInversePieces(); ++p)
            fft.runInversePiece (pieces.data(), p);
        EXPECT_EQ (pieces, whole) << n << " " << FerroxTest::nameOf (kernel);
    }
}

// Holds even powers of two, which radix-4 steps divide out fully (64 = 4 * 4 * 4), and odd ones,
// which leave a factor of 2 (128 = 2 * 64). Length 2 is the smallest, with nothing but the two
// real end bins.
INSTANTIATE_TEST_SUITE_P (PowersOfTwo, FFTSizes, ::testing::Values (2, 4, 8, 16, 32, 64, 128, 256, 1024, 2048, 8192));

TEST (OouraFFTProcessor, ImpulseAndSinusoidBins)
{
    constexpr std::size_t n = 64;
    OouraFFTProcessor fft (n);
    std::vector<double> x (n, 0.0), re (n / 2 + 1), im (n / 2 + 1), interleaved (n + 2);

    // A unit impulse at index 0 has the value 1 in each bin.
    x[0] = 1.0;
    fft.forwardTransform (x.data(), re.data(), im.data());
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR (re[k], 1.0, 1e-15);
        EXPECT_NEAR (im[k], 0.0, 1e-15);
    }

    constexpr std::size_t k0 = 5;
    for (std::size_t j = 0; j < n; ++j)
        x[j] = std::cos (twoPi * (double) (k0 * j) / (double) n);
    fft.forwardTransform (x.data(), re.data(), im.data());
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        // A cosine with a whole number of periods puts n/2 = 32 into its own bin and nothing into
        // the others.
        EXPECT_NEAR (re[k], k == k0 ? n / 2.0 : 0.0, 1e-12) << k;
        EXPECT_NEAR (im[k], 0.0, 1e-12) << k;
    }

    for (std::size_t j = 0; j < n; ++j)
        x[j] = std::sin (twoPi * (double) (k0 * j) / (double) n);
    fft.forwardTransform (x.data(), re.data(), im.data());
    fft.forwardTransform (x.data(), interleaved.data());
    // The same sine reads -32 in the split layout and +32 in the interleaved one, which pins down
    // both sign conventions.
    EXPECT_NEAR (im[k0], -(double) n / 2.0, 1e-12);
    EXPECT_NEAR (interleaved[2 * k0 + 1], (double) n / 2.0, 1e-12);
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        if (k != k0)
        {
            EXPECT_NEAR (im[k], 0.0, 1e-12) << k;
        }
    }
}

TEST (OouraFFTProcessor, ResizingAllocatesOnlyForANewSizeAndTransformsNever)
{
    OouraFFTProcessor fft;
    EXPECT_EQ (fft.getSize(), 0u);
    fft.setSize (256);

    // Sized for the later length of 512: 257 bins, or 514 interleaved elements. At length 256 the
    // transforms use only the front part.
    std::vector<double> x = noise (512, 3), spectrum (514), re (257), im (257);
    std::vector<float> xf (x.begin(), x.end()), spectrumF (514), reF (257), imF (257);

    {
        FerroxTest::ScopedAllocationCounter counter;
        // Setting the current size again must leave the buffers alone.
        fft.setSize (256);
        fft.forwardTransform (x.data(), re.data(), im.data());
        fft.inverseTransform (x.data(), re.data(), im.data());
        fft.forwardTransform (x.data(), spectrum.data());
        fft.inverseTransform (spectrum.data());
        fft.forwardTransform (xf.data(), reF.data(), imF.data());
        fft.inverseTransform (xf.data(), reF.data(), imF.data());
        fft.forwardTransform (xf.data(), spectrumF.data());
        fft.forwardTransform (spectrumF.data());
        EXPECT_EQ (counter.getNumAllocations(), 0);
        EXPECT_EQ (counter.getNumDeallocations(), 0);
    }

    {
        FerroxTest::ScopedAllocationCounter counter;
        fft.setSize (512);
        EXPECT_GT (counter.getNumAllocations(), 0);
        EXPECT_GT (counter.getNumDeallocations(), 0);
    }
    EXPECT_EQ (fft.getSize(), 512u);

    // The larger size works after the change.
    const auto expected = naiveDft (x);
    std::vector<double> re2 (257), im2 (257);
    fft.forwardTransform (x.data(), re2.data(), im2.data());
    EXPECT_NEAR (re2[17], expected[17].real(), 1e-10);
    EXPECT_NEAR (im2[200], expected[200].imag(), 1e-10);
}

// A processor of a length already in use makes no tables of its own: it
// allocates its work buffer alone and transforms exactly as the first.
TEST (OouraFFTProcessor, ProcessorsOfOneLengthShareTheirTables)
{
    const std::size_t n = 4096;
    const auto x = noise (n, 11);
    // Returns a copy of the spectrum, so it can be compared after its processor is gone.
    const auto transformed = [&x] (OouraFFTProcessor& fft)
    {
        std::vector<double> spectrum (x.size() + 2);
        fft.forwardTransform (x.data(), spectrum.data());
        return spectrum;
    };

    std::vector<double> alone;
    {
        // Scoped so that this processor is destroyed before the next one is built; only its
        // spectrum stays for comparison.
        OouraFFTProcessor first (n);
        alone = transformed (first);
    }

    OouraFFTProcessor a (n);
    std::int64_t allocations = 0;
    {
        FerroxTest::ScopedAllocationCounter counter;
        OouraFFTProcessor b (n);
        // Read straight after construction, since transformed() allocates a vector on each call.
        allocations = counter.getNumAllocations();
        EXPECT_TRUE (b.sharesTablesWith (a));
        EXPECT_EQ (transformed (b), transformed (a));
    }
    EXPECT_EQ (allocations, 1);
    // The second processor has been destroyed by now, and the tables it shared must still serve
    // the first.
    EXPECT_EQ (transformed (a), alone);

    OouraFFTProcessor other (n / 2), none;
    EXPECT_FALSE (a.sharesTablesWith (other));
    // Two processors without a size have no tables and do not count as sharing.
    EXPECT_FALSE (none.sharesTablesWith (OouraFFTProcessor()));
    // Resizing finds the existing tables just as construction does.
    other.setSize (n);
    EXPECT_TRUE (other.sharesTablesWith (a));
    EXPECT_EQ (transformed (other), alone);
}

// Where the processor has 256-bit registers the radix-4 stages run two
// butterfly columns at once, with each value's operations unchanged.
TEST (OouraFFTProcessor, WideStagesGiveTheNarrowStagesValues)
{
    for (std::size_t n : { 8u, 16u, 32u, 64u, 512u, 1024u, 8192u })
    {
        const auto x = noise (n, 3);
        std::vector<std::vector<double>> spectra, signals;
        for (auto kernel : FerroxTest::laneKernelsHere())
        {
            const FerroxTest::ScopedLaneKernels limit (kernel);
            OouraFFTProcessor fft (n);
            std::vector<double> data (n + 2);
            std::copy (x.begin(), x.end(), data.begin());
            fft.forwardTransform (data.data());
            // Stored before the inverse, which overwrites the same buffer.
            spectra.push_back (data);
            fft.inverseTransform (data.data());
            signals.push_back (data);
        }
        // The first kernel in the list is the baseline for the rest. Equality is exact, so even a
        // changed order of rounding would fail.
        for (std::size_t k = 1; k < spectra.size(); ++k)
        {
            EXPECT_EQ (spectra[k], spectra[0]) << n;
            EXPECT_EQ (signals[k], signals[0]) << n;
        }
    }
}
