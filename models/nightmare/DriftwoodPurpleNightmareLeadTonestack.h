#pragma once

#include "dsp/toolkit/filters/ParametricIIRFilter.h"

namespace Ferrox
{

/** The lead channel's passive bass / middle / treble tone stack with its
    volume control and the coupling into the next grid. Parameters: 0 bass,
    1 middle, 2 treble, 3 volume (normalised). */
class DriftwoodPurpleNightmareLeadTonestack final : public ParametricIIRFilter<double, 4, 4, TDFII>
{
public:
    explicit DriftwoodPurpleNightmareLeadTonestack (float sampleRate);

    void updateCoefficients() override;

    /** (282.5 kOhm / 101) in parallel with 100 kOhm: the plate of the stage
        that drives the stack. */
    static constexpr double sourceResistance = 2720.9246327955693;
};

} // namespace Ferrox
