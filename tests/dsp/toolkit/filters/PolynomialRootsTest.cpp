/*
 * Checks a polynomial root finder against polynomials with known roots. Coefficients go in with
 * ascending powers and may be overwritten, while roots come out as real and imaginary parts side
 * by side, two numbers per root. The return value of findPolynomialRoots is the number of roots, 0
 * for a constant and -1 when the search fails, and so tells how much of the output is filled.
 */
#include "dsp/toolkit/filters/PolynomialRoots.h"

#include "tests/dsp/toolkit/filters/FilterTestHelpers.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace Ferrox;

// The polynomial is (x - 1)(x - 2)(x - 3). The search finds 1 first, dividing it out leaves x^2 -
// 5x + 6, and the closed form returns 3 before 2, hence the order checked here.
TEST (PolynomialRoots, CubicFindsOneThenClosedForm)
{
    double c[] = { -6.0, 11.0, -6.0, 1.0 };
    double r[6] = {};
    ASSERT_EQ (findPolynomialRoots (c, r, 3), 3);
    EXPECT_NEAR (r[0], 1.0, 1e-12);
    EXPECT_EQ (r[1], 0.0);
    EXPECT_NEAR (r[2], 3.0, 1e-12);
    EXPECT_EQ (r[3], 0.0);
    EXPECT_NEAR (r[4], 2.0, 1e-12);
    EXPECT_EQ (r[5], 0.0);
    // Deflated in place.
    EXPECT_NE (c[0], -6.0);
}

// x^2 + 1 has the roots -i and +i; the one with the negative imaginary part comes first.
TEST (PolynomialRoots, QuadraticWithNegativeDiscriminant)
{
    double c[] = { 1.0, 0.0, 1.0 };
    double r[4] = {};
    ASSERT_EQ (findPolynomialRoots (c, r, 2), 2);
    EXPECT_EQ (r[0], 0.0);
    EXPECT_EQ (r[1], -1.0);
    EXPECT_EQ (r[2], 0.0);
    EXPECT_EQ (r[3], 1.0);
}

TEST (PolynomialRoots, RootsAtZeroComeFirst)
{
    // This is x^2 (3x + 2), so two zeros come before -2/3. Filling r with 9 shows that the zero
    // roots are really written.
    double c[] = { 0.0, 0.0, 2.0, 3.0 };
    double r[6] = { 9, 9, 9, 9, 9, 9 };
    ASSERT_EQ (findPolynomialRoots (c, r, 3), 3);
    EXPECT_EQ (r[0], 0.0);
    EXPECT_EQ (r[1], 0.0);
    EXPECT_EQ (r[2], 0.0);
    EXPECT_EQ (r[3], 0.0);
    EXPECT_DOUBLE_EQ (r[4], -2.0 / 3.0);
    EXPECT_EQ (r[5], 0.0);
}

TEST (PolynomialRoots, TopZerosAreTrimmed)
{
    // Passed as degree 4 but really (x + 1)^2, so the result is 2 and the last four numbers of r
    // stay untouched.
    double c[] = { 1.0, 2.0, 1.0, 0.0, 0.0 };
    double r[8] = { 9, 9, 9, 9, 9, 9, 9, 9 };
    ASSERT_EQ (findPolynomialRoots (c, r, 4), 2);
    EXPECT_EQ (r[0], -1.0);
    EXPECT_EQ (r[2], -1.0);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ (r[i], 9.0);

    double constant[] = { 5.0, 0.0, 0.0 };
    double untouched[4] = { 9, 9, 9, 9 };
    EXPECT_EQ (findPolynomialRoots (constant, untouched, 2), 0);
    EXPECT_EQ (findPolynomialRoots (constant, untouched, 0), 0);
    for (double v : untouched)
        EXPECT_EQ (v, 9.0);
}

TEST (PolynomialRoots, NonFiniteCoefficientsExhaustTheBudget)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN keeps the search from converging; the call has to end with -1 and not loop on.
    double c[] = { 1.0, nan, 2.0, 3.0, 1.0 };
    double r[8] = {};
    EXPECT_EQ (findPolynomialRoots (c, r, 4), -1);
}

