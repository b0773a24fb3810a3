/*
 * Runs a clipping stage one sample at a time by solving a nonlinear current balance for the output
 * voltage. For each sample, beginSample() computes the ground-leg node and the balance with its
 * bracket, a Newton loop refines the predicted output, and endSample() commits the new capacitor
 * histories. The loop exists twice: solve() for a diode law passed in, and solveFused() for a
 * Shockley pair on processors with fused multiply-add. beginSample() and endSample() must
 * alternate, since they share pendingW and the histories. solveOutputVoltage() runs the same solve
 * but leaves the state as it was.
 */
#include "dsp/toolkit/devices/OpAmpDiodeClipper.h"

#include "dsp/toolkit/devices/DiodeModels.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Ferrox
{

// The cast gives null for a model that is not a Shockley pair, and that null later selects the
// general solver and the looser bracket. The discretisation comes last because it reads the
// capacitances, the ground conductance and the sample rate.
OpAmpDiodeClipper::OpAmpDiodeClipper (
    const AntiparallelDiodesCurrentModel* diodeModel, double r1, double r2, double c1, double c2, double fs)
    : diodes (diodeModel)
    , shockley (dynamic_cast<const ShockleyAntiparallelDiodesCurrentModel*> (diodeModel))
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
    // pendingW needs no clearing, as beginSample() writes it before endSample() reads it.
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
    // The two stores are separate, so another thread may see the new resistance with the old
    // conductance. The solve loads only the conductance, once per sample, and so works with one
    // value throughout its iterations.
    feedbackConductance.store (1.0 / resistance, std::memory_order_relaxed);
}

