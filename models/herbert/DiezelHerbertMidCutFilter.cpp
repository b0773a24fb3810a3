/*
 * Turns the switch, level and intensity parameters into resistances, those into sixth-order analog
 * coefficients, and these into digital ones. updateCoefficients runs the whole chain, so it must
 * be called after a parameter or the source resistance changes.
 */
#include "models/herbert/DiezelHerbertMidCutFilter.h"

namespace Ferrox
{

DiezelHerbertMidCutFilter::DiezelHerbertMidCutFilter (float rate) : ParametricIIRFilter<double, 6, 3, TDFII> (rate)
{
    updateCoefficients();
}

float DiezelHerbertMidCutFilter::intensityResistance (float x) noexcept
{
    // 47 k (1 - x) / (1 + 17 x), in parallel with 10 k.
    const float q = -18.0f * x / (17.0f * x + 1.0f);
    // At x = 0 this is 47 k and the result about 8246 ohm; at x = 0.5 it is about 2474 ohm, giving
    // 1983; at x = 1 both reach 0.
    const float ri = (q + 1.0f) * 47.0f * 1000.0f;
    return ri * 10000.0f / (ri + 10000.0f);
}

DiezelHerbertMidCutFilter::Resistances DiezelHerbertMidCutFilter::getResistances() const noexcept
{
    const bool on = parameters[0] >= 0.5f;

    const float rp = intensityResistance (parameters[2]);

    // Level: a two-slope taper of a 47 k potentiometer.
    const float l = parameters[1];
    // The two slopes meet at 0.1 when l = 0.4. For l = 0.7 the taper is 0.55, so rb is 21151 ohm;
    // the added 1 ohm keeps rb above zero at full level.
    const float taper = l <= 0.4f ? l / 0.4f * 0.1f : (l - 0.4f) * (0.9f / 0.6f) + 0.1f;
    const double rb = (1.0 - static_cast<double> (taper)) * 47000.0 + 1.0;

    return { on, static_cast<double> (rp) + (on ? 1.0 : 25300.0), rb };
}

void DiezelHerbertMidCutFilter::computeCoefficients (
    bool on, double ra, double rb, double rs, double (&a)[7], double (&b)[7]) noexcept
{
    // Two zero low-order terms block DC in both networks, whose a[0] is not zero.
    b[0] = 0.0;
    b[1] = 0.0;
    b[2] = 5481990.201321038;
    // The on network depends on ra and rb and ignores rs; the off network depends on ra and rs and
    // ignores rb.
    if (on)
    {
        a[0] = 247421637787.127 + 240987.270436845 * rb;
        a[1] = 7296613408.85669 + 81649.1404697518 * ra + 59286.492862806 * rb + 0.0795257992441588 * ra * rb;
        a[2] = 41776580.1561807 + 2281.8240602976 * ra + 1283.778946346 * rb + 0.0194411978676631 * ra * rb;
        a[3] = 41041.2000162956 + 10.3929588350492 * ra + 1.90506180111389 * rb + 0.000393497783763029 * ra * rb;
        a[4] = 3.4354190416369 + 9.39475722446896e-05 * ra + 0.000218159157295855 * rb + 1.90728469778698e-08 * ra * rb;
        a[5] = 3.10026988407476e-05 + 1.25501099557235e-11 * ra + 6.30658961265275e-09 * rb
            + 1.24972186906668e-14 * ra * rb;
        a[6] = 4.14153628538874e-12 + 4.12408216792002e-15 * rb;
        b[3] = 0.785756589727687 + 1.80905676643594 * ra;
        b[4] = 0.596988732923861 + 2.59299674610137e-07 * ra;
        b[5] = 8.556889262134522e-08;
        // Without a sixth-order term the on response falls to zero at very high frequencies, while
        // the off network levels out at b[6] / a[6], about 0.013 with the default source
        // resistance.
        b[6] = 0.0;
    }
    else
    {
        a[0] = 258507052227.22125;
        a[1] = 10047376262.6396 + 85307.3272349831 * ra + 56871.5514899888 * rs;
        a[2] = 101447381.155522 + 3183.90194230108 * ra + 1362.46544728474 * rs + 0.0187676119916963 * ra * rs;
        a[3] = 130827.498247898 + 28.6853856947947 * ra + 2.21498263060432 * rs + 0.000420632508242566 * ra * rs;
        a[4] = 15.4710056673975 + 0.0013852776090575 * ra + 0.000505249922747889 * rs + 8.2601643090921e-08 * ra * rs;
        a[5] = 0.000457995018591467 + 8.62361105893249e-10 * ra + 2.73107369745799e-08 * rs
            + 5.25577940566231e-14 * ra * rs;
        a[6] = 2.84579164944772e-10 + 1.73440720386856e-14 * rs;
        b[3] = 266.11420293745 + 1.80905676643594 * ra;
        b[4] = 0.597026763560091 + 8.78176869693586e-05 * ra;
        b[5] = 2.89798366998884e-05 + 1.25501099557235e-11 * ra;
        b[6] = 4.141536285388744e-12;
    }
}

void DiezelHerbertMidCutFilter::updateCoefficients()
{
    const auto r = getResistances();
    computeCoefficients (r.on, r.ra, r.rb, sourceResistance, analogDenominator, analogNumerator);
    updateDigitalCoefficients();
}

} // namespace Ferrox
