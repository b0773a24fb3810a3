/*
 * Turns the control and source resistances into the analog numerator and denominator arrays of the
 * two load filters. A feedback polynomial mixes the shunt's p and q with a row of fixed constants,
 * is multiplied by that row's scale, and is then joined with the speaker load's polynomials. The
 * feedback side brings degree 5, which leaves degree 4 for the load in arrays of ten coefficients.
 * No state is kept between calls.
 */
#include "models/herbert/DiezelHerbertPowerAmpFormulas.h"

namespace Ferrox::HerbertPowerAmp
{

namespace
{
// Presence capacitor, deep capacitor and deep inductor.
constexpr double Cp = 1e-6;
constexpr double Cd = 2.2e-6;
constexpr double Ld = 1.3;

/** F_X = U_X F_P + V_X F_Q with U_X = 1 + u1 s + u2 s^2 and
    V_X = v0 + v1 s + v2 s^2 (the rest of the circuit with the shunt removed
    and with the feedback node grounded), scaled by S_X. */
struct FeedbackConstants
{
    double scale, u1, u2, v0, v1, v2;
};

// Rows follow the order of the Feedback enum, because constantsOf() uses the enumerator's value as
// the index; reordering one alone would swap constants without a compile error.
constexpr FeedbackConstants feedbackConstants[9] = {
    { 6.074297976133094e27, 0.0001340512506137665, 1.8725395871096473e-12, 4273.574979841965, 0.5720551106325269,
        6.706973770771977e-09 },
    { 6.296553061862397e26, 0.00013405127352186273, 1.8725448491973674e-12, 4274.113445687151, 0.5721271889604121,
        6.707818842244264e-09 },
    { 2.3140173699614026e28, 0.00013405124933393975, 1.8725067775863157e-12, 4273.57665428168, 0.5720553347708212,
        6.7069763986475515e-09 },
    { 4.155046458536111e29, 1.43738918831727e-07, 2.8376525079438824e-15, 4279.651692617664, 0.0006143778821510735,
        1.0165021664867703e-11 },
    { 1.5270023373542625e31, 1.4373889607001326e-07, 2.837594352483256e-15, 4279.113509287442, 0.0006143006216732617,
        1.0163743372706426e-11 },
    { 1.110708270658515e35, 1.6822601280821388e-07, 2.3353811521305696e-15, 146.48630584712987, 0.00011781809898689724,
        8.365788249503457e-12 },
    { 1.6518209985048235e35, 8.164833172163393e-07, 5.770981884707877e-14, 3619.4555709216347, 0.002911107439479991,
        2.0670600374355167e-10 },
    { 1.3833734242629268e22, 0.0001731426944238634, 1.7697813833434806e-12, 3088.7149074389044, 0.4054684514641379,
        2.2546316328592268e-08 },
    { 3.678349118062077e23, 0.00013164995862361857, 7.789694992563977e-12, 4268.482507823569, 0.5603414508670452,
        3.115812230927211e-08 },
};

const FeedbackConstants& constantsOf (Feedback x) noexcept
{
    return feedbackConstants[static_cast<int> (x)];
}

/** factor S_X F_X. */
void scaled (Feedback x, const ShuntPolynomials& shunt, double factor, double (&out)[6]) noexcept
{
    // F_X is normalised to 1 at s^0, so its scale has to be put back before polynomials are added
    // together or paired as numerator and denominator.
    double f[6];
    computeFeedbackPolynomial (x, shunt, f);
    const double s = factor * getFeedbackScale (x);
    for (int k = 0; k < 6; ++k)
        out[k] = s * f[k];
}
} // namespace

ShuntPolynomials computeShuntPolynomials (double rp, double rd) noexcept
{
    // F_P = (1 + s Cp Rp)(1 + s Cd Rd + s^2 Ld Cd); F_Q = s Cp (1 + s Cd Rd + s^2 Ld Cd) + s Cd (1 + s Cp Rp).
    ShuntPolynomials p;
    // The literals are products of the parts above: 2.86e-6 is Ld Cd, 2.2e-12 is Cp Cd and
    // 2.86e-12 is Cp Ld Cd. A changed part value must be carried into them by hand. With rp = 3700
    // and rd = 2470, p[1] is 0.0037 + 0.005434 = 0.009134.
    p.p[0] = 1.0;
    p.p[1] = 1e-6 * rp + 2.2e-6 * rd;
    p.p[2] = 2.86e-6 + 2.2e-12 * rp * rd;
    p.p[3] = 2.86e-12 * rp;
    p.q[0] = 0.0;
    p.q[1] = Cp + Cd;
    p.q[2] = 2.2e-12 * (rp + rd);
    p.q[3] = Cp * Ld * Cd;
    return p;
}

double getFeedbackScale (Feedback x) noexcept
{
    return constantsOf (x).scale;
}

void computeFeedbackPolynomial (Feedback x, const ShuntPolynomials& shunt, double (&f)[6]) noexcept
{
    const auto& c = constantsOf (x);
    const double u[3] = { 1.0, c.u1, c.u2 };
    const double v[3] = { c.v0, c.v1, c.v2 };
    // Multiplies degree 2 by degree 3; the index test keeps k - i inside the four shunt entries.
    // For k = 5 only i = 2 is left, giving u2 p[3] + v2 q[3]. f[0] is 1 because p[0] is 1 and q[0]
    // is 0.
    for (int k = 0; k < 6; ++k)
    {
        double sum = 0.0;
        for (int i = 0; i < 3; ++i)
            if (k - i >= 0 && k - i <= 3)
                sum += u[i] * shunt.p[k - i] + v[i] * shunt.q[k - i];
        f[k] = sum;
    }
}

void computeModeTwoCoefficients (
    double rp, double rd, const SpeakerLoadPolynomials& load, double (&a)[10], double (&b)[10]) noexcept
{
    const auto shunt = computeShuntPolynomials (rp, rd);
    double xb[6], xa[6], ya[6];
    // The numerator has no part that multiplies the load denominator, so zeros take its place.
    const double none[6] = {};
    scaled (Feedback::A, shunt, 1.0, xb);
    scaled (Feedback::B, shunt, 1.0, xa);
    scaled (Feedback::C, shunt, 1.0, ya);
    combineWithLoad<5> (xb, none, load, b);
    combineWithLoad<5> (xa, ya, load, a);
}

void computeModeZeroNumerator (
    double rm, double rp, double rd, const SpeakerLoadPolynomials& load, double (&b)[10]) noexcept
{
    const auto shunt = computeShuntPolynomials (rp, rd);
    double xb[6], yb[6];
    scaled (Feedback::D, shunt, rm, xb);
    scaled (Feedback::E, shunt, rm, yb);
    combineWithLoad<5> (xb, yb, load, b);
}

ModeZeroGains computeModeZeroGains (double rm, double rsource) noexcept
{
    // With rm = 500000 and rsource = 62670.59 the gains are about 3.558 and 1.413e11. At rm = 0
    // the open gain vanishes, while the grounded one stays at 1 or more for any source resistance
    // that is not negative.
    return { 1.0 + (rsource + rm) / 220000.0, rm * (220000.0 + rsource) };
}

void computeModeZeroDenominator (
    double rm, double rsource, double rp, double rd, const SpeakerLoadPolynomials& load, double (&a)[10]) noexcept
{
    const auto shunt = computeShuntPolynomials (rp, rd);
    const auto gains = computeModeZeroGains (rm, rsource);
    const double g0 = gains.grounded;
    const double g1 = gains.open;
    double f[6], g[6], h[6], i[6];
    scaled (Feedback::F, shunt, g0, f);
    scaled (Feedback::G, shunt, g0, g);
    scaled (Feedback::H, shunt, g1, h);
    scaled (Feedback::I, shunt, g1, i);
    double xa[6], ya[6];
    for (int k = 0; k < 6; ++k)
    {
        xa[k] = f[k] + h[k];
        ya[k] = g[k] + i[k];
    }
    combineWithLoad<5> (xa, ya, load, a);
}

} // namespace Ferrox::HerbertPowerAmp
