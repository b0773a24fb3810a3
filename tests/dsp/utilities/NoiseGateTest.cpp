/*
 * Checks that NoiseGate turns its four normalised parameters into threshold, times and state of
 * the Gate inside it, and that blocks sent through ProcessorDispatch come out scaled by that
 * gate's gain. The tests set parameters first and then read the result through getGate() or from
 * the output of run(). The last two cover allocations and parameter changes made while another
 * thread processes.
 */
#include "dsp/utilities/NoiseGate.h"

#include "framework/ProcessorDispatch.h"
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using Ferrox::NoiseGate;

namespace
{
// Sends the whole input as one block, so callers keep it within the block size they have set.
std::vector<double> run (NoiseGate& gate, const std::vector<double>& input)
{
    std::vector<double> output (input.size());
    Ferrox::ProcessorDispatch::run<double> (
        gate, Ferrox::ChannelMode::Mono, input.data(), nullptr, output.data(), nullptr, (int) input.size());
    return output;
}

// Inverse of the linear parameter mapping: 10 ms in the range 0.01 to 50 becomes about 0.1998.
float normalised (float real, float minimum, float maximum)
{
    return (real - minimum) / (maximum - minimum);
}
} // namespace

TEST (NoiseGate, ParametersAndTheirDefaults)
{
    NoiseGate gate ("Noise Gate", 44100.0f);
    EXPECT_EQ (gate.getName(), Ferrox::String ("Noise Gate"));
    ASSERT_EQ (gate.getNumParameters(), 4);

    struct Case
    {
        const char* name;
        float normalisedDefault, realDefault, minimum, maximum;
    };
    // Listed in parameter index order. Real values are minimum + normalised * (maximum - minimum):
    // -90 + 0.4 * 90 = -54, and 1 + 0.25 * 199 = 50.75.
    const Case cases[] = {
        { "Status", 1.0f, 1.0f, 0.0f, 1.0f },
        { "Threshold", 0.4f, -54.0f, -90.0f, 0.0f },
        { "Attack", 0.1f, 5.009f, 0.01f, 50.0f },
        { "Decay", 0.25f, 50.75f, 1.0f, 200.0f },
    };
    for (int i = 0; i < 4; ++i)
    {
        const auto& c = cases[i];
        EXPECT_EQ (gate.getParameter (i).name, Ferrox::String (c.name));
        EXPECT_EQ (gate.getParameterValue (i), c.normalisedDefault) << c.name;
        EXPECT_NEAR (gate.getParameterRealValue (i), c.realDefault, 1e-3) << c.name;
        EXPECT_EQ (gate.getParameterRange (i).minimum, c.minimum) << c.name;
        EXPECT_EQ (gate.getParameterRange (i).maximum, c.maximum) << c.name;
    }

    // The defaults are not applied to the gate until a parameter changes.
    EXPECT_EQ (gate.getGate().getThreshold(), 0.0);
    EXPECT_EQ (gate.getGate().getAttackTime(), 10.0);
    EXPECT_EQ (gate.getGate().getReleaseTime(), 100.0);
    EXPECT_DOUBLE_EQ (gate.getGate().getAttackCoefficient(), 0.002265004693079553);
    EXPECT_DOUBLE_EQ (gate.getGate().getReleaseCoefficient(), 0.00022673166210529505);
}

TEST (NoiseGate, ParametersDriveTheGate)
{
    NoiseGate gate ("Noise Gate", 44100.0f);
    gate.setParameterValue (NoiseGate::thresholdParameter, 0.0f);
    // Normalised 0 is -90 dB, and 10^(-90 / 20) is 10^-4.5.
    EXPECT_NEAR (gate.getGate().getLinearThreshold(), std::pow (10.0, -4.5), 1e-12);
    gate.setParameterValue (NoiseGate::attackParameter, 1.0f);
    EXPECT_NEAR (gate.getGate().getAttackTime(), 50.0, 1e-5);
    gate.setParameterValue (NoiseGate::decayParameter, 0.0f);
    EXPECT_NEAR (gate.getGate().getReleaseTime(), 1.0, 1e-6);

    struct Case
    {
        float status;
        int state;
    };
    // State 10 is on and 11 is off. The switch point 0.5 itself counts as on and NaN counts as
    // off. The order makes each case flip the state left by the one before.
    for (const auto& c : { Case { 0.49f, 11 }, Case { 0.5f, 10 }, Case { std::nanf (""), 11 }, Case { 1.0f, 10 } })
    {
        gate.setParameterValue (NoiseGate::statusParameter, c.status);
        EXPECT_EQ (gate.getProcessingState(), c.state) << c.status;
    }

    // The sample-rate hook recomputes the coefficients from the stored times.
    gate.setSampleRate (96000.0f);
    // The decay was set to 1 ms above, so the exponent is -1000 / (96000 * 1).
    EXPECT_NEAR (gate.getGate().getReleaseCoefficient(), 1.0 - std::exp (-1000.0 / 96000.0), 1e-15);
}

