#include "dsp/utilities/OutputCeiling.h"

#include <algorithm>
#include <cmath>

namespace Ferrox
{

void OutputCeiling::prepare (float sampleRate) noexcept
{
    // Per sample the gain's distance to 1 shrinks by this factor: to 1/e of
    // it after the release time.
    release = sampleRate > 0.0f ? std::exp (-1000.0f / (releaseMilliseconds * sampleRate)) : 0.0f;
}

void OutputCeiling::process (float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;
    if (reduction == 0.0f)
    {
        // Not engaged: a block that stays within the ceiling passes untouched.
        float peak = 0.0f;
        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, std::abs (left[i]));
        if (right != nullptr)
            for (int i = 0; i < numSamples; ++i)
                peak = std::max (peak, std::abs (right[i]));
        if (peak <= ceiling)
            return;
    }
    limit (left, right, numSamples);
}

void OutputCeiling::limit (float* left, float* right, int numSamples) noexcept
{
    // Samples are finite here: the application's non-finite guard runs first.
    float r = reduction;
    for (int i = 0; i < numSamples; ++i)
    {
        float peak = std::abs (left[i]);
        if (right != nullptr)
            peak = std::max (peak, std::abs (right[i]));

        r *= release;
        if (r < 1.0e-6f)
            r = 0.0f;
        if (peak * (1.0f - r) > ceiling)
            r = 1.0f - ceiling / peak;

        const float g = 1.0f - r;
        left[i] = std::clamp (left[i] * g, -ceiling, ceiling);
        if (right != nullptr)
            right[i] = std::clamp (right[i] * g, -ceiling, ceiling);
    }
    reduction = r;
}

} // namespace Ferrox
