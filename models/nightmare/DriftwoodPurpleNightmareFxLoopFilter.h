#pragma once

#include "dsp/toolkit/filters/IIRFilter.h"

namespace Ferrox
{

/** The fixed network of the effects-loop stage, driven from a source of the
    given resistance through a 47 nF coupling capacitor. Inverts the signal
    and lifts it by about 29 dB in the midrange. */
class DriftwoodPurpleNightmareFxLoopFilter final : public IIRFilter<double, 4, TDFII>
{
public:
    DriftwoodPurpleNightmareFxLoopFilter (double sourceResistance, float sampleRate);

    double getSourceResistance() const noexcept { return sourceResistance; }

    /** (62501 Ohm / 101) in parallel with 100 kOhm: the amplifier's driving stage. */
    static constexpr double amplifierSourceResistance = 615.0159296417289;

private:
    double sourceResistance;
};

} // namespace Ferrox
