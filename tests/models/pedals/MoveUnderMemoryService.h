#pragma once

#include "dsp/cabinet/ImpulseResponseRenderer.h"
#include "tests/dsp/cabinet/ServiceBlocker.h"
#include "tests/models/pedals/PedalTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace FerroxTest
{

/** n samples of a 440 Hz sine at peak, faded in over its first 50 ms. */
inline std::vector<double> fadedInTone (std::size_t n, double rate, double peak)
{
    const auto fade = static_cast<std::size_t> (0.05 * rate);
    std::vector<double> tone (n);
    for (std::size_t i = 0; i < n; ++i)
        tone[i] = std::min (1.0, static_cast<double> (i) / fade) * peak
            * std::sin (2.0 * std::numbers::pi * 440.0 / rate * static_cast<double> (i));
    return tone;
}

/** Plays n samples in blocks of 64: before each block, move (t) at the
    block's start time t, then process (start, count). The memory service
    keeps up before each block, as in real time; with memoryComesLate it is
    held from 3 s for 0.1 s, so that the memory asked for by a move at 3 s
    comes after it. */
template <typename Move, typename Process>
void playMovingInBlocks (std::size_t n, double rate, bool memoryComesLate, Move&& move, Process&& process)
{
    auto& service = Ferrox::ImpulseResponseRenderer::getSharedForMemories();
    ServiceBlocker blocker;
    service.add (blocker);
    bool holding = false;
    for (std::size_t start = 0; start < n; start += 64)
    {
        const double t = static_cast<double> (start) / rate;
        if (memoryComesLate && !holding && t >= 3.0 && t < 3.1)
        {
            blocker.schedule (service);
            holding = true;
        }
        move (t);
        if (holding && t >= 3.1)
        {
            blocker.release.release();
            holding = false;
        }
        if (!holding)
            service.waitUntilIdle();
        process (start, static_cast<int> (std::min<std::size_t> (64, n - start)));
    }
    service.remove (blocker);
}

/** What a move at 3 s did to a played signal, against the second before it. */
struct MoveNoise
{
    double steadyStep, step; // the largest first differences
    double steadyHigh, high; // the loudest 20 ms above 4 kHz, dBFS
};

inline MoveNoise moveNoise (const std::vector<double>& y, double rate)
{
    const auto at = [rate] (double seconds) { return static_cast<std::size_t> (seconds * rate); };
    return { largestStep (y, at (2.0), at (3.0)), largestStep (y, at (3.0), y.size()),
        loudestHighBandDecibels (y, rate, at (2.0), at (3.0), at (0.02)),
        loudestHighBandDecibels (y, rate, at (3.0), y.size(), at (0.02)) };
}

} // namespace FerroxTest
