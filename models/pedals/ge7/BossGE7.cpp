/*
 * Runs a mono block through an input stage, a level stage, seven bands and an output stage in
 * series, then limits the result. Parameter changes go straight to the filter concerned, while
 * rate changes and resets reach all the filters through forEachFilter.
 */
#include "models/pedals/ge7/BossGE7.h"

#include "models/pedals/common/StatusSwitch.h"
#include "models/pedals/common/SupplyRails.h"

namespace Ferrox
{

BossGE7::BossGE7 (const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double> (1, 1, sampleRate, name, numParameters)
    , inputFilter (sampleRate)
    , levelFilter (sampleRate)
    , bands { { sampleRate, 100000.0, 1e9, 1.5e-6, 5.6e-8 }, { sampleRate, 82000.0, 1e9, 6.8e-7, 3.3e-8 },
        { sampleRate, 100000.0, 1e9, 3.3e-7, 1.5e-8 }, { sampleRate, 100000.0, 1e9, 1.5e-7, 8.2e-9 },
        { sampleRate, 82000.0, 1e9, 1.0e-7, 2.9e-9 }, { sampleRate, 82000.0, 1e9, 3.9e-8, 2.2e-9 },
        { sampleRate, 820.0, 0.001, 4.7e-8, 1.0 } }
    , outputFilter (sampleRate)
{
    static const char* const bandNames[numBands]
        = { "Gain 100", "Gain 200", "Gain 400", "Gain 800", "Gain 1600", "Gain 3200", "Gain 6400" };
    const ParameterRange unit (0.0f, 1.0f);
    addParameter (status, String ("Status"), 1.0f, unit);
    // Bands take indices 1 to 7 and level takes 8, so numBands and the enum have to change
    // together. Index 3, for example, is "Gain 400" and drives bands[2].
    for (int i = 0; i < numBands; ++i)
        addParameter (firstBand + i, String (bandNames[i]), 0.5f, unit);
    addParameter (level, String ("Level"), 0.5f, unit);
    applyAllValues();
    // The 6400 Hz shelf stepped at once would click.
    bands[numBands - 1].setBlendsChangesOverBlock (true);
}

void BossGE7::parameterChanged (int index, float value)
{
    // The status goes to the framework's processing state; processMono doesn't test it.
    if (index == status)
        setProcessingState (statusProcessingState (value));
    else if (index >= firstBand && index < firstBand + numBands)
        bands[index - firstBand].setParameter (0, value, true);
    else if (index == level)
        levelFilter.setParameter (0, value, true);
}

// The one list behind both prepare and resetState: a filter left out would keep its old rate and
// state.
template <typename Visit> void BossGE7::forEachFilter (Visit&& visit)
{
    visit (inputFilter);
    visit (levelFilter);
    for (auto& band : bands)
        visit (band);
    visit (outputFilter);
}

void BossGE7::prepare (float newSampleRate)
{
    forEachFilter ([newSampleRate] (auto& filter) { filter.setSampleRate (newSampleRate); });
}

void BossGE7::resetState()
{
    forEachFilter ([] (auto& filter) { filter.reset(); });
}

void BossGE7::processMono (const double* input, double* output, int numSamples)
{
    if (numSamples <= 0)
        return;
    // Only this stage reads the input; the later ones work in place on the output, so their order
    // is the signal path.
    inputFilter.processBlock (input, output, numSamples);
    levelFilter.processBlock (output, output, numSamples);
    for (auto& band : bands)
        band.processBlock (output, output, numSamples);
    outputFilter.processBlock (output, output, numSamples);
    SupplyRails::limit (output, numSamples);
}

} // namespace Ferrox
