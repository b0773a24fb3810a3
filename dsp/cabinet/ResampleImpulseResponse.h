#pragma once

namespace Ferrox
{

/** Converts an impulse response from one rate to another in one shot: very
    high quality, linear phase, aligned so that sample 0 stays at sample 0,
    and with the DC gain kept (the sum of the samples grows by the rate
    ratio, as the density of samples does). Writes exactly outLength samples
    (the input is followed by silence as far as needed). Not for the audio
    thread. */
void resampleImpulseResponse (
    const float* in, int inLength, float* out, int outLength, float sourceRate, float targetRate);

} // namespace Ferrox
