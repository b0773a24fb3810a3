/*
 * Computes the current into a triode's plate or grid, with its slopes to the grid, cathode and
 * plate voltages, one triode at a time. Each law pairs a plain parameter record with a final class
 * that ParameterRecordModel ties to either the plate or the grid interface, so a stage can hold
 * one model of each kind by base pointer, as TriodeStageTubes does. Evaluation is const and takes
 * node voltages, from which the laws form Vgk and Vpk. The grid laws add a solve for the grid
 * voltage.
 */
#pragma once

#include "dsp/toolkit/devices/DeviceModelInterfaces.h"

namespace Ferrox
{

/* Scalar triode laws. Throughout: Vgk = vg - vk, Vpk = vp - vk. */

struct KorenTriodeParameters
{
    double mu, ex, kG1, kP, kVB, vct;
};

struct CohenTriodePlateParameters
{
    // With kVB2 = 0 the knee term falls back to sqrt(Vpk^2 + kVB). For Vpk = 100, kVB = 300 and
    // kVB2 = 20 it is sqrt(12300), about 110.9.
    double mu, ex, kG1, kP, kVB, vct, kVB2;
};

// D = quadraticGridGain Vgk^2 + mu Vgk + offsetVoltage + Vpk, K = perveanceSlope Vgk + perveance,
// and the knee factor is Vpk / (Vpk + kneeVoltage). With mu = 100, Vgk = -1, Vpk = 200,
// kneeVoltage = 50, perveance = 2e-6 and the rest 0, D = 100, D^1.5 = 1000 and the knee factor is
// 0.8, so the current is 0.0016.
struct FerroxTriodePlateParameters
{
    double mu, perveanceSlope, kneeVoltage, perveance, offsetVoltage, quadraticGridGain;
};

struct CohenTriodeGridParameters
{
    double cg, plateSlope, resistance, xi, vgo;
};

struct ZoelzerTriodeGridParameters
{
    // cg is a divisor in the law, so it must not be zero. At Vgk = 0 with cg = 10 the base of the
    // power is log(2) / 10, about 0.069.
    double xi, gg, cg, ig0;
};

struct QuadraticToLinearTriodeGridParameters
{
    double a, b, c, kneeVoltage;
};

/** Koren's triode plate law with a contact potential added to Vgk. */
class KorenTriodePlateCurrentModel final : public ParameterRecordModel<TriodePlateCurrentModel, KorenTriodeParameters>
{
public:
    // Needs its own constructor, unlike the laws that inherit the base's, because it holds members
    // beyond the parameter record.
    explicit KorenTriodePlateCurrentModel (const KorenTriodeParameters& parameters);

    double getCurrent (double vg, double vk, double vp) const override;
    double getPlateDerivative (double vg, double vk, double vp) const override;
    double getGridDerivative (double vg, double vk, double vp) const override;
    double getCathodeDerivative (double vg, double vk, double vp) const override;
    // The outputs run grid, cathode, plate, the same order as the inputs. All are plain doubles,
    // so swapped arguments still compile.
    void getCurrentAndDerivatives (double vg, double vk, double vp, double& current, double& derivativeVg,
        double& derivativeVk, double& derivativeVp) const override;

private:
    double inverseMu, inverseKG1, inverseKP;
};

/** Koren's law with the knee term sqrt(Vpk^2 + kVB + kVB2 Vpk). */
class CohenTriodePlateCurrentModel final
    : public ParameterRecordModel<TriodePlateCurrentModel, CohenTriodePlateParameters>
{
public:
    using ParameterRecordModel::ParameterRecordModel;

    double getCurrent (double vg, double vk, double vp) const override;
    double getPlateDerivative (double vg, double vk, double vp) const override;
    double getGridDerivative (double vg, double vk, double vp) const override;
    double getCathodeDerivative (double vg, double vk, double vp) const override;
    void getCurrentAndDerivatives (double vg, double vk, double vp, double& current, double& derivativeVg,
        double& derivativeVk, double& derivativeVp) const override;
};

/** The in-house plate law: knee * K * D^1.5 with D quadratic in Vgk. */
class FerroxTriodePlateCurrentModel final
    : public ParameterRecordModel<TriodePlateCurrentModel, FerroxTriodePlateParameters>
{
public:
    using ParameterRecordModel::ParameterRecordModel;

    double getCurrent (double vg, double vk, double vp) const override;
    double getPlateDerivative (double vg, double vk, double vp) const override;
    // Vgk enters both K and D, so the slope sums two parts: perveanceSlope D^1.5 and 1.5 K sqrt(D)
    // (mu + 2 quadraticGridGain Vgk), both times the knee factor.
    double getGridDerivative (double vg, double vk, double vp) const override;
    // Raising vk lowers Vgk and Vpk equally, so this equals minus the sum of the grid and plate
    // slopes.
    double getCathodeDerivative (double vg, double vk, double vp) const override;
    void getCurrentAndDerivatives (double vg, double vk, double vp, double& current, double& derivativeVg,
        double& derivativeVk, double& derivativeVp) const override;
};

class CohenTriodeGridCurrentModel final : public ParameterRecordModel<TriodeGridCurrentModel, CohenTriodeGridParameters>
{
public:
    using ParameterRecordModel::ParameterRecordModel;

