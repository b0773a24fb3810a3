#include "tests/dsp/utilities/TestSignals.h"
#include "tests/models/pedals/PedalModels.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

using namespace FerroxTest;

namespace
{
constexpr int blockSize = 64;

struct Signal
{
    const char* name;
    std::vector<double> samples;
};

std::vector<double> sineAt (double hz, float rate, int n)
{
    std::vector<double> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t> (i)] = 0.5 * std::sin (2.0 * std::numbers::pi * hz / rate * i);
    return x;
}

std::vector<double> pluckAt (double hz, float rate, int n)
{
    return pluckedString (hz, rate, n);
}

std::vector<double> run (PedalRig& rig, const std::vector<double>& input)
{
    std::vector<double> left (input), right (input);
    for (std::size_t start = 0; start < input.size(); start += blockSize)
    {
        const int n = static_cast<int> (std::min<std::size_t> (blockSize, input.size() - start));
        rig.process (left.data() + start, right.data() + start, n);
    }
    if (rig.stereo)
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = std::max (std::abs (left[i]), std::abs (right[i])) * (left[i] < 0.0 ? -1.0 : 1.0);
    return left;
}
} // namespace

TEST (PedalSignals, SinesAndPluckAtEveryRate)
{
    for (const auto& model : pedalModels())
        for (float rate : { 44100.0f, 48000.0f, 96000.0f })
        {
            const int n = static_cast<int> (rate);
            const Signal signals[] = { { "1 kHz", sineAt (1000.0, rate, n) }, { "110 Hz", sineAt (110.0, rate, n) },
                { "pluck", pluckAt (110.0, rate, n) } };
            for (const auto& signal : signals)
            {
                auto rig = makeRig (model, rate, blockSize);
                const auto y = run (rig, signal.samples);
                double peak = 0.0, energy = 0.0;
                bool finite = true;
                for (double v : y)
                {
                    finite = finite && std::isfinite (v);
                    peak = std::max (peak, std::abs (v));
                    energy += v * v;
                }
                const double rms = std::sqrt (energy / static_cast<double> (y.size()));
                SCOPED_TRACE (testing::Message() << model.name << " at " << rate << " with " << signal.name);
                EXPECT_TRUE (finite);
                EXPECT_LT (20.0 * std::log10 (peak), 20.0);
                EXPECT_GT (20.0 * std::log10 (rms), -60.0);
            }
        }
}

TEST (PedalSignals, KnobSweepsDoNotClick)
{
    const float rate = 44100.0f;
    const int hold = static_cast<int> (rate / 10.0f);
    for (const auto& model : pedalModels())
    {
        auto probe = makeRig (model, rate, blockSize);
        for (int knob = 0; knob < probe.numParameters(); ++knob)
        {
            if (std::find (model.switches.begin(), model.switches.end(), knob) != model.switches.end())
                continue;
            auto rig = makeRig (model, rate, blockSize);
            std::vector<float> steps;
            for (int k = 0; k <= 20; ++k)
                steps.push_back (0.05f * static_cast<float> (k));
            for (int k = 19; k >= 0; --k)
                steps.push_back (0.05f * static_cast<float> (k));

            const auto input = sineAt (220.0, rate, hold);
            double previous = 0.0;
            double worstJump = 0.0;
            double steadyPeak = 0.0;
            for (float value : steps)
            {
                rig.setParameter (knob, value);
                std::vector<double> left (input), right (input);
                for (int start = 0; start < hold; start += blockSize)
                    rig.process (left.data() + start, right.data() + start, std::min (blockSize, hold - start));
                for (int i = 0; i < hold; ++i)
                {
                    const double y = std::max (std::abs (left[i]), std::abs (right[i]));
                    const double jump = std::abs (left[i] - previous);
                    previous = left[i];
                    worstJump = std::max (worstJump, jump);
                    if (i >= hold / 2)
                        steadyPeak = std::max (steadyPeak, jump);
                    (void) y;
                }
            }
            EXPECT_LT (worstJump, 4.0 * steadyPeak) << model.name << " knob " << knob;
        }
    }
}
