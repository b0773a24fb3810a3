#include "models/pedals/geq10/OskelVardenGEQ10.h"

#include "models/pedals/common/StatusSwitch.h"
#include "models/pedals/common/SupplyRails.h"

#include <algorithm>
#include <cmath>

namespace Ferrox
{

namespace
{
VicanekFilter<double> matchedFilter (float rate, std::int32_t type, float frequency, float q, float gain)
{
    VicanekFilter<double> f;
    f.sampleRate = rate;
    f.type = type;
    f.frequency = frequency;
    f.q = q;
    f.gain = gain;
    f.updateCoefficients();
    return f;
}
} // namespace

OskelVardenGEQ10::OskelVardenGEQ10 (const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double> (1, 1, sampleRate, name, numParameters)
    , inputFilter (sampleRate)
    , bands { { sampleRate, 100000.0, 1e9, 4.7 * 1e-6, 100.0 * 1e-9 },
        { sampleRate, 120000.0, 1e9, 2.2 * 1e-6, 47.0 * 1e-9 }, { sampleRate, 100000.0, 1e9, 1.0 * 1e-6, 33.0 * 1e-9 },
        { sampleRate, 91000.0, 1e9, 680.0 * 1e-9, 15.0 * 1e-9 },
        { sampleRate, 68000.0, 1e9, 330.0 * 1e-9, 10.0 * 1e-9 }, { sampleRate, 51000.0, 1e9, 150.0 * 1e-9, 6.8 * 1e-9 },
        { sampleRate, 43000.0, 1e9, 68.0 * 1e-9, 4.7 * 1e-9 }, { sampleRate, 33000.0, 1e9, 33.0 * 1e-9, 3.3 * 1e-9 },
        { sampleRate, 27000.0, 1e9, 22.0 * 1e-9, 1.5 * 1e-9 }, { sampleRate, 470.0, 0.001, 22.0 * 1e-9, 1.0 } }
    , outputFilter (sampleRate)
    , subBassFilter (matchedFilter (sampleRate, VicanekFilter<double>::Peak, 22.0f, 1.2f, 6.6221657f))
    , highNotchFilters { matchedFilter (sampleRate, VicanekFilter<double>::Peak, 6303.0f, 4.85f, 0.40504193f),
        matchedFilter (sampleRate, VicanekFilter<double>::FirstOrderHighShelf, 3174.0f, 2.0f, 1.2720377f),
        matchedFilter (sampleRate, VicanekFilter<double>::Peak, 2217.0f, 0.66f, 1.0789467f),
        matchedFilter (sampleRate, VicanekFilter<double>::FirstOrderHighShelf, 22000.0f, 0.71f, 0.59292531f) }
    , subBassDesign (subBassFilter)
    , subBassCoefficients (subBassFilter.getCoefficients())
{
    static const char* const bandNames[numBands] = { "Gain 31.2", "Gain 62.5", "Gain 125", "Gain 250", "Gain 500",
        "Gain 1000", "Gain 2000", "Gain 4000", "Gain 8000", "Gain 16000" };
    const ParameterRange unit (0.0f, 1.0f);
    addParameter (status, String ("Status"), 1.0f, unit);
    for (int i = 0; i < numBands; ++i)
        addParameter (firstBand + i, String (bandNames[i]), 0.5f, unit);
    addParameter (subLows, String ("Sub Lows"), 0.0f, unit);
    addParameter (highNotch, String ("High Notch"), 0.0f, unit);
    addParameter (level, String ("Level"), 0.5f, ParameterRange (-12.0f, 12.0f));
    applyAllValues();

    // Nothing runs yet: start from the applied values.
    sectionCoefficients.take();
    subBassCoefficients.take();
    subBassFilter.setCoefficients (subBassCoefficients.getCurrent());
    for (int i = 0; i < numNotchFilters; ++i)
        highNotchFilters[i].mix = highNotchMix.load();
}

void OskelVardenGEQ10::parameterChanged (int index, float value)
{
    if (index == status)
        setProcessingState (statusProcessingState (value));
    else if (index >= firstBand && index < firstBand + numBands)
    {
        bands[index - firstBand].setParameter (0, value, true);
        publishSections();
    }
    else if (index == subLows)
    {
        const float db = static_cast<float> (static_cast<double> (value) * 16.42);
        subBassDesign.gain = std::pow (10.0f, db * 0.05f);
        subBassDesign.updateCoefficients();
        publishSubBass();
    }
    else if (index == highNotch)
        highNotchMix.store (value, std::memory_order_relaxed);
    else if (index == level)
        levelGain.store (
            static_cast<double> (std::pow (10.0f, 0.05f * getParameterRealValue (level))), std::memory_order_relaxed);
}

void OskelVardenGEQ10::publishSubBass()
{
    auto& spare = subBassCoefficients.getSpare();
    spare = subBassDesign.getCoefficients();
    spare.mix = 1.0f;
    subBassCoefficients.publish();
}

void OskelVardenGEQ10::publishSections()
{
    auto& set = sectionCoefficients.getSpare();
    const auto copy = [&set] (int section, const auto& filter, int order)
    {
        for (int k = 0; k <= order; ++k)
        {
            set.numerator[section][k] = filter.getDigitalNumerator()[k];
            set.denominator[section][k] = filter.getDigitalDenominator()[k];
        }
    };
    copy (0, inputFilter, 1);
    for (int b = 0; b < numBands; ++b)
        copy (1 + b, bands[b], 2);
    copy (numSections - 1, outputFilter, 1);
    sectionCoefficients.publish();
}

void OskelVardenGEQ10::prepare (float newSampleRate)
{
    inputFilter.setSampleRate (newSampleRate);
    for (auto& band : bands)
        band.setSampleRate (newSampleRate);
    subBassDesign.sampleRate = newSampleRate;
    subBassDesign.updateCoefficients();
    subBassFilter.sampleRate = newSampleRate;
    publishSubBass();
    for (int i = 0; i < numNotchFilters; ++i)
    {
        auto& f = highNotchFilters[i];
        f.sampleRate = newSampleRate;
        f.updateCoefficients();
    }
    outputFilter.setSampleRate (newSampleRate);
    publishSections();
}

void OskelVardenGEQ10::resetState()
{
    played = false;
    for (auto& state : sectionStates)
        state[0] = state[1] = 0.0;
    subBassFilter.reset();
    for (int i = 0; i < numNotchFilters; ++i)
        highNotchFilters[i].reset();
}

void OskelVardenGEQ10::runChain (const SectionCoefficients& c, double (&s)[numSections][2],
    VicanekFilter<double>& subBass, VicanekFilter<double> (&notches)[4], const double* input, double* output,
    int numSamples) noexcept
{
    // Every filter in one pass per sample. The chain runs in four stages a
    // sample apart, so that the pipeline always has independent recursions
    // in flight.
    constexpr int last = numSections - 1;
    constexpr int split = 6;
    const auto first = [&] (double x)
    {
        x = TDFII<double>::step<1> (x, c.numerator[0], c.denominator[0], s[0]);
        for (int k = 1; k < split; ++k)
            x = TDFII<double>::step<2> (x, c.numerator[k], c.denominator[k], s[k]);
        return x;
    };
    const auto second = [&] (double x)
    {
        for (int k = split; k < last; ++k)
            x = TDFII<double>::step<2> (x, c.numerator[k], c.denominator[k], s[k]);
        return subBass.processSample (x);
    };
    const auto third = [&] (double x) { return notches[1].processSample (notches[0].processSample (x)); };
    const auto fourth = [&] (double x)
    {
        x = notches[3].processSample (notches[2].processSample (x));
        return TDFII<double>::step<1> (x, c.numerator[last], c.denominator[last], s[last]);
    };

    // Stage one runs sample i while stage two runs i - 1, stage three i - 2
    // and stage four i - 3.
    double a = 0.0, b = 0.0, d = 0.0;
    for (int i = 0; i < numSamples + 3; ++i)
    {
        const double nextA = i < numSamples ? first (input[i]) : 0.0;
        const double nextB = i >= 1 && i <= numSamples ? second (a) : 0.0;
        const double nextD = i >= 2 && i <= numSamples + 1 ? third (b) : 0.0;
        if (i >= 3)
            output[i - 3] = fourth (d);
        a = nextA;
        b = nextB;
        d = nextD;
    }
}

void OskelVardenGEQ10::processMono (const double* input, double* output, int numSamples)
{
    const bool blend = played && numSamples > 1 && sectionCoefficients.hasPending();
    const SectionCoefficients previous = blend ? sectionCoefficients.getCurrent() : SectionCoefficients();
    sectionCoefficients.take();
    if (subBassCoefficients.take())
        subBassFilter.setCoefficients (subBassCoefficients.getCurrent());
    const float mix = highNotchMix.load (std::memory_order_relaxed);
    for (int i = 0; i < numNotchFilters; ++i)
        highNotchFilters[i].mix = mix;

    if (numSamples <= 0)
        return;

    // The states in locals.
    const auto& c = sectionCoefficients.getCurrent();
    double s[numSections][2];
    for (int k = 0; k < numSections; ++k)
    {
        s[k][0] = sectionStates[k][0];
        s[k][1] = sectionStates[k][1];
    }
    auto subBass = subBassFilter;
    VicanekFilter<double> notches[numNotchFilters]
        = { highNotchFilters[0], highNotchFilters[1], highNotchFilters[2], highNotchFilters[3] };

    if (!blend)
        runChain (c, s, subBass, notches, input, output, numSamples);
    else
    {
        // The previous sections run on copies of the states, faded out.
        double s0[numSections][2];
        for (int k = 0; k < numSections; ++k)
        {
            s0[k][0] = s[k][0];
            s0[k][1] = s[k][1];
        }
        auto subBass0 = subBass;
        VicanekFilter<double> notches0[numNotchFilters] = { notches[0], notches[1], notches[2], notches[3] };
        constexpr int chunk = 64;
        double newPart[chunk], oldPart[chunk];
        for (int start = 0; start < numSamples; start += chunk)
        {
            const int m = std::min (chunk, numSamples - start);
            runChain (c, s, subBass, notches, input + start, newPart, m);
            runChain (previous, s0, subBass0, notches0, input + start, oldPart, m);
            for (int i = 0; i < m; ++i)
            {
                const double w = static_cast<double> (start + i + 1) / numSamples;
                output[start + i] = newPart[i] * w + oldPart[i] * (1.0 - w);
            }
        }
    }

    const double gain = levelGain.load (std::memory_order_relaxed);
    const double gainFrom = played ? playedGain : gain;
    if (gainFrom == gain)
        for (int i = 0; i < numSamples; ++i)
            output[i] = SupplyRails::limit (output[i] * gain);
    else
        for (int i = 0; i < numSamples; ++i)
            output[i] = SupplyRails::limit (
                output[i] * (i + 1 >= numSamples ? gain : gainFrom + (gain - gainFrom) * (i + 1) / numSamples));
    played = true;
    playedGain = gain;

    for (int k = 0; k < numSections; ++k)
    {
        sectionStates[k][0] = s[k][0];
        sectionStates[k][1] = s[k][1];
    }
    subBassFilter = subBass;
    for (int f = 0; f < numNotchFilters; ++f)
        highNotchFilters[f] = notches[f];
}

} // namespace Ferrox
