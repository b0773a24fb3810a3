#pragma once

#include "dsp/toolkit/filters/ParametricIIRFilter.h"

namespace Ferrox
{

/** The mid-cut network shared by the three channels: a sixth-order filter
    whose switch selects one of two networks. Parameters 0, 1, 2: switch (on
    from 0.5), level (used only when on) and intensity. */
class DiezelHerbertMidCutFilter final : public ParametricIIRFilter<double, 6, 3, TDFII>
{
public:
    static constexpr double defaultSourceResistance = 1780.1259906523064;

    explicit DiezelHerbertMidCutFilter (float sampleRate);

    void updateCoefficients() override;

    /** The network's resistances for the current parameters: Ra (the
        intensity network, with its 1 ohm wire when on and 25.3 k when off)
        and Rb (the level network). */
    struct Resistances
    {
        bool on;
        double ra, rb;
    };
    Resistances getResistances() const noexcept;

    /** The intensity network's resistance for an intensity value. */
    static float intensityResistance (float intensity) noexcept;

    /** The analog arrays of either network for given resistances. */
    static void computeCoefficients (bool on, double ra, double rb, double rs, double (&a)[7], double (&b)[7]) noexcept;

    double sourceResistance = defaultSourceResistance;
};

} // namespace Ferrox
