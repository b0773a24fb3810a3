#pragma once

#include "core/ConcurrentObject.h"
#include "dsp/cabinet/VicanekFilter.h"
#include "dsp/toolkit/filters/FilterFactorizerWrapper.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"
#include "models/pedals/booster/AirisEffectsLiverkickCompleteCircuitFilter.h"

namespace Ferrox
{

/** The booster pedal: its whole circuit as crossfaded sections (500 ms
    curved fades on large changes), then a treble cut that follows the top
    quarter of "Treble", an 80 Hz high-pass and three fixed low-passes. One
    channel in, one out. */
class AirisEffectsLiverkick final : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameter
    {
        status = 0,
        bass,
        treble,
        volume,
        numParameters
    };

    using Circuit = FilterFactorizerWrapper<double, AirisEffectsLiverkickCompleteCircuitFilter, 7>;

    AirisEffectsLiverkick (const String& name, float sampleRate);

    void processMono (const double* input, double* output, int numSamples) override;
    void parameterChanged (int index, float value) override;

    const Circuit& getCircuit() const noexcept { return circuit; }
    /** The treble cut's design as the parameter thread last set it. */
    const VicanekFilter<double>& getTrebleCutDesign() const noexcept { return trebleCutDesign; }

protected:
    void prepare (float newSampleRate) override;
    void resetState() override;

private:
    void retuneTrebleCut (float knob) noexcept;

    Circuit circuit;
    VicanekFilter<double> lowCutFilter;
    VicanekFilter<double> highCutFilter1;
    VicanekFilter<double> highCutFilter2;
    VicanekFilter<double> highCutFilter3;
    VicanekFilter<double> trebleCutFilter;

    // The parameter thread designs the treble cut here and hands the
    // coefficients to the audio thread whole.
    VicanekFilter<double> trebleCutDesign;
    ConcurrentObject<VicanekFilter<double>::Coefficients> trebleCutCoefficients;
};

} // namespace Ferrox
