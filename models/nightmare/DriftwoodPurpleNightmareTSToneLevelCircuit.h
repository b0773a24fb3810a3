#pragma once

#include "dsp/toolkit/filters/ParametricIIRFilter.h"

namespace Ferrox
{

/** The boost stage's passive tone and level network between the clipper and
    the output buffer. Parameters: 0 tone, 1 level, 2 capacitor switch (the
    stage keeps it at 0.5, the 150 nF position). */
class DriftwoodPurpleNightmareTSToneLevelCircuit final : public ParametricIIRFilter<double, 4, 3, TDFII>
{
public:
    explicit DriftwoodPurpleNightmareTSToneLevelCircuit (float sampleRate);

    void updateCoefficients() override;
};

} // namespace Ferrox
