#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <ostream>
#include <vector>

namespace FerroxTest
{

/** Where the steps of a knob sweep meet its tone: at its crests, where a
    step of gain jumps most, or at its zero crossings, where its slope is
    steepest. */
enum class KnobStepPhase
{
    crest,
    zeroCrossing
};

inline constexpr KnobStepPhase knobStepPhases[] = { KnobStepPhase::crest, KnobStepPhase::zeroCrossing };

inline const char* knobStepPhaseName (KnobStepPhase phase)
{
    return phase == KnobStepPhase::crest ? "crests" : "zero crossings";
}

/** The signal of a knob sweep: a 220 Hz sine of this peak that, held for a
    whole number of periods and a half per knob value (knobSweepHold), meets
    every knob step at the same phase. It fades in over its first fadeIn samples (a tone that starts at
    its crest would itself click, and a delay would repeat that). */
inline std::vector<double> knobSweepTone (double rate, int n, double peak, KnobStepPhase phase, int fadeIn)
{
    const double start = phase == KnobStepPhase::crest ? 0.5 * std::numbers::pi : 0.0;
    std::vector<double> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        const double fade
            = i < fadeIn ? 0.5 - 0.5 * std::cos (std::numbers::pi * static_cast<double> (i) / fadeIn) : 1.0;
        x[static_cast<std::size_t> (i)] = fade * peak * std::sin (2.0 * std::numbers::pi * 220.0 / rate * i + start);
    }
    return x;
}

/** A whole number of periods of 220 Hz and a half: 5.5 (25 ms) by default. */
inline int knobSweepHold (double rate, double periods = 5.5)
{
    return static_cast<int> (std::lround (rate * periods / 220.0));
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

/** The knob values of a sweep: 0, 0.05, ..., 1 and back to 0. */
inline std::vector<float> knobSweepValues()
{
    std::vector<float> steps;
    for (int k = 0; k <= 20; ++k)
        steps.push_back (0.05f * static_cast<float> (k));
    for (int k = 19; k >= 0; --k)
        steps.push_back (0.05f * static_cast<float> (k));
    return steps;
}

/** Samples of signal a sweep plays: settlingHolds holds at 0, then one hold
    per knob value. */
inline int knobSweepLength (int hold, int settlingHolds)
{
    return hold * (settlingHolds + static_cast<int> (knobSweepValues().size()));
}

/** Steps a knob through knobSweepValues, each value held for hold samples
    of the signal (knobSweepLength long, so that it runs on across the holds),
    played in blocks of blockSize through process (samples, count) in place.
    The knob first sits at 0 for settlingHolds holds, of which only the last
    one's steady step is kept. */
template <typename SetKnob, typename Process>
KnobSweepJumps sweepKnob (SetKnob&& setKnob, Process&& process, const std::vector<double>& signal, int hold,
    int blockSize, int settlingHolds = 1)
{
    settlingHolds = std::max (1, settlingHolds);
    std::vector<double> y (static_cast<std::size_t> (hold));
    std::size_t position = 0;
    double previous = 0.0;
    auto playHold = [&] (double& jump, double& steady)
    {
        std::copy (signal.begin() + static_cast<std::ptrdiff_t> (position),
            signal.begin() + static_cast<std::ptrdiff_t> (position + y.size()), y.begin());
        position += y.size();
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
    for (int i = 0; i < settlingHolds; ++i)
        playHold (jump, previousSteady);

    KnobSweepJumps worst;
    float from = 0.0f;
    for (float value : knobSweepValues())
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
