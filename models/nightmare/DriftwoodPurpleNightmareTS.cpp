#include "models/nightmare/DriftwoodPurpleNightmareTS.h"

#include "dsp/toolkit/devices/DiodeModels.h"
#include "dsp/toolkit/devices/SharedDeviceModels.h"
#include "dsp/toolkit/solvers/LaneVector.h"

#include <cmath>
#include <memory>

namespace Ferrox
{

namespace
{
// One diode pair for every boost stage, built before any stage exists.
const ShockleyAntiparallelDiodesCurrentModel& clipperDiodes()
{
    static const ShockleyAntiparallelDiodesCurrentModel diodes (DiodeParameterSets::boostClipper);
    return diodes;
}

constexpr double dcBlockerCutoff = 15.915494309189533; // a time constant of 10 ms

/** A control that is not a number counts as 0. */
float sanitise (float x) noexcept
{
    return std::isnan (x) ? 0.0f : x;
}
} // namespace

DriftwoodPurpleNightmareTS::DriftwoodPurpleNightmareTS (const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double> (1, 1, sampleRate, name, 4)
    , inputBuffer (sampleRate)
    , clipper (&clipperDiodes(), 51000.0, 4700.0, 4.7e-8, 5.1e-11, sampleRate)
    , toneLevel (std::make_unique<DriftwoodPurpleNightmareTSToneLevelCircuit> (sampleRate), 0.001f, 0.01f)
    , outputBuffer (sampleRate)
    , dcBlocker (dcBlockerCutoff, sampleRate)
{
    dcBlocker.setState (DriftwoodPurpleNightmareTSInputBuffer::biasVoltage, 0.0, true);

    const ParameterRange range;
    addParameter (0, "Status", 1.0f, range);
    addParameter (1, "Drive", 0.0f, range);
    addParameter (2, "Tone", 0.5f, range);
    addParameter (3, "Level", 0.5f, range);
    applyAllValues();
}

DriftwoodPurpleNightmareTS::~DriftwoodPurpleNightmareTS() = default;

double DriftwoodPurpleNightmareTS::feedbackResistanceFor (float drive) noexcept
{
    const float x = sanitise (drive);
    const float t = x <= 0.5f ? 2.0f * x * 0.1f : (x - 0.5f) * 1.8f + 0.1f;
    return 51000.0 + 500000.0 * static_cast<double> (t);
}

void DriftwoodPurpleNightmareTS::parameterChanged (int index, float value)
{
    switch (index)
    {
    case 0:
        setProcessingState (value >= 0.5f ? ProcessingState::Active : ProcessingState::Bypassed);
        break;
    case 1:
        clipper.setFeedbackResistance (feedbackResistanceFor (value));
        break;
    case 2:
    case 3:
        toneLevel.setTargetParameter (index - 2, sanitise (value));
        break;
    default:
        break;
    }
}

void DriftwoodPurpleNightmareTS::prepare (float sampleRate)
{
    inputBuffer.prepare (sampleRate);
    outputBuffer.prepare (sampleRate);
    clipper.setSampleRate (sampleRate);
    toneLevel.setSampleRate (sampleRate);
    dcBlocker.setSampleRate (sampleRate);
}

void DriftwoodPurpleNightmareTS::resetState()
{
    inputBuffer.reset();
    clipper.reset();
    toneLevel.reset();
    outputBuffer.reset();
    dcBlocker.restoreState();
}

void DriftwoodPurpleNightmareTS::processMono (const double* input, double* output, int numSamples)
{
    if (numSamples <= 0)
        return;
    switch (Lanes::availableKernels())
    {
    case Lanes::Kernels::fused:
        processFused (input, output, numSamples);
        break;
    case Lanes::Kernels::wide:
        processWide (input, output, numSamples);
        break;
    case Lanes::Kernels::narrow:
        processNarrow (input, output, numSamples);
        break;
    }
}

FERROX_LANE_KERNEL void DriftwoodPurpleNightmareTS::processNarrow (
    const double* input, double* output, int numSamples) noexcept
{
    processLanes<false> (input, output, numSamples);
}

FERROX_WIDE_LANE_KERNEL void DriftwoodPurpleNightmareTS::processWide (
    const double* input, double* output, int numSamples) noexcept
{
    processLanes<false> (input, output, numSamples);
}

FERROX_FUSED_LANE_KERNEL void DriftwoodPurpleNightmareTS::processFused (
    const double* input, double* output, int numSamples) noexcept
{
    processLanes<true> (input, output, numSamples);
}

/* The three solvers each wait on their own previous sample, so they run side
   by side in the lanes of one Newton loop, skewed by a sample: lane 0 the
   input follower on sample i, lane 1 the clipper on i - 1, lane 2 the output
   follower on i - 2. Each lane takes the steps its own solve would and stops
   where that would stop (the others go on, its value held), so every stage's
   result is the one it gives alone (the fused build solves each with the
   arithmetic its own solve has there). */
template <bool Fused>
inline void DriftwoodPurpleNightmareTS::processLanes (const double* input, double* output, int numSamples) noexcept
{
    using V = LaneDouble4;
    using Mask = LaneMask4;
    constexpr double bias = DriftwoodPurpleNightmareTSInputBuffer::biasVoltage;
    const auto& diodes = clipperDiodes().getParameterRecord();
    const double emitterTolerance = static_cast<double> (DriftwoodPurpleNightmareTSEmitterEquation::tolerance);
    const Mask clipperLane = { 0, -1, 0, 0 };
    // The emitters' exponent is (vb - e) / Vt, the diodes' (y - x) k.
    const V sign = { -1.0, 1.0, -1.0, -1.0 };
    static_assert (OpAmpDiodeClipper::maxIterations == DriftwoodPurpleNightmareTSEmitterEquation::iterationLimit);

    double buffered = 0.0, clipped = 0.0;
    for (int i = 0; i < numSamples + 2; ++i)
    {
        const bool first = i < numSamples;
        const bool second = i >= 1 && i <= numSamples;
        const bool third = i >= 2;

        const DriftwoodPurpleNightmareTSEmitterEquation idle {};
        const auto a = first ? inputBuffer.beginSample (input[i]) : idle;
        const auto b = second ? clipper.beginSample (buffered) : OpAmpDiodeClipper::Balance {};
        const auto c = third ? outputBuffer.beginSample (toneLevel.processSample (clipped) + bias) : idle;

        // Lanes 0 and 2: the emitter equations; lane 1: the clipper's balance.
        const V centre = { a.vb, b.x, c.vb, 0.0 };
        const V factor = { a.invVt, diodes.inverseThermalVoltage, c.invVt, 0.0 };
        const V scale = { a.scale, 0.0, c.scale, 0.0 };
        const V saturation = { a.Is, diodes.saturationCurrent, c.Is, 0.0 };
        const V emitterConductance = { a.GE, 0.0, c.GE, 0.0 };
        const V linearSlope = { a.linearSlope, 0.0, c.linearSlope, 0.0 };
        const V linearOffset = { a.linearOffset, 0.0, c.linearOffset, 0.0 };
        const V totalSlope = { a.totalSlope, 0.0, c.totalSlope, 0.0 };
        const V emitterSlope = ((-scale) * saturation) * factor;
        const double g1 = b.g1, k2 = b.k2, gp = diodes.parallelConductance;
        const double diodeSlope = diodes.saturationCurrent * diodes.inverseThermalVoltage;

        V u = { a.start, b.prediction, c.start, 0.0 };
        Mask done = { first ? 0 : -1, second ? 0 : -1, third ? 0 : -1, -1 };
        int iterations[2] = { 0, 0 };
        for (int iteration = 1; iteration <= OpAmpDiodeClipper::maxIterations; ++iteration)
        {
            const V difference = (u - centre) * sign;
            const V exponent = difference * factor;
            V step;
            if constexpr (Fused)
            {
                // The diodes' e^-x in lane 3 with the other exponentials;
                // each stage's step as its own solve takes it there, with
                // one division for all.
                V ex, emitterNumerator, emitterDenominator, clipperNumerator, clipperDenominator;
                Lanes::expFused (__builtin_shufflevector (exponent, -exponent, 0, 1, 2, 5), ex);
                fusedEmitterStep (u, ex, scale, saturation, emitterConductance, linearSlope, linearOffset,
                    emitterSlope, totalSlope, emitterNumerator, emitterDenominator);
                OpAmpDiodeClipper::fusedStep (difference, ex, __builtin_shufflevector (ex, ex, 3, 3, 3, 3),
                    diodes.saturationCurrent, diodes.inverseThermalVoltage, diodes.parallelConductance, b,
                    clipperNumerator, clipperDenominator);
                step = (clipperLane ? clipperNumerator : emitterNumerator)
                    / (clipperLane ? clipperDenominator : emitterDenominator);
            }
            else
            {
                // The library's exponential lane by lane, so that each solve
                // keeps its values to the last bit.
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
                const V balance = g1 * difference
                    + (k2 * (difference - b.previousVoltage) - b.previousFeedbackCurrent) + current + b.groundCurrent;
                const V clipperStep = balance / (k2 + derivative + g1);
                step = clipperLane ? clipperStep : emitterStep;
            }
            u = done ? u : u - step;
            const Mask converged = clipperLane ? ~(Lanes::abs (step) > OpAmpDiodeClipper::tolerance)
                                               : Lanes::abs (step) <= emitterTolerance;
            iterations[0] += done[0] == 0 ? 1 : 0;
            iterations[1] += done[2] == 0 ? 1 : 0;
            done |= converged;
            if ((done[0] & done[1] & done[2]) != 0)
                break;
        }

        if (third)
            output[i - 2] = outputBuffer.endSample ({ u[2], iterations[1] });
        clipped = second ? clipper.endSample (b.x, u[1]) : 0.0;
        buffered = first ? dcBlocker.processSample (inputBuffer.endSample ({ u[0], iterations[0] })) : 0.0;
    }
}

} // namespace Ferrox
