#pragma once

namespace Ferrox
{

/** The rates an impulse response may be recorded at; anything else is
    refused before it is read or converted. */
constexpr float minimumImpulseResponseRate = 8000.0f;
constexpr float maximumImpulseResponseRate = 768000.0f;

inline bool isImpulseResponseRate (double rate) noexcept
{
    return rate >= minimumImpulseResponseRate && rate <= maximumImpulseResponseRate;
}

/** Converts an impulse response from one rate to another in one shot: a
    windowed sinc with a transition band of 2 % and 180 dB of stop-band
    attenuation, linear phase, aligned so that sample 0 stays at
    sample 0, and with the DC gain kept (the sum of the samples grows by the
    rate ratio, as the density of samples does). Writes exactly outLength
    samples (the input is followed by silence as far as needed). Rates whose
    ratio is beyond what a conversion can hold give silence. False, with
    silence written, when the memory for the conversion cannot be had. Not
    for the audio thread. */
bool resampleImpulseResponse (
    const float* in, int inLength, float* out, int outLength, float sourceRate, float targetRate) noexcept;

} // namespace Ferrox
