/*
 * Turns the tone, level and switch parameters into the two polynomials of a fourth-order analog
 * transfer function, from which the base class then derives the digital filter. Both polynomials
 * are rebuilt whole on each update, so no coefficient depends on an earlier setting.
 */
#include "models/nightmare/DriftwoodPurpleNightmareTSToneLevelCircuit.h"

#include <algorithm>

namespace Ferrox
{

DriftwoodPurpleNightmareTSToneLevelCircuit::DriftwoodPurpleNightmareTSToneLevelCircuit (float sampleRate)
    : ParametricIIRFilter<double, 4, 3, TDFII> (sampleRate)
{
    updateCoefficients();
}

void DriftwoodPurpleNightmareTSToneLevelCircuit::updateCoefficients()
{
    // The clamps keep both halves of each pot above zero: tone 0 gives Ta = 19900 and Tb = 100,
    // and level 0 still leaves Lb = 500, so the numerator never vanishes.
    const double t = std::min (std::max (parameters[0], 0.005f), 0.995f);
    const double l = std::min (std::max (parameters[1], 0.005f), 0.995f);
    const double Ta = (1.0 - t) * 20000.0;
    const double Tb = t * 20000.0;
    const double La = (1.0 - l) * 100000.0;
    const double Lb = l * 100000.0;
    // The comparison includes 0.5, so a switch held there selects the smaller capacitance.
    const double C = parameters[2] >= 0.5f ? 1.4985507246376813e-7 : 2.2e-7;

    const double T = Ta + Tb;
    const double TaTb = Ta * Tb;
    const double LaLb = La * Lb;

    auto& a = analogDenominator;
    auto& b = analogNumerator;
    a[0] = 11000.0 * Ta + 11000.0 * Tb;
    a[1] = 563.7324 * Ta + 561.5324 * Tb + 0.00242 * TaTb + 0.011 * T * La + 0.0121 * T * Lb + 1e7 * T * C;
    a[2] = 0.1393524 * Ta + 0.0271524 * Tb + 0.00012342 * TaTb + 0.0005637324 * Ta * La + 0.0005615324 * Tb * La
        + 2.42e-9 * TaTb * La + 0.00056400564 * Ta * Lb + 0.00056158564 * Tb * Lb + 2.662e-9 * TaTb * Lb
        + 1.1e-9 * T * LaLb + 510484.0 * T * C + 2.2 * TaTb * C + 10.0 * T * La * C + 11.0 * T * Lb * C;
    a[3] = 1.393524e-7 * Ta * (La + Lb) + 2.71524e-8 * Tb * (La + Lb) + 1.2342e-10 * TaTb * (La + Lb)
        + 2.7324e-13 * Ta * LaLb + 5.324e-14 * Tb * LaLb + 2.42e-16 * TaTb * LaLb + 24.684 * T * C + 0.1122 * TaTb * C
        + 0.510484 * T * La * C + 2.2e-6 * TaTb * La * C + 0.5105324 * T * Lb * C + 2.42e-6 * TaTb * Lb * C
        + 1e-6 * T * LaLb * C;
    a[4] = 2.4684e-5 * T * (La + Lb) * C + 1.122e-7 * TaTb * (La + Lb) * C + 4.84e-11 * T * LaLb * C
        + 2.2e-13 * TaTb * LaLb * C;
    // With both end coefficients zero, the analog response falls to nothing at DC and at infinite
    // frequency.
    b[0] = 0.0;
    b[1] = 0.0;
    b[2] = 0.00051 * T * Lb;
    b[3] = 2.4684e-8 * Ta * Lb + 1.36884e-7 * Tb * Lb + 1.122e-10 * TaTb * Lb;
    b[4] = 0.0;

    updateDigitalCoefficients();
}

} // namespace Ferrox