TEST (NoiseGate, OpensWithTheAttackAfterAResetAndBypassPassesTheSignal)
{
    NoiseGate gate ("Noise Gate", 44100.0f);
    gate.setBlockSize (512);
    gate.setParameterValue (NoiseGate::thresholdParameter, 0.4f); // -54 dB
    gate.setParameterValue (NoiseGate::attackParameter, normalised (10.0f, 0.01f, 50.0f));
    const double a = gate.getGate().getAttackCoefficient();
    // The tolerance is wider than in the default checks because the 10 ms went through a float
    // parameter and back.
    EXPECT_NEAR (a, 0.002265004693079553, 1e-9);

    // Opens the gate a little, so that the ramp from 0 below can only come from reset().
    run (gate, std::vector<double> (300, 0.5));
    gate.reset();
    // With an input of 1.0 the output is the gain itself: a after one sample, 1 - (1 - a)^t after
    // t.
    const auto out = run (gate, std::vector<double> (512, 1.0));
    for (const int t : { 1, 10, 512 })
        EXPECT_NEAR (out[(std::size_t) t - 1], 1.0 - std::pow (1.0 - a, t), 1e-12) << t;

    // Below the threshold the gate closes with the release time.
    const double open = out.back();
    // Read back from the gate, since this test sets no decay of its own.
    const double r = gate.getGate().getReleaseCoefficient();
    // 1e-4 is -80 dB, well under the threshold of -54 dB, which is about 0.002.
    const auto quiet = run (gate, std::vector<double> (100, 1e-4));
    EXPECT_NEAR (quiet.back(), 1e-4 * open * std::pow (1.0 - r, 100), 1e-15);

    gate.setParameterValue (NoiseGate::statusParameter, 0.0f);
    // The first value lies far below the threshold, so the exact match shows that the gain is not
    // applied.
    const std::vector<double> signal { 1e-6, 0.5, -0.25 };
    EXPECT_EQ (run (gate, signal), signal);
}

TEST (NoiseGate, FollowsItsOwnRateFromTheStart)
{
    NoiseGate gate ("Noise Gate", 48000.0f);
    // The rate given to the constructor must already count, without a setSampleRate() call: 10 ms
    // at 48000 gives about 0.00208.
    EXPECT_DOUBLE_EQ (gate.getGate().getAttackCoefficient(), 1.0 - std::exp (-1000.0 / (48000.0 * 10.0)));
}

TEST (NoiseGate, ProcessingAndParameterChangesAllocateNothing)
{
    NoiseGate gate ("Noise Gate", 48000.0f);
    gate.setBlockSize (64);
    std::vector<double> input (64), output (64);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = 0.1 * std::sin (0.1 * (double) i);

    FerroxTest::ScopedAllocationCounter counter;
    for (int block = 0; block < 100; ++block)
    {
        // Steps from -90 to -9 dB. The input peaks at 0.1, or -20 dB, so the gate sees thresholds
        // on both sides of it.
        gate.setParameterValue (NoiseGate::thresholdParameter, (float) (block % 10) / 10.0f);
        Ferrox::ProcessorDispatch::run<double> (
            gate, Ferrox::ChannelMode::Mono, input.data(), nullptr, output.data(), nullptr, 64);
    }
    gate.reset();
    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_EQ (counter.getNumDeallocations(), 0);
}

TEST (NoiseGateStress, ParametersChangeWhileTheAudioThreadProcesses)
{
    NoiseGate gate ("Noise Gate", 48000.0f);
    gate.setBlockSize (64);
    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };

    std::thread audio (
        [&]
        {
            std::vector<double> input (64, 0.3), output (64);
            while (!stop.load())
            {
                Ferrox::ProcessorDispatch::run<double> (
                    gate, Ferrox::ChannelMode::Mono, input.data(), nullptr, output.data(), nullptr, 64);
                // The gain stays between 0 and 1, so no output may exceed the input's 0.3. Exactly
                // 0.3 is allowed, as bypass yields it.
                for (const double v : output)
                    if (!std::isfinite (v) || std::abs (v) > 0.3)
                        finite = false;
            }
        });
    for (int i = 0; i < 20000; ++i)
    {
        // 4 and 101 share no factor, so each parameter meets each value from 0 to 1 within 404
        // steps, status included.
        gate.setParameterValue (i % 4, (float) (i % 101) / 100.0f);
        if (i % 1000 == 0)
            std::this_thread::yield();
    }
    stop = true;
    audio.join();
    EXPECT_TRUE (finite.load());
}
