#include "models/pedals/ge7/BossGE7Filters.h"

#include "models/pedals/common/SliderPosition.h"

namespace Ferrox
{

BossGE7InputFilter::BossGE7InputFilter (float sampleRate) : IIRFilter (sampleRate)
{
    analogDenominator[0] = 1.0;
    analogDenominator[1] = 0.02256705109;
    analogDenominator[2] = 1.59051390627141e-07;
    analogNumerator[0] = 0.0;
    analogNumerator[1] = 0.02209000047;
    analogNumerator[2] = 1.71308616344864e-06;
    updateDigitalCoefficients();
}

BossGE7OutputFilter::BossGE7OutputFilter (float sampleRate) : IIRFilter (sampleRate)
{
    analogDenominator[0] = 1.0;
    analogDenominator[1] = 7.75503e-05;
    analogNumerator[0] = 1.0;
    analogNumerator[1] = 7.05015e-06;
    updateDigitalCoefficients();
}

BossGE7LevelFilter::BossGE7LevelFilter (float sampleRate) : ParametricIIRFilter (sampleRate)
{
    updateCoefficients();
}

void BossGE7LevelFilter::updateCoefficients()
{
    // A 10 kOhm slider, 10000.01 / 10000 Ohm around the op-amp and a wiper
    // branch of 2200.01 Ohm in series with 10 uF.
    const double x = limitedSliderPosition (parameters[0]);
    const double a = 10000.0 * x;
    const double b = 10000.0 * (1.0 - x);
    analogNumerator[0] = a + b;
    analogNumerator[1] = b * 0.0220001 + a * 0.1220001 + 1e-05 * a * b;
    analogDenominator[0] = a + b;
    analogDenominator[1] = b * 0.1220002 + a * 0.0220001 + 1e-05 * a * b;
    updateDigitalCoefficients();
}

BossGE7SingleBandFilter::BossGE7SingleBandFilter (
    float sampleRate, double r1Value, double r2Value, double c1Value, double c2Value)
    : ParametricIIRFilter (sampleRate), r1 (r1Value), r2 (r2Value), c1 (c1Value), c2 (c2Value)
{
    updateCoefficients();
}

void BossGE7SingleBandFilter::updateCoefficients()
{
    constexpr double rs = 330.0;
    constexpr double rf = 3300.0;
    const double x = limitedSliderPosition (parameters[0]);
    const double a = 10000.0 * x;
    const double b = 10000.0 * (1.0 - x);

    // The numerator is the denominator with the slider's two parts exchanged.
    const auto polynomial = [&] (double p, double q, double* c)
    {
        c[0] = (p + q) * (rs + r2);
        c[1] = rs * (p + q) * (r1 * c1 + r2 * c2) + rs * q * (rf + p) * c1 + r2 * c1 * (p * q + rs * p + (rf + rs) * q);
        c[2] = rs * r2 * c1 * c2 * (q * (rf + p) + (p + q) * r1);
    };
    polynomial (a, b, analogDenominator);
    polynomial (b, a, analogNumerator);
    updateDigitalCoefficients();
}

} // namespace Ferrox
