#pragma once

#include "core/ConcurrentObject.h"
#include "dsp/cabinet/VicanekFilter.h"
#include "dsp/toolkit/filters/DirectForms.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"
#include "models/pedals/geq10/OskelVardenGEQ10Filters.h"

#include <atomic>

namespace Ferrox
{

/** The ten-band graphic equaliser (31.2 Hz to 16 kHz) between its emphasis
    pair, with a sub-bass peak ("Sub Lows"), a notch curve around 6.3 kHz
    faded in by "High Notch" and an output level of +-12 dB. One channel in,
    one out. */
class OskelVardenGEQ10 final : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    static constexpr int numBands = 10;
    enum Parameter
    {
        status = 0,
        firstBand = 1,
        subLows = 11,
        highNotch = 12,
        level = 13,
        numParameters
    };

    OskelVardenGEQ10 (const String& name, float sampleRate);

    void processMono (const double* input, double* output, int numSamples) override;
    void parameterChanged (int index, float value) override;

    const OskelVardenGEQ10SingleBandFilter& getBand (int index) const noexcept { return bands[index]; }
    double getLevelGain() const noexcept { return levelGain.load (std::memory_order_relaxed); }
    const VicanekFilter<double>& getSubBassDesign() const noexcept { return subBassDesign; }

protected:
    void prepare (float newSampleRate) override;
    void resetState() override;

private:
    void publishSubBass();
    void publishSections();

    // Input filter, the ten bands and the output filter as the audio thread
    // runs them: coefficients published whole, state kept here.
    static constexpr int numSections = numBands + 2;
    struct SectionCoefficients
    {
        double numerator[numSections][3] = {};
        double denominator[numSections][3] = {};
    };

    /** The sections, the sub-bass and the notches over n samples, their
        states those passed; input and output may be the same array. */
    static void runChain (const SectionCoefficients& c, double (&s)[numSections][2], VicanekFilter<double>& subBass,
        VicanekFilter<double> (&notches)[4], const double* input, double* output, int n) noexcept;

    OskelVardenGEQ10InputFilter inputFilter;
    OskelVardenGEQ10SingleBandFilter bands[numBands];
    OskelVardenGEQ10OutputFilter outputFilter;
    std::atomic<double> levelGain { 1.0 };
    VicanekFilter<double> subBassFilter;
    static constexpr int numNotchFilters = 4;
    VicanekFilter<double> highNotchFilters[numNotchFilters];

    // "Sub Lows" is designed on the parameter thread and handed over whole;
    // "High Notch" only sets the notch filters' mix at the next block.
    VicanekFilter<double> subBassDesign;
    ConcurrentObject<VicanekFilter<double>::Coefficients> subBassCoefficients;
    std::atomic<float> highNotchMix { 0.0f };
    ConcurrentObject<SectionCoefficients> sectionCoefficients;
    double sectionStates[numSections][2] = {};

    // A new set of sections, or a new level, glides in over the block that
    // takes it (the previous sections running alongside), as a filter or a
    // gain that steps would click; not after a reset or before the first
    // block, where nothing plays that could step.
    double playedGain = 1.0;
    bool played = false;
};

} // namespace Ferrox
