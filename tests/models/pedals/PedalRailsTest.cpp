// The pedals' output stages and the delay's repeats swing no further than
// their supply rails, and nothing below the rails' knee is touched.
#include "models/pedals/common/SupplyRails.h"
#include "tests/models/pedals/PedalModels.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <vector>

using namespace Ferrox;
using Rails = SupplyRails;

namespace
{
double peakOf (const std::vector<double>& x, std::size_t from = 0)
{
    double peak = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        peak = std::isfinite (x[i]) ? std::max (peak, std::abs (x[i])) : INFINITY;
    return peak;
}
} // namespace

TEST (SupplyRails, PassUpToTheKneeAndBendSmoothlyTowardsTheRail)
{
    for (const double x : { 0.0, 1e-300, 0.5, 1.0, 3.98, Rails::knee })
    {
        EXPECT_EQ (Rails::limit (x), x);
        EXPECT_EQ (Rails::limit (-x), -x);
    }
    EXPECT_TRUE (std::isnan (Rails::limit (std::numeric_limits<double>::quiet_NaN())));

    // Above the knee: rising, slope 1 at the knee, never past the rail.
    double previous = Rails::knee;
    for (double x = Rails::knee * 1.0001; x < 1e6; x *= 1.01)
    {
        const double y = Rails::limit (x);
        ASSERT_GE (y, previous) << x;
        ASSERT_LE (y, Rails::rail) << x;
        EXPECT_EQ (Rails::limit (-x), -y);
        previous = y;
    }
    const double h = 1e-6;
    EXPECT_NEAR ((Rails::limit (Rails::knee + h) - Rails::knee) / h, 1.0, 1e-5);
    for (const double x : { 1e30, std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity() })
    {
        EXPECT_EQ (Rails::limit (x), Rails::rail);
        EXPECT_EQ (Rails::limit (-x), -Rails::rail);
    }
}

TEST (PedalRails, EveryControlAtItsMaximumStaysWithinTheRails)
{
    // A full-scale input: full boost everywhere once gave up to +49 dBFS
    // here (the seven-band pedal), and equalisers in a row multiplied on.
    constexpr double rate = 48000.0;
    std::vector<double> input (static_cast<std::size_t> (rate / 2));
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        const double t = static_cast<double> (i) / rate;
        input[i] = 0.5 * std::sin (2.0 * std::numbers::pi * 110.0 * t)
            + 0.5 * std::sin (2.0 * std::numbers::pi * 1500.0 * t);
    }
    for (const auto& model : FerroxTest::pedalModels())
    {
        auto rig = FerroxTest::makeRig (model, static_cast<float> (rate), 64);
        for (int i = 0; i < rig.numParameters(); ++i)
            rig.setParameter (i, 1.0f);
        std::vector<double> left = input, right = input;
        for (std::size_t start = 0; start < input.size(); start += 64)
            rig.process (left.data() + start, right.data() + start, 64);
        EXPECT_LE (std::max (peakOf (left), model.stereo ? peakOf (right) : 0.0), Rails::rail) << model.name;
    }
}

TEST (PedalRails, TheDelaysRepeatsAtFullFeedbackSaturateInsteadOfGrowing)
{
    // 1 ms (45 samples at 44.1 kHz) and a sine that comes round in phase:
    // every repeat once added the input's full level again.
    for (const bool pingPong : { true, false })
    {
        FilteredPingPongDelayEffect<double, CompactElasticDelayLine> delay (
            String ("Digital Delay"), 1.0, 2000.0, 44100.0f);
        delay.setBlockSize (64);
        delay.setParameterValue (FilteredPingPongDelayEffect<double, CompactElasticDelayLine>::delayTime, 0.0f);
        delay.setParameterValue (FilteredPingPongDelayEffect<double, CompactElasticDelayLine>::feedbackLevel, 1.0f);
        delay.setParameterValue (
            FilteredPingPongDelayEffect<double, CompactElasticDelayLine>::pingPong, pingPong ? 1.0f : 0.0f);
        delay.setChannelMode (ChannelMode::Stereo);
        std::vector<double> silence (64, 0.0);
        delay.dispatchMode3Double (silence.data(), silence.data(), silence.data(), silence.data(), 64);
        const double period = static_cast<double> (delay.getLine (0).getDelay());
        ASSERT_EQ (period, 45.0);

        std::vector<double> left (44096), right (44096);
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = std::sin (2.0 * std::numbers::pi * static_cast<double> (i) / period);
        for (std::size_t start = 0; start < left.size(); start += 64)
            delay.dispatchMode3Double (
                left.data() + start, right.data() + start, left.data() + start, right.data() + start, 64);

        // The dry input and the wet level (0.5) of repeats held at the rail,
        // with the wet filters' slight overshoot.
        const double bound = 1.0 + 0.5 * Rails::rail * 1.05;
        EXPECT_LE (std::max (peakOf (left), peakOf (right)), bound) << pingPong;
        EXPECT_GT (peakOf (left, left.size() / 2), Rails::knee * 0.5) << "the repeats ring on at the rails";
    }
}
