#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace FerroxTest
{

/** c[0] + c[1] x + ... + c[n] x^n at a complex point. */
template <typename T> std::complex<double> evaluatePolynomial (const T* c, int n, std::complex<double> x)
{
    std::complex<double> r = 0.0;
    for (int i = n; i >= 0; --i)
        r = r * x + std::complex<double> (static_cast<double> (c[i]));
    return r;
}

/** Coefficients of lead * prod (s - r) for the given roots (conjugate pairs
    listed both), ascending powers, padded with zeros to n + 1 entries. */
inline void expandRoots (const std::vector<std::complex<double>>& roots, double lead, double* out, int n)
{
    std::vector<std::complex<double>> p { lead };
    for (auto r : roots)
    {
        std::vector<std::complex<double>> q (p.size() + 1, 0.0);
        for (std::size_t i = 0; i < p.size(); ++i)
        {
            q[i + 1] += p[i];
            q[i] -= r * p[i];
        }
        p = q;
    }
    for (int i = 0; i <= n; ++i)
        out[i] = i < static_cast<int> (p.size()) ? p[static_cast<std::size_t> (i)].real() : 0.0;
}

/** The analog H(s) at the frequency that the bilinear transform at fs maps to
    the digital frequency of f hertz: s = j 2 fs tan(w/2). */
template <typename T>
std::complex<double> analogResponseAtDigitalFrequency (const T* den, const T* num, int n, double f, double fs)
{
    const double w = 2.0 * M_PI * f / fs;
    const std::complex<double> s (0.0, 2.0 * fs * std::tan (w / 2.0));
    return evaluatePolynomial (num, n, s) / evaluatePolynomial (den, n, s);
}

/** A digital H(z) (coefficients in powers of z^-1) at f hertz. */
template <typename T> std::complex<double> digitalResponse (const T* den, const T* num, int n, double f, double fs)
{
    const std::complex<double> zInv = std::polar (1.0, -2.0 * M_PI * f / fs);
    return evaluatePolynomial (num, n, zInv) / evaluatePolynomial (den, n, zInv);
}

/** Relative distance of two complex responses. */
inline double relativeError (std::complex<double> actual, std::complex<double> expected)
{
    return std::abs (actual - expected) / std::abs (expected);
}

/** Log-spaced test frequencies from 20 Hz to 20 kHz. */
inline double logFrequency (int i, int count)
{
    return 20.0 * std::pow (1000.0, static_cast<double> (i) / (count - 1));
}

} // namespace FerroxTest
