/*
 * Checks the input filter's second-order analog polynomials, its settled gain and its reset.
 * Coefficients are stored in ascending powers of s, so index 0 is the constant term.
 */
#include "models/jcm800/MarshallJCM800HotModV2InputFilter.h"
#include "tests/dsp/toolkit/filters/FilterTestHelpers.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>

using namespace Ferrox;

TEST (JCM800InputFilter, GuitarSourceResistanceSetsTheDenominator)
{
    const MarshallJCM800HotModV2InputFilter filter (5000.0, 176400.0f);
    const double* d = filter.getAnalogDenominator();
    // A relative tolerance of 1e-15 leaves only a few rounding steps of a double.
    EXPECT_NEAR (d[0], 430974726114.6497, 430974726114.6497 * 1e-15);
    EXPECT_NEAR (d[1], 289888240.6299516, 289888240.6299516 * 1e-15);
    EXPECT_NEAR (d[2], 3102.186725472611, 3102.186725472611 * 1e-15);

    // A gentle low-pass: analog magnitudes in dB.
    const struct
    {
        double frequency, decibels;
    } points[] = { { 1.0, -0.04 }, { 5000.0, -0.43 }, { 10000.0, -1.62 }, { 20000.0, -4.53 }, { 40000.0, -9.23 } };
    for (const auto& p : points)
    {
        // On the imaginary axis, s = j 2 pi f, the ratio of the polynomials is the steady response
        // to a sine at f.
        const std::complex<double> s (0.0, 2.0 * M_PI * p.frequency);
        const double db = 20.0
            * std::log10 (std::abs (FerroxTest::evaluatePolynomial (filter.getAnalogNumerator(), 2, s)
                / FerroxTest::evaluatePolynomial (d, 2, s)));
        EXPECT_NEAR (db, p.decibels, 0.005) << p.frequency;
    }
}

TEST (JCM800InputFilter, ConstantInputSettlesToTheResistiveDivider)
{
    for (double rs : { 0.0, 5000.0 })
    {
        MarshallJCM800HotModV2InputFilter filter (rs, 44100.0f);
        double y = 0.0;
        for (int n = 0; n < 20000; ++n)
            y = filter.processSample (1.0);
        // With 5000 ohms in series the gain is 1e6 / 1.005e6, about 0.995; with none it is 1. The
        // 20000 samples, about 0.45 s, let the start-up transient die away first.
        EXPECT_NEAR (y, 1e6 / (1e6 + rs), 1e-12) << rs;
    }
}

TEST (JCM800InputFilter, ResetClearsTheStateAndKeepsTheCoefficients)
{
    MarshallJCM800HotModV2InputFilter filter (5000.0, 44100.0f);
    for (int n = 0; n < 100; ++n)
        filter.processSample (std::sin (0.1 * n));
    filter.setSampleRate (176400.0f);
    filter.reset();
    // With the past cleared, the first output is the input times the leading numerator
    // coefficient; leftover state would add to it.
    EXPECT_DOUBLE_EQ (filter.processSample (1.0), filter.getDigitalNumerator()[0]);
    EXPECT_NEAR (filter.getAnalogDenominator()[0], 430974726114.6497, 1e-3);
}
