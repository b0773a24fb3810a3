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

/** A plucked string (Karplus-Strong): a burst of noise of amplitude 0.5
    circulating through a slightly lossy averaging loop of one period. */
inline std::vector<double> pluckedString (double hz, double rate, int n)
{
    const int period = static_cast<int> (std::lround (rate / hz));
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> dist (-0.5, 0.5);
    std::vector<double> loop (static_cast<std::size_t> (period));
    for (auto& v : loop)
        v = dist (rng);
    std::vector<double> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        const auto k = static_cast<std::size_t> (i % period);
        const auto next = static_cast<std::size_t> ((i + 1) % period);
        x[static_cast<std::size_t> (i)] = loop[k];
        loop[k] = 0.996 * 0.5 * (loop[k] + loop[next]);
    }
    return x;
}

} // namespace FerroxTest
