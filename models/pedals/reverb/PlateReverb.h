#pragma once

#include "dsp/cabinet/ProcessorCrossfader.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"
#include "models/pedals/reverb/GriesingerPlateReverb.h"

#include <atomic>
#include <cstdint>

namespace Ferrox
{

/** The plate reverb: two identical cores in a crossfader (the first heard),
    input and output levels, fifteen parameters and a 30 s tail after a
    switch-off when "Tail Spillover" is on.

    Parameter values reach the cores at the start of the next block, which
    never replaces a memory for them (the cores' pre-delay memories follow
    "Pre Delay", prepared off the audio thread); a reset asked by a switch-off
    also waits for it. */
class PlateReverb final : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameter
    {
        status = 0,
        inputLevel,
        outputLevel,
        dryLevel,
        wetLevel,
        preDelay,
        earlyReflections,
        damping,
        density,
        time,
        modulationDepth,
        modulationRate,
        highPassFrequency,
        lowPassFrequency,
        tailSpillover,
        numParameters
    };

    using Cores = ProcessorCrossfader<GriesingerPlateReverb, double>;

    PlateReverb (const String& name, float sampleRate);

    void parameterChanged (int index, float value) override;

    void processMono (const double* input, double* output, int numSamples) override;
    void processMonoToStereo (const double* input, double* output1, double* output2, int numSamples) override;
    void processStereo (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples) override;
    using ProgrammableSpecializedAudioProcessor<double>::processMono;
    using ProgrammableSpecializedAudioProcessor<double>::processMonoToStereo;
    using ProgrammableSpecializedAudioProcessor<double>::processStereo;

    void setOffline (bool isOffline) noexcept override { offline.store (isOffline, std::memory_order_relaxed); }
    /** Takes a reset, the values and the levels asked for at once. */
    void skipBlock() override;

    Cores& getCores() noexcept { return cores; }
    double getInputGain() const noexcept { return inputGain.load(); }
    double getOutputGain() const noexcept { return outputGain.load(); }

    /** The core identifier a parameter drives, or -1. */
    static int coreParameterFor (int index) noexcept;

protected:
    void prepare (float newSampleRate) override;
    void blockSizeApplied (int newBlockSize) override;
    void resetState() override;
    void bypassStateChanging (ProcessingState::Value newState, bool immediate) override;

private:
    void beginBlock() noexcept;
    /** The same for a block played. */
    void beginPlaying() noexcept;
    /** The levels asked for, without a glide to them. */
    void takeLevelsAtOnce() noexcept;
    void endBlock (double* output1, double* output2, int numSamples) noexcept;
    /** Scales by a level that moves from its last value to its new one over
        the block, so level changes do not step. */
    static void applyLevel (const double* in, double* out, int n, double& applied, double target) noexcept;

    Cores cores;
    std::atomic<double> inputGain { 1.0 };
    std::atomic<double> outputGain { 1.0 };
    double appliedInputGain = 1.0;
    double appliedOutputGain = 1.0;
    bool played = false; // the first block played takes the levels at once

    // Values for the cores, taken at the next block.
    std::atomic<float> pendingValues[GriesingerPlateReverb::numParameterIds];
    std::atomic<std::uint32_t> pendingMask { 0 };
    std::atomic<bool> resetRequested { false };
    std::atomic<bool> offline { false }; // passed to the cores at each block
};

} // namespace Ferrox
