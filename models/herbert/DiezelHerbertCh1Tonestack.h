#pragma once

#include "dsp/toolkit/filters/ParametricIIRFilter.h"

namespace Ferrox
{

/** Channel 1's tone stack: a fifth-order network of the bass (1 M), mid (22 k)
    and treble (220 k) potentiometers driven from the source resistance Rs.
    Parameters 0, 1, 2: bass, mid, treble (normalised; the bass through the
    potentiometer taper, all kept off the ends). */
class DiezelHerbertCh1Tonestack final : public ParametricIIRFilter<double, 5, 3, TDFII>
{
public:
    static constexpr double defaultSourceResistance = 1780.1259906523064;

    explicit DiezelHerbertCh1Tonestack (float sampleRate);

    void updateCoefficients() override;

    double sourceResistance = defaultSourceResistance;
};

} // namespace Ferrox
