#pragma once

#include "dsp/toolkit/solvers/LaneVector.h"

#include <cmath>

namespace Ferrox
{

/** A transistor emitter e with its base at vb and the rest of the circuit
    linear: scale (Is (exp ((vb - e) / Vt) - 1) - GE e) - rhs (e), as the
    boost stage's two emitter followers solve it. */
struct DriftwoodPurpleNightmareTSEmitterEquation
{
    double start;
    double vb, Is, invVt, scale, GE;
    double linearSlope, linearOffset; // the linear part other than the emitter resistor: slope e + offset
    double totalSlope;                // scale GE + linearSlope

    /** Newton steps down to 1 uV (held in single precision), 100 at most; a
        step that is not a number does not converge. */
    static constexpr int iterationLimit = 100;
    static constexpr float tolerance = 1e-6f;

    void startEstimate (double (&x)[1]) const noexcept { x[0] = start; }
    void restartEstimate (double (&x)[1]) const noexcept { x[0] = start; }

    void evaluate (const double (&x)[1], double (&residual)[1], double (&jacobian)[1][1]) const noexcept
    {
        const double e = x[0];
        const double ex = std::exp ((vb - e) * invVt);
        residual[0] = scale * (Is * (ex - 1.0) - GE * e) - (linearSlope * e + linearOffset);
        jacobian[0][0] = -scale * Is * invVt * ex - totalSlope;
    }
};

/** The emitter voltage a solve ends on and the Newton iterations it took. */
struct DriftwoodPurpleNightmareTSEmitterSolution
{
    double e;
    int iterations;
};

/** Newton's method on the equation from its start, step for step as
    NewtonRaphsonSolver<1> with the equation's limit and tolerance. */
inline DriftwoodPurpleNightmareTSEmitterSolution solveEmitter (
    const DriftwoodPurpleNightmareTSEmitterEquation& q) noexcept
{
    const double tolerance = static_cast<double> (q.tolerance);
    double x[1] = { q.start };
    for (int iteration = 1; iteration <= q.iterationLimit; ++iteration)
    {
        double r[1], j[1][1];
        q.evaluate (x, r, j);
        const double step = r[0] * (1.0 / j[0][0]);
        x[0] = x[0] - step;
        if (std::fabs (step) <= tolerance)
            return { x[0], iteration };
    }
    return { x[0], q.iterationLimit };
}

/** The numerator and denominator of a Newton step of emitter equations held
    in lanes, with the arithmetic of the fused builds (products and sums
    rounded once; ex = e^((vb - e) / Vt) from Lanes::expFused). The boost's
    fused lane kernel and the followers' own solve on such processors both
    take their steps from it, so the two stay the same to the last bit. */
inline void fusedEmitterStep (const LaneDouble4& u, const LaneDouble4& ex, const LaneDouble4& scale,
    const LaneDouble4& saturation, const LaneDouble4& emitterConductance, const LaneDouble4& linearSlope,
    const LaneDouble4& linearOffset, const LaneDouble4& emitterSlope, const LaneDouble4& totalSlope,
    LaneDouble4& numerator, LaneDouble4& denominator) noexcept
{
    using A = Lanes::Arithmetic<true>;
    numerator = A::mulSub (
        scale, A::mulSub (saturation, ex - 1.0, emitterConductance * u), A::mulAdd (linearSlope, u, linearOffset));
    denominator = A::mulSub (emitterSlope, ex, totalSlope);
}

/** solveEmitter() with the arithmetic of the fused builds, where the
    processor has them (Lanes::haveFusedMultiplyAdd()); otherwise
    solveEmitter() itself. */
DriftwoodPurpleNightmareTSEmitterSolution solveEmitterAsTheLanesDo (
    const DriftwoodPurpleNightmareTSEmitterEquation& q) noexcept;

} // namespace Ferrox
