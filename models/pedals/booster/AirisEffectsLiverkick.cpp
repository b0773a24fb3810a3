/*
 * Runs a mono booster as a chain: a parametric circuit filter, a treble cut, one low cut, three
 * fixed high cuts and a supply limit. Bass, treble and volume drive the circuit, while treble also
 * retunes the separate treble cut. That filter exists twice: a design copy that is recalculated
 * when the knob or rate changes, and a running copy that holds the audio state. New coefficients
 * pass between them through a published spare, which the next block takes before it filters.
 */
#include "models/pedals/booster/AirisEffectsLiverkick.h"

#include "models/pedals/common/StatusSwitch.h"
#include "models/pedals/common/SupplyRails.h"

#include <cmath>

namespace Ferrox
{

namespace
{
VicanekFilter<double> matchedFilter (float rate, std::int32_t type, float frequency, float q)
{
    VicanekFilter<double> f;
    f.sampleRate = rate;
    f.type = type;
    f.frequency = frequency;
    f.q = q;
    f.updateCoefficients();
    return f;
}

constexpr double fadeMilliseconds = 500.0;
} // namespace

AirisEffectsLiverkick::AirisEffectsLiverkick (const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double> (1, 1, sampleRate, name, numParameters)
    , circuit (std::make_unique<AirisEffectsLiverkickCompleteCircuitFilter> (sampleRate),
          ZeroPolePairing::PairRealRoots, RootOrder::AscendingMagnitude, SectionHandOver::CarryStates,
          CrossfadeShape::Linear, 1000.0, false)
    , lowCutFilter (matchedFilter (sampleRate, VicanekFilter<double>::HighPass, 80.0f, 0.707f))
    , highCutFilter1 (matchedFilter (sampleRate, VicanekFilter<double>::LowPass, 10000.0f, 0.8f))
    , highCutFilter2 (matchedFilter (sampleRate, VicanekFilter<double>::LowPass, 10000.0f, 0.8f))
    , highCutFilter3 (matchedFilter (sampleRate, VicanekFilter<double>::LowPass, 12570.0f, 0.8f))
    , trebleCutFilter (matchedFilter (sampleRate, VicanekFilter<double>::LowPass, 6660.0f, 0.9f))
    , trebleCutDesign (trebleCutFilter)
    , trebleCutCoefficients (trebleCutFilter.getCoefficients())
{
    // Overrides the linear shape passed to the circuit's constructor above.
    circuit.setCrossfadeMode (CrossfadeShape::Curved);
    circuit.setCrossfadePosition (0.0);
    // A small "Volume" move switches the sections at once; its state
    // hand-over would click.
    circuit.setBlendsSwitchesOverBlock (true);
    // Rounded up to whole samples: 48000 Hz gives 24000, and 11025 Hz gives 5513 rather than
    // 5512.5.
    circuit.setCrossfadeLength (
        static_cast<int> (std::ceil (circuit.getSampleRate() * static_cast<float> (fadeMilliseconds) / 1000.0f)));

    const ParameterRange unit (0.0f, 1.0f);
    addParameter (status, String ("Status"), 1.0f, unit);
    addParameter (bass, String ("Bass"), 0.5f, unit);
    addParameter (treble, String ("Treble"), 0.5f, unit);
    addParameter (volume, String ("Volume"), 0.5f, unit);
    applyAllValues();
    // The running filter was built at 6660 Hz, so it gets the design's tuning directly here
    // instead of waiting for the first block to take it.
    trebleCutFilter.setCoefficients (trebleCutDesign.getCoefficients());
}

void AirisEffectsLiverkick::parameterChanged (int index, float value)
{
    switch (index)
    {
    case status:
        setProcessingState (statusProcessingState (value));
        break;
    case bass:
        circuit.setParameter (0, value);
        break;
    case treble:
        circuit.setParameter (1, value);
        retuneTrebleCut (value);
        break;
    case volume:
        circuit.setParameter (2, value);
        break;
    default:
        break;
    }
}

// Up to 0.75 the knob leaves t at 0 and the tuning fixed. At 0.875, t is 0.5, which gives 15330
// Hz, q 0.8035 and a level of about 1.071 (+0.594 dB).
void AirisEffectsLiverkick::retuneTrebleCut (float knob) noexcept
{
    // Over the top quarter of the knob: 24 kHz, q 0.707, unity down to
    // 6660 Hz, q 0.9, +1.1885 dB.
    const float t = knob > 0.75f ? (knob - 0.75f) * 4.0f : 0.0f;
    trebleCutDesign.frequency = static_cast<float> (24000.0 - 17340.0 * static_cast<double> (t));
    trebleCutDesign.q = static_cast<float> (0.707 + 0.19300000000000006 * static_cast<double> (t));
    trebleCutDesign.level = std::pow (10.0f, t * 1.1885022f * 0.05f);
    trebleCutDesign.updateCoefficients();
    // The spare must be filled before it is published, since publishing offers it to
    // processMono().
    trebleCutCoefficients.getSpare() = trebleCutDesign.getCoefficients();
    trebleCutCoefficients.publish();
}

void AirisEffectsLiverkick::prepare (float newSampleRate)
{
    circuit.setSampleRate (newSampleRate);
    // The design stands in this list for the running treble cut, whose coefficients change only
    // when a block takes the published set. Its frequency, q and level survive, so the knob's
    // tuning carries over to the new rate.
    for (auto* f : { &lowCutFilter, &highCutFilter1, &highCutFilter2, &highCutFilter3, &trebleCutDesign })
    {
        f->sampleRate = newSampleRate;
        f->updateCoefficients();
    }
    trebleCutFilter.sampleRate = newSampleRate;
    trebleCutCoefficients.getSpare() = trebleCutDesign.getCoefficients();
    trebleCutCoefficients.publish();
}

void AirisEffectsLiverkick::resetState()
{
    circuit.reset();
    // Here the running treble cut is listed, not the design, which never processes audio and so
    // has no signal history to clear.
    for (auto* f : { &lowCutFilter, &highCutFilter1, &highCutFilter2, &highCutFilter3, &trebleCutFilter })
        f->reset();
}

void AirisEffectsLiverkick::processMono (const double* input, double* output, int numSamples)
{
    if (trebleCutCoefficients.take())
        trebleCutFilter.setCoefficients (trebleCutCoefficients.getCurrent());

    circuit.processBlock (input, output, numSamples);
    // The circuit has already written its result to output, so these filters work in place and
    // input is not read again.
    for (auto* f : { &trebleCutFilter, &lowCutFilter, &highCutFilter1, &highCutFilter2, &highCutFilter3 })
        f->processBlock (output, output, numSamples);
    SupplyRails::limit (output, numSamples);
}

} // namespace Ferrox
