#include "dsp/utilities/Gate.h"

#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using Ferrox::Gate;

TEST (Gate, CoefficientsFollowTheTimeConstants)
{
    Gate<double> gate;
    EXPECT_DOUBLE_EQ (gate.getAttackCoefficient(), 0.002265004693079553);
    EXPECT_DOUBLE_EQ (gate.getReleaseCoefficient(), 0.00022673166210529505);
    EXPECT_EQ (gate.getAttackTime(), 10.0);
    EXPECT_EQ (gate.getReleaseTime(), 100.0);
    EXPECT_EQ (gate.getThreshold(), 0.0);
    EXPECT_EQ (gate.getLinearThreshold(), 1.0);

    gate.setThreshold (-90.0);
    EXPECT_NEAR (gate.getLinearThreshold(), 3.1622776601683795e-5, 1e-18);
    EXPECT_EQ (gate.getThreshold(), -90.0);
}

TEST (Gate, TimeConstantsHoldAtEveryRate)
{
    // After the attack time of a step the gain has risen by 1 - 1/e; after
    // the release time of silence it has fallen to 1/e of where it was. The
    // times are set before the rate too, so a new rate must rescale them.
    struct Case
    {
        float rate;
        double attackMs, releaseMs;
    };
    for (const auto& c : { Case { 44100.0f, 10.0, 100.0 }, Case { 48000.0f, 5.0, 50.0 }, Case { 96000.0f, 2.5, 40.0 },
             Case { 192000.0f, 1.0, 250.0 } })
    {
        SCOPED_TRACE (c.rate);
        Gate<double> gate;
        gate.setTimes (c.attackMs, c.releaseMs);
        gate.setSampleRate (c.rate);
        gate.setThreshold (-40.0);
        gate.reset();

        const auto attackSamples = (int) std::lround (c.rate * c.attackMs / 1000.0);
        for (int i = 0; i < attackSamples; ++i)
            gate.processSample (1.0);
        EXPECT_NEAR (gate.getGain(), 1.0 - std::exp (-1.0), 1e-9);

        const double open = gate.getGain();
        const auto releaseSamples = (int) std::lround (c.rate * c.releaseMs / 1000.0);
        for (int i = 0; i < releaseSamples; ++i)
            gate.processSample (0.0);
        EXPECT_NEAR (gate.getGain(), open * std::exp (-1.0), 1e-9);
    }
}

TEST (Gate, OpensWithTheAttackAndClosesWithTheRelease)
{
    Gate<double> gate;
    gate.setThreshold (-54.0);
    gate.reset();

    constexpr double a = 0.002265004693079553, r = 0.00022673166210529505;
    std::vector<double> ones (1000, 1.0), out (1000);
    gate.processBlock (ones.data(), out.data(), 1000);
    for (const int t : { 1, 2, 100, 1000 })
        EXPECT_NEAR (out[(std::size_t) t - 1], 1.0 - std::pow (1.0 - a, t), 1e-12) << t;

    const double open = gate.getGain();
    std::vector<double> quiet (500, 1e-3), quietOut (500);
    gate.processBlock (quiet.data(), quietOut.data(), 500);
    EXPECT_NEAR (gate.getGain(), open * std::pow (1.0 - r, 500), 1e-12);
    EXPECT_NEAR (quietOut[499], 1e-3 * gate.getGain(), 1e-15);

    // A level exactly at the threshold counts as below it.
    gate.setThreshold (0.0);
    const double before = gate.getGain();
    EXPECT_NEAR (gate.processSample (1.0), before * (1.0 - r), 1e-15);
    EXPECT_NEAR (gate.processSample (-1.0), -before * (1.0 - r) * (1.0 - r), 1e-15);

    // With the threshold at 0 dB a full-scale signal leaves a reset gate closed.
    gate.reset();
    gate.processBlock (ones.data(), out.data(), 1000);
    EXPECT_EQ (gate.getGain(), 0.0);
    EXPECT_EQ (out[999], 0.0);
}

TEST (Gate, KeyDecidesAndSignalIsScaled)
{
    Gate<double> gate;
    gate.setThreshold (-20.0);
    for (int i = 0; i < 20000; ++i)
        gate.processSampleKeyed (1.0, 0.25);
    const double open = gate.getGain();
    EXPECT_GT (open, 0.99);

    // A quiet key closes the gate on a loud signal.
    const double y = gate.processSampleKeyed (0.01, 1.0);
    EXPECT_LT (gate.getGain(), open);
    EXPECT_EQ (y, gate.getGain());
}

TEST (Gate, ProcessingAllocatesNothing)
{
    Gate<double> gate;
    gate.setThreshold (-40.0);
    std::vector<double> in (512), out (512);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin (0.05 * (double) i);

    FerroxTest::ScopedAllocationCounter counter;
    for (int block = 0; block < 8; ++block)
        gate.processBlock (in.data(), out.data(), 512);
    gate.setTimes (1.0, 20.0);
    gate.processSample (0.5);
    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_EQ (counter.getNumDeallocations(), 0);
}
