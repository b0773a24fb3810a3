/*
 * Builds repeatable inputs for the convolution benchmarks, a decaying noise response and a
 * two-tone signal, so that equal lengths give equal data.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace FerroxBench
{
/** A decaying noise response of the given length, the same for every benchmark. */
inline std::vector<float> impulseResponse (int length)
{
    std::vector<float> ir ((std::size_t) length);
    std::uint32_t state = 12345;
    for (int i = 0; i < length; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^23, less one, give noise from -1 to just below 1.
        const float noise = (float) (state >> 8) / 8388608.0f - 1.0f;
        // The envelope falls from 1 at sample 0 to about 0.49 at sample 2000 and levels off at
        // 0.2.
        ir[(std::size_t) i] = noise * (0.2f + 0.8f * std::exp (-(float) i / 2000.0f));
    }
    return ir;
}

inline std::vector<float> guitarLikeSignal (int length)
{
    std::vector<float> x ((std::size_t) length);
    for (int i = 0; i < length; ++i)
        x[(std::size_t) i] = 0.3f * std::sin (0.0183f * (float) i) + 0.1f * std::sin (0.171f * (float) i);
    return x;
}
} // namespace FerroxBench
