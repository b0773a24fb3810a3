#pragma once

#include "dsp/toolkit/devices/DeviceModelInterfaces.h"

namespace Ferrox
{

/* Power pentode laws. Throughout: Vg1k = vg1 - vk, Vg2k = vg2 - vk, Vpk = vp - vk. */

struct KorenPentodePlateParameters
{
    double mu, ex, kG1, kG2, kP, kVB, vct;
};

struct KorenPentodeScreenParameters
{
    double mu, ex, kG2;
};

struct ZoelzerPentodeGridParameters
{
    double gg, cg, xi, ig0;
};

/** Koren's pentode plate law with a contact potential added to Vg1k. */
class KorenPentodePlateCurrentModel final : public PentodePlateCurrentModel
{
public:
    explicit KorenPentodePlateCurrentModel (const KorenPentodePlateParameters& parameters);

    const KorenPentodePlateParameters& getParameterRecord() const noexcept { return parameters; }

    double getAmplificationFactor() const override { return parameters.mu; }
    double getCurrent (double vg1, double vk, double vg2, double vp) const override;
    double getPlateDerivative (double vg1, double vk, double vg2, double vp) const override;
    double getScreenDerivative (double vg1, double vk, double vg2, double vp) const override;
    double getGridDerivative (double vg1, double vk, double vg2, double vp) const override;
    double getCathodeDerivative (double vg1, double vk, double vg2, double vp) const override;
    void getCurrentAndDerivatives (double vg1, double vk, double vp, double vg2, double& current, double& derivativeVg1,
        double& derivativeVk, double& derivativeVp, double& derivativeVg2) const override;

private:
    KorenPentodePlateParameters parameters;
};

/** Koren's screen-grid law (Vg2k / mu + Vg1k)^ex / kG2. */
class KorenPentodeScreenCurrentModel final : public PentodeScreenCurrentModel
{
public:
    explicit KorenPentodeScreenCurrentModel (const KorenPentodeScreenParameters& parameters);

    const KorenPentodeScreenParameters& getParameterRecord() const noexcept { return parameters; }

    double getAmplificationFactor() const override { return parameters.mu; }
    double getCurrent (double vg1, double vk, double vg2, double vp) const override;
    double getPlateDerivative (double vg1, double vk, double vg2, double vp) const override;
    double getScreenDerivative (double vg1, double vk, double vg2, double vp) const override;
    double getCathodeDerivative (double vg1, double vk, double vg2, double vp) const override;
    double getGridDerivative (double vg1, double vk, double vg2, double vp) const override;
    void getCurrentAndDerivatives (double vg1, double vk, double vg2, double vp, double& current, double& derivativeVg1,
        double& derivativeVk, double& derivativeVg2, double& derivativeVp) const override;

private:
    KorenPentodeScreenParameters parameters;
};

/** Zoelzer's grid-current law gg (log(1 + exp(cg Vg1k)) / cg)^xi + ig0.
    It has no amplification factor of its own and reports 0. */
class ZoelzerPentodeGridCurrentModel final : public PentodeGridCurrentModel
{
public:
    explicit ZoelzerPentodeGridCurrentModel (const ZoelzerPentodeGridParameters& parameters);

    const ZoelzerPentodeGridParameters& getParameterRecord() const noexcept { return parameters; }

    double getAmplificationFactor() const override { return 0.0; }
    double getCurrent (double vg1, double vk, double vg2, double vp) const override;
    double getPlateDerivative (double vg1, double vk, double vg2, double vp) const override;
    double getScreenDerivative (double vg1, double vk, double vg2, double vp) const override;
    double getGridDerivative (double vg1, double vk, double vg2, double vp) const override;
    double getCathodeDerivative (double vg1, double vk, double vg2, double vp) const override;
    void getCurrentAndDerivatives (double vg1, double vk, double vg2, double vp, double& current, double& derivativeVg1,
        double& derivativeVk, double& derivativeVg2, double& derivativeVp) const override;

private:
    ZoelzerPentodeGridParameters parameters;
};

/** The three model records of one power tube. */
struct PentodeTubeParameters
{
    KorenPentodePlateParameters plate;
    KorenPentodeScreenParameters screen;
    ZoelzerPentodeGridParameters grid;
};

/** The power tubes of the push-pull stages: base parameter set 0 to 6, every
    parameter multiplied by factor (1.025 for tube A, 0.975 for tube B of a
    mismatched pair). */
PentodeTubeParameters makePentodeTubeParameters (int set, double factor);

inline constexpr int numPentodeTubeParameterSets = 7;
inline constexpr double pentodeTubeAFactor = 1.025;
inline constexpr double pentodeTubeBFactor = 0.975;

} // namespace Ferrox
