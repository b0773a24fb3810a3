#pragma once

namespace Ferrox
{

/** Converts an impulse response from one rate to another in one shot: very
    high quality, linear phase, aligned so that sample 0 stays at sample 0,
    unity gain at DC. Writes exactly outLength samples (the input is followed
    by silence as far as needed). Not for the audio thread. */
void resampleImpulseResponse (
    const float* in, int inLength, float* out, int outLength, float sourceRate, float targetRate);

} // namespace Ferrox
