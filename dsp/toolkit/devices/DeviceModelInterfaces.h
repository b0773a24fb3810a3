#pragma once

namespace Ferrox
{

/* Current laws of the nonlinear devices. Each returns a current and its partial
   derivatives with respect to the node voltages at the device's terminals;
   models are immutable after construction and may be shared by any number of
   solvers on any thread. Volts, amperes, ohms, all double. */

/** Two-terminal device; the current depends on v = vb - va and is positive
    when it flows from B to A. */
class DiodeCurrentModel
{
public:
    virtual ~DiodeCurrentModel() = default;
    virtual const void* getParameters() const = 0;
    virtual double getCurrent (double va, double vb) const = 0;
    virtual double getDerivativeA (double va, double vb) const = 0;
    virtual double getDerivativeB (double va, double vb) const = 0;
    virtual void getCurrentAndDerivatives (
        double va, double vb, double& current, double& derivativeA, double& derivativeB) const = 0;
};

/** A pair of diodes in antiparallel, offered symmetric and asymmetric. */
class AntiparallelDiodesCurrentModel
{
public:
    virtual ~AntiparallelDiodesCurrentModel() = default;
    virtual const void* getParameters() const = 0;
    virtual void getSymmetricCurrentAndDerivatives (
        double va, double vb, double& current, double& derivativeA, double& derivativeB) const = 0;
    virtual void getAsymmetricCurrentAndDerivatives (
        double va, double vb, double& current, double& derivativeA, double& derivativeB) const = 0;
};

/** Triode plate current; voltages in the order grid, cathode, plate. */
class TriodePlateCurrentModel
{
public:
    virtual ~TriodePlateCurrentModel() = default;
    virtual const void* getParameters() const = 0;
    virtual double getCurrent (double vg, double vk, double vp) const = 0;
    virtual double getPlateDerivative (double vg, double vk, double vp) const = 0;
    virtual double getGridDerivative (double vg, double vk, double vp) const = 0;
    virtual double getCathodeDerivative (double vg, double vk, double vp) const = 0;
    virtual void getCurrentAndDerivatives (double vg, double vk, double vp, double& current, double& derivativeVg,
        double& derivativeVk, double& derivativeVp) const = 0;
};

/** Triode grid current; voltages in the order grid, cathode, plate. */
class TriodeGridCurrentModel
{
public:
    virtual ~TriodeGridCurrentModel() = default;
    virtual const void* getParameters() const = 0;
    virtual double getCurrent (double vg, double vk, double vp) const = 0;
    virtual double getPlateDerivative (double vg, double vk, double vp) const = 0;
    virtual double getGridDerivative (double vg, double vk, double vp) const = 0;
    virtual double getCathodeDerivative (double vg, double vk, double vp) const = 0;
    virtual void getCurrentAndDerivatives (double vg, double vk, double vp, double& current, double& derivativeVg,
        double& derivativeVk, double& derivativeVp) const = 0;

    /** Grid node driven from a source through a series resistance: on entry
        voltage holds the source voltage, on return the grid voltage at which
        the current through the resistance equals the grid current. Returns
        that current, (source - grid) * conductance. */
    virtual double solveGridVoltage (double& voltage, double vk, double resistance, double conductance) const = 0;
};

/** Pentode plate current; single evaluations take (vg1, vk, vg2, vp). The
    combined evaluation takes the plate voltage before the screen voltage, in
    the arguments and in the derivatives. */
class PentodePlateCurrentModel
{
public:
    virtual ~PentodePlateCurrentModel() = default;
    virtual double getAmplificationFactor() const = 0;
    virtual double getCurrent (double vg1, double vk, double vg2, double vp) const = 0;
    virtual double getPlateDerivative (double vg1, double vk, double vg2, double vp) const = 0;
    virtual double getScreenDerivative (double vg1, double vk, double vg2, double vp) const = 0;
    virtual double getGridDerivative (double vg1, double vk, double vg2, double vp) const = 0;
    virtual double getCathodeDerivative (double vg1, double vk, double vg2, double vp) const = 0;
    virtual void getCurrentAndDerivatives (double vg1, double vk, double vp, double vg2, double& current,
        double& derivativeVg1, double& derivativeVk, double& derivativeVp, double& derivativeVg2) const = 0;
};

/** Pentode screen-grid current; voltages in the order vg1, vk, vg2, vp. */
class PentodeScreenCurrentModel
{
public:
    virtual ~PentodeScreenCurrentModel() = default;
    virtual double getAmplificationFactor() const = 0;
    virtual double getCurrent (double vg1, double vk, double vg2, double vp) const = 0;
    virtual double getPlateDerivative (double vg1, double vk, double vg2, double vp) const = 0;
    virtual double getScreenDerivative (double vg1, double vk, double vg2, double vp) const = 0;
    virtual double getCathodeDerivative (double vg1, double vk, double vg2, double vp) const = 0;
    virtual double getGridDerivative (double vg1, double vk, double vg2, double vp) const = 0;
    virtual void getCurrentAndDerivatives (double vg1, double vk, double vg2, double vp, double& current,
        double& derivativeVg1, double& derivativeVk, double& derivativeVg2, double& derivativeVp) const = 0;
};

/** Pentode control-grid current; voltages in the order vg1, vk, vg2, vp. */
class PentodeGridCurrentModel
{
public:
    virtual ~PentodeGridCurrentModel() = default;
    virtual double getAmplificationFactor() const = 0;
    virtual double getCurrent (double vg1, double vk, double vg2, double vp) const = 0;
    virtual double getPlateDerivative (double vg1, double vk, double vg2, double vp) const = 0;
    virtual double getScreenDerivative (double vg1, double vk, double vg2, double vp) const = 0;
    virtual double getGridDerivative (double vg1, double vk, double vg2, double vp) const = 0;
    virtual double getCathodeDerivative (double vg1, double vk, double vg2, double vp) const = 0;
    virtual void getCurrentAndDerivatives (double vg1, double vk, double vg2, double vp, double& current,
        double& derivativeVg1, double& derivativeVk, double& derivativeVg2, double& derivativeVp) const = 0;
};

/** A model of Interface (one whose getParameters() hands out its record)
    holding its parameter record. */
template <typename Interface, typename Parameters> class ParameterRecordModel : public Interface
{
public:
    explicit ParameterRecordModel (const Parameters& record) : parameters (record) { }

    const void* getParameters() const override { return &parameters; }
    const Parameters& getParameterRecord() const noexcept { return parameters; }

protected:
    Parameters parameters;
};

} // namespace Ferrox
