#pragma once

namespace Ferrox
{

/** The gain law g(t) of a crossfade, t in 0 ... 1: 0 (and any unknown law)
    linear; 1 and 2 fast-slow and slow-fast curves; 3 and 4 their S-shaped
    joins; 5 and 6 two linear pieces; 7 nine steps from 1/18 to 17/18. */
float crossfadeGain (float t, int law) noexcept;

/** Blends incoming into out in place: out = g incoming + (1 - g) out, with
    t starting at start and growing by step per sample, held at 1. */
template <typename T>
void crossfadeBuffers (T* out, const T* incoming, int n, float step, int law, float start) noexcept
{
    float t = start;
    for (int i = 0; i < n; ++i)
    {
        t = t < 1.0f ? t : 1.0f;
        const float g = law == 0 ? t : crossfadeGain (t, law);
        out[i] = static_cast<T> (g) * incoming[i] + static_cast<T> (1.0f - g) * out[i];
        t += step;
    }
}

/** ceil (ms x rate / 1000) samples, at least one: a fade is never shorter
    than a sample, whatever the rate. */
int fadeLengthInSamples (float ms, float sampleRate) noexcept;

} // namespace Ferrox
