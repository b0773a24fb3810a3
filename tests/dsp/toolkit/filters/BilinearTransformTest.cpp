/*
 * Checks the conversion of analog filter coefficients, given in ascending powers of s, into
 * digital ones normalised to a leading denominator of 1. Small cases pin computed values, a
 * trimmed top power, a numerator of lower degree and non-finite input. Larger ones build a
 * function from known factors with makeTestFunction, convert it and compare its frequency response
 * with the analog one. Dispatch by order is compared with direct calls, and single precision with
 * double.
 */
#include "dsp/toolkit/filters/BilinearTransform.h"

#include "tests/dsp/toolkit/filters/FilterTestHelpers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace Ferrox;

TEST (BilinearTransform, FirstOrderHighPassAt44100)
{
    const double a[] = { 1.0, 0.001 };
    const double b[] = { 0.0, 0.001 };
    double dd[2], dn[2];
    bilinearTransformOrder1 (44100.0f, a, b, dd, dn, 1);

    // With s = 2 * 44100 * (1 - 1/z) / (1 + 1/z), the factor 0.001 s contributes 88.2. The
    // denominator becomes 1 + 88.2 = 89.2 and 1 - 88.2 = -87.2; dividing by 89.2 gives -0.97758,
    // and the numerator gives 88.2 / 89.2 = 0.98879.
    EXPECT_EQ (dd[0], 1.0);
    EXPECT_EQ (dd[1], -0.9775784753363228);
    EXPECT_EQ (dn[0], 0.9887892376681614);
    EXPECT_EQ (dn[1], -0.9887892376681614);
}

TEST (BilinearTransform, OrderZeroIsTheGainRatio)
{
    const double a[] = { 4.0 };
    const double b[] = { 3.0 };
    double dd[1], dn[1];
    bilinearTransform (48000.0f, a, b, dd, dn, 0);
    EXPECT_EQ (dd[0], 1.0);
    EXPECT_EQ (dn[0], 0.75);
}

TEST (BilinearTransform, CommonZeroTopIsTrimmed)
{
    const double a3[] = { 2.0, 3.0e-4, 1.0e-8, 0.0 };
    const double b3[] = { 1.0, 1.0e-4, 0.0, 0.0 };
    double dd3[4], dn3[4], dd2[3], dn2[3];
    // The s^3 terms are zero in both polynomials. Converted as order 3 they would leave a common
    // factor 1 + 1/z, a pole on the unit circle at z = -1, so the result must be the order 2 set
    // with zeros on top.
    bilinearTransformOrder3 (44100.0f, a3, b3, dd3, dn3, 3);
    bilinearTransformOrder2 (44100.0f, a3, b3, dd2, dn2, 2);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (dd3[i], dd2[i]);
        EXPECT_EQ (dn3[i], dn2[i]);
    }
    EXPECT_EQ (dd3[3], 0.0);
    EXPECT_EQ (dn3[3], 0.0);
}

TEST (BilinearTransform, MissingNumeratorPowerGivesZeroAtNyquist)
{
    // b[2] = 0 with a[2] != 0 keeps order 2: a zero at z = -1.
    const double a[] = { 1.0, 1.0e-4, 1.0e-9 };
    const double b[] = { 1.0, 2.0e-4, 0.0 };
    double dd[3], dn[3];
    bilinearTransformOrder2 (44100.0f, a, b, dd, dn, 2);
    // The alternating sum is the numerator at z = -1. Before normalising, 88200 * 2.0e-4 = 17.64
    // gives the terms 18.64, 2 and -16.64, and 18.64 - 2 - 16.64 = 0 although the last term is not
    // zero.
    EXPECT_NEAR (dn[0] - dn[1] + dn[2], 0.0, 1e-15);
    EXPECT_NE (dn[2], 0.0);
}

TEST (BilinearTransform, NonFiniteInputsPropagate)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    {
        const double a[] = { 1.0, 1.0e-3, nan };
        const double b[] = { 1.0, 0.0, 0.0 };
        double dd[3], dn[3];
        bilinearTransformOrder2 (44100.0f, a, b, dd, dn, 2);
        // The NaN reaches the numerator too, because both sets are divided by the same leading
        // denominator value, and a[2] is part of that value.
        EXPECT_TRUE (std::isnan (dd[2]));
        EXPECT_TRUE (std::isnan (dn[0]));
    }
    {
        const double a[] = { 0.0, 0.0, 0.0 };
        const double b[] = { 0.0, 0.0, 0.0 };
        double dd[3], dn[3];
        bilinearTransformOrder2 (44100.0f, a, b, dd, dn, 2);
        EXPECT_FALSE (std::isfinite (dd[0]));
        EXPECT_FALSE (std::isfinite (dn[0]));
    }
}

