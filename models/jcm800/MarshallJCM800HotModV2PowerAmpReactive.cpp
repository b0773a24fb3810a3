/*
 * Turns the presence setting and the speaker load into analog coefficients, then into digital
 * ones.
 */
#include "models/jcm800/MarshallJCM800HotModV2PowerAmpReactive.h"

#include "models/jcm800/MarshallJCM800HotModV2PowerAmpFormulas.h"

namespace Ferrox
{

MarshallJCM800HotModV2PowerAmpReactive::MarshallJCM800HotModV2PowerAmpReactive (double K, int mode, float rate)
    : PowerAmpFilter<double, 8, 1, TDFII> (rate, mode), sourceResistance (K)
{
    updateCoefficients();
}

double MarshallJCM800HotModV2PowerAmpReactive::presenceResistance (float presence) noexcept
{
    float p = presence;
    // The negated test also catches NaN, which becomes 0.995. The result thus stays between about
    // 110 and 21890 ohms; a presence of 0.5 gives 11000.
    if (!(p < 0.995f))
        p = 0.995f;
    if (p < 0.005f)
        p = 0.005f;
    return (1.0 - static_cast<double> (p)) * 22000.0;
}

void MarshallJCM800HotModV2PowerAmpReactive::updateCoefficients()
{
    const MarshallJCM800HotModV2PowerAmpFormulas::Inputs inputs { presenceResistance (parameters[0]), sourceResistance,
        R1, R2, R3, R4, RP, RX, C1, L1, L2, L3 };
    // For a mode the formulas refuse, the digital coefficients stay as they were.
    if (MarshallJCM800HotModV2PowerAmpFormulas::compute (getMode(), inputs, analogDenominator, analogNumerator))
        updateDigitalCoefficients();
}

} // namespace Ferrox
