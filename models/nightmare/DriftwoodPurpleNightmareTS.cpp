/*
 * Runs the boost stage over a block of samples and routes its four controls to the circuits they
 * act on. processMono() picks one of three builds of the same loop by what the processor offers,
 * and that loop pushes samples through a pipeline whose results come out two steps after they go
 * in. Drive goes straight to the clipper, while tone and level become smoothing targets. prepare()
 * passes on a new sample rate, and resetState() returns the circuits to rest.
 */
#include "models/nightmare/DriftwoodPurpleNightmareTS.h"

#include "dsp/toolkit/devices/DiodeModels.h"
#include "dsp/toolkit/devices/SharedDeviceModels.h"
#include "dsp/toolkit/solvers/LaneVector.h"
#include "models/nightmare/DriftwoodPurpleNightmareTSPipeline.h"

#include <cmath>
#include <memory>

namespace Ferrox
{

namespace
{

constexpr double dcBlockerCutoff = 15.915494309189533; // a time constant of 10 ms

/** A control that is not a number counts as 0. */
float sanitise (float x) noexcept
{
    // Comparisons with NaN are false, so without this one it would slip through the tapers into
    // the circuit values.
    return std::isnan (x) ? 0.0f : x;
}
} // namespace

const ShockleyAntiparallelDiodesCurrentModel& DriftwoodPurpleNightmareTS::clipperDiodes()
{
    // One diode pair for every boost stage, built before any stage exists.
    static const ShockleyAntiparallelDiodesCurrentModel diodes (DiodeParameterSets::boostClipper);
    return diodes;
}

DriftwoodPurpleNightmareTS::DriftwoodPurpleNightmareTS (const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double> (1, 1, sampleRate, name, 4)
    , inputBuffer (sampleRate)
    , clipper (&clipperDiodes(), 51000.0, 4700.0, 4.7e-8, 5.1e-11, sampleRate)
    , toneLevel (std::make_unique<DriftwoodPurpleNightmareTSToneLevelCircuit> (sampleRate), 0.001f, 0.01f)
    , outputBuffer (sampleRate)
    , dcBlocker (dcBlockerCutoff, sampleRate)
{
    // Uses the level at which the input buffer's output rests after a reset, so the two agree on
    // the standing bias.
    dcBlocker.setState (DriftwoodPurpleNightmareTSInputBuffer::biasVoltage, 0.0, true);

    const ParameterRange range;
    addParameter (0, "Status", 1.0f, range);
    addParameter (1, "Drive", 0.0f, range);
    addParameter (2, "Tone", 0.5f, range);
    addParameter (3, "Level", 0.5f, range);
    // Comes last, once the circuits are built and all four parameters have their defaults.
    applyAllValues();
}

DriftwoodPurpleNightmareTS::~DriftwoodPurpleNightmareTS() = default;

double DriftwoodPurpleNightmareTS::feedbackResistanceFor (float drive) noexcept
{
    const float x = sanitise (drive);
    // Two straight lines meeting at 0.1: a drive of 0 gives 51 kOhm, 0.5 gives 101 kOhm, 0.75
    // gives 326 kOhm and 1 gives 551 kOhm. There is no limit here, so the drive is expected within
    // 0 to 1.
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
        // The smoothed circuit numbers its parameters from 0, so Tone (2) becomes 0 and Level (3)
        // becomes 1.
        toneLevel.setTargetParameter (index - 2, sanitise (value));
        break;
    default:
        break;
    }
}

void DriftwoodPurpleNightmareTS::prepare (float sampleRate)
{
    // For the two buffers this recomputes conductances and leaves their voltages and currents
    // alone; resetState() is what clears those.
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
    // Started afresh: the tone and level it was gliding to, at once.
    toneLevel.jumpToTargets();
    toneLevel.reset();
    outputBuffer.reset();
    dcBlocker.restoreState();
}

void DriftwoodPurpleNightmareTS::processMono (const double* input, double* output, int numSamples)
{
    // Needed because the loop runs two steps more than there are samples, so an empty block would
    // still step the pipeline.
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
    // Same instantiation as the narrow build. The function's own kernel macro makes the
    // difference, which takes effect in the shared body when that is inlined here.
    processLanes<false> (input, output, numSamples);
}

FERROX_FUSED_LANE_KERNEL void DriftwoodPurpleNightmareTS::processFused (
    const double* input, double* output, int numSamples) noexcept
{
    processLanes<true> (input, output, numSamples);
}

template <bool Fused>
inline void DriftwoodPurpleNightmareTS::processLanes (const double* input, double* output, int numSamples) noexcept
{
    Pipeline<Fused> pipeline (*this);
    // The two extra steps drain the pipeline: with 4 samples i runs from 0 to 5, and outputs 0 to
    // 3 are written at steps 2 to 5. finish() has to return false at steps 0 and 1, where i - 2 is
    // negative.
    for (int i = 0; i < numSamples + 2; ++i)
    {
        auto newton = pipeline.begin (i, input, numSamples);
        // Repeats the Newton iteration until the pipeline reports that this step's solves are
        // done.
        while (pipeline.iterate (newton))
        {
        }
        // Left unset on purpose; it is read after finish() has returned true.
        double y;
        if (pipeline.finish (newton, y))
            output[i - 2] = y;
    }
}

} // namespace Ferrox
