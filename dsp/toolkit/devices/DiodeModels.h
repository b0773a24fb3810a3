/*
 * Describes antiparallel Shockley diodes as current laws that a circuit solver can call for the
 * current and its slopes by both node voltages. Two single models, one symmetric and one
 * asymmetric, share a parameter record type, and a pair class holds one of each built from the
 * same record. The virtual methods forward to non-virtual evaluate() functions, so a caller that
 * knows the concrete type can skip the dispatch and get the same numbers.
 */
#pragma once

#include "dsp/toolkit/devices/DeviceModelInterfaces.h"

#include <cmath>

namespace Ferrox
{

/** Parameters of one Shockley diode with a leakage conductance across it. */
struct ShockleyDiodeParameters
{
    // This and the next field are divisors in OpAmpDiodeClipper::bracket(), so both must be above
    // 0 there.
    double saturationCurrent;     // Is, A
    double inverseThermalVoltage; // k = 1 / (n Vt), 1/V
    double parallelConductance;   // g, S
};

/** Two identical diodes in antiparallel, each with g across it:
    i = 2 (Is sinh(k v) + g v). */
class ShockleySymmetricAntiparallelDiodesCurrentModel final
    : public ParameterRecordModel<DiodeCurrentModel, ShockleyDiodeParameters>
{
public:
    using ParameterRecordModel::ParameterRecordModel;

    double getCurrent (double va, double vb) const override;
    double getDerivativeA (double va, double vb) const override;
    double getDerivativeB (double va, double vb) const override;
    void getCurrentAndDerivatives (
        double va, double vb, double& current, double& derivativeA, double& derivativeB) const override
    {
        evaluate (va, vb, current, derivativeA, derivativeB);
    }

    /** The combined evaluation without virtual dispatch: one exponential and one division. */
    void evaluate (double va, double vb, double& current, double& derivativeA, double& derivativeB) const noexcept;
};

// Defined in the header so that the per-sample Newton loop can inline it. getCurrent() uses
// std::sinh instead, so the two may differ in the last digits.
inline void ShockleySymmetricAntiparallelDiodesCurrentModel::evaluate (
    double va, double vb, double& current, double& derivativeA, double& derivativeB) const noexcept
{
    const double v = vb - va;
    const double k = parameters.inverseThermalVoltage;
    const double is = parameters.saturationCurrent;
    const double e = std::exp (k * v);
    // The reciprocal stands in for a second exponential. With k v = 2, e = 7.389 and inverse =
    // 0.135, which gives sinh 3.627 and cosh 3.762.
    const double inverse = 1.0 / e;
    const double sinhValue = (e - inverse) * 0.5;
    const double coshValue = (inverse + e) * 0.5;
    current = 2.0 * (sinhValue * is + v * parameters.parallelConductance);
    derivativeA = -2.0 * (is * k * coshValue + parameters.parallelConductance);
    derivativeB = -derivativeA;
}

/** One diode conducting for positive v and two in series for negative v. */
class ShockleyAsymmetricAntiparallelDiodesCurrentModel final
    : public ParameterRecordModel<DiodeCurrentModel, ShockleyDiodeParameters>
{
public:
    explicit ShockleyAsymmetricAntiparallelDiodesCurrentModel (const ShockleyDiodeParameters& parameters);

    double getCurrent (double va, double vb) const override;
    double getDerivativeA (double va, double vb) const override;
    double getDerivativeB (double va, double vb) const override;
    void getCurrentAndDerivatives (
        double va, double vb, double& current, double& derivativeA, double& derivativeB) const override
    {
        evaluate (va, vb, current, derivativeA, derivativeB);
    }

    void evaluate (double va, double vb, double& current, double& derivativeA, double& derivativeB) const noexcept;

private:
    // k / 2, derived once in the constructor for evaluate(). getCurrent() and getDerivativeB()
    // work it out from the record again, so the two places must agree.
    double reverseInverseThermalVoltage;
    // 1.5 g, under the same condition: the single-value methods repeat the factor.
    double totalParallelConductance;
};

/** The antiparallel pair in both variants, built from one parameter record. */
class ShockleyAntiparallelDiodesCurrentModel final : public AntiparallelDiodesCurrentModel
{
public:
    explicit ShockleyAntiparallelDiodesCurrentModel (const ShockleyDiodeParameters& parameters);

    // Both variants are built from the same record, so the symmetric one answers for the pair.
    const void* getParameters() const override { return symmetric.getParameters(); }
    const ShockleyDiodeParameters& getParameterRecord() const noexcept { return symmetric.getParameterRecord(); }

    void getSymmetricCurrentAndDerivatives (
        double va, double vb, double& current, double& derivativeA, double& derivativeB) const override
    {
        symmetric.evaluate (va, vb, current, derivativeA, derivativeB);
    }

    void getAsymmetricCurrentAndDerivatives (
        double va, double vb, double& current, double& derivativeA, double& derivativeB) const override
    {
        asymmetric.evaluate (va, vb, current, derivativeA, derivativeB);
    }

    // The reference points into this object and is valid only as long as the pair lives.
    const ShockleySymmetricAntiparallelDiodesCurrentModel& getSymmetricModel() const noexcept { return symmetric; }
    const ShockleyAsymmetricAntiparallelDiodesCurrentModel& getAsymmetricModel() const noexcept { return asymmetric; }

private:
    ShockleySymmetricAntiparallelDiodesCurrentModel symmetric;
    ShockleyAsymmetricAntiparallelDiodesCurrentModel asymmetric;
};

} // namespace Ferrox
