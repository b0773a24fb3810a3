#pragma once

#include "tests/dsp/utilities/TestSignals.h"
#include "tests/models/pedals/PedalRigs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <vector>

namespace FerroxTest
{

inline std::vector<double> halfScaleSine (double hz, float rate, int n)
{
    auto x = sine (static_cast<std::size_t> (n), hz / rate);
    for (auto& v : x)
        v *= 0.5;
    return x;
}

/** Plays x through the rig in blocks of at most blockSize; returns the left
    channel. */
inline std::vector<double> playInBlocks (PedalRig& rig, std::vector<double> x, int blockSize)
{
    std::vector<double> right (x);
    const auto block = static_cast<std::size_t> (blockSize);
    for (std::size_t start = 0; start < x.size(); start += block)
        rig.process (x.data() + start, right.data() + start, static_cast<int> (std::min (block, x.size() - start)));
    return x;
}

/** A 1 kHz and a 110 Hz sine at half scale and a plucked 110 Hz string, n
    samples each, through a fresh rig of the model at this rate: every output
    sample finite, the peak below +20 dBFS and the RMS level above -60 dBFS. */
inline void expectSinesAndPluckWithinLevels (const PedalModel& model, float rate, int n, int blockSize)
{
    const struct
    {
        const char* name;
        std::vector<double> samples;
    } signals[] = { { "1 kHz", halfScaleSine (1000.0, rate, n) }, { "110 Hz", halfScaleSine (110.0, rate, n) },
        { "pluck", pluckedString (110.0, rate, n) } };
    for (const auto& signal : signals)
    {
        SCOPED_TRACE (signal.name);
        auto rig = makeRig (model, rate, blockSize);
        const auto y = playInBlocks (rig, signal.samples, blockSize);
        double peak = 0.0, energy = 0.0;
        for (double v : y)
        {
            ASSERT_TRUE (std::isfinite (v));
            peak = std::max (peak, std::abs (v));
            energy += v * v;
        }
        EXPECT_LT (20.0 * std::log10 (peak), 20.0);
        EXPECT_GT (10.0 * std::log10 (energy / static_cast<double> (y.size())), -60.0);
    }
}

} // namespace FerroxTest
