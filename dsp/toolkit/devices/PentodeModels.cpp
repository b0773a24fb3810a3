/*
 * Evaluates plate, screen and grid currents of a pentode and their slopes by the four electrode
 * voltages, for use in a circuit solver. Each model works from voltages relative to the cathode,
 * so shifting all electrodes together changes nothing and the cathode slope is minus the sum of
 * the others. The plate methods share plateTerms() and the screen slopes share screenSlope(),
 * which keeps the slopes consistent with the currents. The models keep no state between calls
 * beyond their parameters. A factory at the end fills the parameter records from a table.
 */
#include "dsp/toolkit/devices/PentodeModels.h"

#include <cassert>
#include <cmath>

namespace Ferrox
{

namespace
{
struct PlateTerms
{
    double e1 = 0.0;
    double log1pe = 0.0;
    double sigma = 0.0;
    double ratio = 0.0; // (Vg1k + vct) / Vg2k
    double vpk = 0.0;
};

// e1 is the effective drive voltage: log1pe is a smooth ramp in u that fades towards 0 when the
// grid is far negative and grows in proportion to u when it is not. sigma is the slope of that
// ramp, and also the slope of e1 by vg1, because vg2k and kP cancel.
PlateTerms plateTerms (const KorenPentodePlateParameters& p, double vg1, double vk, double vg2, double vp)
{
    PlateTerms t;
    const double vg2k = vg2 - vk;
    t.ratio = ((vg1 - vk) + p.vct) / vg2k;
    t.vpk = vp - vk;
    const double u = p.kP * (1.0 / p.mu + t.ratio);
    const double e = std::exp (u);
    t.log1pe = std::log (1.0 + e);
    t.sigma = e / (1.0 + e);
    t.e1 = (vg2k / p.kP) * t.log1pe;
    return t;
}

// The slope of the plate current by e1. The grid, screen and cathode slopes multiply it by their
// own slope of e1.
double plateFactor (const KorenPentodePlateParameters& p, const PlateTerms& t)
{
    return 2.0 * p.ex * std::pow (t.e1, p.ex - 1.0) * std::atan (t.vpk / p.kVB) / p.kG1;
}
} // namespace

KorenPentodePlateCurrentModel::KorenPentodePlateCurrentModel (const KorenPentodePlateParameters& p) : parameters (p) { }

double KorenPentodePlateCurrentModel::getCurrent (double vg1, double vk, double vg2, double vp) const
{
    const auto t = plateTerms (parameters, vg1, vk, vg2, vp);
    // Cutoff also covers a screen at or below the cathode. With vg2 = vk the ratio is infinite or
    // not a number and e1 comes out as 0 or not a number; with vg2 lower, e1 is not positive. The
    // negated test turns each case into 0 before std::pow sees it.
    if (!(t.e1 > 0.0))
        return 0.0;
    return (2.0 * std::pow (t.e1, parameters.ex) / parameters.kG1) * std::atan (t.vpk / parameters.kVB);
}

double KorenPentodePlateCurrentModel::getPlateDerivative (double vg1, double vk, double vg2, double vp) const
{
    const auto& p = parameters;
    const auto t = plateTerms (p, vg1, vk, vg2, vp);
    if (!(t.e1 > 0.0))
        return 0.0;
    const double x = t.vpk / p.kVB;
    // Only the arctangent depends on vp, so this is its slope, 1 / (kVB (1 + x^2)), times the rest
    // of the current.
    return 2.0 * std::pow (t.e1, p.ex) / (p.kG1 * p.kVB * (1.0 + x * x));
}

double KorenPentodePlateCurrentModel::getScreenDerivative (double vg1, double vk, double vg2, double vp) const
{
    const auto& p = parameters;
    const auto t = plateTerms (p, vg1, vk, vg2, vp);
    if (!(t.e1 > 0.0))
        return 0.0;
    // vg2 acts on e1 twice: as the factor in front, which gives log1pe / kP, and inside the ratio,
    // which falls as vg2k grows and gives -sigma * ratio.
    return plateFactor (p, t) * (t.log1pe / p.kP - t.sigma * t.ratio);
}

double KorenPentodePlateCurrentModel::getGridDerivative (double vg1, double vk, double vg2, double vp) const
{
    const auto t = plateTerms (parameters, vg1, vk, vg2, vp);
    if (!(t.e1 > 0.0))
        return 0.0;
    return plateFactor (parameters, t) * t.sigma;
}

double KorenPentodePlateCurrentModel::getCathodeDerivative (double vg1, double vk, double vg2, double vp) const
{
    const auto& p = parameters;
    const auto t = plateTerms (p, vg1, vk, vg2, vp);
    if (!(t.e1 > 0.0))
        return 0.0;
    // The bracket is minus the sum of the grid and screen slopes of e1. The plate slope is
    // subtracted separately because vk also lowers vpk in the arctangent.
    return plateFactor (p, t) * (t.sigma * (t.ratio - 1.0) - t.log1pe / p.kP) - getPlateDerivative (vg1, vk, vg2, vp);
}

void KorenPentodePlateCurrentModel::getCurrentAndDerivatives (double vg1, double vk, double vp, double vg2,
    double& current, double& derivativeVg1, double& derivativeVk, double& derivativeVp, double& derivativeVg2) const
{
    current = getCurrent (vg1, vk, vg2, vp);
    derivativeVg1 = getGridDerivative (vg1, vk, vg2, vp);
    derivativeVk = getCathodeDerivative (vg1, vk, vg2, vp);
    derivativeVp = getPlateDerivative (vg1, vk, vg2, vp);
    derivativeVg2 = getScreenDerivative (vg1, vk, vg2, vp);
}

//==============================================================================
KorenPentodeScreenCurrentModel::KorenPentodeScreenCurrentModel (const KorenPentodeScreenParameters& p) : parameters (p)
{
}

namespace
{
// Q = ex v^(ex - 1) / kG2, or 0 when the screen is cut off.
double screenSlope (const KorenPentodeScreenParameters& p, double vg1, double vk, double vg2)
{
    // The screen conducts while this sum is positive. With mu = 10 and 200 V from screen to
    // cathode, it cuts off at a grid voltage of -20 V. screenSlope() must use the same expression,
    // or slope and current would cut off at different points.
    const double v = (vg2 - vk) / p.mu + (vg1 - vk);
    if (!(v > 0.0))
        return 0.0;
    // v^ex / v is v^(ex - 1), and the logarithm is why v must be above 0 here.
    return p.ex * std::exp (p.ex * std::log (v)) / (v * p.kG2);
}
} // namespace

double KorenPentodeScreenCurrentModel::getCurrent (double vg1, double vk, double vg2, double) const
{
    const auto& p = parameters;
    const double v = (vg2 - vk) / p.mu + (vg1 - vk);
    if (!(v > 0.0))
        return 0.0;
    return std::exp (p.ex * std::log (v)) / p.kG2;
}

double KorenPentodeScreenCurrentModel::getPlateDerivative (double, double, double, double) const
{
    // The screen law does not contain the plate voltage.
    return 0.0;
}

double KorenPentodeScreenCurrentModel::getScreenDerivative (double vg1, double vk, double vg2, double) const
{
    return screenSlope (parameters, vg1, vk, vg2) / parameters.mu;
}

double KorenPentodeScreenCurrentModel::getCathodeDerivative (double vg1, double vk, double vg2, double) const
{
    // vk enters through both differences, once in full and once divided by mu, each with a minus
    // sign.
    return -screenSlope (parameters, vg1, vk, vg2) * (1.0 + 1.0 / parameters.mu);
}

double KorenPentodeScreenCurrentModel::getGridDerivative (double vg1, double vk, double vg2, double) const
{
    return screenSlope (parameters, vg1, vk, vg2);
}

void KorenPentodeScreenCurrentModel::getCurrentAndDerivatives (double vg1, double vk, double vg2, double vp,
    double& current, double& derivativeVg1, double& derivativeVk, double& derivativeVg2, double& derivativeVp) const
{
    current = getCurrent (vg1, vk, vg2, vp);
    derivativeVg1 = getGridDerivative (vg1, vk, vg2, vp);
    derivativeVk = getCathodeDerivative (vg1, vk, vg2, vp);
    derivativeVp = getPlateDerivative (vg1, vk, vg2, vp);
    derivativeVg2 = getScreenDerivative (vg1, vk, vg2, vp);
}

//==============================================================================
ZoelzerPentodeGridCurrentModel::ZoelzerPentodeGridCurrentModel (const ZoelzerPentodeGridParameters& p) : parameters (p)
{
}

double ZoelzerPentodeGridCurrentModel::getCurrent (double vg1, double vk, double, double) const
{
    const auto& p = parameters;
    // Smooth ramp: l / cg approaches vg1 - vk for a strongly positive grid and 0 for a negative
    // one. Once the exponential is below about 1.1e-16 the sum rounds to 1 and l is exactly 0,
    // leaving ig0 alone; with cg = 12 that happens below about -3.06 V.
    const double l = std::log (1.0 + std::exp (p.cg * (vg1 - vk)));
    return p.gg * std::pow (l / p.cg, p.xi) + p.ig0;
}

double ZoelzerPentodeGridCurrentModel::getPlateDerivative (double, double, double, double) const
{
    return 0.0;
}

double ZoelzerPentodeGridCurrentModel::getScreenDerivative (double, double, double, double) const
{
    return 0.0;
}

// The chain rule on the current: xi gg (l / cg)^(xi - 1) times e / (1 + e), the slope of the ramp.
// ig0 is constant and drops out.
double ZoelzerPentodeGridCurrentModel::getGridDerivative (double vg1, double vk, double, double) const
{
    const auto& p = parameters;
    const double e = std::exp (p.cg * (vg1 - vk));
    const double l = std::log (1.0 + e);
    // Evaluated in this order: where the product overflows decides where the
    // stages' upward drive sweeps end.
    return e * std::pow (l, p.xi - 1.0) * p.xi * p.gg / ((1.0 + e) * std::pow (p.cg, p.xi - 1.0));
}

double ZoelzerPentodeGridCurrentModel::getCathodeDerivative (double vg1, double vk, double vg2, double vp) const
{
    // The law depends on vg1 - vk alone, so the two slopes are opposite.
    return -getGridDerivative (vg1, vk, vg2, vp);
}

void ZoelzerPentodeGridCurrentModel::getCurrentAndDerivatives (double vg1, double vk, double vg2, double vp,
    double& current, double& derivativeVg1, double& derivativeVk, double& derivativeVg2, double& derivativeVp) const
{
    current = getCurrent (vg1, vk, vg2, vp);
    derivativeVg1 = getGridDerivative (vg1, vk, vg2, vp);
    derivativeVk = getCathodeDerivative (vg1, vk, vg2, vp);
    derivativeVp = getPlateDerivative (vg1, vk, vg2, vp);
    derivativeVg2 = getScreenDerivative (vg1, vk, vg2, vp);
}

//==============================================================================
PentodeTubeParameters makePentodeTubeParameters (int set, double factor)
{
    struct BaseSet
    {
        double mu, ex, kG1, kG2, kP, kVB;
    };

    // The row count is tied to numPentodeTubeParameterSets: a row too many does not compile, while
    // a missing one would be filled with zeros, which the models then divide by.
    static constexpr BaseSet baseSets[numPentodeTubeParameterSets] = {
        { 11.0, 1.35, 650.0, 4200.0, 60.0, 24.0 },
        { 8.7, 1.35, 1460.0, 4500.0, 48.0, 12.0 },
        { 8.8, 1.35, 730.0, 4200.0, 32.0, 16.0 },
        { 12.49, 1.487, 1058.5, 4500.0, 56.64, 19.4 },
        { 21.29, 1.24, 401.7, 4500.0, 111.04, 17.9 },
        { 12.67, 1.198, 915.0, 4500.0, 38.07, 30.2 },
        { 8.45, 1.247, 642.5, 4500.0, 48.92, 20.9 },
    };

    // The assertion is gone in builds that define NDEBUG, so the caller has to keep set in range.
    assert (set >= 0 && set < numPentodeTubeParameterSets);
    const auto& b = baseSets[set];

    PentodeTubeParameters t;
    t.plate = { b.mu * factor, b.ex * factor, b.kG1 * factor, b.kG2 * factor, b.kP * factor, b.kVB * factor, 0.0 };
    // Copied from the plate record after scaling, so that plate and screen share mu and ex and the
    // factor is applied once.
    t.screen = { t.plate.mu, t.plate.ex, t.plate.kG2 };
    t.grid = { 3.263e-4 * factor, 11.99 * factor, 1.156 * factor, 0.0 };
    return t;
}

} // namespace Ferrox
