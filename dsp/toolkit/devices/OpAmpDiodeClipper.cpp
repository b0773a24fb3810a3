#include "dsp/toolkit/devices/OpAmpDiodeClipper.h"

#include "dsp/toolkit/devices/DiodeModels.h"

#include <cmath>

namespace Ferrox
{

OpAmpDiodeClipper::OpAmpDiodeClipper (
    const AntiparallelDiodesCurrentModel* diodeModel, double r1, double r2, double c1, double c2, double fs)
    : diodes (diodeModel)
    , shockley (dynamic_cast<const ShockleyAntiparallelDiodesCurrentModel*> (diodeModel) != nullptr
              ? &static_cast<const ShockleyAntiparallelDiodesCurrentModel*> (diodeModel)->getParameterRecord()
              : nullptr)
    , feedbackResistance (r1)
    , feedbackConductance (1.0 / r1)
    , groundConductance (1.0 / r2)
    , groundCapacitance (c1)
    , feedbackCapacitance (c2)
    , sampleRate (fs)
{
    updateDiscretisation();
}

void OpAmpDiodeClipper::reset() noexcept
{
    previousW = previousX = previousY = 0.0;
    previousFeedbackCurrent = previousGroundCurrent = 0.0;
    olderY = 0.0;
}

void OpAmpDiodeClipper::setSampleRate (double fs) noexcept
{
    sampleRate = fs;
    updateDiscretisation();
}

void OpAmpDiodeClipper::setFeedbackResistance (double resistance) noexcept
{
    // Only R1 and G1 depend on the resistance.
    feedbackResistance.store (resistance, std::memory_order_relaxed);
    feedbackConductance.store (1.0 / resistance, std::memory_order_relaxed);
}

void OpAmpDiodeClipper::updateDiscretisation() noexcept
{
    k1 = 2.0 * sampleRate * groundCapacitance;
    k2 = 2.0 * sampleRate * feedbackCapacitance;
    groundLegFactor = 1.0 / (k1 + groundConductance);
}

namespace
{
/** The diode law through the model's interface. */
struct AnyDiodes
{
    const AntiparallelDiodesCurrentModel& model;
    void evaluate (double a, double b, double& current, double& da, double& db) const
    {
        model.getSymmetricCurrentAndDerivatives (a, b, current, da, db);
    }
};
} // namespace

template <typename Diodes>
void OpAmpDiodeClipper::solve (
    const OpAmpDiodeClipper& c, const Diodes& pair, double w, double x, double& yInOut) noexcept
{
    const double g1 = c.feedbackConductance.load (std::memory_order_relaxed);
    const double g2 = c.groundConductance;
    const double k2 = c.k2;
    const double previousVoltage = c.previousY - c.previousX;
    const double groundCurrent = g2 * (w - x);

    double y = yInOut;
    for (int iteration = 0; iteration < maxIterations; ++iteration)
    {
        double current = 0.0, derivativeA = 0.0, derivativeB = 0.0;
        pair.evaluate (x, y, current, derivativeA, derivativeB);

        const double f
            = g1 * (y - x) + (k2 * ((y - x) - previousVoltage) - c.previousFeedbackCurrent) + current + groundCurrent;
        const double step = f / (k2 + derivativeB + g1);
        y -= step;

        if (!(std::fabs (step) > tolerance))
            break;
    }
    yInOut = y;
}

OpAmpDiodeClipper::Balance OpAmpDiodeClipper::beginSample (double x) noexcept
{
    pendingW = (groundConductance * x + k1 * previousW + previousGroundCurrent) * groundLegFactor;
    return { x, 2.0 * previousY - olderY, feedbackConductance.load (std::memory_order_relaxed), k2,
        previousY - previousX, previousFeedbackCurrent, groundConductance * (pendingW - x) };
}

double OpAmpDiodeClipper::endSample (double x, double y) noexcept
{
    if (!std::isfinite (y))
    {
        reset();
        return 0.0;
    }

    const double w = pendingW;
    previousFeedbackCurrent = ((y - previousY) - x + previousX) * k2 - previousFeedbackCurrent;
    previousGroundCurrent = (w - previousW) * k1 - previousGroundCurrent;
    olderY = previousY;
    previousW = w;
    previousX = x;
    previousY = y;
    return y;
}

/* The loop of solve() with the Shockley pair's law in lane 0 of lane
   vectors and each step as fusedStep() takes it: e^(k v) in lane 0 and
   e^(-k v) in lane 1 from one lane exponential (the other lanes repeat
   lane 0). */
namespace
{
template <typename Clipper, typename Balance>
inline void solveFusedLanes (
    const Clipper& c, const ShockleyDiodeParameters& d, const Balance& balance, double& yInOut) noexcept
{
    using V = LaneDouble4;
    V y = Lanes::broadcast<V> (yInOut);
    const V input = Lanes::broadcast<V> (balance.x);
    for (int iteration = 0; iteration < Clipper::maxIterations; ++iteration)
    {
        const V v = y - input;
        const V exponent = v * d.inverseThermalVoltage;
        V ex, numerator, denominator;
        Lanes::expFused (__builtin_shufflevector (exponent, -exponent, 0, 4, 0, 0), ex);
        Clipper::fusedStep (v, ex, __builtin_shufflevector (ex, ex, 1, 1, 1, 1), d.saturationCurrent,
            d.inverseThermalVoltage, d.parallelConductance, balance, numerator, denominator);
        const V step = numerator / denominator;
        y = y - step;
        if (!(std::fabs (step[0]) > Clipper::tolerance))
            break;
    }
    yInOut = y[0];
}
} // namespace

FERROX_FUSED_LANE_KERNEL void OpAmpDiodeClipper::solveFused (
    const OpAmpDiodeClipper& c, double w, double x, double& yInOut) noexcept
{
    const Balance balance { x, yInOut, c.feedbackConductance.load (std::memory_order_relaxed), c.k2,
        c.previousY - c.previousX, c.previousFeedbackCurrent, c.groundConductance * (w - x) };
    solveFusedLanes (c, *c.shockley, balance, yInOut);
}

template <typename Diodes> double OpAmpDiodeClipper::step (double x, const Diodes& pair) noexcept
{
    const Balance balance = beginSample (x);
    double y = balance.prediction;
    if (shockley != nullptr && Lanes::haveFusedMultiplyAdd())
        solveFused (*this, pendingW, x, y);
    else
        solve (*this, pair, pendingW, x, y);
    return endSample (x, y);
}

double OpAmpDiodeClipper::processSample (double x) noexcept
{
    return step (x, AnyDiodes { *diodes });
}

void OpAmpDiodeClipper::solveOutputVoltage (const OpAmpDiodeClipper& c, double w, double x, double& yInOut)
{
    if (c.shockley != nullptr && Lanes::haveFusedMultiplyAdd())
        solveFused (c, w, x, yInOut);
    else
        solve (c, AnyDiodes { *c.diodes }, w, x, yInOut);
}

void OpAmpDiodeClipper::processBlock (const double* input, double* output, int numSamples) noexcept
{
    // The Shockley pair's law is called directly, so that it inlines.
    if (const auto* shockley = dynamic_cast<const ShockleyAntiparallelDiodesCurrentModel*> (diodes))
    {
        const auto& pair = shockley->getSymmetricModel();
        for (int i = 0; i < numSamples; ++i)
            output[i] = step (input[i], pair);
        return;
    }
    for (int i = 0; i < numSamples; ++i)
        output[i] = processSample (input[i]);
}

} // namespace Ferrox