TEST (BilinearTransform, DispatchMatchesDirectCalls)
{
    const double a[] = { 1.0, 2.0e-4, 3.0e-8, 1.0e-12, 2.0e-16, 1.0e-20, 3.0e-25, 1.0e-29 };
    const double b[] = { 0.5, 1.0e-4, 2.0e-8, 3.0e-12, 1.0e-16, 2.0e-20, 1.0e-25, 2.0e-30 };
    double d1[8], n1[8], d2[8], n2[8];

    // Order 4 is held against its fixed-order function, order 7 further down against the general
    // one. Equality is exact, so the two routes must not differ even in rounding.
    bilinearTransformForOrder (48000.0f, a, b, d1, n1, 4);
    bilinearTransformOrder4 (48000.0f, a, b, d2, n2, 4);
    for (int i = 0; i <= 4; ++i)
    {
        EXPECT_EQ (d1[i], d2[i]);
        EXPECT_EQ (n1[i], n2[i]);
    }

    bilinearTransformForOrder (48000.0f, a, b, d1, n1, 7);
    bilinearTransform (48000.0f, a, b, d2, n2, 7);
    for (int i = 0; i <= 7; ++i)
    {
        EXPECT_EQ (d1[i], d2[i]);
        EXPECT_EQ (n1[i], n2[i]);
    }
}

namespace
{
// Butterworth-like denominators (poles spread on the left half plane, corner
// near 1 kHz) with a numerator that has zeros too, for orders 1 to 10.
void makeTestFunction (int order, double* a, double* b)
{
    // Product of (s/w + 1) and (s^2/w^2 + s/(Q w) + 1) factors.
    double den[11] = { 1.0 };
    double num[11] = { 1.0 };
    int dn = 0, nn = 0;
    auto multiply = [] (double* p, int& n, const double* f, int fn)
    {
        // The product is collected in r because p is still being read. n grows before the copy so
        // that the new top powers are copied as well.
        double r[11] = {};
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= fn; ++j)
                r[i + j] += p[i] * f[j];
        n += fn;
        for (int i = 0; i <= n; ++i)
            p[i] = r[i];
    };
    int remaining = order;
    int k = 0;
    while (remaining > 0)
    {
        // k moves the corners to 300, 1000, 1700 Hz and so on. Order 5 gives pole pairs at 300 and
        // 1000 Hz and a single pole at 1700 Hz, with as many zeros as poles.
        const double w = 2.0 * M_PI * (300.0 + 700.0 * k);
        if (remaining >= 2)
        {
            const double q = 0.6 + 0.3 * k;
            const double f[] = { 1.0, 1.0 / (q * w), 1.0 / (w * w) };
            multiply (den, dn, f, 2);
            const double wz = 2.0 * M_PI * (150.0 + 900.0 * k);
            const double g[] = { 1.0, 0.5 / wz, 1.0 / (wz * wz) };
            multiply (num, nn, g, 2);
            remaining -= 2;
        }
        else
        {
            const double f[] = { 1.0, 1.0 / w };
            multiply (den, dn, f, 1);
            const double g[] = { 1.0, 0.2 / w };
            multiply (num, nn, g, 1);
            remaining -= 1;
        }
        ++k;
    }
    for (int i = 0; i <= order; ++i)
    {
        a[i] = den[i];
        b[i] = num[i];
    }
}
} // namespace

TEST (BilinearTransform, DigitalResponseMatchesWarpedAnalogResponse)
{
    for (int order = 1; order <= 10; ++order)
    {
        SCOPED_TRACE (order);
        double a[11], b[11], dd[11], dn[11];
        makeTestFunction (order, a, b);
        bilinearTransformForOrder (44100.0f, a, b, dd, dn, order);
        EXPECT_DOUBLE_EQ (dd[0], 1.0);
        for (int i = 0; i < 30; ++i)
        {
            const double f = FerroxTest::logFrequency (i, 30);
            // The transform maps digital frequency f to the analog angular frequency 2 * fs *
            // tan(pi * f / fs). Comparing there means the tolerance has to cover rounding but not
            // the warping.
            const auto expected = FerroxTest::analogResponseAtDigitalFrequency (a, b, order, f, 44100.0);
            const auto actual = FerroxTest::digitalResponse (dd, dn, order, f, 44100.0);
            // Evaluating an order-10 polynomial near z = 1 costs a few digits.
            EXPECT_LT (FerroxTest::relativeError (actual, expected), order <= 8 ? 1e-6 : 1e-5) << f << " Hz";
        }
    }
}

TEST (BilinearTransform, SinglePrecisionAgreesWithDouble)
{
    double a[5], b[5], dd[5], dn[5];
    makeTestFunction (4, a, b);
    float af[5], bf[5], ddf[5], dnf[5];
    for (int i = 0; i < 5; ++i)
    {
        af[i] = static_cast<float> (a[i]);
        bf[i] = static_cast<float> (b[i]);
    }
    bilinearTransformOrder4 (44100.0f, a, b, dd, dn, 4);
    bilinearTransformOrder4 (44100.0f, af, bf, ddf, dnf, 4);
    for (int i = 0; i <= 4; ++i)
    {
        // The term 1 + |value| keeps the tolerance near 1e-4 for coefficients close to zero and
        // makes it relative for large ones.
        EXPECT_NEAR (ddf[i], dd[i], 1e-4 * (1.0 + std::abs (dd[i])));
        EXPECT_NEAR (dnf[i], dn[i], 1e-4 * (1.0 + std::abs (dn[i])));
    }
}
