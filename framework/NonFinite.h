#pragma once

#include <cstring>
#include <type_traits>

namespace Ferrox
{

/** Whether every sample is finite (neither infinite nor NaN). Cheap enough
    for every stage boundary of every block: a sum that took an infinity or
    a NaN is not finite, taken in four sums of 16 bytes each, eight or
    sixteen samples a step. Samples near the largest double, whose sum
    overflows, count as not finite too: no signal comes near them. */
template <typename T> inline bool allFinite (const T* samples, int numSamples) noexcept
{
    static_assert (std::is_floating_point_v<T>);
    typedef T Lanes __attribute__ ((vector_size (16)));
    constexpr int width = static_cast<int> (sizeof (Lanes) / sizeof (T));
    Lanes a {}, b {}, c {}, d {};
    int i = 0;
    for (; i + 4 * width <= numSamples; i += 4 * width)
    {
        Lanes x0, x1, x2, x3;
        std::memcpy (&x0, samples + i, sizeof (Lanes));
        std::memcpy (&x1, samples + i + width, sizeof (Lanes));
        std::memcpy (&x2, samples + i + 2 * width, sizeof (Lanes));
        std::memcpy (&x3, samples + i + 3 * width, sizeof (Lanes));
        a += x0;
        b += x1;
        c += x2;
        d += x3;
    }
    const Lanes total = (a + b) + (c + d);
    T sum = T (0);
    for (int k = 0; k < width; ++k)
        sum += total[k];
    for (; i < numSamples; ++i)
        sum += samples[i];
    // s - s is 0 only for a finite s.
    return sum - sum == T (0);
}

} // namespace Ferrox
