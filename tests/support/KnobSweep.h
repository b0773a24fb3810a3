#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

namespace FerroxTest
{

/** A sine of this peak, n samples from phase 0. */
inline std::vector<double> sineAtPeak (double hz, double rate, int n, double peak)
{
    std::vector<double> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t> (i)] = peak * std::sin (2.0 * std::numbers::pi * hz / rate * i);
    return x;
}

/** The worst step of a knob sweep: the largest first difference of the
    output in the first half of a hold (the move onto the setting, across the
    hold boundary included) over the larger of the steady steps (the largest
    first difference in the second half of a hold) of the two settings it
    joins. A click shows as a ratio above 4. */
struct KnobSweepJumps
{
    double ratio = 0.0;
    double jump = 0.0;
    double steady = 0.0;
    float from = 0.0f, to = 0.0f;
};

inline std::ostream& operator<< (std::ostream& out, const KnobSweepJumps& j)
{
    return out << j.ratio << " x the steady step (" << j.jump << " against " << j.steady << ") from " << j.from
               << " to " << j.to;
}

/** Steps a knob 0, 0.05, ..., 1 and back to 0, each value held for one pass
    of the input, played in blocks of blockSize through process (samples,
    count) in place. The knob first sits at 0 for settlingHolds passes, of
    which only the last one's steady step is kept. */
template <typename SetKnob, typename Process>
KnobSweepJumps sweepKnob (
    SetKnob&& setKnob, Process&& process, const std::vector<double>& input, int blockSize, int settlingHolds = 1)
{
    const int hold = static_cast<int> (input.size());
    double previous = 0.0;
    auto playHold = [&] (double& jump, double& steady)
    {
        auto y = input;
        for (int start = 0; start < hold; start += blockSize)
            process (y.data() + start, std::min (blockSize, hold - start));
        jump = steady = 0.0;
        for (int i = 0; i < hold; ++i)
        {
            const double step = std::abs (y[static_cast<std::size_t> (i)] - previous);
            previous = y[static_cast<std::size_t> (i)];
            double& largest = i < hold / 2 ? jump : steady;
            largest = std::max (largest, step);
        }
    };

    double jump = 0.0, steady = 0.0, previousSteady = 0.0;
    setKnob (0.0f);
    for (int i = 0; i < std::max (1, settlingHolds); ++i)
        playHold (jump, previousSteady);

    std::vector<float> steps;
    for (int k = 0; k <= 20; ++k)
        steps.push_back (0.05f * static_cast<float> (k));
    for (int k = 19; k >= 0; --k)
        steps.push_back (0.05f * static_cast<float> (k));

    KnobSweepJumps worst;
    float from = 0.0f;
    for (float value : steps)
    {
        setKnob (value);
        playHold (jump, steady);
        const double reference = std::max (previousSteady, steady);
        const double ratio = reference > 0.0 ? jump / reference : (jump > 0.0 ? HUGE_VAL : 0.0);
        if (!(ratio <= worst.ratio))
            worst = { ratio, jump, reference, from, value };
        previousSteady = steady;
        from = value;
    }
    return worst;
}

} // namespace FerroxTest
