/*
 * Turns parameter changes into gains and core values, and runs the sound through the cores between
 * two level stages. parameterChanged never touches the cores: it leaves gains, core values and
 * reset requests in atomics, and beginBlock collects them at the start of a block. The process
 * methods then scale the input into the output buffers, run the crossfader in place there and
 * finish in endBlock, which applies the output level and the supply limit. Both cores get the same
 * settings, so either can be heard.
 */
#include "models/pedals/reverb/PlateReverb.h"

#include "models/pedals/common/StatusSwitch.h"
#include "models/pedals/common/SupplyRails.h"

#include <cmath>

namespace Ferrox
{

namespace
{
constexpr float tailMilliseconds = 30000.0f;
}

PlateReverb::PlateReverb (const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double> (2, 2, sampleRate, name, numParameters)
    , cores (std::make_unique<GriesingerPlateReverb> (GriesingerPlateReverb::Configuration(), 44100.0f),
          std::make_unique<GriesingerPlateReverb> (GriesingerPlateReverb::Configuration(), 44100.0f), 500.0f, 1)
{
    for (auto& v : pendingValues)
        v.store (0.0f);
    setTailTransition (tailMilliseconds, ProcessingState::Bypassed, false);

    struct Row
    {
        const char* name;
        float minimum, maximum, value;
    };
    // Rows follow the order of the Parameter enum, since the row number becomes the parameter
    // index. The last column is a normalised position, not a real value: 0.5 on -18 to 18 is 0 dB
    // with a linear taper.
    static const Row rows[numParameters] = { { "Status", 0, 1, 1.0f }, { "Input Level", -18, 18, 0.5f },
        { "Output Level", -18, 18, 0.5f }, { "Dry Level", 0, 1, 1.0f }, { "Wet Level", 0, 1, 0.5f },
        { "Pre Delay", 5, 200, 0.0f }, { "Early Reflections", 0, 1, 0.0f }, { "Damping", 0, 1, 0.5f },
        { "Density", 0, 1, 0.7f }, { "Time", 0.45f, 0.75f, 0.5f }, { "Modulation Depth", 0, 1, 0.0f },
        { "Modulation Rate", 0, 1, 0.0f }, { "HPF Frequency", 10, 1000, 0.0f }, { "LPF Frequency", 100, 22050, 1.0f },
        { "Tail Spillover", 0, 1, 0.0f } };
    for (int i = 0; i < numParameters; ++i)
        addParameter (i, String (rows[i].name), rows[i].value, ParameterRange (rows[i].minimum, rows[i].maximum));
    applyAllValues();
    // Whatever is pending by now reaches both cores before the first block.
    beginBlock();
}

// Status, the two levels and the spillover switch give -1, as no core value belongs to them.
int PlateReverb::coreParameterFor (int index) noexcept
{
    switch (index)
    {
    case dryLevel:
        return GriesingerPlateReverb::dryLevel;
    case wetLevel:
        return GriesingerPlateReverb::wetLevel;
    case preDelay:
        return GriesingerPlateReverb::preDelay;
    case earlyReflections:
        return GriesingerPlateReverb::earlyReflections;
    case damping:
        return GriesingerPlateReverb::damping;
    case density:
        return GriesingerPlateReverb::density;
    case time:
        return GriesingerPlateReverb::time;
    case modulationDepth:
        return GriesingerPlateReverb::modulationDepth;
    case modulationRate:
        return GriesingerPlateReverb::modulationRate;
    case highPassFrequency:
        return GriesingerPlateReverb::highPassFrequency;
    case lowPassFrequency:
        return GriesingerPlateReverb::lowPassFrequency;
    default:
        return -1;
    }
}

void PlateReverb::parameterChanged (int index, float value)
{
    // Tail Spillover lies past this bound: its value is read when a switch-off needs it. With
    // status and the levels handled below, only indices 3 to 13 reach the core lookup, so the id
    // there is never -1.
    if (index < 0 || index > lowPassFrequency)
        return;
    const auto& range = getParameterRange (index);
    // With a linear taper, an Input Level of 0.75 gives -18 + 0.75 * 36 = 9 dB.
    const float real = range.minimum
        + taperNormalisedValue (value, range.taperType, range.taperShape, range.taperPoint)
            * (range.maximum - range.minimum);

    if (index == status)
    {
        if (isSwitchedOn (value))
            setProcessingState (ProcessingState::Active);
        else if (isSwitchedOn (getParameterValue (tailSpillover)))
            setProcessingState (ProcessingState::Tail);
        else
        {
            // Without spillover the old tail must not return at the next switch-on, so the cores
            // are cleared. The clearing is left to beginBlock.
            setProcessingState (ProcessingState::Bypassed);
            resetRequested.store (true, std::memory_order_release);
        }
        return;
    }
    if (index == inputLevel || index == outputLevel)
    {
        // Decibels to a factor: 18 dB gives 10^0.9, about 7.94, and 0 dB gives 1.
        const double gain = static_cast<double> (std::pow (10.0f, 0.05f * real));
        (index == inputLevel ? inputGain : outputGain).store (gain, std::memory_order_relaxed);
        return;
    }

    const int id = coreParameterFor (index);
    // The value goes in before its bit is set with release order, so a block that sees the bit
    // also sees the value. Several changes before one block leave only the last.
    pendingValues[id].store (real, std::memory_order_relaxed);
    pendingMask.fetch_or (1u << id, std::memory_order_release);
}

void PlateReverb::beginBlock() noexcept
{
    // The exchange clears the request as it reads it, so several requests before a block make one
    // reset.
    if (resetRequested.exchange (false, std::memory_order_acq_rel))
    {
        // Afresh: the levels as they are now, without a glide from before.
        cores.reset();
        takeLevelsAtOnce();
    }
    const bool isOffline = offline.load (std::memory_order_relaxed);
    cores.getCurrent().setOffline (isOffline);
    cores.getStandby().setOffline (isOffline);
    // Bit n stands for core identifier n: a mask of binary 1001 sends identifiers 0 and 3, then
    // the loop ends. A change that arrives after the exchange sets its bit again and is taken at
    // the next block.
    auto mask = pendingMask.exchange (0, std::memory_order_acq_rel);
    for (int id = 0; mask != 0; ++id, mask >>= 1)
        if ((mask & 1u) != 0)
        {
            const double v = pendingValues[id].load (std::memory_order_relaxed);
            cores.getCurrent().setParameter (id, v);
            cores.getStandby().setParameter (id, v);
        }
}

// The input and output may be the same buffer. The applied level is only read here; callers update
// it after the last channel, so both channels of a pair follow the same ramp.
void PlateReverb::applyLevel (const double* in, double* out, int n, double& applied, double target) noexcept
{
    // An empty block must take this branch, as the ramp below divides by n.
    if (applied == target || n <= 0)
    {
        for (int i = 0; i < n; ++i)
            out[i] = in[i] * target;
    }
    else
    {
        // From 1.0 to 2.0 over 4 samples the factors are 1.25, 1.5, 1.75 and 2.0, so the last
        // sample lands on the target and the next block goes on from there.
        const double step = (target - applied) / n;
        for (int i = 0; i < n; ++i)
            out[i] = in[i] * (applied + step * (i + 1));
    }
}

void PlateReverb::endBlock (double* output1, double* output2, int numSamples) noexcept
{
    // Read once, so a change during the block cannot give the two channels different targets.
    const double target = outputGain.load (std::memory_order_relaxed);
    double applied = appliedOutputGain;
    applyLevel (output1, output1, numSamples, applied, target);
    SupplyRails::limit (output1, numSamples);
    if (output2 != nullptr)
    {
        applyLevel (output2, output2, numSamples, applied, target);
        SupplyRails::limit (output2, numSamples);
    }
    // An empty block has not moved the level, so the glide is kept for the next one.
    if (numSamples > 0)
        appliedOutputGain = target;
}

void PlateReverb::beginPlaying() noexcept
{
    beginBlock();
    // The first block played takes the levels asked for by then at once.
    if (!played)
    {
        takeLevelsAtOnce();
        played = true;
    }
}

void PlateReverb::takeLevelsAtOnce() noexcept
{
    appliedInputGain = inputGain.load (std::memory_order_relaxed);
    appliedOutputGain = outputGain.load (std::memory_order_relaxed);
}

// The input level scales a copy in the output buffers: the caller's input
// stays as it was.
void PlateReverb::processMono (const double* input, double* output, int numSamples)
{
    beginPlaying();
    // One reading serves both the ramp and the level remembered after it, even if the parameter
    // changes meanwhile.
    const double target = inputGain.load (std::memory_order_relaxed);
    applyLevel (input, output, numSamples, appliedInputGain, target);
    if (numSamples > 0)
        appliedInputGain = target;
    cores.process (output, output, numSamples);
    endBlock (output, nullptr, numSamples);
}

void PlateReverb::processMonoToStereo (const double* input, double* output1, double* output2, int numSamples)
{
    beginPlaying();
    const double target = inputGain.load (std::memory_order_relaxed);
    // The single input is scaled once, into the left buffer, which the cores then read as their
    // source while filling both outputs.
    applyLevel (input, output1, numSamples, appliedInputGain, target);
    if (numSamples > 0)
        appliedInputGain = target;
    cores.processMonoToStereo (output1, output1, output2, numSamples);
    endBlock (output1, output2, numSamples);
}

void PlateReverb::processStereo (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    beginPlaying();
    const double target = inputGain.load (std::memory_order_relaxed);
    // The right input is read before the left output is written.
    applyLevel (input2, output2, numSamples, appliedInputGain, target);
    // The right output is already written here, so the left input may share memory with the left
    // output but not with the right one.
    applyLevel (input1, output1, numSamples, appliedInputGain, target);
    if (numSamples > 0)
        appliedInputGain = target;
    cores.processStereo (output1, output2, output1, output2, numSamples);
    endBlock (output1, output2, numSamples);
}

void PlateReverb::skipBlock()
{
    beginBlock();
    // No samples pass to glide over, so the next block played starts at the current levels.
    takeLevelsAtOnce();
}

void PlateReverb::prepare (float newSampleRate)
{
    // A waiting reset and waiting values are settled before the cores change rate.
    beginBlock();
    cores.setSampleRate (newSampleRate);
}

void PlateReverb::blockSizeApplied (int newBlockSize)
{
    cores.setBlockSize (newBlockSize);
}

void PlateReverb::resetState()
{
    resetRequested.store (true, std::memory_order_release);
}

void PlateReverb::bypassStateChanging (ProcessingState::Value newState, bool immediate)
{
    // A bypass that is not immediate becomes a tail when spillover is on. In the other direction,
    // Active is set here only if the pedal's own Status switch is on.
    if (newState == ProcessingState::Bypassed)
    {
        if (immediate || !isSwitchedOn (getParameterValue (tailSpillover)))
            resetRequested.store (true, std::memory_order_release);
        else
            setProcessingState (ProcessingState::Tail);
    }
    else if (newState == ProcessingState::Active && isSwitchedOn (getParameterValue (status)))
        setProcessingState (ProcessingState::Active);
}

} // namespace Ferrox
