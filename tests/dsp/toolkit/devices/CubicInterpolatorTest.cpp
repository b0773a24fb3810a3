/*
 * Checks a cubic spline against hand-computed values, at its knots and in its edge cases: two
 * knots, NaN input and slightly uneven spacing.
 */
#include "dsp/toolkit/devices/CubicInterpolator.h"

#include <cmath>
#include <gtest/gtest.h>

using Ferrox::CubicInterpolator;

TEST (CubicInterpolator, NaturalSplineThroughTheCube)
{
    const CubicInterpolator spline ({ 0.0, 1.0, 2.0, 3.0 }, { 0.0, 1.0, 8.0, 27.0 });
    EXPECT_EQ (spline.evaluate (1.0), 1.0);
    EXPECT_EQ (spline.evaluate (2.0), 8.0);
    // The inner second derivatives solve to 4.8 and 16.8, so the midpoint is 4.5 - (4.8 + 16.8) /
    // 16 = 3.15.
    EXPECT_NEAR (spline.evaluate (1.5), 3.15, 1e-12); // the cube itself would give 3.375
    EXPECT_NEAR (spline.evaluate (0.5), 0.5 * 1.0 - 4.8 / 16.0, 1e-12);
    // the last group of coefficients is left empty
    for (int k = 12; k < 16; ++k)
        EXPECT_EQ (spline.getCoefficients()[k], 0.0);
}

TEST (CubicInterpolator, KnotValuesAreReturnedExactly)
{
    std::vector<double> x, y;
    for (int k = 0; k < 40; ++k)
    {
        x.push_back (-2.0 + 0.25 * k);
        y.push_back (std::tanh (x.back()) * 100.0);
    }
    // Copied first, because y is moved into the spline on the next line.
    const auto expected = y;
    const CubicInterpolator spline (std::move (x), std::move (y));
    for (int k = 0; k < 39; ++k)
        EXPECT_EQ (spline.evaluate (-2.0 + 0.25 * k), expected[static_cast<size_t> (k)]);
    EXPECT_NEAR (spline.evaluate (0.1), 100.0 * std::tanh (0.1), 0.05);
}

TEST (CubicInterpolator, TwoKnotsGiveTheStraightLine)
{
    const CubicInterpolator line ({ 1.0, 3.0 }, { 10.0, 20.0 });
    EXPECT_DOUBLE_EQ (line.evaluate (2.0), 15.0);
    EXPECT_DOUBLE_EQ (line.evaluate (2.5), 17.5);
}

TEST (CubicInterpolator, NotANumberGivesNotANumber)
{
    const CubicInterpolator spline ({ 0.0, 1.0, 2.0 }, { 0.0, 1.0, 0.0 });
    EXPECT_TRUE (std::isnan (spline.evaluate (std::nan (""))));
}

TEST (CubicInterpolator, InputJustBelowTheLastKnotStaysOnTheLastSegment)
{
    // Knots only nearly equidistant, as a grid built by repeated addition:
    // (x - x0) / spacing reaches count - 1 before x reaches the last knot.
    const CubicInterpolator spline ({ 0.0, 1.0, 2.0000001, 3.0000002 }, { 10.0, 20.0, 30.0, 40.0 });
    const double x = 3.0000001;
    // Confirms the input really reaches the edge case: truncating this quotient gives segment 3,
    // while four knots have only segments 0 to 2.
    ASSERT_GE ((x - 0.0) * spline.getInverseSpacing(), 3.0);
    EXPECT_NEAR (spline.evaluate (x), 40.0, 1e-3);
}
