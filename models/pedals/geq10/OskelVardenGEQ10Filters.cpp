#include "models/pedals/geq10/OskelVardenGEQ10Filters.h"

#include "models/pedals/common/SliderPosition.h"

namespace Ferrox
{

OskelVardenGEQ10InputFilter::OskelVardenGEQ10InputFilter (float sampleRate) : IIRFilter (sampleRate)
{
    analogDenominator[0] = 1.0;
    analogDenominator[1] = 4.7001e-06;
    analogNumerator[0] = 1.0;
    analogNumerator[1] = 5.17002e-05;
    updateDigitalCoefficients();
}

OskelVardenGEQ10OutputFilter::OskelVardenGEQ10OutputFilter (float sampleRate) : IIRFilter (sampleRate)
{
    analogDenominator[0] = 1.0;
    analogDenominator[1] = 4.70001e-05;
    analogNumerator[0] = 1.0;
    analogNumerator[1] = 0.0;
    updateDigitalCoefficients();
}

OskelVardenGEQ10SingleBandFilter::OskelVardenGEQ10SingleBandFilter (
    float sampleRate, double r1Value, double r2Value, double c1Value, double c2Value)
    : ParametricIIRFilter (sampleRate), r1 (r1Value), r2 (r2Value), c1 (c1Value), c2 (c2Value)
{
    updateCoefficients();
}

void OskelVardenGEQ10SingleBandFilter::updateCoefficients()
{
    constexpr double rp = 50000.0;
    constexpr double rs = 470.0;
    constexpr double rf = 2400.0;
    const double x = limitedSliderPosition (parameters[0]);
    const double a = rp * x;
    const double b = rp * (1.0 - x);

    const double common1 = rp * rs * (c1 * (r1 + r2) + r2 * c2);
    const double common2 = rp * rs * r1 * r2 * c1 * c2;
    analogDenominator[0] = rp * (rs + r2);
    analogDenominator[1] = common1 + b * (rf + a) * c1 * (rs + r2);
    analogDenominator[2] = common2 + b * (rf + a) * rs * r2 * c1 * c2;
    analogNumerator[0] = rp * (rs + r2);
    analogNumerator[1] = common1 + a * (rf + b) * c1 * (rs + r2);
    analogNumerator[2] = common2 + a * (rf + b) * rs * r2 * c1 * c2;
    updateDigitalCoefficients();
}

} // namespace Ferrox
