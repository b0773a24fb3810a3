/*
 * Maps the six controls and the speaker load to element values, has the network code turn them
 * into analog coefficients for this filter's section, and hands those to the digital update. Each
 * control passes through its taper or limit first, which keeps the resistances derived from them
 * above zero. updateCoefficients() runs the whole chain, and the constructor calls it once so the
 * filter starts with valid coefficients.
 */
#include "models/nightmare/DriftwoodPurpleNightmarePowerAmpReactive.h"

namespace Ferrox
{

namespace
{
/** Upper limit first, so a value that is not a number gives the upper limit. */
float limit (float x, float low, float high) noexcept
{
    const float upper = x < high ? x : high;
    return upper > low ? upper : low;
}
} // namespace

DriftwoodPurpleNightmarePowerAmpReactive::DriftwoodPurpleNightmarePowerAmpReactive (
    double resistance, int section, float sampleRate)
    : PowerAmpFilter<double, 10, 6, TDFII> (sampleRate, section), sourceResistance (resistance)
{
    // Has to wait for the constructor body, since the network inputs read sourceResistance, which
    // is initialised after the base class.
    updateCoefficients();
}

float DriftwoodPurpleNightmarePowerAmpReactive::masterPosition (float x) noexcept
{
    // Two straight lines meeting at 0.1 for a control of 0.5; 0.75 gives 0.55, and 1 gives 1.0,
    // limited to 0.995.
    const float t = x <= 0.5f ? (x + x) * 0.1f : (x - 0.5f) * 1.8f + 0.1f;
    return limit (t, 0.005f, 0.995f);
}

float DriftwoodPurpleNightmarePowerAmpReactive::sharpPosition (float x) noexcept
{
    return limit (x, 0.005f, 0.995f);
}

float DriftwoodPurpleNightmarePowerAmpReactive::rumblePosition (float x) noexcept
{
    return limit (x, 0.1f, 0.9f);
}

double DriftwoodPurpleNightmarePowerAmpReactive::sharpCapacitor (float x) noexcept
{
    // Switch position: the integer part of 3x, 3 taken as 2. Positions 0 and
    // 1 have their own capacitors; every other one (a value that is not a
    // number or is negative included) has 22 nF.
    const float t = 3.0f * x;
    // Truncation is towards zero, so x = -0.2 (t = -0.6) is still position 0, while x = -0.5 falls
    // through to the last return.
    if (t > -1.0f && t < 1.0f)
        return 1e-8;
    if (t >= 1.0f && t < 2.0f)
        return 1e-12;
    return 2.2e-8;
}

double DriftwoodPurpleNightmarePowerAmpReactive::sharpGain (float sharp) noexcept
{
    const double s = sharpPosition (sharp);
    // Continuous at 0.9, where both branches give 1; a position of 0.95 gives 0.95.
    return s < 0.9 ? 1.0 : 1.0 - (s - 0.9);
}

DriftwoodPurpleNightmarePowerAmpNetwork::Inputs DriftwoodPurpleNightmarePowerAmpReactive::getNetworkInputs (
    const SpeakerLoad& load) const noexcept
{
    const float select = parameters[0];
    // Both masters share one taper. A select value that is not a number fails the comparison and
    // picks Master 1.
    const double master = masterPosition (0.5f <= select ? parameters[2] : parameters[1]);
    const double sharp = sharpPosition (parameters[3]);
    const double rumble = rumblePosition (parameters[4]);

    DriftwoodPurpleNightmarePowerAmpNetwork::Inputs in {};
    in.R1 = load.R1;
    in.R2 = load.R2;
    in.R3 = load.R3;
    in.R4 = load.R4;
    in.RP = load.RP;
    in.RX = load.RX;
    in.C1 = load.C1;
    in.L1 = load.L1;
    in.L2 = load.L2;
    in.L3 = load.L3;
    in.Rsrc = sourceResistance;
    // The two parts add up to 1 MOhm: a control of 0.5 tapers to 0.1, hence 100 kOhm below the
    // wiper and 900 kOhm above.
    in.RmA = master * 1000000.0;
    in.RmB = (1.0 - master) * 1000000.0;
    // More Sharp or Rumble means less resistance: Rsh runs from 4975 down to 25 ohm, Rru from 900
    // down to 100 ohm.
    in.Rsh = (1.0 - sharp) * 5000.0;
    in.Rru = (1.0 - rumble) * 1000.0;
    in.Csh = sharpCapacitor (parameters[5]);
    return in;
}

DriftwoodPurpleNightmarePowerAmpNetwork::Coefficients DriftwoodPurpleNightmarePowerAmpReactive::computeCoefficients (
    const DriftwoodPurpleNightmarePowerAmpNetwork::Inputs& inputs) const noexcept
{
    // Unqualified, masterToDrive is the class constant; qualified, it is the network function.
    // Every section other than 0 gets the output stage view.
    auto c = section == masterToDrive ? DriftwoodPurpleNightmarePowerAmpNetwork::masterToDrive (inputs)
                                      : DriftwoodPurpleNightmarePowerAmpNetwork::outputStageLoad (inputs);
    const double g = sharpGain (parameters[3]);
    // The denominator stays as it is, so this changes the level and leaves the poles alone.
    for (auto& b : c.numerator)
        b *= g;
    return c;
}

void DriftwoodPurpleNightmarePowerAmpReactive::updateCoefficients()
{
    const auto c = computeCoefficients (getNetworkInputs());
    for (int k = 0; k <= order; ++k)
    {
        analogDenominator[k] = c.denominator[k];
        analogNumerator[k] = c.numerator[k];
    }
    updateDigitalCoefficients();
}

} // namespace Ferrox
