/*
 * Splits a fifth-order transfer function into first and second-order sections and checks that
 * their product gives the function back. The calls build on each other: analyse finds the roots,
 * pair assigns zeros to poles, buildSectionPolynomials forms a numerator and denominator per
 * section, and stageGains works on filters filled from those. The record calls compare root
 * magnitudes with the ones recorded before, so the same factoriser has to be kept from one
 * analysis to the next.
 */
#include "dsp/toolkit/filters/SectionFactorizer.h"

#include "tests/dsp/toolkit/filters/FactorizerTestFilters.h"
#include "tests/dsp/toolkit/filters/FilterTestHelpers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace Ferrox;

namespace
{
constexpr int order = 5;
using Factorizer = SectionFactorizer<double, order>;

struct TransferFunction
{
    double num[order + 1];
    double den[order + 1];
};

// A real zero at 80 Hz and a zero pair at 2 kHz over a real pole at 40 Hz
// and pole pairs at 500 Hz and 6 kHz, with a negative gain.
TransferFunction makeFunction (double movedPole = 40.0)
{
    // Only the real pole can be moved, so two results differ in one root. Each q must not fall
    // below 0.5, or addPair takes the square root of a negative number.
    std::vector<std::complex<double>> zeros, poles;
    FerroxTest::addReal (zeros, 80.0);
    FerroxTest::addPair (zeros, 2000.0, 0.6);
    FerroxTest::addReal (poles, movedPole);
    FerroxTest::addPair (poles, 500.0, 0.9);
    FerroxTest::addPair (poles, 6000.0, 1.4);
    TransferFunction h {};
    FerroxTest::expandRoots (zeros, -3.0e4, h.num, order);
    FerroxTest::expandRoots (poles, 1.0, h.den, order);
    return h;
}

/** Sections filled from the factoriser's polynomials, as a cascade takes them. */
struct Sections
{
    // Five of each kind are enough even if each pole gets its own section. chain points into these
    // two arrays, so it is valid only while this object stays in place.
    TBilinearFilterExtended<double> first[order];
    TBiquadraticFilter<double> second[order];
    TBaseFilter<double>* chain[order] = {};
    int count = 0;

    explicit Sections (const Factorizer& f, int sectionCount)
    {
        int firstUsed = 0, secondUsed = 0;
        for (int s = 0; s < sectionCount; ++s)
        {
            const auto& num = f.getSectionNumerator (s);
            const auto& den = f.getSectionDenominator (s);
            // A nonzero s^2 coefficient in the denominator calls for a second-order section;
            // otherwise the first-order kind is used, and the loop below copies just two
            // coefficients of each polynomial.
            TBaseFilter<double>* section
                = den[2] != 0.0 ? static_cast<TBaseFilter<double>*> (&second[secondUsed++]) : &first[firstUsed++];
            for (int i = 0; i <= section->order; ++i)
            {
                section->analogNumerator[i] = num[i];
                section->analogDenominator[i] = den[i];
            }
            chain[count++] = section;
        }
    }

    std::complex<double> analogResponse (double hertz) const
    {
        const std::complex<double> s (0.0, 2.0 * M_PI * hertz);
        std::complex<double> h = 1.0;
        for (int i = 0; i < count; ++i)
            h *= FerroxTest::evaluatePolynomial (chain[i]->analogNumerator.get(), chain[i]->order, s)
                / FerroxTest::evaluatePolynomial (chain[i]->analogDenominator.get(), chain[i]->order, s);
        return h;
    }
};
} // namespace

