#pragma once

#include "dsp/toolkit/filters/ParametricIIRFilter.h"

namespace Ferrox
{

/** The seven-band pedal's fixed input network: a roll-off below about 7 Hz
    and the treble pre-emphasis. */
class BossGE7InputFilter final : public IIRFilter<double, 2, TDFII>
{
public:
    explicit BossGE7InputFilter (float sampleRate);
};

/** The matching treble de-emphasis. */
class BossGE7OutputFilter final : public IIRFilter<double, 1, TDFII>
{
public:
    explicit BossGE7OutputFilter (float sampleRate);
};

/** The level slider: a first-order boost/cut stage of about +-14 dB whose
    one parameter is the slider position (0.5 flat). */
class BossGE7LevelFilter final : public ParametricIIRFilter<double, 1, 1, TDFII>
{
public:
    explicit BossGE7LevelFilter (float sampleRate);

    void updateCoefficients() override;
};

/** One band slider: an op-amp boost/cut stage whose wiper branch is c1 in
    series with an inductor simulated from r1, r2 and c2 (the top band's
    values short the inductor's capacitor and make it a shelf). */
class BossGE7SingleBandFilter final : public ParametricIIRFilter<double, 2, 1, TDFII>
{
public:
    BossGE7SingleBandFilter (float sampleRate, double r1, double r2, double c1, double c2);

    void updateCoefficients() override;

    const double r1, r2, c1, c2;
};

} // namespace Ferrox
