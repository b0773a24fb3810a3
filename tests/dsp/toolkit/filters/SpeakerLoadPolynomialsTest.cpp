/*
 * Checks the two degree-4 polynomials in s whose ratio is the impedance of a speaker load network.
 * Coefficients are compared with fixed values, and the ratio with an impedance built directly from
 * the elements at s = j * 2 * pi * f. Further cases set elements to zero and combine the load with
 * other polynomials. Coefficients are stored lowest power first throughout, which evaluate relies
 * on.
 */
#include "dsp/toolkit/filters/SpeakerLoadPolynomials.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>

using namespace Ferrox;

namespace
{
struct Load
{
    // The order matters: the loads below are brace-initialised by position, and polynomials passes
    // the values on in this order.
    double R1, R2, R3, R4, C1, L1, L2, L3;
    SpeakerLoadPolynomials polynomials() const { return computeLoadPolynomials (R1, R2, R3, R4, C1, L1, L2, L3); }
};

constexpr Load typical { 0.9425, 63.685, 8.84, 3.75, 0.00044, 0.0004875, 0.00275, 0.003 };
// R1 = 4 dominates and the other elements are negligible, so the impedance stays very close to 4.
// Its coefficients go down to 1e-51, which tests the sums at extreme scales.
constexpr Load transparent { 4.0, 0.001, 0.001, 0.001, 1e-12, 1e-12, 1e-12, 1e-12 };

// Horner's scheme from the highest power down: for p = { 1, 2, 3 } it forms (3 * s + 2) * s + 1. N
// is the number of coefficients, one more than the degree.
template <int N> std::complex<double> evaluate (const double (&p)[N], std::complex<double> s)
{
    std::complex<double> sum = 0.0;
    for (int k = N - 1; k >= 0; --k)
        sum = sum * s + p[k];
    return sum;
}

/** The network's impedance formed directly from its elements. */
std::complex<double> impedance (const Load& l, double frequency)
{
    // The frequency must be above zero, because the capacitor's impedance 1 / (s * C1) divides by
    // s.
    const std::complex<double> s (0.0, 6.283185307179586 * frequency);
    auto parallel = [] (std::complex<double> a, std::complex<double> b) { return a * b / (a + b); };
    // Four parts in series: R1, R2 across L1, the three-way parallel of R3, L2 and C1, and R4
    // across L3.
    return l.R1 + parallel (l.R2, s * l.L1) + parallel (parallel (l.R3, s * l.L2), 1.0 / (s * l.C1))
        + parallel (l.R4, s * l.L3);
}
} // namespace

TEST (SpeakerLoadPolynomials, ReproduceTheExpandedSumsOfTheTypicalAndTransparentLoads)
{
    struct Case
    {
        Load load;
        double numerator[5], denominator[5];
    };
    const Case cases[] = {
        { typical,
            { 1989.766179375, 15.39437914584375, 0.010770974378371875, 1.1163904585494375e-05, 1.0696623955875e-09 },
            { 2111.15775, 2.3618383875, 0.00309785797125, 2.06717693325e-06, 1.5643485e-11 } },
        { transparent, { 4e-09, 1.2003e-17, 1.2006004e-26, 4.003008002e-36, 4.002e-51 },
            { 1e-09, 3e-18, 3.000001e-27, 1.000002e-36, 1e-51 } },
    };
    for (const auto& c : cases)
    {
        const auto p = c.load.polynomials();
        for (int k = 0; k < 5; ++k)
        {
            // The tolerance scales with the coefficient, because the values range from about 2000
            // down to 1e-51 and no single absolute bound would suit them.
            EXPECT_NEAR (p.numerator[k], c.numerator[k], 1e-13 * c.numerator[k]) << k;
            EXPECT_NEAR (p.denominator[k], c.denominator[k], 1e-13 * c.denominator[k]) << k;
        }
    }
}

