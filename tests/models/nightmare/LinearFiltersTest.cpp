/*
 * Checks three linear filters by their polynomial coefficients in s, constant term first, and by
 * the responses these give. The analog sets are compared with reference numbers, after the
 * controls are set where a filter has them, and the digital sets with the analog ones at the rate
 * the filter reports. expectRelative compares coefficients by ratio because they span many powers
 * of ten, and gainDbAt turns a coefficient pair into a level at one frequency.
 */
#include "models/nightmare/DriftwoodPurpleNightmareFxLoopFilter.h"
#include "models/nightmare/DriftwoodPurpleNightmareInputFilter.h"
#include "models/nightmare/DriftwoodPurpleNightmareLeadTonestack.h"
#include "tests/dsp/toolkit/filters/FilterTestHelpers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace Ferrox;
using FerroxTest::analogResponseAtDigitalFrequency;
using FerroxTest::digitalResponse;
using FerroxTest::evaluatePolynomial;

namespace
{
constexpr float rate = 44100.0f;

// Evaluates both polynomials at s = j 2 pi f, about 6283j for 1000 Hz, and takes the magnitude of
// their ratio, so sign and phase are lost. The denominator comes first in the argument list.
double gainDbAt (const double* den, const double* num, int order, double frequency)
{
    const std::complex<double> s (0.0, 2.0 * M_PI * frequency);
    return 20.0 * std::log10 (std::abs (evaluatePolynomial (num, order, s) / evaluatePolynomial (den, order, s)));
}

void expectRelative (const double* actual, const double* expected, int count, double tolerance)
{
    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE (i);
        // A ratio to zero is undefined, so a zero coefficient must be met exactly.
        if (expected[i] == 0.0)
            EXPECT_EQ (actual[i], 0.0);
        else
            EXPECT_NEAR (actual[i] / expected[i], 1.0, tolerance);
    }
}

// The digital set is the bilinear image of the analog one at the filter's rate.
template <typename Filter> void expectDigitalMatchesAnalog (const Filter& f, int order)
{
    for (double frequency : { 50.0, 1000.0, 12000.0 })
    {
        const auto digital
            = digitalResponse (f.getDigitalDenominator(), f.getDigitalNumerator(), order, frequency, f.getSampleRate());
        // The bilinear transform bends the frequency axis: at 44100 Hz a digital 12000 Hz
        // corresponds to about 16.1 kHz in the analog filter. The analog side therefore has to be
        // evaluated at the mapped frequency, not at the same one.
        const auto analog = analogResponseAtDigitalFrequency (
            f.getAnalogDenominator(), f.getAnalogNumerator(), order, frequency, f.getSampleRate());
        EXPECT_LT (FerroxTest::relativeError (digital, analog), 1e-7) << frequency;
    }
}
} // namespace

TEST (NightmareInputFilter, ChannelSelectsItsCoefficients)
{
    // Row 0 is the denominator and row 1 the numerator.
    const double clean[2][3]
        = { { 3.1461525e11, 5.4616176576753e9, 2.69972934525e4 }, { 3.1305e11, 5.4337903095e9, 426.9375 } };
    const double lead[2][3] = { { 3.990631666666667e11, 3.9096327861946666e8, 2.5958397e3 },
        { 3.970777777777778e11, 3.875895766666667e8, 41.25 } };
    const struct
    {
        float parameter;
        const double (*expected)[3];
    } cases[] = {
        { 0.0f, clean },
        { 0.4999f, clean },
        { std::numeric_limits<float>::quiet_NaN(), clean },
        { 0.5f, lead },
        { 1.0f, lead },
    };

    DriftwoodPurpleNightmareInputFilter filter (rate);
    // One filter object takes the rows in order, so the lead rows also show that new coefficients
    // replace the clean ones.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter);
        filter.setParameter (0, c.parameter, true);
        expectRelative (filter.getAnalogDenominator(), c.expected[0], 3, 1e-12);
        expectRelative (filter.getAnalogNumerator(), c.expected[1], 3, 1e-12);
        expectDigitalMatchesAnalog (filter, 2);
        // The network passes Rg / (Rs + Rg) at DC whatever the channel.
        EXPECT_NEAR (filter.getAnalogNumerator()[0] / filter.getAnalogDenominator()[0], 1e6 / 1.005e6, 1e-12);
    }
}

