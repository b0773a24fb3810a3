/*
 * Checks a limiter that holds one or two channels below a fixed peak by means of a shared gain.
 * Signals are built as whole vectors, processed in place in short blocks and compared with copies
 * taken beforehand. Material within the limit has to come out bit for bit equal, and louder
 * material has to stay under it with the channel ratio kept. The object is prepared with the
 * sample rate before its first block, and its gain carries over from block to block.
 */
#include "dsp/utilities/OutputCeiling.h"

#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using Ferrox::OutputCeiling;

namespace
{
constexpr float rate = 48000.0f;

std::vector<float> sine (float amplitude, double hz, int n)
{
    std::vector<float> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t> (i)]
            = amplitude * static_cast<float> (std::sin (2.0 * std::numbers::pi * hz * i / rate));
    return x;
}

/** Runs both channels through in blocks of 64. */
void run (OutputCeiling& ceiling, std::vector<float>& left, std::vector<float>* right)
{
    // The right vector must be at least as long as the left, whose size alone ends the loop.
    for (std::size_t start = 0; start < left.size(); start += 64)
    {
        const int n = static_cast<int> (std::min<std::size_t> (64, left.size() - start));
        ceiling.process (left.data() + start, right != nullptr ? right->data() + start : nullptr, n);
    }
}

float peakOf (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (const float v : x)
        peak = std::max (peak, std::abs (v));
    return peak;
}
} // namespace

TEST (OutputCeiling, EverythingWithinTwelveDecibelsPassesUntouched)
{
    OutputCeiling ceiling;
    ceiling.prepare (rate);
    auto left = sine (OutputCeiling::ceiling, 997.0, 48000);
    auto right = sine (0.02f, 220.0, 48000);
    // Both limits are set exactly, so a sample equal to the ceiling counts as within it, for
    // either sign.
    left[100] = OutputCeiling::ceiling;
    left[200] = -OutputCeiling::ceiling;
    const auto leftIn = left, rightIn = right;
    run (ceiling, left, &right);
    EXPECT_EQ (left, leftIn);
    EXPECT_EQ (right, rightIn);
    EXPECT_EQ (ceiling.getGain(), 1.0f);
}

TEST (OutputCeiling, NoSampleLeavesLouderThanTwelveDecibels)
{
    struct Case
    {
        const char* name;
        std::vector<float> left, right;
    };
    auto spike = sine (0.5f, 220.0, 4800);
    // 1e30 still fits a float, but its square would not.
    spike[1000] = 1e30f;
    std::vector<Case> cases {
        { "+13 dBFS sine", sine (4.47f, 220.0, 9600), sine (4.47f, 220.0, 9600) },
        { "+141 dBFS sine", sine (1.1e7f, 80.0, 9600), sine (1.1e7f, 80.0, 9600) },
        { "a spike among normal samples", spike, sine (0.5f, 220.0, 4800) },
        { "loud on the right only", sine (0.5f, 220.0, 9600), sine (400.0f, 220.0, 9600) },
        { "a steady +20 dBFS", std::vector<float> (9600, 10.0f), std::vector<float> (9600, -10.0f) },
    };
    for (auto& c : cases)
    {
        OutputCeiling ceiling;
        ceiling.prepare (rate);
        const auto leftIn = c.left, rightIn = c.right;
        run (ceiling, c.left, &c.right);
        EXPECT_LE (std::max (peakOf (c.left), peakOf (c.right)), OutputCeiling::ceiling) << c.name;
        // One gain for both channels: the balance between them stays.
        for (std::size_t i = 0; i < c.left.size(); ++i)
            if (std::abs (leftIn[i]) > 0.1f && std::abs (rightIn[i]) > 0.1f && std::abs (leftIn[i]) < 1e20f)
            {
                // Samples at 0.1 or below in either input are skipped, and so is the spike. The
                // tolerance scales with the ratio: 0.5 against 400 gives 0.00125, which may be off
                // by 1.25e-6.
                ASSERT_NEAR (c.left[i] / c.right[i], leftIn[i] / rightIn[i], 1e-3 * std::abs (leftIn[i] / rightIn[i]))
                    << c.name << " " << i;
            }
    }

    // Mono.
    OutputCeiling ceiling;
    ceiling.prepare (rate);
    auto mono = sine (100.0f, 440.0, 4800);
    run (ceiling, mono, nullptr);
    EXPECT_LE (peakOf (mono), OutputCeiling::ceiling);
}

TEST (OutputCeiling, RecoversWithinTwoSecondsAndIsThenTransparentAgain)
{
    OutputCeiling ceiling;
    ceiling.prepare (rate);
    auto burst = sine (1000.0f, 220.0, 4800);
    run (ceiling, burst, nullptr);
    // A gain of 0.05 would still let a peak of 1000 out at 50.
    EXPECT_LT (ceiling.getGain(), 0.05f);

    // The gain climbs back without a step a pickup-level note would hear.
    auto quiet = sine (0.02f, 220.0, 96000);
    const auto quietIn = quiet;
    float lastGain = ceiling.getGain();
    // The two seconds are exactly 1500 blocks of 64, so the fixed block size stays inside the
    // vector.
    for (std::size_t start = 0; start < quiet.size(); start += 64)
    {
        ceiling.process (quiet.data() + start, nullptr, 64);
        ASSERT_GE (ceiling.getGain(), lastGain);
        ASSERT_LT (ceiling.getGain() - lastGain, 0.05f);
        lastGain = ceiling.getGain();
    }
    // Exactly one, not nearly: the equality check on the next signal depends on it.
    EXPECT_EQ (ceiling.getGain(), 1.0f);

    auto after = sine (0.5f, 220.0, 4800);
    const auto afterIn = after;
    run (ceiling, after, nullptr);
    EXPECT_EQ (after, afterIn);
}

TEST (OutputCeiling, LimitingAllocatesNothing)
{
    OutputCeiling ceiling;
    ceiling.prepare (rate);
    auto left = sine (50.0f, 220.0, 9600), right = sine (0.5f, 330.0, 9600);
    // Counting starts after the vectors are built and the object is prepared, so only the
    // processing is measured.
    FerroxTest::ScopedAllocationCounter counter;
    run (ceiling, left, &right);
    EXPECT_EQ (counter.getNumAllocations(), 0);
}
