#include "dsp/cabinet/Azimut4.h"

#include <algorithm>

namespace Ferrox
{

void Azimut4::addParameters (ProgrammableComponent& component)
{
    component.addParameter (statusParameter, "Status", 1.0f, ParameterRange (0.0f, 1.0f));
    component.addParameter (xParameter, "X", 0.5f, ParameterRange (-1.0f, 1.0f));
    component.addParameter (yParameter, "Y", 0.5f, ParameterRange (-1.0f, 1.0f));
    component.addParameter (zParameter, "Z", 0.0f, ParameterRange (0.0f, 1.0f));
    component.addParameter (wParameter, "W", 0.0f, ParameterRange (0.0f, 1.0f));
    component.addParameter (resonanceParameter, "Resonance", 0.0f, ParameterRange (0.0f, 1.0f));
    component.addParameter (highPassParameter, "HPF", 0.0f, ParameterRange (10.0f, 400.0f));

    const char* const bandNames[3][4] = {
        { "Peak 1 Status", "Peak 1 Freq", "Peak 1 Gain", "Peak 1 Q" },
        { "Peak 2 Status", "Peak 2 Freq", "Peak 2 Gain", "Peak 2 Q" },
        { "Peak 3 Status", "Peak 3 Freq", "Peak 3 Gain", "Peak 3 Q" },
    };
    const float bandFrequencies[3][2] = { { 40.0f, 4000.0f }, { 1000.0f, 10000.0f }, { 4000.0f, 22000.0f } };
    for (int band = 0; band < 3; ++band)
    {
        const int first = peak1StatusParameter + 4 * band;
        component.addParameter (first, bandNames[band][0], 1.0f, ParameterRange (0.0f, 1.0f));
        component.addParameter (
            first + 1, bandNames[band][1], 0.5f, ParameterRange (bandFrequencies[band][0], bandFrequencies[band][1]));
        component.addParameter (first + 2, bandNames[band][2], 0.5f, ParameterRange (-18.0f, 18.0f));
        component.addParameter (first + 3, bandNames[band][3], 0.045f, ParameterRange (0.1f, 20.0f));
    }

    component.addParameter (lowPassParameter, "LPF", 1.0f, ParameterRange (6000.0f, 22050.0f));
    component.addParameter (delayParameter, "Delay", 0.0f, ParameterRange (0.0f, 20.0f, 1, 9.0f));
    component.addParameter (phaseParameter, "Phase", 0.0f, ParameterRange (0.0f, 1.0f));
    component.addParameter (levelParameter, "Level", 0.5f, ParameterRange (-18.0f, 18.0f));
    component.addParameter (panningParameter, "Panning", 0.5f, ParameterRange (0.0f, 1.0f));
    component.addParameter (lateReflectionsParameter, "Late Reflections", 0.0f, ParameterRange (0.0f, 1.0f));
}

Azimut4::Azimut4 (const IRHandler* handlerToUse, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<float> (1, 2, sampleRate, "Azimut4", numParameters), handler (handlerToUse)
{
    addParameters (*this);
    applyAllValues();
}

Azimut4::~Azimut4() = default;

void Azimut4::setIRHandler (const IRHandler* handlerToUse)
{
    handler.store (handlerToUse, std::memory_order_release);
}

void Azimut4::setParameterRange (int index, const ParameterRange& range)
{
    ProgrammableSpecializedAudioProcessor<float>::setParameterRange (index, range);
}

void Azimut4::parameterChanged (int index, float value)
{
    if (index == statusParameter)
        setProcessingState (value >= 0.5f ? ProcessingState::Active : ProcessingState::Bypassed);
    else if (index == panningParameter)
        pan.store (value, std::memory_order_relaxed);
}

void Azimut4::processMono (const float* input, float* output, int numSamples)
{
    if (input != output)
        std::copy (input, input + numSamples, output);
}

void Azimut4::processMonoToDualMono (const float* input, float* output1, float* output2, int numSamples)
{
    processMonoToStereo (input, output1, output2, numSamples);
}

void Azimut4::processMonoToStereo (const float* input, float* output1, float* output2, int numSamples)
{
    const float p = pan.load (std::memory_order_relaxed);
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = input[i];
        output1[i] = x * (1.0f - p);
        output2[i] = x * p;
    }
}

} // namespace Ferrox
