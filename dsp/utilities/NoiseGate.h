#pragma once

#include "dsp/utilities/Gate.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"

namespace Ferrox
{

/** The input noise gate: a mono processor around a Gate with the parameters
    "Status", "Threshold" (-90 ... 0 dB), "Attack" (0.01 ... 50 ms) and
    "Decay" (1 ... 200 ms). Until the first parameter change the gate runs at
    0 dB, 10 ms and 100 ms, at the processor's rate. Parameters may change
    while a block is processed. */
class NoiseGate : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameters
    {
        statusParameter = 0,
        thresholdParameter,
        attackParameter,
        decayParameter,
        numParameters
    };

    NoiseGate (const String& name, float sampleRate);
    ~NoiseGate() override;

    void parameterChanged (int index, float value) override;

    const Gate<double>& getGate() const noexcept { return gate; }

    using ProgrammableSpecializedAudioProcessor<double>::processMono;

protected:
    void prepare (float newSampleRate) override;
    void resetState() override;
    void processMono (const double* input, double* output, int numSamples) override;

private:
    Gate<double> gate;
};

} // namespace Ferrox
