/*
 * Designs a half-band filter from two allpass branches and evaluates its frequency response, for
 * tests to check in decibels.
 */
#pragma once

#include "dsp/utilities/PolyphaseIIRPrototype.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace FerroxTest
{

struct HalfBandDesign
{
    std::vector<double> a, b;
};

inline HalfBandDesign designHalfBand (double transitionBandwidth, double attenuation, int count)
{
    const Ferrox::PolyphaseIIRPrototype<double> prototype { transitionBandwidth, attenuation, count };
    HalfBandDesign design;
    // Sized first, because computeCoefficients() writes through bare pointers.
    design.a.resize ((std::size_t) prototype.getCoefficientCount());
    design.b.resize (design.a.size());
    prototype.computeCoefficients (design.a.data(), design.b.data());
    return design;
}

/** (A(z^2) + z^-1 B(z^2)) / 2 at the frequency f, a fraction of the higher rate. */
inline std::complex<double> halfBandResponse (const HalfBandDesign& design, double f)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * std::numbers::pi * f);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> a (1.0), b (1.0);
    for (const double c : design.a)
        a *= (c + z2) / (1.0 + c * z2);
    for (const double c : design.b)
        b *= (c + z2) / (1.0 + c * z2);
    // Allpass factors have magnitude 1, so only the branches' phases matter: at f = 0 they add up
    // to 1, at f = 0.5 z1 is -1 and they cancel.
    return 0.5 * (a + z1 * b);
}

inline double decibels (double magnitude)
{
    // 0.1 gives -20; 0 gives minus infinity.
    return 20.0 * std::log10 (magnitude);
}

} // namespace FerroxTest
