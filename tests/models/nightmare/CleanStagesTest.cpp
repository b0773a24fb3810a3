/*
 * Runs the two clean stages in series at 176.4 kHz and checks their resting voltages, their
 * recovery from non-finite input and the direction in which each control moves the level. A small
 * chain passes the first stage's result to the second, sample by sample. Both stages keep state
 * between samples, so every comparison starts from newly built chains.
 */
#include "models/nightmare/DriftwoodPurpleNightmareCleanStage1.h"
#include "models/nightmare/DriftwoodPurpleNightmareCleanStage2.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace Ferrox;
using Stage1 = DriftwoodPurpleNightmareCleanStage1;
using Stage2 = DriftwoodPurpleNightmareCleanStage2;

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float rate = 176400.0f;

struct CleanChain
{
    Stage1 first { rate };
    Stage2 second { rate };

    double process (double x) { return second.solve (first.solve (x)); }

    /** Peak-to-peak swing of the output for a sine, after settling. */
    double swing (double amplitude, double frequency, double seconds = 0.05)
    {
        const int settle = static_cast<int> (0.02 * rate);
        const int count = static_cast<int> (seconds * rate);
        // Both limits start far outside the expected voltages, so the first sample after settling
        // replaces them. At 100 Hz the default window holds five full periods.
        double low = 1e9, high = -1e9;
        for (int n = 0; n < settle + count; ++n)
        {
            const double y = process (amplitude * std::sin (twoPi * frequency * n / rate));
            if (n >= settle)
            {
                low = std::min (low, y);
                high = std::max (high, y);
            }
        }
        return high - low;
    }
};
} // namespace

TEST (NightmareCleanStages, OperatingPointsBalance)
{
    Stage1 first (rate);
    Stage2 second (rate);
    EXPECT_LT (first.getOperatingPointResidual(), 1e-12);
    EXPECT_LT (second.getOperatingPointResidual(), 1e-12);

    CleanChain chain;
    double y = 0.0;
    // About 113 ms of silence, long enough for a slightly wrong operating point to drift away from
    // the expected voltages.
    for (int n = 0; n < 20000; ++n)
        y = chain.process (0.0);
    EXPECT_NEAR (chain.first.getSolution()[Stage1::g2], 0.0, 1e-9);
    EXPECT_NEAR (y, 191.4935004452138, 1e-7);
    EXPECT_NEAR (chain.first.getSolution()[Stage1::p1], Stage1::operatingPoint[Stage1::p1], 1e-7);
    EXPECT_NEAR (chain.second.getSolution()[Stage2::g3], Stage2::operatingPoint[Stage2::g3], 1e-7);
}

TEST (NightmareCleanStages, FailedSampleRestartsFromTheRestVoltage)
{
    CleanChain chain;
    for (int n = 0; n < 1000; ++n)
        chain.process (0.3 * std::sin (twoPi * 440.0 * n / rate));

    // Three passes of 10, 19 and 37 iterations, then the operating point.
    const auto before = chain.second.getIterationCount();
    EXPECT_EQ (chain.second.solve (std::numeric_limits<double>::quiet_NaN()), Stage2::operatingPoint[Stage2::k3]);
    EXPECT_EQ (chain.second.getIterationCount() - before, 66);
    // With the second stage already restarted above, this puts the first one back at rest too,
    // which the final check relies on.
    EXPECT_EQ (chain.first.solve (std::numeric_limits<double>::infinity()), Stage1::operatingPoint[Stage1::g2]);
    EXPECT_EQ (chain.first.getSolution()[Stage1::p1], Stage1::operatingPoint[Stage1::p1]);

    // The next samples start from there: no step at the output.
    EXPECT_NEAR (chain.process (0.0), Stage2::operatingPoint[Stage2::k3], 1e-3);
}

TEST (NightmareCleanStages, ControlsShapeTheSound)
{
    const struct
    {
        const char* what;
        // Lambdas that capture nothing convert to this plain function pointer, so the setters can
        // stand in the table.
        void (*set) (CleanChain&);
        double frequency;
        bool louder;
    } cases[] = {
        { "mode capacitor", [] (CleanChain& c) { c.first.setModeCapacitor (2.5e-10); }, 5000.0, true },
        { "more gain", [] (CleanChain& c) { c.first.setGainPot (500000.0, 500000.0); }, 1000.0, true },
        { "less volume", [] (CleanChain& c) { c.second.setVolumePot (990000.0, 9900.0); }, 1000.0, false },
        { "treble up", [] (CleanChain& c) { c.first.setTreblePot (25000.0, 225000.0); }, 5000.0, true },
        { "bass down", [] (CleanChain& c) { c.first.setBassPot (1250.0); }, 100.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CleanChain reference, changed;
        c.set (changed);
        // The new element values are applied before any sample runs. A case touches only one
        // stage, but refreshing both lets all cases share this code.
        changed.first.refreshElements();
        changed.second.refreshElements();
        const double a = reference.swing (0.05, c.frequency);
        const double b = changed.swing (0.05, c.frequency);
        // The ratio is turned round for cases that should get quieter, so a single limit demands a
        // change of over 10 percent in the right direction. A fall from 10 to 8 gives 1.25 and
        // passes.
        EXPECT_GT (c.louder ? b / a : a / b, 1.1);
    }
}
