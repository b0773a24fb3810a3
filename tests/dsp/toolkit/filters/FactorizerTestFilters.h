#pragma once

#include "dsp/toolkit/filters/ParametricIIRFilter.h"
#include "tests/dsp/toolkit/filters/FilterTestHelpers.h"

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace FerroxTest
{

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
