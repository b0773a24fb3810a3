#pragma once

#include <cstddef>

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

/** Converts an impulse response from one rate to another in one shot: very
    high quality, linear phase, aligned so that sample 0 stays at sample 0,
    and with the DC gain kept (the sum of the samples grows by the rate
    ratio, as the density of samples does). Writes exactly outLength samples
    (the input is followed by silence as far as needed). Rates whose ratio
    is beyond what a conversion can hold give silence. False, with silence
    written, when the memory for the conversion cannot be had: it is made
    sure of (impulseResponseConversionHeadroom) before the converter starts,
    which does not survive running out of it. Not for the audio thread. */
bool resampleImpulseResponse (
    const float* in, int inLength, float* out, int outLength, float sourceRate, float targetRate) noexcept;

/** The memory in bytes that one conversion makes sure of before it starts:
    twice the most it takes (its two buffers of the padded input and the
    output in double precision, and what the converter allocates for them,
    measured at under 1 MiB and a double a sample of both). Zero when the
    conversion is refused or has nothing to do. */
std::size_t impulseResponseConversionHeadroom (
    int inLength, int outLength, float sourceRate, float targetRate) noexcept;

} // namespace Ferrox