void OpAmpDiodeClipper::updateDiscretisation() noexcept
{
    // The trapezoidal rule turns a capacitor into a conductance 2 fs C plus a history current.
    // With fs = 48000 and C = 100 nF that is 0.0096 S.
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

template <typename Diodes> void OpAmpDiodeClipper::solve (const Diodes& pair, const Balance& b, double& yInOut) noexcept
{
    const double x = b.x, g1 = b.g1, k2 = b.k2;
    double lower = b.lower, upper = b.upper;
    double y = yInOut;
    for (int iteration = 0; iteration < maxIterations; ++iteration)
    {
        double current = 0.0, derivativeA = 0.0, derivativeB = 0.0;
        pair.evaluate (x, y, current, derivativeA, derivativeB);

        const double f = g1 * (y - x) + (k2 * ((y - x) - b.previousVoltage) - b.previousFeedbackCurrent) + current
            + b.groundCurrent;
        // The divisor is the slope of the balance by y: the two linear conductances plus the
        // diodes' own slope.
        const double next = nextIterate (y, f, y - f / (k2 + derivativeB + g1), lower, upper);
        const double step = y - next;
        y = next;

        // Negated so that a step that is not a number also ends the loop. y already holds the
        // newest iterate here.
        if (!(std::fabs (step) > tolerance))
            break;
    }
    yInOut = y;
}

namespace
{
/** A bound of ln y from above for y >= 1, within 0.15 of it, without a call:
    ln y = e ln 2 + ln (1 + t) for y = (1 + t) 2^e, and ln (1 + t) is at most
    t - t^2 / 2 + t^3 / 3 for t in [0, 1). Not a number or infinity stays so. */
inline double logFromAbove (double y) noexcept
{
    if (!(y <= std::numeric_limits<double>::max()))
        return y;
    const auto bits = std::bit_cast<std::uint64_t> (y);
    const double exponent = static_cast<double> (static_cast<int> (bits >> 52) - 1023);
    // Puts the mantissa bits under the exponent of 1.0, which gives 1 + t in [1, 2). For y = 6 the
    // exponent is 2 and t = 0.5, so the result is 1.3863 + 0.4167 = 1.8030, just above ln 6 =
    // 1.7918.
    const double t = std::bit_cast<double> ((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL) - 1.0;
    return exponent * 0.6931471805599453 + t * (1.0 + t * (-0.5 + t * (1.0 / 3.0)));
}
} // namespace

void OpAmpDiodeClipper::bracket (Balance& b) const noexcept
{
    const double c = (b.k2 * -b.previousVoltage - b.previousFeedbackCurrent) + b.groundCurrent;
    const double magnitude = std::fabs (c);
    const ShockleyDiodeParameters* d = shockley != nullptr ? &shockley->getParameterRecord() : nullptr;
    double bound = magnitude / (b.g1 + b.k2 + (d != nullptr ? 2.0 * d->parallelConductance : 0.0));
    // asinh (z) <= ln (1 + 2 z)
    if (d != nullptr)
    {
        // The diode bound is the tighter one when the diodes carry most of the current. With |c| =
        // 1 mA, Is = 1 nA, k = 20 and 10 uS of linear conductance, the linear bound is 100 V and
        // this one about 0.70 V. If it is not a number, the comparison below keeps the linear
        // bound.
        const double diodeBound = logFromAbove (1.0 + magnitude / d->saturationCurrent) / d->inverseThermalVoltage;
        bound = diodeBound < bound ? diodeBound : bound;
    }
    bound *= 1.0 + 1e-9;
    b.lower = c > 0.0 ? b.x - bound : b.x;
    b.upper = c > 0.0 ? b.x : b.x + bound;
}

OpAmpDiodeClipper::Balance OpAmpDiodeClipper::beginSample (double x) noexcept
{
    // The current through R2, G2 (x - w), equals the trapezoidal current of C1, k1 (w - previousW)
    // - previousGroundCurrent. Solved for w this is linear, so the ground leg needs no iteration.
    pendingW = (groundConductance * x + k1 * previousW + previousGroundCurrent) * groundLegFactor;
    // The prediction extends the last two outputs in a straight line: 0.4 then 0.5 predicts 0.6.
    Balance balance { x, 2.0 * previousY - olderY, feedbackConductance.load (std::memory_order_relaxed), k2,
        previousY - previousX, previousFeedbackCurrent, groundConductance * (pendingW - x), 0.0, 0.0 };
    bracket (balance);
    return balance;
}

double OpAmpDiodeClipper::endSample (double x, double y) noexcept
{
    // A value that is not finite would stay in the histories and spoil each later sample, so the
    // state restarts from zero and this sample is silent.
    if (!std::isfinite (y))
    {
        reset();
        return 0.0;
    }

    const double w = pendingW;
    // Both history currents are updated from the old voltages, so they must come before the
    // assignments to previousW, previousX and previousY.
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
    V lower = Lanes::broadcast<V> (balance.lower), upper = Lanes::broadcast<V> (balance.upper);
    const V input = Lanes::broadcast<V> (balance.x);
    for (int iteration = 0; iteration < Clipper::maxIterations; ++iteration)
    {
        const V v = y - input;
        const V exponent = v * d.inverseThermalVoltage;
        V ex, numerator, denominator;
        // Both exponents come from lane 0 of v. The other lanes may drift to other values, but the
        // shuffle keeps them out of lane 0, which alone decides when to stop and what is returned.
        Lanes::expFused (__builtin_shufflevector (exponent, -exponent, 0, 4, 0, 0), ex);
        Clipper::fusedStep (v, ex, __builtin_shufflevector (ex, ex, 1, 1, 1, 1), d.saturationCurrent,
            d.inverseThermalVoltage, d.parallelConductance, balance, numerator, denominator);
        const V next = Clipper::nextIterate (y, numerator, y - numerator / denominator, lower, upper);
        const V step = y - next;
        y = next;
        if (!(std::fabs (step[0]) > Clipper::tolerance))
            break;
    }
    yInOut = y[0];
}
} // namespace

FERROX_FUSED_LANE_KERNEL void OpAmpDiodeClipper::solveFused (
    const OpAmpDiodeClipper& c, const Balance& balance, double& yInOut) noexcept
{
    solveFusedLanes (c, c.shockley->getParameterRecord(), balance, yInOut);
}

template <typename Diodes> double OpAmpDiodeClipper::step (double x, const Diodes& pair) noexcept
{
    const Balance balance = beginSample (x);
    double y = balance.prediction;
    // The fused path reads its parameters from shockley and leaves pair unused.
    if (shockley != nullptr && Lanes::haveFusedMultiplyAdd())
        solveFused (*this, balance, y);
    else
        solve (pair, balance, y);
    return endSample (x, y);
}

double OpAmpDiodeClipper::processSample (double x) noexcept
{
    return step (x, AnyDiodes { *diodes });
}

// yInOut is the starting guess on entry and the solution on return. The histories are those of the
// last finished sample, so w and x must belong to the sample that follows it.
void OpAmpDiodeClipper::solveOutputVoltage (const OpAmpDiodeClipper& c, double w, double x, double& yInOut)
{
    Balance balance { x, yInOut, c.feedbackConductance.load (std::memory_order_relaxed), c.k2,
        c.previousY - c.previousX, c.previousFeedbackCurrent, c.groundConductance * (w - x), 0.0, 0.0 };
    c.bracket (balance);
    if (c.shockley != nullptr && Lanes::haveFusedMultiplyAdd())
        solveFused (c, balance, yInOut);
    else
        solve (AnyDiodes { *c.diodes }, balance, yInOut);
}

void OpAmpDiodeClipper::processBlock (const double* input, double* output, int numSamples) noexcept
{
    // The Shockley pair's law is called directly, so that it inlines.
    if (shockley != nullptr)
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
