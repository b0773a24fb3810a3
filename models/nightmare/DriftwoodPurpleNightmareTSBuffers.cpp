/*
 * Advances the boost's input and output emitter followers one sample at a time and supplies the
 * rest voltage they share. In process(), beginSample() sets up the emitter equation, a Newton
 * solve finds the emitter voltage, and endSample() turns it into the output. prepare() must have
 * run for the current sample rate beforehand, as the equation's coefficients come from it. The
 * solve uses fused arithmetic where the processor has it, so that single samples match the block
 * kernel.
 */
#include "dsp/toolkit/solvers/NewtonRaphsonSolver.h"
#include "models/nightmare/DriftwoodPurpleNightmareTSInputBuffer.h"
#include "models/nightmare/DriftwoodPurpleNightmareTSOutputBuffer.h"

#include <cmath>

namespace Ferrox
{

namespace
{
/** The Newton loop of solveEmitter() in lane 0 of lane vectors, each
    iteration as the boost's fused lane kernel takes it. */
inline DriftwoodPurpleNightmareTSEmitterSolution solveEmitterFusedLanes (
    const DriftwoodPurpleNightmareTSEmitterEquation& q) noexcept
{
    using V = LaneDouble4;
    // Every lane gets the same value, so all lanes compute the same solve and reading lane 0 loses
    // nothing.
    const auto all = [] (double x) { return Lanes::broadcast<V> (x); };
    const V centre = all (q.vb), factor = all (q.invVt), scale = all (q.scale), saturation = all (q.Is);
    const V emitterConductance = all (q.GE), linearSlope = all (q.linearSlope), linearOffset = all (q.linearOffset);
    const V totalSlope = all (q.totalSlope);
    // Constant during the solve, so it is formed once. The factors are multiplied in the same
    // order as in evaluate(); another order could round differently.
    const V emitterSlope = ((-scale) * saturation) * factor;
    const double tolerance = static_cast<double> (q.tolerance);

    V u = all (q.start);
    for (int iteration = 1; iteration <= q.iterationLimit; ++iteration)
    {
        // The exponent (vb - e) / Vt as the kernel forms it.
        const V difference = (u - centre) * all (-1.0);
        V ex, numerator, denominator;
        Lanes::expFused (difference * factor, ex);
        fusedEmitterStep (u, ex, scale, saturation, emitterConductance, linearSlope, linearOffset, emitterSlope,
            totalSlope, numerator, denominator);
        // A true division, where solveEmitter() multiplies by the reciprocal; the two can differ
        // in the last bit.
        const V step = numerator / denominator;
        u = u - step;
        // Tested after the update, so the returned voltage includes the last step. A NaN step
        // fails the test each time and the loop runs on to the limit.
        if (std::fabs (step[0]) <= tolerance)
            return { u[0], iteration };
    }
    return { u[0], q.iterationLimit };
}

FERROX_FUSED_LANE_KERNEL DriftwoodPurpleNightmareTSEmitterSolution solveEmitterFused (
    const DriftwoodPurpleNightmareTSEmitterEquation& q) noexcept
{
    return solveEmitterFusedLanes (q);
}
} // namespace

DriftwoodPurpleNightmareTSEmitterSolution solveEmitterAsTheLanesDo (
    const DriftwoodPurpleNightmareTSEmitterEquation& q) noexcept
{
    // The check must come before the call, since a processor without fused instructions cannot
    // execute solveEmitterFused().
    return Lanes::haveFusedMultiplyAdd() ? solveEmitterFused (q) : solveEmitter (q);
}

namespace
{
// The rest voltage by the general solver, as the equation asks: one attempt.
constexpr NewtonSchedule emitterSchedule { DriftwoodPurpleNightmareTSEmitterEquation::iterationLimit - 1,
    DriftwoodPurpleNightmareTSEmitterEquation::iterationLimit, DriftwoodPurpleNightmareTSEmitterEquation::tolerance };

using EmitterEquation = DriftwoodPurpleNightmareTSEmitterEquation;
} // namespace

//==============================================================================
double DriftwoodPurpleNightmareTSInputBuffer::getRestEmitterVoltage() noexcept
{
    // Is (exp ((4.5 - e) / Vt) - 1) = G3 e; both followers have 10 kOhm emitters.
    static const double rest = []
    {
        // Solved once, on the first call, from a start about 0.64 V below the 4.5 V base. With
        // scale 1 and no further linear part, the total slope is G3 alone; it must stay equal to
        // scale GE + linearSlope or the Newton steps go wrong.
        const EmitterEquation equation { 3.86075, biasVoltage, Is, invVt, 1.0, G3, 0.0, 0.0, G3 };
        NewtonRaphsonSolver<1> solver (emitterSchedule);
        double e[1];
        solver.solve (equation, e, 1.0);
        return e[0];
    }();
    return rest;
}

DriftwoodPurpleNightmareTSInputBuffer::DriftwoodPurpleNightmareTSInputBuffer (double sampleRate) noexcept
{
    prepare (sampleRate);
}

void DriftwoodPurpleNightmareTSInputBuffer::prepare (double sampleRate) noexcept
{
    // Trapezoidal rule: a capacitor acts as a conductance of 2 fs C, so 1 uF at 48 kHz would count
    // as 0.096 S. These values depend on the rate and have to be recomputed with it.
    Gc1 = 2.0 * sampleRate * C1;
    Gc2 = 2.0 * sampleRate * C2;
    baseDenominator = Gc1 * G1 + Gc1 * G2 + G1 * G2;
    // Equals (Gc2 + G4) times the emitter's load, which is G3 in parallel with Gc2 and G4 in
    // series. Multiplying through avoids a division.
    emitterLoad = Gc2 * G3 + Gc2 * G4 + G3 * G4;
}

void DriftwoodPurpleNightmareTSInputBuffer::reset() noexcept
{
    // The DC rest state: the nodes sit at their standing voltages and the capacitor currents are
    // zero, so silence after a reset starts without a jump.
    VA = biasVoltage;
    VE = getRestEmitterVoltage();
    xPrev = 0.0;
    VO = biasVoltage;
    i1 = 0.0;
    i2 = 0.0;
}

double DriftwoodPurpleNightmareTSInputBuffer::process (double x) noexcept
{
    return endSample (solveEmitterAsTheLanesDo (beginSample (x)));
}

//==============================================================================
DriftwoodPurpleNightmareTSOutputBuffer::DriftwoodPurpleNightmareTSOutputBuffer (double sampleRate) noexcept
{
    prepare (sampleRate);
    // Also triggers the one-time rest voltage solve, so it is done before the first sample is
    // processed.
    reset();
}

void DriftwoodPurpleNightmareTSOutputBuffer::prepare (double sampleRate) noexcept
{
    Gc3 = 2.0 * sampleRate * C3;
    D3 = Gc3 * G6 + Gc3 * G7 + G6 * G7;
    // D3 times the emitter's load: G5 in parallel with Gc3, G6 and G7 in series, since three
    // conductances in series give their product over D3. With all three equal to g that is g^3 /
    // 3g^2 = g / 3.
    emitterLoad = G5 * D3 + Gc3 * G6 * G7;
}

void DriftwoodPurpleNightmareTSOutputBuffer::reset() noexcept
{
    // Borrowed from the input buffer, which holds as long as both followers have the same base
    // bias, transistor and emitter resistor. The output itself rests at 0, unlike the input
    // buffer's, which rests at the bias voltage.
    VEs = DriftwoodPurpleNightmareTSInputBuffer::getRestEmitterVoltage();
    VO = 0.0;
    i3 = 0.0;
}

double DriftwoodPurpleNightmareTSOutputBuffer::process (double x) noexcept
{
    return endSample (solveEmitterAsTheLanesDo (beginSample (x)));
}

} // namespace Ferrox
