/*
 * Models the grid voltage of a linearised triode stage as a second-order filter, recomputed from
 * parameter 0. Entry k of the analog arrays belongs to the k-th power of s; at DC the gain is 1e6
 * / 1005000, about 0.995.
 */
#include "models/nightmare/DriftwoodPurpleNightmareInputFilter.h"

namespace Ferrox
{

DriftwoodPurpleNightmareInputFilter::DriftwoodPurpleNightmareInputFilter (float sampleRate)
    : ParametricIIRFilter<double, 2, 1, TDFII> (sampleRate)
{
    updateCoefficients();
}

int DriftwoodPurpleNightmareInputFilter::channelOf (float parameter) noexcept
{
    const float twice = 2.0f * parameter;
    // A value that is not a number, or below 0, is the clean channel.
    if (!(twice >= 1.0f))
        return 0;
    return 1;
}

void DriftwoodPurpleNightmareInputFilter::updateCoefficients()
{
    constexpr double plateResistors[] = { 500000.0, 100000.0 };
    constexpr double cathodeCapacitors[] = { 1e-6, 2.3e-5 };
    // The tables list the lead values first, so the index is reversed: clean, channel 0, reads
    // entry 1, 100 kOhm and 23 uF.
    const int table = channelOf (parameters[0]) == 0 ? 1 : 0;
    const double plateResistor = plateResistors[table];
    const double Ck = cathodeCapacitors[table];

    constexpr double Rs = sourceResistance;
    constexpr double Rg = 1e6;
    constexpr double Rgs = 33000.0;
    constexpr double Cgp = 2.4e-12;
    constexpr double gm = 1.6e-3;
    constexpr double rp = 62500.0;
    constexpr double mu = gm * rp;
    constexpr double Rk = 1800.0;

    const double RL = plateResistor * 220000.0 / (plateResistor + 220000.0);
    // With mu = 100 this is 62500 + 101 * 1800 = 244300 Ohm.
    constexpr double rpk = rp + (mu + 1.0) * Rk;
    constexpr double G = Rgs * (Rs + Rg) + Rs * Rg;
    const double RkCk = Rk * Ck;

    analogDenominator[0] = (Rs + Rg) * (RL + rpk);
    analogDenominator[1] = RkCk * (Rs + Rg) * (RL + rp) + Cgp * (G * ((mu + 1.0) * RL + rpk) + RL * rpk * (Rs + Rg));
    // The highest power has rp in place of rpk, because Ck bypasses Rk at high frequencies.
    analogDenominator[2] = RkCk * Cgp * (G * ((mu + 1.0) * RL + rp) + RL * rp * (Rs + Rg));
    analogNumerator[0] = Rg * (RL + rpk);
    analogNumerator[1] = Rg * (RkCk * (RL + rp) + Cgp * RL * rpk);
    analogNumerator[2] = Rg * RkCk * Cgp * RL * rp;

    updateDigitalCoefficients();
}

} // namespace Ferrox
