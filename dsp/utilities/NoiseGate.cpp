/*
 * Routes parameter changes, rate changes, resets and single-channel blocks to one gate object,
 * which does the signal work; the methods here hold no state of their own.
 */
#include "dsp/utilities/NoiseGate.h"

namespace Ferrox
{

NoiseGate::NoiseGate (const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double> (1, 1, sampleRate, name, numParameters)
{
    addParameter (statusParameter, "Status", 1.0f, ParameterRange (0.0f, 1.0f));
    addParameter (thresholdParameter, "Threshold", 0.4f, ParameterRange (-90.0f, 0.0f));
    addParameter (attackParameter, "Attack", 0.1f, ParameterRange (0.01f, 50.0f));
    addParameter (decayParameter, "Decay", 0.25f, ParameterRange (1.0f, 200.0f));
    // The gate's time constants follow the processor's rate from the start.
    gate.setSampleRate (sampleRate);
}

NoiseGate::~NoiseGate() = default;

void NoiseGate::parameterChanged (int index, float value)
{
    switch (index)
    {
    case statusParameter:
        // The status value acts as a switch: 0.5 and above makes the processor active, while 0.49
        // bypasses it.
        setProcessingState (value >= 0.5f ? ProcessingState::Active : ProcessingState::Bypassed);
        break;
    case thresholdParameter:
        // The value argument is not used for the gate settings. The real value is looked up by
        // index, so each index here must be the one the constructor registered with addParameter.
        gate.setThreshold (getParameterRealValue (index));
        break;
    case attackParameter:
        gate.setAttackTime (getParameterRealValue (index));
        break;
    case decayParameter:
        gate.setReleaseTime (getParameterRealValue (index));
        break;
    default:
        break;
    }
}

void NoiseGate::prepare (float newSampleRate)
{
    gate.setSampleRate (newSampleRate);
}

void NoiseGate::resetState()
{
    gate.reset();
}

void NoiseGate::processMono (const double* input, double* output, int numSamples)
{
    gate.processBlock (input, output, numSamples);
}

} // namespace Ferrox
