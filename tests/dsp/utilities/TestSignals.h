#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace FerroxTest
{

/** length samples uniform in [-1, 1), the same for the same seed. */
inline std::vector<double> noise (std::size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<double> x (length);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

/** A unit sine starting at phase 0. */
inline std::vector<double> sine (std::size_t length, double cyclesPerSample)
{
    std::vector<double> x (length);
    for (std::size_t i = 0; i < length; ++i)
        x[i] = std::sin (2.0 * std::numbers::pi * cyclesPerSample * (double) i);
    return x;
}

} // namespace FerroxTest
