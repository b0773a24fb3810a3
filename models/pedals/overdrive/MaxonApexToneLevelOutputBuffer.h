#pragma once

#include "dsp/toolkit/filters/ParametricIIRFilter.h"

namespace Ferrox
{

/** The overdrive's tone control, output coupling and level potentiometer as
    one fifth-order analog transfer function of two parameters: 0 the tone
    position, 1 the level position (both 0..1, 0.5 at construction). */
class MaxonApexToneLevelOutputBuffer final : public ParametricIIRFilter<double, 5, 2, TDFII>
{
public:
    explicit MaxonApexToneLevelOutputBuffer (float sampleRate);

    void updateCoefficients() override;

    /** The tone taper: the part g of the 20 kOhm tone pot between its input
        end and the wiper, for a tone position t. */
    static float toneTaper (float t) noexcept;
};

} // namespace Ferrox
