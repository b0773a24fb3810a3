#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace FerroxTest
{

/** The output's first differences while a knob steps 0, 0.05, ..., 1 and back
    to 0: the largest anywhere, and the largest in the second half of each
    hold (the steady state). A click shows as worst > 4 x steady. */
struct KnobSweepJumps
{
    double worst = 0.0;
    double steady = 0.0;
};

/** Each knob value is held for one pass of the input, played in blocks of
    blockSize through process (samples, count) in place. The knob first sits
    at 0 for settlingHolds passes, which are not measured. */
template <typename SetKnob, typename Process>
KnobSweepJumps sweepKnob (
    SetKnob&& setKnob, Process&& process, const std::vector<double>& input, int blockSize, int settlingHolds = 0)
{
    const int hold = static_cast<int> (input.size());
    auto playHold = [&]
    {
        auto y = input;
        for (int start = 0; start < hold; start += blockSize)
            process (y.data() + start, std::min (blockSize, hold - start));
        return y;
    };

    double previous = 0.0;
    setKnob (0.0f);
    for (int i = 0; i < settlingHolds; ++i)
        previous = playHold().back();

    std::vector<float> steps;
    for (int k = 0; k <= 20; ++k)
        steps.push_back (0.05f * static_cast<float> (k));
    for (int k = 19; k >= 0; --k)
        steps.push_back (0.05f * static_cast<float> (k));

    KnobSweepJumps jumps;
    for (float value : steps)
    {
        setKnob (value);
        const auto y = playHold();
        for (int i = 0; i < hold; ++i)
        {
            const double jump = std::abs (y[static_cast<std::size_t> (i)] - previous);
            previous = y[static_cast<std::size_t> (i)];
            jumps.worst = std::max (jumps.worst, jump);
            if (i >= hold / 2)
                jumps.steady = std::max (jumps.steady, jump);
        }
    }
    return jumps;
}

} // namespace FerroxTest
