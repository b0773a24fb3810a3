#include "dsp/toolkit/filters/PolynomialMatrix.h"

#include <gtest/gtest.h>

using namespace Ferrox;

// An RC ladder: source - R - node 0 - R - node 1 - R - node 2, a capacitor
// from each node to ground (G = 1, C = 1, so every entry is k + l s).
TEST (PolynomialMatrix, DeterminantAndMinorsOfALadder)
{
    PolynomialMatrix<3, 3> m;
    m.addAdmittance (0, -1, 1.0); // to the grounded source
    m.addAdmittance (0, 1, 1.0);
    m.addAdmittance (1, 2, 1.0);
    for (int node = 0; node < 3; ++node)
        m.addAdmittance (node, -1, 0.0, 1.0);

    // | 2+s  -1    0  |
    // | -1   2+s  -1  |
    // |  0   -1   1+s |
    double det[4];
    m.determinant (det);
    // (2+s)((2+s)(1+s) - 1) - (1+s) = s^3 + 5 s^2 + 6 s + 1
    const double expected[4] = { 1.0, 6.0, 5.0, 1.0 };
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ (det[k], expected[k]) << k;

    // The output node's cofactor for a source on row 0: minor (0, 2) = 1.
    double minor[4];
    m.determinant (minor, 0, 2);
    EXPECT_DOUBLE_EQ (minor[0], 1.0);
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ (minor[k], 0.0);

    // Scaling a row by a polynomial scales the determinant by it.
    const double twoPlusS[2] = { 2.0, 1.0 };
    m.multiplyRow (2, twoPlusS, 1);
    double scaled[4];
    m.determinant (scaled);
    // Degrees above 3 are dropped: (s^3 + 5 s^2 + 6 s + 1)(2 + s) up to s^3.
    EXPECT_DOUBLE_EQ (scaled[0], 2.0);
    EXPECT_DOUBLE_EQ (scaled[1], 13.0);
    EXPECT_DOUBLE_EQ (scaled[2], 16.0);
    EXPECT_DOUBLE_EQ (scaled[3], 7.0);
}