TEST (SpeakerLoadPolynomials, RatioIsTheNetworkImpedance)
{
    const auto p = typical.polynomials();
    const struct
    {
        // At 0 Hz the inductors short their resistors and only R1 = 0.9425 is left. 144.686 Hz is
        // the resonance of L2 and C1, 1 / (2 * pi * sqrt (0.00275 * 0.00044)).
        double frequency, magnitude;
    } points[] = { { 0.0, 0.9425 }, { 144.686, 11.304 }, { 1000.0, 5.8135 }, { 20000.0, 47.536 } };
    for (const auto& point : points)
    {
        const std::complex<double> s (0.0, 6.283185307179586 * point.frequency);
        const auto z = evaluate (p.numerator, s) / evaluate (p.denominator, s);
        EXPECT_NEAR (std::abs (z), point.magnitude, 5e-4) << point.frequency;
        if (point.frequency > 0.0)
        {
            EXPECT_NEAR (std::abs (z - impedance (typical, point.frequency)), 0.0, 1e-10 * std::abs (z));
        }
    }
    // Z tends to R1 + R2 + R4 as s grows.
    EXPECT_NEAR (p.numerator[4] / p.denominator[4], 68.3775, 1e-12);

    const auto t = transparent.polynomials();
    for (double f : { 10.0, 1000.0, 24000.0 })
    {
        const std::complex<double> s (0.0, 6.283185307179586 * f);
        // The three inductors add about 1.5e-7 each at 24 kHz, 4.5e-7 in total, which sets the
        // bound of 5e-7.
        EXPECT_NEAR (std::abs (evaluate (t.numerator, s) / evaluate (t.denominator, s) - 4.0), 0.0, 5e-7) << f;
    }
}

TEST (SpeakerLoadPolynomials, ZeroElementsClearTheEndCoefficients)
{
    Load noCapacitor = typical;
    noCapacitor.C1 = 0.0;
    const auto top = noCapacitor.polynomials();
    // C1 is a factor of both s^4 coefficients; the denominator's is L1 * L2 * L3 * C1 * R3. They
    // must be exactly zero, not just small.
    EXPECT_EQ (top.numerator[4], 0.0);
    EXPECT_EQ (top.denominator[4], 0.0);

    // The denominator constant is R2 * R3 * R4 and the numerator constant is R1 times that, so
    // shorting any one of the three clears both. The ratio at s = 0 is then 0 / 0, while the s^1
    // numerator term stays positive.
    for (double Load::*element : { &Load::R2, &Load::R3, &Load::R4 })
    {
        Load shorted = typical;
        shorted.*element = 0.0;
        const auto p = shorted.polynomials();
        EXPECT_EQ (p.numerator[0], 0.0);
        EXPECT_EQ (p.denominator[0], 0.0);
        EXPECT_GT (p.numerator[1], 0.0);
    }
}

TEST (SpeakerLoadPolynomials, CombinationIsXTimesNumeratorPlusYTimesDenominator)
{
    const auto p = typical.polynomials();
    const double x[6] = { 1.0, 2e-3, 3e-7, 4e-11, 5e-15, 6e-19 };
    const double y[6] = { 36.0, 1e-2, 2e-6, 3e-10, 4e-14, 0.0 };
    double c[10];
    // The template argument is the degree of x and y. Degree 5 times the load's degree 4 gives
    // degree 9, so c needs 10 coefficients.
    combineWithLoad<5> (x, y, p, c);

    for (double f : { 0.0, 50.0, 1000.0, 15000.0 })
    {
        const std::complex<double> s (0.0, 6.283185307179586 * f);
        const auto expected
            = evaluate (x, s) * evaluate (p.numerator, s) + evaluate (y, s) * evaluate (p.denominator, s);
        EXPECT_NEAR (std::abs (evaluate (c, s) - expected), 0.0, 1e-12 * std::abs (expected)) << f;
    }
    // Only the two leading products reach s^9. Here y[5] is 0, so the x product alone remains.
    EXPECT_EQ (c[9], x[5] * p.numerator[4] + y[5] * p.denominator[4]);

    // Degree-4 partners give order 8.
    const double x4[5] = { 1.0, 1e-3, 1e-6, 1e-9, 1e-12 };
    double c8[9];
    combineWithLoad<4> (x4, x4, p, c8);
    EXPECT_EQ (c8[8], x4[4] * p.numerator[4] + x4[4] * p.denominator[4]);
}
