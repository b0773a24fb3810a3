#pragma once

#include "dsp/toolkit/filters/ParametricIIRFilter.h"

namespace Ferrox
{

/** Grid input network of the first preamp triode: source resistance, grid
    leak, grid stopper and the Miller capacitance of a linearised triode
    stage. Parameter 0 selects the clean (below 0.5) or the lead channel's
    plate resistor and cathode capacitor. */
class DriftwoodPurpleNightmareInputFilter final : public ParametricIIRFilter<double, 2, 1, TDFII>
{
public:
    explicit DriftwoodPurpleNightmareInputFilter (float sampleRate);

    void updateCoefficients() override;

    /** 0 for the clean channel, 1 for the lead channel. */
    static int channelOf (float parameter) noexcept;

    static constexpr double sourceResistance = 5000.0;
};

} // namespace Ferrox
