#pragma once

#include "dsp/cabinet/RadialIR4DCabinetProcessor.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"

#include <atomic>

namespace Ferrox
{

/** One loadable cabinet with a movable microphone: mono in, two outputs.
    The microphone is placed on the cabinet's grid of impulse responses
    (X, Y on the pad, Z the distance, W the angle); the result is filtered,
    delayed, levelled, panned and can get a late-reflections tail. Moving
    the microphone and changing the cabinet fade over 200 ms. */
class Azimut4 : public ProgrammableSpecializedAudioProcessor<float>
{
public:
    using IRHandler = RadialIR4DCabinetProcessor::IRHandler;

    enum Parameters
    {
        statusParameter = 0,
        xParameter,
        yParameter,
        zParameter,
        wParameter,
        resonanceParameter,
        highPassParameter,
        peak1StatusParameter,
        peak1FrequencyParameter,
        peak1GainParameter,
        peak1QualityParameter,
        peak2StatusParameter,
        peak2FrequencyParameter,
        peak2GainParameter,
        peak2QualityParameter,
        peak3StatusParameter,
        peak3FrequencyParameter,
        peak3GainParameter,
        peak3QualityParameter,
        lowPassParameter,
        delayParameter,
        phaseParameter,
        levelParameter,
        panningParameter,
        lateReflectionsParameter,
        numParameters
    };

    /** The handler must outlive the processor (cabinets live until process exit). */
    Azimut4 (const IRHandler* handler, float sampleRate);
    ~Azimut4() override;

    /** Message thread: the processor fades over to the new cabinet. */
    void setIRHandler (const IRHandler* handler);

    void setParameterRange (int index, const ParameterRange& range) override;
    void parameterChanged (int index, float value) override;

    /** Registers the 25 parameters of the microphone-position processors. */
    static void addParameters (ProgrammableComponent& component);

    using ProgrammableSpecializedAudioProcessor<float>::processMono;
    using ProgrammableSpecializedAudioProcessor<float>::processMonoToDualMono;
    using ProgrammableSpecializedAudioProcessor<float>::processMonoToStereo;

protected:
    void processMono (const float* input, float* output, int numSamples) override;
    void processMonoToDualMono (const float* input, float* output1, float* output2, int numSamples) override;
    void processMonoToStereo (const float* input, float* output1, float* output2, int numSamples) override;

private:
    std::atomic<const IRHandler*> handler;
    std::atomic<float> pan { 0.5f };
};

} // namespace Ferrox
