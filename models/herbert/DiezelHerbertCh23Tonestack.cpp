/*
 * Computes the fifth-order analog transfer function of a tone stack with its volume control, and
 * has the filter base class turn it into digital coefficients. updateCoefficients converts the
 * four parameters to positions and the volume's upper resistance; computeCoefficients then fills
 * both analog arrays, which must be complete before the digital update.
 */
#include "models/herbert/DiezelHerbertCh23Tonestack.h"

#include "DiezelHerbertCh23TonestackDenominator.h"
#include "models/herbert/DiezelHerbertControls.h"

namespace Ferrox
{

namespace
{
// Valid for exponents 0, 1 and 2 only: any other n returns the square, so a table with higher
// powers needs this extended.
double power (double x, int n) noexcept
{
    return n == 0 ? 1.0 : (n == 1 ? x : x * x);
}
} // namespace

DiezelHerbertVolumeTonestack::DiezelHerbertVolumeTonestack (double series, float rate)
    : ParametricIIRFilter<double, 5, 4, TDFII> (rate), seriesResistance (series)
{
    DiezelHerbertVolumeTonestack::updateCoefficients();
}

void DiezelHerbertVolumeTonestack::computeCoefficients (
    double b, double m, double t, double v, double ru, double rs, double (&a)[6], double (&num)[6]) noexcept
{
    for (int k = 0; k < 6; ++k)
        a[k] = 0.0;
    for (const auto& term : HerbertTonestack::denominatorTerms)
    {
        const double monomial = power (b, term.b) * power (m, term.m) * power (t, term.t) * power (v, term.v)
            * power (ru, term.ru) * power (rs, term.rs);
        for (int k = 0; k < 6; ++k)
            a[k] += term.a[k] * monomial;
    }

    num[0] = 0.0;
    num[1] = 0.0;
    // Every nonzero numerator term carries the factor v, so the volume scales the whole numerator.
    num[2] = v * (28186559285492.0 * b + 1224815948526.31 * m + 153926600353.396 * t);
    num[3] = v * (4591261050.63376 * b + 175599354.976151 * m + 264161312.517338 * t + 13642294694.1782 * b * m);
    num[4] = v
        * (691.317825926738 * b + 26.4371064419423 * m + 39.8087789883412 * t + 1931618.42317919 * b * m
            + 2905519.25327545 * b * t);
    num[5] = v * (0.290808170861365 * b * m + 0.437896568871753 * b * t);
}

void DiezelHerbertVolumeTonestack::updateCoefficients()
{
    using namespace HerbertControls;
    const double b = clampPosition (taper (parameters[0]));
    const double m = clampPosition (parameters[1]);
    const double t = clampPosition (parameters[2]);
    const double v = clampPosition (parameters[3]);
    // The volume's upper leg: its remaining part of 470 k and the series resistor.
    const double ru = (1.0 - v) * 470000.0 + seriesResistance;
    // At volume position 0.25 channel 2 gets ru = 0.75 * 470000 + 470000 = 822500 ohms.
    computeCoefficients (b, m, t, v, ru, sourceResistance, analogDenominator, analogNumerator);
    updateDigitalCoefficients();
}

} // namespace Ferrox