TEST (PolynomialRoots, FilterSizedPolynomials)
{
    // Pole sets like those of tone stacks and load filters: real poles and
    // conjugate pairs spread over several decades (radians per second).
    const std::vector<std::vector<std::complex<double>>> cases = {
        { -120.0, -3.0e3, { -800.0, 2.0e3 }, { -800.0, -2.0e3 } },
        { -50.0, -700.0, -9.0e3, -4.0e4, -1.1e5 },
        { { -300.0, 900.0 }, { -300.0, -900.0 }, { -2.0e3, 1.5e4 }, { -2.0e3, -1.5e4 }, -60.0, -7.0e4 },
        { -10.0, -90.0, -800.0, -5.0e3, -2.2e4, { -1.0e3, 6.0e3 }, { -1.0e3, -6.0e3 }, { -4.0e4, 3.0e4 },
            { -4.0e4, -3.0e4 }, -1.5e5 },
    };

    for (const auto& roots : cases)
    {
        const int n = static_cast<int> (roots.size());
        SCOPED_TRACE (n);
        std::vector<double> c (static_cast<std::size_t> (n + 1));
        FerroxTest::expandRoots (roots, 1.0, c.data(), n);
        std::vector<double> r (2 * n);
        ASSERT_EQ (findPolynomialRoots (c.data(), r.data(), n), n);

        // The order of the found roots is not assumed: each takes the nearest expected root that
        // is still free, so one expected root cannot stand in for two found ones.
        std::vector<bool> matched (n, false);
        for (int i = 0; i < n; ++i)
        {
            const std::complex<double> found (r[2 * i], r[2 * i + 1]);
            if (found.imag() != 0.0)
            {
                // Conjugate pairs come out adjacent.
                ASSERT_LT (i + 1, n);
                EXPECT_EQ (r[2 * i + 2], found.real());
                EXPECT_EQ (r[2 * i + 3], -found.imag());
            }
            int best = -1;
            for (int j = 0; j < n; ++j)
                if (!matched[j] && (best < 0 || std::abs (roots[j] - found) < std::abs (roots[best] - found)))
                    best = j;
            ASSERT_GE (best, 0);
            EXPECT_LT (std::abs (roots[best] - found), 1e-6 * std::abs (roots[best]));
            matched[best] = true;
            if (found.imag() != 0.0)
            {
                // The conjugate was checked above, so it is skipped, and its expected partner is
                // marked as used. After matching -800 + 2000i, for example, this marks -800 -
                // 2000i.
                ++i;
                int partner = -1;
                for (int j = 0; j < n; ++j)
                    if (!matched[j] && std::abs (roots[j] - std::conj (found)) < 1e-6 * std::abs (roots[j]))
                        partner = j;
                ASSERT_GE (partner, 0);
                matched[partner] = true;
            }
        }
    }
}

TEST (PolynomialRoots, SinglePrecision)
{
    float c[] = { -6.0f, 11.0f, -6.0f, 1.0f };
    float r[6] = {};
    ASSERT_EQ (findPolynomialRoots (c, r, 3), 3);
    EXPECT_NEAR (r[0], 1.0f, 1e-4f);
    EXPECT_NEAR (r[2], 3.0f, 1e-4f);
    EXPECT_NEAR (r[4], 2.0f, 1e-4f);
}

TEST (PolynomialRoots, ComputeReturnsAnArrayOfCountRoots)
{
    double none[] = { 1.0 };
    EXPECT_EQ (computePolynomialRoots (none, 0), nullptr);

    // The array size follows the degree asked for and not the roots found: a constant passed as
    // degree 2 still gives two entries, both zero.
    double constant[] = { 1.0, 0.0, 0.0 };
    auto zeros = computePolynomialRoots (constant, 2);
    ASSERT_NE (zeros, nullptr);
    EXPECT_EQ (zeros[0], std::complex<double> (0.0, 0.0));
    EXPECT_EQ (zeros[1], std::complex<double> (0.0, 0.0));

    double quadratic[] = { 2.0, 3.0, 1.0 };
    auto roots = computePolynomialRoots (quadratic, 2);
    EXPECT_EQ (roots[0], std::complex<double> (-1.0, 0.0));
    EXPECT_EQ (roots[1], std::complex<double> (-2.0, 0.0));
    // Orders up to 2 leave the coefficients alone.
    EXPECT_EQ (quadratic[0], 2.0);
}
