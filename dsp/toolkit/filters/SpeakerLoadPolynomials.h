#pragma once

namespace Ferrox
{

/** The impedance of a speaker load record as a ratio of two polynomials in s
    (ascending powers): Z(s) = numerator(s) / denominator(s) for the network

        R1 + (R2 || s L1) + (R3 || s L2 || 1 / (s C1)) + (R4 || s L3)

    normalised so that denominator[0] = R2 R3 R4 and numerator[0] = R1 R2 R3 R4
    (every product of element values has the factor 1). Ohm, farad, henry. */
struct SpeakerLoadPolynomials
{
    double numerator[5] {};
    double denominator[5] {};
};

/** The load polynomials of the eight element values. Pure; divides by nothing,
    so zero values are legal. */
constexpr SpeakerLoadPolynomials computeLoadPolynomials (
    double R1, double R2, double R3, double R4, double C1, double L1, double L2, double L3) noexcept
{
    // Section denominators D1 = R2 + L1 s, D2 = R3 + L2 s + C1 L2 R3 s^2, D3 = R4 + L3 s.
    const double d1[2] = { R2, L1 };
    const double d2[3] = { R3, L2, C1 * L2 * R3 };
    const double d3[2] = { R4, L3 };

    double d12[4] = {};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            d12[i + j] += d1[i] * d2[j];
    double d13[3] = {};
    double d23[4] = {};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            d13[i + j] += d1[i] * d3[j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            d23[i + j] += d2[i] * d3[j];

    SpeakerLoadPolynomials p;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j)
            p.denominator[i + j] += d12[i] * d3[j];

    // N = R1 D + s (R2 L1 D2 D3 + R3 L2 D1 D3 + R4 L3 D1 D2).
    const double k1 = R2 * L1;
    const double k2 = R3 * L2;
    const double k3 = R4 * L3;
    for (int i = 0; i < 5; ++i)
        p.numerator[i] = R1 * p.denominator[i];
    for (int i = 0; i < 4; ++i)
        p.numerator[i + 1] += k1 * d23[i] + k3 * d12[i];
    for (int i = 0; i < 3; ++i)
        p.numerator[i + 1] += k2 * d13[i];
    return p;
}

/** c(s) = X(s) N(s) + Y(s) D(s) for two load-free polynomials X and Y of
    degree M: the coefficient array of a network that meets the load at one
    port (X with the port open, Y with it shorted). */
template <int M>
constexpr void combineWithLoad (
    const double (&x)[M + 1], const double (&y)[M + 1], const SpeakerLoadPolynomials& load, double (&c)[M + 5]) noexcept
{
    for (int k = 0; k < M + 5; ++k)
        c[k] = 0.0;
    for (int i = 0; i <= M; ++i)
        for (int j = 0; j < 5; ++j)
            c[i + j] += x[i] * load.numerator[j] + y[i] * load.denominator[j];
}

} // namespace Ferrox
