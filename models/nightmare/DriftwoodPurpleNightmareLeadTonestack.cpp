/*
 * Turns four control positions into the coefficients of a fourth-order filter modelling a passive
 * resistor-capacitor tone and volume network. The controls are tapered and limited, then become
 * resistances, and these with four fixed capacitors give the numerator and denominator of the
 * analogue transfer function in closed form. The digital coefficients are updated from there.
 * Construction runs the same path once, so the parameters need their starting values before the
 * constructor's body.
 */
#include "models/nightmare/DriftwoodPurpleNightmareLeadTonestack.h"

namespace Ferrox
{

namespace
{
/** Below 0.995, else 0.995 (a value that is not a number included); then at
    least 0.005. */
float limitControl (float x) noexcept
{
    const float upper = x < 0.995f ? x : 0.995f;
    return upper < 0.005f ? 0.005f : upper;
}

// Maps 0 to 0 and 1 to 1 but bends the middle down: 0.5 gives 0.5 / 3.25, about 0.154. Over that
// range the divisor stays between 1 and 5.5.
float audioTaper (float x) noexcept
{
    return x / (5.5f - 4.5f * x);
}
} // namespace

DriftwoodPurpleNightmareLeadTonestack::DriftwoodPurpleNightmareLeadTonestack (float sampleRate)
    : ParametricIIRFilter<double, 4, 4, TDFII> (sampleRate)
{
    updateCoefficients();
}

void DriftwoodPurpleNightmareLeadTonestack::updateCoefficients()
{
    // The limit follows the taper, so it bounds the resistance itself: a parameter of 0.02 tapers
    // to about 0.0037 and is raised to 0.005.
    const double bass = limitControl (audioTaper (parameters[0]));
    const double middle = limitControl (parameters[1]);
    const double treble = limitControl (parameters[2]);
    const double volume = limitControl (audioTaper (parameters[3]));

    // The part of the middle pot not in Rmid counts here, so Rbass + Rmid does not change with
    // middle. Rbass stays at or above about 5125 ohms; at zero, a[4] and b[4] would vanish and the
    // filter would lose an order.
    const double Rbass = 1e6 * bass + 25000.0 * (1.0 - middle);
    const double Rmid = 25000.0 * middle;
    const double Rtu = 250000.0 * (1.0 - treble);
    const double Rtl = 250000.0 * treble;
    const double Rvu = 470000.0 + 500000.0 * (1.0 - volume);
    // The pot's lower part in parallel with 1 megohm: volume 0.5 gives 250k beside 1M, which is
    // 200k.
    const double Rvl = (500000.0 * volume) * 1e6 / (500000.0 * volume + 1e6);

    constexpr double Rs = sourceResistance;
    constexpr double Ct = 500e-12;
    constexpr double Cb = 47e-9;
    constexpr double Cm = 22e-9;
    constexpr double Cc = 47e-9;
    constexpr double Rsl = 47000.01;
    constexpr double Rgn = 1.1e6;

    const double L = Rtl + Rbass + Rmid + Rvu + Rvl;
    const double Lb = L - Rbass;
    const double Kc = Rgn * L + Rvl * (L - Rvl);
    const double Kv = Rgn * (Rvu + Rvl) + Rvu * Rvl;
    const double Rv = Rvu + Rvl;
    const double Rbm = Rbass + Rmid;
    const double Rtbm = Rtl + Rbass + Rmid;

    auto& a = analogDenominator;
    auto& b = analogNumerator;

    // Index k is the power of s: each term of a[k] or b[k] multiplies k capacitances and k + 1
    // resistances, with Kc and Kv counting as two. An edited term must keep that balance.
    a[0] = L;
    a[1] = Ct * ((Rs + Rtu) * L + Rtbm * Rv) + Cb * ((Rs + Rsl) * L + Rbm * (Rtl + Rv))
        + Cm * ((Rs + Rsl) * L + Rmid * (L - Rmid)) + Cc * Kc;
    a[2] = Ct * Cb
            * (Rs * ((Rsl + Rtu) * L + Rtl * (L - Rtl)) + Rtu * (Rsl * L + Rbm * (Rtl + Rv))
                + Rv * (Rsl * Rtbm + Rtl * Rbm))
        + Ct * Cm
            * (Rs * ((Rsl + Rtu) * L + (Rtl + Rbass) * (Rmid + Rv)) + Rtu * (Rsl * L + Rmid * (L - Rmid))
                + Rv * (Rsl * Rtbm + Rmid * (Rtl + Rbass)))
        + Ct * Cc * ((Rs + Rtu) * Kc + Rtbm * Kv) + Cb * Cm * Rbass * ((Rs + Rsl) * Lb + Rmid * (Rtl + Rv))
        + Cb * Cc * ((Rs + Rsl) * Kc + Rbm * (Rgn * (Rtl + Rv) + Rvl * (Rtl + Rvu)))
        + Cm * Cc * ((Rs + Rsl) * Kc + Rmid * (Rgn * (L - Rmid) + Rvl * (L - Rmid - Rvl)));
    a[3] = Ct * Cb * Cm * Rbass
            * (Rs * ((Rsl + Rtu) * Lb + Rtl * (Lb - Rtl)) + Rtu * (Rsl * Lb + Rmid * (Lb - Rmid))
                + Rv * (Rsl * (Rtl + Rmid) + Rtl * Rmid))
        + Ct * Cb * Cc
            * (Rs * ((Rsl + Rtu) * Kc + Rtl * (Rgn * (L - Rtl) + Rvl * (L - Rtl - Rvl)))
                + Rtu * (Rsl * Kc + Rbm * (Rgn * (Rtl + Rv) + Rvl * (Rtl + Rvu))) + (Rsl * Rtbm + Rtl * Rbm) * Kv)
        + Ct * Cm * Cc
            * (Rs * ((Rsl + Rtu) * Kc + (Rtl + Rbass) * (Rgn * (Rmid + Rv) + Rvl * (Rmid + Rvu)))
                + Rtu * (Rsl * Kc + Rmid * (Rgn * (L - Rmid) + Rvl * (L - Rmid - Rvl)))
                + (Rsl * Rtbm + Rmid * (Rtl + Rbass)) * Kv)
        + Cb * Cm * Cc * Rbass
            * ((Rs + Rsl) * (Rgn * Lb + Rvl * (Lb - Rvl)) + Rmid * (Rgn * (Lb - Rmid) + Rvl * (Lb - Rmid - Rvl)));
    a[4] = Ct * Cb * Cm * Cc * Rbass
        * (Rsl * Rgn * ((Rs + Rtu) * (Rtl + Rmid + Rv) + (Rtl + Rmid) * Rv)
            + Rgn * (Rs * Rtl * (Rmid + Rv) + Rs * Rtu * (Rtl + Rmid + Rv) + Rtl * Rmid * Rv + Rtu * Rmid * (Rtl + Rv))
            + Rsl * Rvl * ((Rs + Rtu) * (Rtl + Rmid + Rvu) + (Rtl + Rmid) * Rvu)
            + Rvl
                * (Rs * Rtl * (Rmid + Rvu) + Rs * Rtu * (Rtl + Rmid + Rvu) + Rtl * Rmid * Rvu + Rtu * Rmid * Rvu
                    + Rtu * Rtl * Rmid));

    // No constant or first-order term, so the gain at DC is zero.
    b[0] = 0.0;
    b[1] = 0.0;
    b[2] = Cc * Rgn * Rvl * ((Ct + Cb) * Rbass + (Ct + Cb + Cm) * Rmid + Ct * Rtl);
    b[3] = Cc * Rgn * Rvl
        * (Ct * (Cb + Cm) * Rsl * Rtbm + (Ct + Cb) * Cm * Rbass * Rmid + Ct * (Cb + Cm) * Rmid * (Rtu + Rtl)
            + Ct * Cb * Rbass * (Rtu + Rtl));
    b[4] = Cc * Rgn * Ct * Cb * Cm * Rvl * Rbass * (Rmid * (Rtu + Rtl + Rsl) + Rtl * Rsl);

    // Comes last, once all ten analogue coefficients hold the new settings.
    updateDigitalCoefficients();
}

} // namespace Ferrox
