/*
 * Computes the current through two diode arrangements, and its slopes, from the voltage v = vb -
 * va. The single-value methods evaluate the closed formulas, while evaluate() gets the current and
 * both slopes from one exponential. Because each law depends on the difference alone, the slope by
 * va is the negated slope by vb. A change to a formula has to be made in both forms, or the two
 * disagree.
 */
#include "dsp/toolkit/devices/DiodeModels.h"

#include <cmath>

namespace Ferrox
{

double ShockleySymmetricAntiparallelDiodesCurrentModel::getCurrent (double va, double vb) const
{
    const double v = vb - va;
    return 2.0
        * (parameters.saturationCurrent * std::sinh (parameters.inverseThermalVoltage * v)
            + parameters.parallelConductance * v);
}

double ShockleySymmetricAntiparallelDiodesCurrentModel::getDerivativeB (double va, double vb) const
{
    const double v = vb - va;
    const double k = parameters.inverseThermalVoltage;
    return 2.0 * (parameters.saturationCurrent * k * std::cosh (k * v) + parameters.parallelConductance);
}

double ShockleySymmetricAntiparallelDiodesCurrentModel::getDerivativeA (double va, double vb) const
{
    return -getDerivativeB (va, vb);
}

// The reverse branch is two diodes in series, so each takes half the voltage and the exponent
// factor is k / 2. Their leakages in series make g / 2, which adds to the forward diode's g.
ShockleyAsymmetricAntiparallelDiodesCurrentModel::ShockleyAsymmetricAntiparallelDiodesCurrentModel (
    const ShockleyDiodeParameters& p)
    : ParameterRecordModel (p)
    , reverseInverseThermalVoltage (p.inverseThermalVoltage * 0.5)
    , totalParallelConductance (p.parallelConductance * 1.5)
{
}

double ShockleyAsymmetricAntiparallelDiodesCurrentModel::getCurrent (double va, double vb) const
{
    const double v = vb - va;
    const double k = parameters.inverseThermalVoltage;
    return parameters.saturationCurrent * (std::exp (k * v) - std::exp (-(k / 2.0) * v))
        + 1.5 * parameters.parallelConductance * v;
}

double ShockleyAsymmetricAntiparallelDiodesCurrentModel::getDerivativeB (double va, double vb) const
{
    const double v = vb - va;
    const double k = parameters.inverseThermalVoltage;
    return parameters.saturationCurrent * k * (std::exp (k * v) + 0.5 * std::exp (-(k / 2.0) * v))
        + 1.5 * parameters.parallelConductance;
}

double ShockleyAsymmetricAntiparallelDiodesCurrentModel::getDerivativeA (double va, double vb) const
{
    return -getDerivativeB (va, vb);
}

void ShockleyAsymmetricAntiparallelDiodesCurrentModel::evaluate (
    double va, double vb, double& current, double& derivativeA, double& derivativeB) const noexcept
{
    const double v = vb - va;
    const double is = parameters.saturationCurrent;
    const double c = std::exp (reverseInverseThermalVoltage * v);
    // c is e^(k v / 2), so c * c is the forward term and 1 / c the reverse one. With k = 20 and v
    // = 0.1, c = 2.718 and the diode part is (7.389 - 0.368) Is = 7.021 Is.
    current = (c * c - 1.0 / c) * is + v * totalParallelConductance;
    derivativeB = (0.5 / c + c * c) * (parameters.inverseThermalVoltage * is) + totalParallelConductance;
    derivativeA = -derivativeB;
}

ShockleyAntiparallelDiodesCurrentModel::ShockleyAntiparallelDiodesCurrentModel (const ShockleyDiodeParameters& p)
    : symmetric (p), asymmetric (p)
{
}

} // namespace Ferrox
