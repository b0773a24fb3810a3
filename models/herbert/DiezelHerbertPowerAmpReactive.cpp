/*
 * Computes the coefficients of one load filter from its control positions and speaker load.
 * Positions become resistances, these and the load become analog polynomials, and the digital
 * coefficients are updated last. setLoad() only stores values, which count from the next
 * updateCoefficients().
 */
#include "models/herbert/DiezelHerbertPowerAmpReactive.h"

#include "models/herbert/DiezelHerbertPowerAmpFormulas.h"

#include <cmath>

namespace Ferrox
{

DiezelHerbertPowerAmpReactive::DiezelHerbertPowerAmpReactive (double rsource, int variant, float rate)
    : PowerAmpFilter<double, 9, 5, TDFII> (rate, variant), sourceResistance (rsource)
{
    // The load must be in place before the first coefficients are computed from it.
    setLoad (SpeakerLoad::typical());
    updateCoefficients();
}

void DiezelHerbertPowerAmpReactive::setLoad (const SpeakerLoad& load) noexcept
{
    R0 = load.R0;
    R1 = load.R1;
    R2 = load.R2;
    R3 = load.R3;
    R4 = load.R4;
    RP = load.RP;
    RX = load.RX;
    C1 = load.C1;
    L1 = load.L1;
    L2 = load.L2;
    L3 = load.L3;
}

SpeakerLoad DiezelHerbertPowerAmpReactive::getLoad() const noexcept
{
    return { R0, R1, R2, R3, R4, RP, RX, C1, L1, L2, L3 };
}

float DiezelHerbertPowerAmpReactive::masterPosition (float p) noexcept
{
    // The middle position gives 0.5 / 3.25 = 0.154, well below half; 0 and 1 land on the limits
    // 0.005 and 0.995.
    float m = p / (p * -4.5f + 5.5f);
    if (std::isnan (m) || !(m < 0.995f))
        m = 0.995f;
    if (!(0.005f < m))
        m = 0.005f;
    return m;
}

float DiezelHerbertPowerAmpReactive::presenceDeepTaper (float p) noexcept
{
    // Two straight lines meet at 0.9: the lower half rises by 1.8 per unit, the upper by about
    // 0.2, so 0.25 gives 0.45 and 0.75 gives 0.95.
    return p <= 0.5f ? (p + p) * 0.9f : (p - 0.5f) * 0.20000004768371582f + 0.9f;
}

DiezelHerbertPowerAmpReactive::Resistances DiezelHerbertPowerAmpReactive::getResistances() const noexcept
{
    // A presence that is not a number is taken as presence 1 rather than
    // spreading into every coefficient.
    const float presence = std::isnan (parameters[3]) ? 1.0f : parameters[3];
    const float t3 = presenceDeepTaper (presence);
    float t4 = presenceDeepTaper (parameters[4]);
    if (std::isnan (t4) || !(t4 < 0.995f))
        t4 = 0.995f;
    if (!(t4 > 0.005f))
        t4 = 0.005f;

    const float master = 0.5f <= parameters[0] ? masterPosition (parameters[2]) : masterPosition (parameters[1]);
    const double r = static_cast<double> (master) * 1000000.0;

    Resistances out;
    out.presence = (1.0 - static_cast<double> (t3)) * 22000.0 + 1500.0;
    out.deep = (1.0 - static_cast<double> (t4)) * 22000.0 + 270.0;
    // The master resistance in parallel with 1 M: position 0.5 gives r = 153846 and 133333 here.
    // The lower limit on the position keeps the result at about 4975 or more, so the front
    // filter's numerator, which it multiplies, is not brought to 0.
    out.master = r * 1000000.0 / (r + 1000000.0);
    return out;
}

void DiezelHerbertPowerAmpReactive::updateCoefficients()
{
    const auto r = getResistances();
    const auto load = computeLoadPolynomials (R1, R2, R3, R4, C1, L1, L2, L3);
    if (getVariant() == 2)
        HerbertPowerAmp::computeModeTwoCoefficients (r.presence, r.deep, load, analogDenominator, analogNumerator);
    else if (getVariant() == 0)
    {
        HerbertPowerAmp::computeModeZeroNumerator (r.master, r.presence, r.deep, load, analogNumerator);
        HerbertPowerAmp::computeModeZeroDenominator (
            r.master, sourceResistance, r.presence, r.deep, load, analogDenominator);
    }
    // Runs for the other variants too, on whatever analog arrays they already hold.
    updateDigitalCoefficients();
}

} // namespace Ferrox
