#pragma once

#include "dsp/toolkit/filters/ParametricIIRFilter.h"

namespace Ferrox
{

/** The ten-band equaliser's treble pre-emphasis (+20.8 dB towards high
    frequencies). */
class OskelVardenGEQ10InputFilter final : public IIRFilter<double, 1, TDFII>
{
public:
    explicit OskelVardenGEQ10InputFilter (float sampleRate);
};

/** The matching de-emphasis: a first-order low-pass at 3386 Hz. */
class OskelVardenGEQ10OutputFilter final : public IIRFilter<double, 1, TDFII>
{
public:
    explicit OskelVardenGEQ10OutputFilter (float sampleRate);
};

/** One band slider of the ten-band equaliser: the seven-band pedal's
    boost/cut stage with a 50 kOhm slider, Rs 470 Ohm and Rf 2400 Ohm. */
class OskelVardenGEQ10SingleBandFilter final : public ParametricIIRFilter<double, 2, 1, TDFII>
{
public:
    OskelVardenGEQ10SingleBandFilter (float sampleRate, double r1, double r2, double c1, double c2);

    void updateCoefficients() override;

    const double r1, r2, c1, c2;
};

} // namespace Ferrox
