#include "models/pedals/overdrive/MaxonApex.h"

#include "dsp/toolkit/devices/DiodeModels.h"
#include "dsp/toolkit/devices/SharedDeviceModels.h"
#include "models/pedals/common/StatusSwitch.h"

#include <algorithm>

namespace Ferrox
{

namespace
{
const ShockleyAntiparallelDiodesCurrentModel& clippingDiodes()
{
    static const ShockleyAntiparallelDiodesCurrentModel diodes (DiodeParameterSets::overdriveClipper);
    return diodes;
}

constexpr double minimumFeedbackResistance = 58000.0;
} // namespace

MaxonApex::MaxonApex (const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double> (1, 1, sampleRate, name, numParameters)
    , inputBuffer (sampleRate)
    , clipper (&clippingDiodes(), minimumFeedbackResistance, 4700.0, 4.7e-8, 5.1e-11, sampleRate)
    , toneLevel (std::make_unique<MaxonApexToneLevelOutputBuffer> (sampleRate), ZeroPolePairing::PairRealRoots,
          RootOrder::AscendingMagnitude, SectionHandOver::CarryStates, CrossfadeShape::Linear, 1000.0, false)
{
    // A "Balance" move near its end switches the sections at once; their
    // carried states would step the output, which the amplifier behind makes
    // a click.
    toneLevel.setBlendsSwitchesOverBlock (true);
    const ParameterRange unit (0.0f, 1.0f);
    addParameter (status, String ("Status"), 1.0f, unit);
    addParameter (overdrive, String ("Overdrive"), 0.0f, unit);
    addParameter (tone, String ("Tone"), 0.5f, unit);
    addParameter (balance, String ("Balance"), 0.5f, unit);
    applyAllValues();
}

double MaxonApex::feedbackResistance (float drive) noexcept
{
    const float q = drive / (5.5f - 4.5f * drive);
    return minimumFeedbackResistance + 1000000.0 * static_cast<double> (q);
}

void MaxonApex::parameterChanged (int index, float value)
{
    switch (index)
    {
    case status:
        setProcessingState (statusProcessingState (value));
        break;
    case overdrive:
        clipper.setFeedbackResistance (feedbackResistance (value));
        break;
    case tone:
        toneLevel.setParameter (0, value);
        break;
    case balance:
        toneLevel.setParameter (1, value);
        break;
    default:
        break;
    }
}

void MaxonApex::prepare (float newSampleRate)
{
    inputBuffer.setSampleRate (newSampleRate);
    clipper.setSampleRate (newSampleRate);
    toneLevel.setSampleRate (newSampleRate);
}

void MaxonApex::resetState()
{
    inputBuffer.reset();
    clipper.reset();
    toneLevel.reset();
}

void MaxonApex::processMono (const double* input, double* output, int numSamples)
{
    constexpr int chunk = 64;
    double buffered[chunk];
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        inputBuffer.processBlock (input + start, buffered, n);
        clipper.processBlock (buffered, output + start, n);
    }
    if (numSamples > 0)
        toneLevel.processBlock (output, output, numSamples);
}

} // namespace Ferrox
