/*
 * Turns a crossfade's position into the incoming signal's weight, and its duration into a sample
 * count; neither function keeps state.
 */
#include "dsp/cabinet/CrossfadeBuffers.h"

#include <algorithm>
#include <cmath>

namespace Ferrox
{

float crossfadeGain (float t, int law) noexcept
{
    switch (law)
    {
    // Laws 1 and 2 are inverses of each other: t = 0.5 gives 0.1 here and 0.9 below.
    case 1:
        return t / (9.0f - 8.0f * t);
    case 2:
        return 9.0f * t / (8.0f * t + 1.0f);
    case 3:
    {
        if (t < 0.5f)
            return 0.5f * 2.0f * t / (9.0f - 16.0f * t);
        const float u = 2.0f * t - 1.0f;
        return 0.5f * (1.0f + 9.0f * u / (8.0f * u + 1.0f));
    }
    case 4:
    {
        if (t < 0.5f)
            return 0.5f * 18.0f * t / (16.0f * t + 1.0f);
        const float u = 2.0f * t - 1.0f;
        return 0.5f * (1.0f + u / (9.0f - 8.0f * u));
    }
    case 5:
        return t <= 0.5f ? 0.2f * t : 0.1f + 1.8f * (t - 0.5f);
    case 6:
        return t <= 0.1f ? t * 0.5f / 0.1f : (-0.5f * t + 0.1f - 0.5f) / -0.9f;
    case 7:
    {
        // t = 1 would give step 9, so the last step is held at 8.
        const int k = std::min (static_cast<int> (9.0f * t), 8);
        return (static_cast<float> (k) + 0.5f) / 9.0f;
    }
    default:
        return t;
    }
}

int fadeLengthInSamples (float ms, float sampleRate) noexcept
{
    const float length = std::ceil (ms * sampleRate / 1000.0f);
    // Negated so that a NaN length also returns 1.
    if (!(length >= 1.0f))
        return 1;
    return length < 2147483648.0f ? static_cast<int> (length) : 2147483647;
}

} // namespace Ferrox
