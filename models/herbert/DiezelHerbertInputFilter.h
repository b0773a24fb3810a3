#pragma once

#include "dsp/toolkit/filters/IIRFilter.h"

namespace Ferrox
{

/** The fixed third-order network between the guitar input (of the given
    source resistance) and the first grid: it blocks DC and is within 0.1 dB
    across the audio band. Its analog coefficients are fixed at construction;
    a new sample rate only re-discretises them. Runs sample by sample. */
class DiezelHerbertInputFilter final : public IIRFilter<double, 3, TDFII>
{
public:
    DiezelHerbertInputFilter (double sourceResistance, float sampleRate);
};

} // namespace Ferrox
