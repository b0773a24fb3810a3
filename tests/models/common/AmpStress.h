#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace FerroxTest
{

/** Plays 400 blocks of 64 samples of a sine through the amplifier while two
    control threads call knobs (n) and loads (n) with n = 0, 1, ... until the
    playing ends, and the audio thread calls audioKnobs (block) before each
    block; every sample must be finite and some must be heard. */
template <typename Amp, typename Knobs, typename Loads, typename AudioKnobs>
void playWhileControlsMove (Amp& amp, Knobs&& knobs, Loads&& loads, AudioKnobs&& audioKnobs)
{
    std::atomic<bool> running { true };
    std::thread knobThread (
        [&]
        {
            for (int n = 0; running.load(); ++n)
                knobs (n);
        });
    std::thread loadThread (
        [&]
        {
            for (int n = 0; running.load(); ++n)
                loads (n);
        });

    std::vector<double> block (64);
    double peak = 0.0;
    bool finite = true;
    for (int b = 0; b < 400 && finite; ++b)
    {
        for (int i = 0; i < 64; ++i)
            block[static_cast<std::size_t> (i)] = 0.5 * std::sin (0.02 * (b * 64 + i));
        audioKnobs (b);
        amp.processMono (block.data(), block.data(), 64);
        for (double y : block)
        {
            finite = finite && std::isfinite (y);
            peak = std::max (peak, std::abs (y));
        }
    }
    running.store (false);
    knobThread.join();
    loadThread.join();
    EXPECT_TRUE (finite);
    EXPECT_GT (peak, 0.0);
}

template <typename Amp, typename Knobs, typename Loads>
void playWhileControlsMove (Amp& amp, Knobs&& knobs, Loads&& loads)
{
    playWhileControlsMove (amp, knobs, loads, [] (int) {});
}

} // namespace FerroxTest
