#pragma once

#include "dsp/toolkit/filters/ParametricIIRFilter.h"

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace FerroxTest
{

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

/** A pole or zero pair at f hertz with quality q, or a real one at f. */
inline void addPair (std::vector<std::complex<double>>& roots, double f, double q)
{
    const double w = 2.0 * M_PI * f;
    const double re = -w / (2.0 * q);
    const double im = w * std::sqrt (1.0 - 1.0 / (4.0 * q * q));
    roots.emplace_back (re, im);
    roots.emplace_back (re, -im);
}

inline void addReal (std::vector<std::complex<double>>& roots, double f)
{
    roots.emplace_back (-2.0 * M_PI * f, 0.0);
}

/** A parametric filter whose coefficients come from a function of its two
    parameters (for tests). */
template <int N> class GeneratedFilter : public Ferrox::ParametricIIRFilter<double, N, 2, Ferrox::TDFII>
{
public:
    using Generator = std::function<void (float, float, double* den, double* num)>;

    GeneratedFilter (float rate, Generator g)
        : Ferrox::ParametricIIRFilter<double, N, 2, Ferrox::TDFII> (rate), generator (std::move (g))
    {
        updateCoefficients();
    }

    void updateCoefficients() override
    {
        generator (this->getParameter (0), this->getParameter (1), this->analogDenominator, this->analogNumerator);
        this->updateDigitalCoefficients();
    }

private:
    Generator generator;
};

} // namespace FerroxTest
