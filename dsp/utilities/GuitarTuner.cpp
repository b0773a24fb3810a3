/*
 * Passes audio through, or silences it, while feeding the first channel to a pitch tuner. The
 * process and silence methods push samples into the tuner, and the query methods read its
 * frequency and turn it into a position and a note. Parameter changes select the processing state
 * or set the smoothing coefficient, which depends on the sample rate and is therefore recomputed
 * in prepare.
 */
#include "dsp/utilities/GuitarTuner.h"

#include <cstring>
#include <numbers>

namespace Ferrox
{

namespace
{
// Skips in-place buffers, and memmove tolerates partly overlapping ones.
void copyIfNeeded (const double* input, double* output, int numSamples) noexcept
{
    if (input != output && numSamples > 0)
        std::memmove (output, input, (std::size_t) numSamples * sizeof (double));
}
} // namespace

GuitarTuner::GuitarTuner (const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double> (2, 2, sampleRate, name, numParameters)
    , tuner (3, 4096, sampleRate, 1024, 220.0f)
    , ownSampleRate (sampleRate)
{
    // Divides by ownSampleRate, which the initializer list has already set.
    setSensitivity (800.0f);
    addParameter (statusParameter, "Status", 1.0f, ParameterRange (0.0f, 1.0f));
    addParameter (muteParameter, "Mute", 0.0f, ParameterRange (0.0f, 1.0f));
    addParameter (sensitivityParameter, "Sensitivity", 0.5f, ParameterRange (200.0f, 800.0f));
    applyAllValues();
}

GuitarTuner::~GuitarTuner() = default;

void GuitarTuner::setSensitivity (float sensitivity)
{
    // One-pole coefficient w / (w + 1) with w = 2 pi f / rate: 800 at 44100 Hz gives w = 0.114 and
    // a coefficient of about 0.102. Any positive w stays below 1.
    const double w = (double) sensitivity * 2.0 * std::numbers::pi / (double) ownSampleRate.load();
    smoothing.store (w / (w + 1.0));
}

void GuitarTuner::parameterChanged (int index, float)
{
    switch (index)
    {
    case statusParameter:
    case muteParameter:
    {
        // Both parameters are read whichever one changed, because the state depends on the pair;
        // being off takes precedence over being muted.
        const bool on = getParameterValue (statusParameter) >= 0.5f;
        const bool muted = getParameterValue (muteParameter) >= 0.5f;
        setProcessingState (!on ? ProcessingState::Bypassed
                : muted         ? ProcessingState::Silenced
                                : ProcessingState::Active);
        break;
    }
    case sensitivityParameter:
        setSensitivity (getParameterRealValue (sensitivityParameter));
        break;
    default:
        break;
    }
}

void GuitarTuner::prepare (float newSampleRate)
{
    tuner.setSampleRate (newSampleRate);

    // The same sensitivity at the new rate.
    double a = smoothing.load();
    // Keeps the divisor 1 - a below above zero; the negated test also catches NaN.
    if (!(a < 1.0))
        a = 0.999999;
    // Inverts setSensitivity through w = a / (1 - a). This needs the old rate, so it must run
    // before the store below, while setSensitivity must run after it.
    const auto sensitivity = (float) (a / ((1.0 - a) * 2.0 * std::numbers::pi / (double) ownSampleRate.load()));
    ownSampleRate.store (newSampleRate);
    setSensitivity (sensitivity);
}

void GuitarTuner::resetState()
{
    tuner.reset();
    smoothedPosition.store (0.0);
}

double GuitarTuner::getReferenceFrequency() const
{
    const auto& ranges = tuner.getRanges();
    if (ranges.isEmpty())
        return 0.0;
    // Reverses the scaling in setReferenceFrequency, starting from the first range's base
    // frequency raised by four octaves (x 16).
    return (double) (float) (ranges[0].baseFrequency * 16.0) / referenceScale;
}

void GuitarTuner::setReferenceFrequency (double reference)
{
    tuner.setReference ((float) (reference * referenceScale));
}

double GuitarTuner::getSmoothedDeviation()
{
    int index = 0;
    const double position = tuner.getPosition (tuner.getFrequency(), index);
    const double alpha = smoothing.load();
    // Every call advances the filter, so the result depends on how often this is called: with
    // alpha 0.1 and a steady position of 10, successive calls from 0 return 1, then 1.9.
    const double smoothed = position * alpha + (1.0 - alpha) * smoothedPosition.load();
    smoothedPosition.store (smoothed);
    return smoothed;
}

void GuitarTuner::getTuningInfo (TuningInfo& info) const
{
    const double frequency = tuner.getFrequency();
    int index = 0;
    info.position = tuner.getPosition (frequency, index);
    info.frequency = frequency;
    // Called again only for the index, which thus comes from the frequency rounded to float, while
    // the position above uses the unrounded value.
    tuner.getPosition ((double) (float) frequency, index);
    info.noteIndex = index;
    info.pitchClass = Tuner<double>::getPitchClass (index);
}

void GuitarTuner::processMono (const double* input, double* output, int numSamples)
{
    tuner.push (input, numSamples);
    copyIfNeeded (input, output, numSamples);
}

void GuitarTuner::processStereo (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    // Only the first channel is analysed; the second is just copied.
    tuner.push (input1, numSamples);
    copyIfNeeded (input1, output1, numSamples);
    copyIfNeeded (input2, output2, numSamples);
}

void GuitarTuner::silenceMono (const double* input, double* output, int numSamples)
{
    // The tuner keeps listening while muted, and it is fed before the base class handles the
    // output, which may share the input's buffer.
    tuner.push (input, numSamples);
    ProgrammableSpecializedAudioProcessor<double>::silenceMono (input, output, numSamples);
}

void GuitarTuner::silenceStereo (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    tuner.push (input1, numSamples);
    ProgrammableSpecializedAudioProcessor<double>::silenceStereo (input1, input2, output1, output2, numSamples);
}

} // namespace Ferrox
