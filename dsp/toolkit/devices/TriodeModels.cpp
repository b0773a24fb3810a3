/*
 * Evaluates closed-form plate- and grid-current laws of a triode and their partial derivatives by
 * grid, cathode and plate voltage. The laws see only voltages relative to the cathode, so a
 * cathode derivative is minus the sum of the other two. Plate laws first reduce the voltages to a
 * small record of shared terms; single methods then use what they need, while the combined methods
 * deliver current and slopes in one call. The grid laws can also solve for the grid voltage behind
 * a series resistance. A change to a law has to be carried into its derivatives, its combined
 * method and, where it has one, its solver.
 */
#include "dsp/toolkit/devices/TriodeModels.h"

#include <cmath>

namespace Ferrox
{

namespace
{
// Intermediate terms of the Koren law shared by its single evaluations.
struct KorenTerms
{
    double e1 = 0.0; // (Vpk / kP) log(1 + exp(u))
    double log1pe = 0.0;
    double sigma = 0.0; // exp(u) / (1 + exp(u))
    double s = 0.0;     // knee square root
    double vgkc = 0.0;  // Vgk + vct
    double vpk = 0.0;
};

// Takes the knee root s from the caller because the two laws built on these terms differ only in
// how they form it.
KorenTerms korenTerms (double mu, double kP, double vct, double s, double vgk, double vpk)
{
    KorenTerms t;
    t.s = s;
    t.vgkc = vgk + vct;
    t.vpk = vpk;
    // With mu 100, kP 600, s 250 and vgkc -20, u is 600 * (0.01 - 0.08) = -42. Then 1 + e rounds
    // to 1, so log1pe and e1 come out as exactly 0 and the callers report a cut-off tube.
    const double u = kP * (1.0 / mu + t.vgkc / s);
    const double e = std::exp (u);
    t.log1pe = std::log (1.0 + e);
    t.sigma = e / (1.0 + e);
    t.e1 = (vpk / kP) * t.log1pe;
    return t;
}

KorenTerms korenPlateTerms (const KorenTriodeParameters& p, double vg, double vk, double vp)
{
    const double vpk = vp - vk;
    return korenTerms (p.mu, p.kP, p.vct, std::sqrt (p.kVB + vpk * vpk), vg - vk, vpk);
}

// The extra kVB2 * vpk under the root is the whole difference from korenPlateTerms; with kVB2 = 0
// both give the same terms.
KorenTerms cohenTerms (const CohenTriodePlateParameters& p, double vg, double vk, double vp)
{
    const double vpk = vp - vk;
    return korenTerms (p.mu, p.kP, p.vct, std::sqrt (vpk * vpk + p.kVB + p.kVB2 * vpk), vg - vk, vpk);
}

// The current 2 e1^ex / kG1 of both laws, and its derivative by e1.
double korenCurrent (double ex, double kG1, double e1)
{
    return 2.0 * std::pow (e1, ex) / kG1;
}

// First factor of the chain rule: each derivative method multiplies it by the derivative of e1 by
// its own voltage. Callers rule out e1 <= 0 beforehand, since pow with a fractional exponent gives
// NaN for a negative base.
double korenSlope (double ex, double kG1, double e1)
{
    return 2.0 * ex * std::pow (e1, ex - 1.0) / kG1;
}

// exp(u) bounded for very large |u| so that the combined evaluation stays finite.
double boundedExp (double u)
{
    // Above 400 the exponential continues as its tangent, so value and slope join without a step:
    // u = 401 gives 2 * exp(400). A plain exp would overflow near u = 710 and turn e / (1 + e)
    // into infinity over infinity, which is NaN.
    constexpr double expOf400 = 5.221469689764144e173;
    constexpr double expOfMinus401 = 7.04551520987685e-175;
    if (u > 400.0)
        return (u - 399.0) * expOf400;
    // Equals exp(-401) at u = -401 and shrinks as a reciprocal below that, staying positive.
    // Values this small vanish when added to 1, so the current still ends at zero.
    if (u < -400.0)
        return expOfMinus401 * (-1.0 / (u + 400.0));
    return std::exp (u);
}
} // namespace

//==============================================================================
KorenTriodePlateCurrentModel::KorenTriodePlateCurrentModel (const KorenTriodeParameters& p)
    : ParameterRecordModel (p), inverseMu (1.0 / p.mu), inverseKG1 (1.0 / p.kG1), inverseKP (1.0 / p.kP)
{
}

double KorenTriodePlateCurrentModel::getCurrent (double vg, double vk, double vp) const
{
    const auto& p = parameters;
    const auto t = korenPlateTerms (p, vg, vk, vp);
    // Catches a plate at or below the cathode as well as deep cut-off, where log1pe is 0. Written
    // as a negated comparison so that a NaN in e1 also returns zero; e1 <= 0 would let it through.
    if (!(t.e1 > 0.0))
        return 0.0;
    return korenCurrent (p.ex, p.kG1, t.e1);
}

double KorenTriodePlateCurrentModel::getGridDerivative (double vg, double vk, double vp) const
{
    const auto& p = parameters;
    const auto t = korenPlateTerms (p, vg, vk, vp);
    if (!(t.e1 > 0.0))
        return 0.0;
    const double factor = korenSlope (p.ex, p.kG1, t.e1);
    // The derivative of e1 by grid voltage is sigma * vpk / s: the kP inside u cancels the 1 / kP
    // in front of the logarithm.
    return factor * t.sigma * t.vpk / t.s;
}

double KorenTriodePlateCurrentModel::getPlateDerivative (double vg, double vk, double vp) const
{
    const auto& p = parameters;
    const auto t = korenPlateTerms (p, vg, vk, vp);
    if (!(t.e1 > 0.0))
        return 0.0;
    const double factor = korenSlope (p.ex, p.kG1, t.e1);
    const double s3 = t.s * t.s * t.s;
    // The first term comes from vpk standing in front of the logarithm, the second from s growing
    // with vpk, which pulls u down when vgkc is positive and up when it is negative.
    return factor * (t.log1pe / p.kP - t.sigma * t.vpk * t.vpk * t.vgkc / s3);
}

double KorenTriodePlateCurrentModel::getCathodeDerivative (double vg, double vk, double vp) const
{
    const auto& p = parameters;
    const auto t = korenPlateTerms (p, vg, vk, vp);
    if (!(t.e1 > 0.0))
        return 0.0;
    const double factor = korenSlope (p.ex, p.kG1, t.e1);
    const double s3 = t.s * t.s * t.s;
    // Raising the cathode lowers vgk and vpk by the same amount, so this is the negated sum of the
    // grid and plate slopes, gathered by common factors.
    return factor * (t.sigma * t.vpk * (t.vgkc * t.vpk / s3 - 1.0 / t.s) - t.log1pe / p.kP);
}

// Computes the exponential, logarithm and root once for all four results and uses the reciprocals
// stored by the constructor in place of divisions. For u between -400 and 400 it matches the
// single methods up to rounding. Note the output order: the cathode derivative comes before the
// plate derivative.
void KorenTriodePlateCurrentModel::getCurrentAndDerivatives (double vg, double vk, double vp, double& current,
    double& derivativeVg, double& derivativeVk, double& derivativeVp) const
{
    const auto& p = parameters;
    const double vgkc = (vg - vk) + p.vct;
    const double vpk = vp - vk;
    const double inverseS = 1.0 / std::sqrt (p.kVB + vpk * vpk);
    const double u = (vgkc * inverseS + inverseMu) * p.kP;
    const double e = boundedExp (u);
    const double log1pe = std::log (1.0 + e);
    const double e1 = vpk * inverseKP * log1pe;

    // Same cut-off test as in the single methods. All four outputs are written before returning,
    // so the caller is not left with values from an earlier call.
    if (!(e1 > 0.0))
    {
        current = derivativeVg = derivativeVk = derivativeVp = 0.0;
        return;
    }

    current = 2.0 * std::pow (e1, p.ex) * inverseKG1;
    const double factor = 2.0 * p.ex * std::pow (e1, p.ex - 1.0) * inverseKG1;
    const double sigma = e / (1.0 + e);
    const double inverseS3 = inverseS * inverseS * inverseS;
    derivativeVg = factor * sigma * vpk * inverseS;
    derivativeVp = factor * (log1pe * inverseKP - sigma * vpk * vpk * vgkc * inverseS3);
    derivativeVk = factor * (sigma * vpk * (vgkc * vpk * inverseS3 - inverseS) - log1pe * inverseKP);
}

//==============================================================================
double CohenTriodePlateCurrentModel::getCurrent (double vg, double vk, double vp) const
{
    const auto t = cohenTerms (parameters, vg, vk, vp);
    if (!(t.e1 > 0.0))
        return 0.0;
    return korenCurrent (parameters.ex, parameters.kG1, t.e1);
}

double CohenTriodePlateCurrentModel::getGridDerivative (double vg, double vk, double vp) const
{
    const auto& p = parameters;
    const auto t = cohenTerms (p, vg, vk, vp);
    if (!(t.e1 > 0.0))
        return 0.0;
    const double factor = korenSlope (p.ex, p.kG1, t.e1);
    return factor * t.sigma * t.vpk / t.s;
}

double CohenTriodePlateCurrentModel::getPlateDerivative (double vg, double vk, double vp) const
{
    const auto& p = parameters;
    const auto t = cohenTerms (p, vg, vk, vp);
    if (!(t.e1 > 0.0))
        return 0.0;
    const double factor = korenSlope (p.ex, p.kG1, t.e1);
    const double s3 = t.s * t.s * t.s;
    // Here the derivative of s by vpk is (2 vpk + kVB2) / (2 s), which replaces the vpk / s of the
    // Koren law; this is where the factor 2 s3 comes from.
    return factor * (t.log1pe / p.kP - t.sigma * t.vpk * t.vgkc * (2.0 * t.vpk + p.kVB2) / (2.0 * s3));
}

double CohenTriodePlateCurrentModel::getCathodeDerivative (double vg, double vk, double vp) const
{
    const auto& p = parameters;
    const auto t = cohenTerms (p, vg, vk, vp);
    if (!(t.e1 > 0.0))
        return 0.0;
    const double factor = korenSlope (p.ex, p.kG1, t.e1);
    const double s3 = t.s * t.s * t.s;
    return factor * (t.sigma * t.vpk * (t.vgkc * (2.0 * t.vpk + p.kVB2) / (2.0 * s3) - 1.0 / t.s) - t.log1pe / p.kP);
}

// Builds on the single methods, so the shared terms are worked out anew for each output, and the
// cut-off rule stays in one form.
void CohenTriodePlateCurrentModel::getCurrentAndDerivatives (double vg, double vk, double vp, double& current,
    double& derivativeVg, double& derivativeVk, double& derivativeVp) const
{
    current = getCurrent (vg, vk, vp);
    derivativeVg = getGridDerivative (vg, vk, vp);
    derivativeVk = getCathodeDerivative (vg, vk, vp);
    derivativeVp = getPlateDerivative (vg, vk, vp);
}

//==============================================================================
namespace
{
struct FerroxTerms
{
    double vgk, vpk, d, k, h;
};

FerroxTerms ferroxTerms (const FerroxTriodePlateParameters& p, double vg, double vk, double vp)
{
    FerroxTerms t;
    t.vgk = vg - vk;
    t.vpk = vp - vk;
    // The conduction test rests on d. With gain 0.16, mu 110, offset 50.5 and vpk 200, vgk = -2
    // gives 0.64 - 220 + 50.5 + 200 = 31.14 and the tube conducts; vgk = -3 gives -78.06 and it is
    // cut off.
    t.d = p.quadraticGridGain * t.vgk * t.vgk + p.mu * t.vgk + p.offsetVoltage + t.vpk;
    t.k = p.perveanceSlope * t.vgk + p.perveance;
    t.h = 1.0 / (p.kneeVoltage + t.vpk);
    return t;
}
} // namespace

double FerroxTriodePlateCurrentModel::getCurrent (double vg, double vk, double vp) const
{
    const auto t = ferroxTerms (parameters, vg, vk, vp);
    // Must come before the square root, which would return NaN for a negative d.
    if (t.d <= 0.0)
        return 0.0;
    const double knee = t.vpk / (t.vpk + parameters.kneeVoltage);
    // d * sqrt(d) is d to the power 1.5 without a call to pow. The knee factor runs from 0 at vpk
    // = 0 towards 1 for large vpk; it is one half at vpk = kneeVoltage.
    return knee * t.k * (t.d * std::sqrt (t.d));
}

double FerroxTriodePlateCurrentModel::getGridDerivative (double vg, double vk, double vp) const
{
    const auto& p = parameters;
    const auto t = ferroxTerms (p, vg, vk, vp);
    if (t.d <= 0.0)
        return 0.0;
    const double knee = t.vpk / (t.vpk + p.kneeVoltage);
    const double r = std::sqrt (t.d);
    // Product rule over the two factors that depend on the grid: k with slope perveanceSlope, and
    // d with slope 2 * quadraticGridGain * vgk + mu.
    return knee * (p.perveanceSlope * (t.d * r) + 1.5 * t.k * r * (2.0 * p.quadraticGridGain * t.vgk + p.mu));
}

double FerroxTriodePlateCurrentModel::getPlateDerivative (double vg, double vk, double vp) const
{
    const auto t = ferroxTerms (parameters, vg, vk, vp);
    if (t.d <= 0.0)
        return 0.0;
    const double r = std::sqrt (t.d);
    // vpk * h is the knee factor and h - vpk * h * h its slope. The last term comes from d, which
    // rises one for one with vpk.
    return t.k * (t.d * r) * (t.h - t.vpk * t.h * t.h) + 1.5 * t.vpk * t.h * t.k * r;
}

double FerroxTriodePlateCurrentModel::getCathodeDerivative (double vg, double vk, double vp) const
{
    const auto& p = parameters;
    const auto t = ferroxTerms (p, vg, vk, vp);
    if (t.d <= 0.0)
        return 0.0;
    const double r = std::sqrt (t.d);
    const double d15 = t.d * r;
    // Negated sum of the grid and plate slopes. The + 1.0 in the last factor is the plate's share,
    // because d falls with vpk as well as with vgk.
    return (t.vpk * t.h * t.h * t.k * d15 - t.h * t.k * d15 - t.vpk * t.h * p.perveanceSlope * d15)
        - 1.5 * t.vpk * t.h * t.k * r * (2.0 * p.quadraticGridGain * t.vgk + p.mu + 1.0);
}

void FerroxTriodePlateCurrentModel::getCurrentAndDerivatives (double vg, double vk, double vp, double& current,
    double& derivativeVg, double& derivativeVk, double& derivativeVp) const
{
    const auto& p = parameters;
    const auto t = ferroxTerms (p, vg, vk, vp);
    if (t.d <= 0.0)
    {
        current = derivativeVg = derivativeVk = derivativeVp = 0.0;
        return;
    }

    const double r = std::sqrt (t.d);
    const double d15 = t.d * r;
    const double knee = t.vpk / (t.vpk + p.kneeVoltage);
    const double i = knee * t.k * d15;
    // A positive d does not ensure a positive current: the knee factor is negative for vpk between
    // -kneeVoltage and 0, and k turns negative at a strongly negative vgk. Current and slopes are
    // then zeroed together so that they stay consistent.
    if (i < 0.0)
    {
        current = derivativeVg = derivativeVk = derivativeVp = 0.0;
        return;
    }

    const double gridSlope = 2.0 * p.quadraticGridGain * t.vgk + p.mu;
    current = i;
    derivativeVg = knee * (p.perveanceSlope * d15 + 1.5 * t.k * r * gridSlope);
    derivativeVp = t.k * d15 * (t.h - t.vpk * t.h * t.h) + 1.5 * t.vpk * t.h * t.k * r;
    derivativeVk = (t.vpk * t.h * t.h * t.k * d15 - t.h * t.k * d15 - t.vpk * t.h * p.perveanceSlope * d15)
        - 1.5 * t.vpk * t.h * t.k * r * (gridSlope + 1.0);
}

//==============================================================================
namespace
{
// The fixed quadratic grid law 7.693e-6 v^2 + 3.88e-4 v (v >= 0) solved for a
// grid fed through resistance r: returns the numerator of the closed form, or
// false when the cathode is above the source.
bool fixedLawNumerator (double source, double vk, double r, double& numerator)
{
    if (vk > source)
        return false;
    // Root of the quadratic that sets (source - vg) / r equal to the grid law, scaled to
    // whole-number coefficients; the numerator equals 7693 * r * vg. Example: r = 1e4 and a source
    // 4.957 V above the cathode put the grid 1 V above it, where the law gives 3.957e-4 A and the
    // resistance drops the other 3.957 V.
    const double h = 6.25e10 + 4.85e7 * r + 9409.0 * r * r + 1923250.0 * r * source - 1923250.0 * r * vk;
    numerator = 7693.0 * r * vk + 2000.0 * std::sqrt (h) - 194000.0 * r - 5e8;
    return true;
}
} // namespace

double CohenTriodeGridCurrentModel::getCurrent (double vg, double vk, double vp) const
{
    const auto& p = parameters;
    const double l = std::log (1.0 + std::exp (p.cg * (vg - vk) - p.vgo * p.cg));
    const double f = 1.0 / p.resistance + 1.0 / (p.plateSlope * (vp - vk) + 1.0);
    // f turns negative once plateSlope * (vp - vk) falls far enough below -1. The clamp on the
    // next line then gives zero, and the derivative methods test this same current so that their
    // slopes are zero there too.
    const double i0 = std::pow (l, p.xi) * f;
    return i0 > 0.0 ? i0 : 0.0;
}

double CohenTriodeGridCurrentModel::getGridDerivative (double vg, double vk, double vp) const
{
    const auto& p = parameters;
    if (!(getCurrent (vg, vk, vp) > 0.0))
        return 0.0;
    const double e = std::exp (p.cg * (vg - vk) - p.cg * p.vgo);
    const double l = std::log (1.0 + std::exp (p.cg * (vg - vk) - p.vgo * p.cg));
    const double f = 1.0 / p.resistance + 1.0 / (p.plateSlope * (vp - vk) + 1.0);
    return e * f * p.cg * p.xi * std::pow (l, p.xi - 1.0) / (e + 1.0);
}

double CohenTriodeGridCurrentModel::getPlateDerivative (double vg, double vk, double vp) const
{
    const auto& p = parameters;
    if (!(getCurrent (vg, vk, vp) > 0.0))
        return 0.0;
    const double l = std::log (1.0 + std::exp (p.cg * (vg - vk) - p.vgo * p.cg));
    const double q = p.plateSlope * (vp - vk) + 1.0;
    // Only the second term of f depends on the plate voltage, so resistance does not appear in
    // this slope.
    return -p.plateSlope * std::pow (l, p.xi) / (q * q);
}

double CohenTriodeGridCurrentModel::getCathodeDerivative (double vg, double vk, double vp) const
{
    const auto& p = parameters;
    if (!(getCurrent (vg, vk, vp) > 0.0))
        return 0.0;
    const double l = std::log (1.0 + std::exp (p.cg * (vg - vk) - p.vgo * p.cg));
    const double q = p.plateSlope * (vp - vk) + 1.0;
    return p.plateSlope * std::pow (l, p.xi) / (q * q) - getGridDerivative (vg, vk, vp);
}

void CohenTriodeGridCurrentModel::getCurrentAndDerivatives (double vg, double vk, double vp, double& current,
    double& derivativeVg, double& derivativeVk, double& derivativeVp) const
{
    current = getCurrent (vg, vk, vp);
    derivativeVg = getGridDerivative (vg, vk, vp);
    derivativeVk = getCathodeDerivative (vg, vk, vp);
    derivativeVp = getPlateDerivative (vg, vk, vp);
}

// voltage enters as the source voltage and leaves as the grid voltage; the return value is the
// grid current, provided conductance is 1 / resistance. With the cathode above the source, voltage
// stays as it was and the current is 0. The solve follows the fixed law, not this model's
// parameters, so changing those does not move its result.
double CohenTriodeGridCurrentModel::solveGridVoltage (
    double& voltage, double vk, double resistance, double conductance) const
{
    const double source = voltage;
    double numerator = 0.0;
    if (!fixedLawNumerator (source, vk, resistance, numerator))
        return 0.0;
    voltage = numerator / (7693.0 * resistance);
    return (source - voltage) * conductance;
}

//==============================================================================
double ZoelzerTriodeGridCurrentModel::getCurrent (double vg, double vk, double vp) const
{
    const auto& p = parameters;
    const double l = std::log (1.0 + std::exp (p.cg * (vg - vk)));
    return p.gg * std::pow (l / p.cg, p.xi) + p.ig0;
}

double ZoelzerTriodeGridCurrentModel::getGridDerivative (double vg, double vk, double vp) const
{
    const auto& p = parameters;
    const double e = std::exp (p.cg * (vg - vk));
    const double l = std::log (1.0 + e);
    // Being constant, ig0 drops out. The factor cg from the exponent and the division of l by cg
    // combine into the power 1 - xi.
    return std::pow (p.cg, 1.0 - p.xi) * e * std::pow (l, p.xi - 1.0) * p.xi * p.gg / (e + 1.0);
}

double ZoelzerTriodeGridCurrentModel::getPlateDerivative (double, double, double) const
{
    return 0.0;
}

double ZoelzerTriodeGridCurrentModel::getCathodeDerivative (double vg, double vk, double vp) const
{
    return -getGridDerivative (vg, vk, vp);
}

void ZoelzerTriodeGridCurrentModel::getCurrentAndDerivatives (double vg, double vk, double vp, double& current,
    double& derivativeVg, double& derivativeVk, double& derivativeVp) const
{
    const auto& p = parameters;
    const double e = std::exp (p.cg * (vg - vk));
    const double l = std::log (1.0 + e);
    current = p.gg * std::pow (l, p.xi) / std::pow (p.cg, p.xi) + p.ig0;
    derivativeVg = e * std::pow (l, p.xi - 1.0) * p.xi * p.gg / ((1.0 + e) * std::pow (p.cg, p.xi - 1.0));
    derivativeVk = -derivativeVg;
    derivativeVp = 0.0;
}

double ZoelzerTriodeGridCurrentModel::solveGridVoltage (
    double& voltage, double vk, double resistance, double conductance) const
{
    const double source = voltage;
    double numerator = 0.0;
    if (!fixedLawNumerator (source, vk, resistance, numerator))
        return 0.0;
    // Multiplies by conductance where the Cohen solver divides by resistance, so here the grid
    // voltage itself, not just the returned current, depends on conductance being exactly 1 /
    // resistance.
    voltage = numerator * (conductance / 7693.0);
    return (source - voltage) * conductance;
}

//==============================================================================
QuadraticToLinearTriodeGridCurrentModel::QuadraticToLinearTriodeGridCurrentModel (
    const QuadraticToLinearTriodeGridParameters& p)
    : ParameterRecordModel (p)
    , kneeSlope (2.0 * p.a * p.kneeVoltage + p.b)
    , kneeCurrent (p.a * p.kneeVoltage * p.kneeVoltage + p.b * p.kneeVoltage + p.c)
{
}

double QuadraticToLinearTriodeGridCurrentModel::getCurrent (double vg, double vk, double) const
{
    const auto& p = parameters;
    const double v = vg - vk;
    if (v <= 0.0)
        return p.c;
    // Continues the parabola along its tangent; kneeSlope and kneeCurrent are its slope and value
    // at the knee, so neither jumps. With a = 2e-4, b = c = 0 and a knee at 5 V they are 2e-3 and
    // 5e-3, and v = 7 gives 2 * 2e-3 + 5e-3 = 9e-3.
    if (v >= p.kneeVoltage)
        return (v - p.kneeVoltage) * kneeSlope + kneeCurrent;
    return p.a * v * v + p.b * v + p.c;
}

double QuadraticToLinearTriodeGridCurrentModel::getGridDerivative (double vg, double vk, double) const
{
    const auto& p = parameters;
    const double v = vg - vk;
    if (v <= 0.0)
        return 0.0;
    if (v >= p.kneeVoltage)
        return kneeSlope;
    return 2.0 * p.a * v + p.b;
}

double QuadraticToLinearTriodeGridCurrentModel::getPlateDerivative (double, double, double) const
{
    return 0.0;
}

double QuadraticToLinearTriodeGridCurrentModel::getCathodeDerivative (double vg, double vk, double vp) const
{
    return -getGridDerivative (vg, vk, vp);
}

// The three ranges and their boundaries repeat those of getCurrent and getGridDerivative and have
// to change along with them.
void QuadraticToLinearTriodeGridCurrentModel::getCurrentAndDerivatives (double vg, double vk, double, double& current,
    double& derivativeVg, double& derivativeVk, double& derivativeVp) const
{
    const auto& p = parameters;
    const double v = vg - vk;
    if (v <= 0.0)
    {
        current = p.c;
        derivativeVg = 0.0;
    }
    else if (v >= p.kneeVoltage)
    {
        current = (v - p.kneeVoltage) * kneeSlope + kneeCurrent;
        derivativeVg = kneeSlope;
    }
    else
    {
        current = p.a * v * v + p.b * v + p.c;
        derivativeVg = 2.0 * p.a * v + p.b;
    }
    derivativeVk = -derivativeVg;
    derivativeVp = 0.0;
}

// Uses voltage as source on entry and grid on return, like the other solvers, but works from this
// model's own parameters. The returned current again relies on conductance being 1 / resistance.
double QuadraticToLinearTriodeGridCurrentModel::solveGridVoltage (
    double& voltage, double vk, double resistance, double conductance) const
{
    const auto& p = parameters;
    const double source = voltage;
    const double d = source - vk;
    const double r = resistance;
    if (d <= 0.0)
    {
        voltage = source - r * p.c;
    }
    else if (d >= p.kneeVoltage)
    {
        // Solves source - vg = r * ((vg - vk - kneeVoltage) * kneeSlope + kneeCurrent) for vg,
        // which is linear and needs no root.
        voltage = ((p.kneeVoltage * kneeSlope - kneeCurrent) * r + vk * kneeSlope * r + source) / (kneeSlope * r + 1.0);
    }
    else
    {
        // Positive root of a r v^2 + (1 + b r) v + c r - d = 0 with v = vg - vk, so a and r must
        // not be zero. With a = 2e-4, b = c = 0, r = 1e4 and d = 3, h is 25 and v = (5 - 1) / 4 =
        // 1; the current 2e-4 drops the remaining 2 V.
        const double h = 2.0 * p.b * r + (p.b * p.b - 4.0 * p.a * p.c) * r * r + 4.0 * p.a * r * (source - vk) + 1.0;
        voltage = (2.0 * p.a * r * vk + std::sqrt (h) - p.b * r - 1.0) / (2.0 * p.a * r);
    }
    return (source - voltage) * conductance;
}

} // namespace Ferrox
