#pragma once

#include "models/nightmare/DriftwoodPurpleNightmareTS.h"

#include <limits>

namespace Ferrox
{

/* The three solvers each wait on their own previous sample, so they run side
   by side in the lanes of one Newton loop, skewed by a sample: at step i,
   lane 0 the input follower on sample i, lane 1 the clipper on i - 1, lane 2
   the output follower on i - 2 (a block of n samples takes n + 2 steps).
   Each lane takes the steps its own solve would and stops where that would
   stop (the others go on, its value held), so every stage's result is the
   one it gives alone (the fused build solves each with the arithmetic its
   own solve has there). A step is begun, iterated and finished, so that a
   lane kernel can interleave it with other work; the Newton state is held by
   the caller, so that it stays in registers. */
template <bool Fused> struct DriftwoodPurpleNightmareTS::Pipeline
{
    using V = LaneDouble4;
    using Mask = LaneMask4;

    static constexpr double bias = DriftwoodPurpleNightmareTSInputBuffer::biasVoltage;
    static constexpr double emitterTolerance
        = static_cast<double> (DriftwoodPurpleNightmareTSEmitterEquation::tolerance);
    static_assert (OpAmpDiodeClipper::maxIterations == DriftwoodPurpleNightmareTSEmitterEquation::iterationLimit);

    DriftwoodPurpleNightmareTS& stage;
    const ShockleyDiodeParameters& diodes;
    double buffered = 0.0, clipped = 0.0;

    // The step being solved.
    bool first = false, second = false, third = false;
    OpAmpDiodeClipper::Balance b {};
    V centre {}, factor {}, scale {}, saturation {}, emitterConductance {}, linearSlope {}, linearOffset {};
    V totalSlope {}, emitterSlope {};

    struct Newton
    {
        V u;
        V lower, upper; // the clipper's interval in lane 1, [-inf, inf] elsewhere
        Mask done;
        int iteration, inputIterations, outputIterations;
    };

    explicit Pipeline (DriftwoodPurpleNightmareTS& s) noexcept
        : stage (s), diodes (clipperDiodes().getParameterRecord())
    {
    }

    /** Step i of a block of n samples. */
    Newton begin (int i, const double* input, int n) noexcept
    {
        first = i < n;
        second = i >= 1 && i <= n;
        third = i >= 2;

        const DriftwoodPurpleNightmareTSEmitterEquation idle {};
        const auto a = first ? stage.inputBuffer.beginSample (input[i]) : idle;
        b = second ? stage.clipper.beginSample (buffered) : OpAmpDiodeClipper::Balance {};
        const auto c = third ? stage.outputBuffer.beginSample (stage.toneLevel.processSample (clipped) + bias) : idle;

        // Lanes 0 and 2: the emitter equations; lane 1: the clipper's balance.
        centre = V { a.vb, b.x, c.vb, 0.0 };
        factor = V { a.invVt, diodes.inverseThermalVoltage, c.invVt, 0.0 };
        scale = V { a.scale, 0.0, c.scale, 0.0 };
        saturation = V { a.Is, diodes.saturationCurrent, c.Is, 0.0 };
        emitterConductance = V { a.GE, 0.0, c.GE, 0.0 };
        linearSlope = V { a.linearSlope, 0.0, c.linearSlope, 0.0 };
        linearOffset = V { a.linearOffset, 0.0, c.linearOffset, 0.0 };
        totalSlope = V { a.totalSlope, 0.0, c.totalSlope, 0.0 };
        emitterSlope = ((-scale) * saturation) * factor;

        constexpr double infinity = std::numeric_limits<double>::infinity();
        return { V { a.start, b.prediction, c.start, 0.0 }, V { -infinity, b.lower, -infinity, -infinity },
            V { infinity, b.upper, infinity, infinity }, Mask { first ? 0 : -1, second ? 0 : -1, third ? 0 : -1, -1 },
            1, 0, 0 };
    }

    /** One Newton iteration of every lane still solving; false once all
        have converged or the iterations are spent. */
    bool iterate (Newton& s) const noexcept
    {
        const Mask clipperLane = { 0, -1, 0, 0 };
        // The emitters' exponent is (vb - e) / Vt, the diodes' (y - x) k.
        const V sign = { -1.0, 1.0, -1.0, -1.0 };
        V& u = s.u;
        const V difference = (u - centre) * sign;
        const V exponent = difference * factor;
        V step, balance;
        if constexpr (Fused)
        {
            // The diodes' e^-x in lane 3 with the other exponentials; one
            // division for every lane's step.
            V ex, emitterNumerator, emitterDenominator, clipperNumerator, clipperDenominator;
            Lanes::expFused (__builtin_shufflevector (exponent, -exponent, 0, 1, 2, 5), ex);
            fusedEmitterStep (u, ex, scale, saturation, emitterConductance, linearSlope, linearOffset, emitterSlope,
                totalSlope, emitterNumerator, emitterDenominator);
            OpAmpDiodeClipper::fusedStep (difference, ex, __builtin_shufflevector (ex, ex, 3, 3, 3, 3),
                diodes.saturationCurrent, diodes.inverseThermalVoltage, diodes.parallelConductance, b, clipperNumerator,
                clipperDenominator);
            step = (clipperLane ? clipperNumerator : emitterNumerator)
                / (clipperLane ? clipperDenominator : emitterDenominator);
            balance = clipperNumerator;
        }
        else
        {
            const double g1 = b.g1, k2 = b.k2, gp = diodes.parallelConductance;
            const double diodeSlope = diodes.saturationCurrent * diodes.inverseThermalVoltage;
            // The library's exponential lane by lane, so that each solve keeps
            // its values to the last bit.
            const V ex = { std::exp (exponent[0]), std::exp (exponent[1]), std::exp (exponent[2]), 1.0 };
            const V inverse = 1.0 / ex;

            // The emitter followers: scale (Is (ex - 1) - GE e) - (slope e + offset).
            const V residual
                = scale * (saturation * (ex - 1.0) - emitterConductance * u) - (linearSlope * u + linearOffset);
            const V emitterStep = residual * (1.0 / (emitterSlope * ex - totalSlope));

            // The clipper: the antiparallel pair's current in the balance.
            const V sinhValue = (ex - inverse) * 0.5;
            const V coshValue = (inverse + ex) * 0.5;
            const V current = 2.0 * (sinhValue * diodes.saturationCurrent + difference * gp);
            const V derivative = -(-2.0 * (diodeSlope * coshValue + gp));
            balance = g1 * difference + (k2 * (difference - b.previousVoltage) - b.previousFeedbackCurrent) + current
                + b.groundCurrent;
            const V clipperStep = balance / (k2 + derivative + g1);
            step = clipperLane ? clipperStep : emitterStep;
        }
        // The clipper's iterate stays in its interval; the others' are their Newton steps'.
        const V next = OpAmpDiodeClipper::nextIterate (u, clipperLane ? balance : V {}, u - step, s.lower, s.upper);
        step = clipperLane ? u - next : step;
        u = s.done ? u : next;
        const Mask converged
            = clipperLane ? ~(Lanes::abs (step) > OpAmpDiodeClipper::tolerance) : Lanes::abs (step) <= emitterTolerance;
        s.inputIterations += s.done[0] == 0 ? 1 : 0;
        s.outputIterations += s.done[2] == 0 ? 1 : 0;
        s.done |= converged;
        return (s.done[0] & s.done[1] & s.done[2]) == 0 && ++s.iteration <= OpAmpDiodeClipper::maxIterations;
    }

    /** Ends the step; true with the stage's output of sample i - 2 in y
        from step 2 on. */
    bool finish (const Newton& s, double& y) noexcept
    {
        if (third)
            y = stage.outputBuffer.endSample ({ s.u[2], s.outputIterations });
        clipped = second ? stage.clipper.endSample (b.x, s.u[1]) : 0.0;
        buffered
            = first ? stage.dcBlocker.processSample (stage.inputBuffer.endSample ({ s.u[0], s.inputIterations })) : 0.0;
        return third;
    }
};

} // namespace Ferrox