TEST (SectionFactorizer, SectionsWithStagedGainsMultiplyToTheTransferFunction)
{
    const auto h = makeFunction();
    Factorizer f (ZeroPolePairing::PairRealRoots, RootOrder::AscendingMagnitude);
    ASSERT_TRUE (f.analyse (h.num, h.den));
    ASSERT_EQ (f.getNumZeros(), 3);
    ASSERT_EQ (f.getNumPoles(), 5);
    for (int i = 0; i + 1 < 5; ++i)
        EXPECT_LE (
            std::hypot (f.getPole (i).re, f.getPole (i).im), std::hypot (f.getPole (i + 1).re, f.getPole (i + 1).im));

    f.pair();
    // The real zero with the real pole, the zero pair under the first pole pair.
    EXPECT_EQ (f.getZeroPoleMap()[0], 0);
    // The map is indexed by pole and holds the index of a zero, or -1 for none. Poles 1 and 2 are
    // the 500 Hz pair and take zeros 1 and 2, at 2 kHz; pole 3, at 6 kHz, gets nothing.
    EXPECT_EQ (f.getZeroPoleMap()[1], 1);
    EXPECT_EQ (f.getZeroPoleMap()[2], 2);
    EXPECT_EQ (f.getZeroPoleMap()[3], -1);

    const int sectionCount = f.buildSectionPolynomials();
    ASSERT_EQ (sectionCount, 3);
    Sections sections (f, sectionCount);
    EXPECT_EQ (sections.chain[0]->order, 1);
    EXPECT_EQ (sections.chain[1]->order, 2);
    EXPECT_EQ (sections.chain[2]->order, 2);

    f.stageGains (sections.chain, sections.count, 48000.0f);
    for (int i = 0; i < 12; ++i)
    {
        const double hertz = FerroxTest::logFrequency (i, 12);
        const std::complex<double> s (0.0, 2.0 * M_PI * hertz);
        const auto expected
            = FerroxTest::evaluatePolynomial (h.num, order, s) / FerroxTest::evaluatePolynomial (h.den, order, s);
        EXPECT_LT (FerroxTest::relativeError (sections.analogResponse (hertz), expected), 1e-9) << hertz;
    }
    // Discretised at the rate: the first section's DC gain carries the sign.
    const auto* first = sections.chain[0];
    // At DC z^-1 is 1, so each polynomial reduces to the sum of its coefficients, with a[0] taken
    // as 1.
    EXPECT_LT ((first->digitalNumerator[0] + first->digitalNumerator[1]) / (1.0 + first->digitalDenominator[1]), 0.0);
}

TEST (SectionFactorizer, RecordsMeasureHowFarTheRootsAndThePairingMoved)
{
    Factorizer f (ZeroPolePairing::PairRealRoots, RootOrder::AscendingMagnitude);
    const auto h = makeFunction();
    ASSERT_TRUE (f.analyse (h.num, h.den));
    // Nothing was recorded before, so these return values are ignored; the calls lay down the
    // reference for the next ones.
    f.recordZeroMagnitudes();
    f.recordPoleMagnitudes();
    f.pair();

    ASSERT_TRUE (f.analyse (h.num, h.den));
    EXPECT_EQ (f.recordZeroMagnitudes(), 0.0);
    EXPECT_EQ (f.recordPoleMagnitudes(), 0.0);
    f.pair();
    EXPECT_FALSE (f.pairingChanged());

    const auto moved = makeFunction (45.0);
    ASSERT_TRUE (f.analyse (moved.num, moved.den));
    EXPECT_EQ (f.recordZeroMagnitudes(), 0.0);
    // The real pole's magnitude goes from 2 pi 40 to 2 pi 45, a move of about 31.4 rad/s, while
    // the other poles stay put.
    EXPECT_NEAR (f.recordPoleMagnitudes(), 2.0 * M_PI * 5.0, 1e-6);
}

TEST (SectionFactorizer, UnknownPairingModeKeepsTheMapAndAFailedSearchIsReported)
{
    Factorizer f (static_cast<ZeroPolePairing::Value> (7), RootOrder::AscendingMagnitude);
    const auto h = makeFunction();
    ASSERT_TRUE (f.analyse (h.num, h.den));
    // The map still holds -1 throughout afterwards, so this call assigned no zero even though the
    // analysis succeeded.
    f.pair();
    for (int i = 0; i < order; ++i)
        EXPECT_EQ (f.getZeroPoleMap()[i], -1);

    // A not-a-number leading coefficient never converges.
    auto broken = h;
    broken.den[order] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE (f.analyse (broken.num, broken.den));
}
