#pragma once

#include "dsp/toolkit/filters/ParametricIIRFilter.h"

namespace Ferrox
{

/** The tone stack of channels 2 and 3: its input network, the stack (560 pF
    treble, 22 nF bass and mid capacitors, 39 k slope resistor) and the channel
    volume after it, whose upper leg carries a fixed series resistor (470 k in
    channel 2, 330 k in channel 3) and whose output is the 48 k tap of the
    680 k + 48 k load; the denominator is generated from that network
    (tools/herbert). Parameters 0 to 3: bass, mid, treble, volume (normalised;
    the bass through the potentiometer taper, all kept off the ends). */
class DiezelHerbertVolumeTonestack : public ParametricIIRFilter<double, 5, 4, TDFII>
{
public:
    static constexpr double defaultSourceResistance = 1780.1259906523064;

    DiezelHerbertVolumeTonestack (double seriesResistance, float sampleRate);

    void updateCoefficients() override;

    /** The analog arrays for positions b, m, t, v (after taper and clamp),
        the volume's upper leg Ru and the source resistance Rs. */
    static void computeCoefficients (
        double b, double m, double t, double v, double ru, double rs, double (&a)[6], double (&num)[6]) noexcept;

    double getSeriesResistance() const noexcept { return seriesResistance; }

    double sourceResistance = defaultSourceResistance;

private:
    const double seriesResistance;
};

class DiezelHerbertCh2Tonestack final : public DiezelHerbertVolumeTonestack
{
public:
    explicit DiezelHerbertCh2Tonestack (float sampleRate) : DiezelHerbertVolumeTonestack (470000.0, sampleRate) { }
};

class DiezelHerbertCh3Tonestack final : public DiezelHerbertVolumeTonestack
{
public:
    explicit DiezelHerbertCh3Tonestack (float sampleRate) : DiezelHerbertVolumeTonestack (330000.0, sampleRate) { }
};

} // namespace Ferrox