TEST (NightmareLeadTonestack, CoefficientsAndMidrangeGainFollowTheControls)
{
    // The references carry about ten digits, hence the tolerance of 5e-9 below. The first two
    // numerator terms are zero, as the network passes nothing at DC, and expectRelative demands
    // exact zeros there. The last row uses four different settings, so exchanged controls would
    // show.
    const struct
    {
        float bass, middle, treble, volume;
        double a[5], b[5];
        double gainAt1kHz; // NaN: not given
    } cases[] = {
        { 0.5f, 0.5f, 0.5f, 0.5f, { 1.268351654e6, 8.367443227e4, 786.0578729, 0.7514327025, 7.90453619e-05 },
            { 0, 0, 32.61787301, 0.01385072424, 3.044887726e-06 }, -32.58 },
        { 0.0f, 0.0f, 0.0f, 0.0f, { 1.001243765e6, 5.682962946e4, 258.5529214, 0.1115455076, 9.791678349e-06 },
            { 0, 0, 0.1841570713, 2.980396076e-05, 1.909193934e-10 }, -68.73 },
        { 1.0f, 1.0f, 1.0f, 1.0f, { 2.073470372e6, 1.936395397e5, 3.804897649e3, 5.555010031, 5.052937648e-4 },
            { 0, 0, 843.7028689, 0.5837337116, 1.685945371e-4 }, -14.95 },
        { 0.2f, 0.7f, 0.9f, 0.4f, { 1.260706252e6, 7.689389544e4, 480.5692043, 0.2849977315, 2.506367488e-05 },
            { 0, 0, 9.942885013, 0.004927606522, 1.10212824e-06 }, std::numeric_limits<double>::quiet_NaN() },
    };

    DriftwoodPurpleNightmareLeadTonestack stack (rate);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bass);
        stack.setParameter (0, c.bass, true);
        stack.setParameter (1, c.middle, true);
        stack.setParameter (2, c.treble, true);
        stack.setParameter (3, c.volume, true);
        expectRelative (stack.getAnalogDenominator(), c.a, 5, 5e-9);
        expectRelative (stack.getAnalogNumerator(), c.b, 5, 5e-9);
        if (!std::isnan (c.gainAt1kHz))
        {
            EXPECT_NEAR (
                gainDbAt (stack.getAnalogDenominator(), stack.getAnalogNumerator(), 4, 1000.0), c.gainAt1kHz, 0.005);
        }
        expectDigitalMatchesAnalog (stack, 4);
    }
}

TEST (NightmareLeadTonestack, ControlsBeyondTheirRangeActAsTheLimits)
{
    DriftwoodPurpleNightmareLeadTonestack limited (rate);
    DriftwoodPurpleNightmareLeadTonestack beyond (rate);
    for (int p = 0; p < 4; ++p)
    {
        limited.setParameter (p, 1.0f, true);
        // Bass and volume pass an audio taper first: a value that is not a
        // number reaches the upper limit there.
        const bool tapered = p == 0 || p == 3;
        beyond.setParameter (p, tapered ? std::numeric_limits<float>::quiet_NaN() : 7.0f, true);
    }
    // With a tolerance of 0.0 each ratio must be exactly 1: a control beyond its range lands on
    // the limit itself, not near it.
    expectRelative (beyond.getAnalogDenominator(), limited.getAnalogDenominator(), 5, 0.0);
    expectRelative (beyond.getAnalogNumerator(), limited.getAnalogNumerator(), 5, 0.0);
}

TEST (NightmareFxLoopFilter, FixedNetworkResponse)
{
    const DriftwoodPurpleNightmareFxLoopFilter filter (
        DriftwoodPurpleNightmareFxLoopFilter::amplifierSourceResistance, rate);
    const double a[]
        = { 393631.423611161, 4.073152626369172e4, 740.60025234709, 1.2989737993754562, 2.223775053016664e-06 };
    expectRelative (filter.getAnalogDenominator(), a, 5, 1e-14);

    const double* den = filter.getAnalogDenominator();
    const double* num = filter.getAnalogNumerator();
    EXPECT_NEAR (gainDbAt (den, num, 4, 1000.0), 29.33, 0.005);
    EXPECT_NEAR (gainDbAt (den, num, 4, 20.0), 16.41, 0.005);
    EXPECT_NEAR (gainDbAt (den, num, 4, 20000.0), 29.16, 0.005);
    // gainDbAt drops the sign, so the complex value is checked as well: the negative real part
    // means that the network inverts at 1 kHz. The magnitude, sqrt (29.18^2 + 2.24^2) = 29.27,
    // agrees with the 29.33 dB expected above.
    const auto h
        = evaluatePolynomial (num, 4, { 0.0, 2000.0 * M_PI }) / evaluatePolynomial (den, 4, { 0.0, 2000.0 * M_PI });
    EXPECT_NEAR (h.real(), -29.18, 0.005);
    EXPECT_NEAR (h.imag(), -2.24, 0.005);
    expectDigitalMatchesAnalog (filter, 4);
}
