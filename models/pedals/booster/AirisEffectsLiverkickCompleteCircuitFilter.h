#pragma once

#include "dsp/toolkit/filters/ParametricIIRFilter.h"

namespace Ferrox
{

/** The booster's whole circuit as one seventh-order analog transfer function
    of its three knobs (parameters 0 bass, 1 treble, 2 volume; 0.5 at
    construction). Volume only scales the function. */
class AirisEffectsLiverkickCompleteCircuitFilter final : public ParametricIIRFilter<double, 7, 3, TDFII>
{
public:
    explicit AirisEffectsLiverkickCompleteCircuitFilter (float sampleRate);

    void updateCoefficients() override;

    /** The knob tapers: bass and treble positions to their pot proportion. */
    static float toneTaper (float position) noexcept;
    static float volumeTaper (float position) noexcept;

    /** N1..N6 (numerator[1..6]) and D0..D7 of the circuit for the bass pot
        sections p, r and the treble pot sections t, u (ohms). */
    static void circuitPolynomials (double p, double r, double t, double u, double* numerator, double* denominator);
};

} // namespace Ferrox