    double getCurrent (double vg, double vk, double vp) const override;
    double getPlateDerivative (double vg, double vk, double vp) const override;
    double getGridDerivative (double vg, double vk, double vp) const override;
    double getCathodeDerivative (double vg, double vk, double vp) const override;
    void getCurrentAndDerivatives (double vg, double vk, double vp, double& current, double& derivativeVg,
        double& derivativeVk, double& derivativeVp) const override;
    double solveGridVoltage (double& voltage, double vk, double resistance, double conductance) const override;
};

/** Zoelzer's grid-current law gg (log(1 + exp(cg Vgk)) / cg)^xi + ig0. */
class ZoelzerTriodeGridCurrentModel final
    : public ParameterRecordModel<TriodeGridCurrentModel, ZoelzerTriodeGridParameters>
{
public:
    using ParameterRecordModel::ParameterRecordModel;

    double getCurrent (double vg, double vk, double vp) const override;
    // The law has no Vpk term, so this slope is zero and the cathode slope is minus the grid
    // slope.
    double getPlateDerivative (double vg, double vk, double vp) const override;
    double getGridDerivative (double vg, double vk, double vp) const override;
    double getCathodeDerivative (double vg, double vk, double vp) const override;
    void getCurrentAndDerivatives (double vg, double vk, double vp, double& current, double& derivativeVg,
        double& derivativeVk, double& derivativeVp) const override;
    double solveGridVoltage (double& voltage, double vk, double resistance, double conductance) const override;
};

/** Constant c below Vgk = 0, quadratic up to the knee, then the tangent line. */
class QuadraticToLinearTriodeGridCurrentModel final
    : public ParameterRecordModel<TriodeGridCurrentModel, QuadraticToLinearTriodeGridParameters>
{
public:
    explicit QuadraticToLinearTriodeGridCurrentModel (const QuadraticToLinearTriodeGridParameters& parameters);

    double getKneeSlope() const noexcept { return kneeSlope; }
    double getKneeCurrent() const noexcept { return kneeCurrent; }

    double getCurrent (double vg, double vk, double vp) const override;
    double getPlateDerivative (double vg, double vk, double vp) const override;
    // Below Vgk = 0 the current is constant, so the slope there is 0. The four-lane law gives b
    // instead, so the two differ unless b is 0.
    double getGridDerivative (double vg, double vk, double vp) const override;
    double getCathodeDerivative (double vg, double vk, double vp) const override;
    void getCurrentAndDerivatives (double vg, double vk, double vp, double& current, double& derivativeVg,
        double& derivativeVk, double& derivativeVp) const override;
    double solveGridVoltage (double& voltage, double vk, double resistance, double conductance) const override;

private:
    // Equals 2 a kneeVoltage + b, which keeps the slope continuous at the knee.
    double kneeSlope;
    // Equals a kneeVoltage^2 + b kneeVoltage + c, where the line starts. With a = 0.001, b = c = 0
    // and a knee at 0.5, it is 0.00025 and the slope 0.001, so Vgk = 1 gives 0.00075.
    double kneeCurrent;
};

} // namespace Ferrox
