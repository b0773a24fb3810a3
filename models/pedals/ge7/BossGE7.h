#pragma once

#include "framework/ProgrammableSpecializedAudioProcessor.h"
#include "models/pedals/ge7/BossGE7Filters.h"

namespace Ferrox
{

/** The seven-band graphic equaliser pedal: input network, level slider,
    seven band sliders (100 Hz to 6400 Hz) and output network in series. One
    channel in, one out. */
class BossGE7 final : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    static constexpr int numBands = 7;
    enum Parameter
    {
        status = 0,
        firstBand = 1,
        level = 8,
        numParameters
    };

    BossGE7 (const String& name, float sampleRate);

    void processMono (const double* input, double* output, int numSamples) override;
    void parameterChanged (int index, float value) override;

    const BossGE7SingleBandFilter& getBand (int index) const noexcept { return bands[index]; }
    const BossGE7LevelFilter& getLevelFilter() const noexcept { return levelFilter; }

protected:
    void prepare (float newSampleRate) override;
    void resetState() override;

private:
    template <typename Visit> void forEachFilter (Visit&& visit);

    BossGE7InputFilter inputFilter;
    BossGE7LevelFilter levelFilter;
    BossGE7SingleBandFilter bands[numBands];
    BossGE7OutputFilter outputFilter;
};

} // namespace Ferrox
