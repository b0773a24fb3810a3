#pragma once

#include "dsp/toolkit/filters/DirectForms.h"
#include "dsp/toolkit/filters/IIRFilter.h"

namespace Ferrox
{

/** The fixed colouring of a speaker's resonance: a fourth-order analog
    response with a peak of about +6.7 dB near 70 Hz, flat around 500 Hz and
    rising towards +6 dB at high frequencies (0.846 at DC, 1.99 at infinity). */
template <typename T> class SpeakerResonanceFilter : public IIRFilter<T, 4, TDFII, 0>
{
public:
    explicit SpeakerResonanceFilter (float sampleRate) : IIRFilter<T, 4, TDFII, 0> (sampleRate)
    {
        const float denominator[5] = { -450228.5f, -2426.2595f, -5.1133685f, -0.008161524f, -3.296555e-07f };
        const float numerator[5] = { -380933.875f, -3345.442f, -8.127163f, -0.008201244f, -6.5463263e-07f };
        for (int k = 0; k < 5; ++k)
        {
            this->analogDenominator[k] = static_cast<T> (denominator[k]);
            this->analogNumerator[k] = static_cast<T> (numerator[k]);
        }
        this->updateDigitalCoefficients();
    }
};

} // namespace Ferrox
