#include "models/pedals/reverb/PlateReverb.h"

#include "tests/dsp/utilities/TestSignals.h"
#include "tests/models/pedals/MoveUnderMemoryService.h"
#include "tests/models/pedals/PedalTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace Ferrox;

namespace
{
std::unique_ptr<PlateReverb> makeReverb()
{
    auto r = std::make_unique<PlateReverb> (String ("Digital Reverb"), 44100.0f);
    r->setBlockSize (64);
    r->setChannelMode (ChannelMode::Stereo);
    return r;
}

void run (PlateReverb& r, std::vector<double>& left, std::vector<double>& right)
{
    for (std::size_t start = 0; start < left.size(); start += 64)
    {
        const int n = static_cast<int> (std::min<std::size_t> (64, left.size() - start));
        r.dispatchMode3Double (left.data() + start, right.data() + start, left.data() + start, right.data() + start, n);
    }
}

/** A block of 0.5 on both channels gives the same samples through a as
    through b. */
void expectTheSameBlock (PlateReverb& a, PlateReverb& b)
{
    std::vector<double> aLeft (64, 0.5), aRight (64, 0.5), bLeft (64, 0.5), bRight (64, 0.5);
    run (a, aLeft, aRight);
    run (b, bLeft, bRight);
    for (std::size_t i = 0; i < 64; ++i)
    {
        ASSERT_NEAR (aLeft[i], bLeft[i], 1e-12) << i;
        ASSERT_NEAR (aRight[i], bRight[i], 1e-12) << i;
    }
}
} // namespace

TEST (PlateReverb, DefaultsAndLevels)
{
    auto r = makeReverb();
    auto& core = r->getCores().getCurrent();
    EXPECT_EQ (r->getProcessingState(), ProcessingState::Active);
    EXPECT_EQ (core.getParameter (GriesingerPlateReverb::preDelay), 5.0);
    EXPECT_EQ (core.getPreDelayLine().getDelay(), 221);
    EXPECT_FLOAT_EQ (static_cast<float> (core.getParameter (GriesingerPlateReverb::time)), 0.6f);
    EXPECT_FLOAT_EQ (static_cast<float> (core.getParameter (GriesingerPlateReverb::density)), 0.7f);
    EXPECT_EQ (core.getParameter (GriesingerPlateReverb::lowPassFrequency), 22050.0);
    EXPECT_EQ (r->getCores().getStandby().getParameter (GriesingerPlateReverb::damping), 0.5);
    EXPECT_EQ (r->getCores().getFadeLength(), 22050);
    EXPECT_EQ (r->getInputGain(), 1.0);

    r->setParameterValue (PlateReverb::inputLevel, 0.0f);
    EXPECT_NEAR (r->getInputGain(), 0.1259, 1e-4);
    r->setParameterValue (PlateReverb::inputLevel, 1.0f);
    EXPECT_NEAR (r->getInputGain(), 7.943, 1e-3);

    r->setSampleRate (48000.0f);
    EXPECT_EQ (r->getCores().getFadeLength(), 24000);
    r->setBlockSize (100);
    EXPECT_EQ (r->getCores().getScratchCapacity(), 128);
    r->setBlockSize (64);
    EXPECT_EQ (r->getCores().getScratchCapacity(), 128);
}

// A block left out (or a holder preparing a resting reverb): a reset asked
// for clears the plate at once, and the next block plays its levels without
// a glide from the last ones.
TEST (PlateReverb, ABlockLeftOutTakesAResetAndTheLevelsAtOnce)
{
    auto r = makeReverb();
    r->setParameterValue (PlateReverb::status, 1.0f);
    std::vector<double> left (8192, 0.0), right (8192, 0.0);
    left[0] = right[0] = 1.0;
    run (*r, left, right);
    double held = 0.0;
    for (int k = 1; k < 64; ++k)
        held = std::max (held, std::abs (r->getCores().getCurrent().getTankDelay (0).tap (k)));
    ASSERT_GT (held, 0.0);

    r->setParameterValue (PlateReverb::outputLevel, 0.0f);
    r->reset();
    r->skipBlock();
    for (int line = 0; line < 4; ++line)
        for (int k = 1; k < 64; ++k)
            ASSERT_EQ (r->getCores().getCurrent().getTankDelay (line).tap (k), 0.0) << line;

    // As one that played at the new output level and was cleared, from the
    // first sample on.
    auto fresh = makeReverb();
    fresh->setParameterValue (PlateReverb::status, 1.0f);
    fresh->setParameterValue (PlateReverb::outputLevel, 0.0f);
    std::vector<double> silence (64, 0.0), silenceRight (64, 0.0);
    run (*fresh, silence, silenceRight);
    fresh->reset();
    expectTheSameBlock (*r, *fresh);
}

// A reverb made with levels of its own plays them from its first sample, as
// one that played at them and was cleared.
TEST (PlateReverb, ANewReverbPlaysItsLevelsFromItsFirstBlock)
{
    const auto made = [] (bool playedBefore)
    {
        auto r = makeReverb();
        r->setParameterValue (PlateReverb::status, 1.0f);
        r->setParameterValue (PlateReverb::inputLevel, 0.8f);
        r->setParameterValue (PlateReverb::outputLevel, 0.1f);
        if (playedBefore)
        {
            std::vector<double> left (64, 0.0), right (64, 0.0);
            run (*r, left, right);
            r->reset();
        }
        return r;
    };
    auto fresh = made (false), cleared = made (true);
    expectTheSameBlock (*fresh, *cleared);
}

TEST (PlateReverb, PreDelayArrivesAtABlockInMemoryThatFollowsIt)
{
    auto r = makeReverb();
    r->setParameterValue (PlateReverb::preDelay, (100.0f - 5.0f) / 195.0f);
    auto& line = r->getCores().getCurrent().getPreDelayLine();
    EXPECT_EQ (line.getDelay(), 221); // not touched yet
    std::vector<double> left (64, 0.1), right (64, 0.1);
    run (*r, left, right);
    ImpulseResponseRenderer::getSharedForMemories().waitUntilIdle();
    run (*r, left, right);
    EXPECT_EQ (line.getDelay(), 4410);
    EXPECT_LE (line.getCapacity(), 2 * 4410 + 1024);
    r->setSampleRate (192000.0f);
    EXPECT_EQ (line.getDelay(), 19200);
    EXPECT_LE (line.getCapacity(), 2 * 19200 + 1024);
    EXPECT_EQ (line.getLongestDelay(), 38400);
}

TEST (PlateReverb, TailAfterSwitchOffAndSectionSwitch)
{
    auto r = makeReverb();
    EXPECT_NEAR (r->getTransitionLength(), 30 * 44100, 1);
    EXPECT_EQ (r->getTransitionTarget(), ProcessingState::Bypassed);

    // Off without spill-over: dry input, then a silent reverb when back on.
    std::vector<double> left (4096, 0.0), right (4096, 0.0);
    for (int i = 0; i < 200; ++i)
        left[i] = right[i] = std::sin (0.2 * i);
    run (*r, left, right);
    r->setParameterValue (PlateReverb::status, 0.0f);
    std::vector<double> dry (256, 0.25), dryRight (256, 0.25);
    run (*r, dry, dryRight);
    EXPECT_EQ (dry, std::vector<double> (256, 0.25));
    r->setParameterValue (PlateReverb::status, 1.0f);
    std::vector<double> silent (2048, 0.0), silentRight (2048, 0.0);
    run (*r, silent, silentRight);
    EXPECT_EQ (silent, std::vector<double> (2048, 0.0));

    // With spill-over the reverb rings behind the dry input.
    r->setParameterValue (PlateReverb::tailSpillover, 1.0f);
    std::vector<double> kick (4096, 0.0), kickRight (4096, 0.0);
    for (int i = 0; i < 200; ++i)
        kick[i] = kickRight[i] = std::sin (0.2 * i);
    run (*r, kick, kickRight);
    r->setBypassState (ProcessingState::Bypassed, false);
    EXPECT_EQ (r->getProcessingState(), ProcessingState::Tail);
    std::vector<double> tail (4096, 0.0), tailRight (4096, 0.0);
    run (*r, tail, tailRight);
    double ringing = 0.0;
    for (double v : tail)
        ringing = std::max (ringing, std::abs (v));
    EXPECT_GT (ringing, 1e-3);

    // Back on: the reverb follows its Status again.
    r->setBypassState (ProcessingState::Active, false);
    EXPECT_EQ (r->getProcessingState(), ProcessingState::Active);

    // An immediate section switch-off clears it even with spill-over.
    r->setBypassState (ProcessingState::Bypassed, true);
    r->setBypassState (ProcessingState::Active, true);
    std::vector<double> after (2048, 0.0), afterRight (2048, 0.0);
    run (*r, after, afterRight);
    EXPECT_EQ (after, std::vector<double> (2048, 0.0));
}

TEST (PlateReverb, ThirtySecondTailThenTheDryInput)
{
    auto r = makeReverb();
    r->setParameterValue (PlateReverb::tailSpillover, 1.0f);
    std::vector<double> left (2048, 0.0), right (2048, 0.0);
    for (int i = 0; i < 500; ++i)
        left[i] = right[i] = std::sin (0.1 * i);
    run (*r, left, right);
    r->setParameterValue (PlateReverb::status, 0.0f);
    ASSERT_EQ (r->getProcessingState(), ProcessingState::Tail);
    std::vector<double> input (30 * 44100 + 4096, 0.125), inputRight (30 * 44100 + 4096, 0.125);
    run (*r, input, inputRight);
    EXPECT_EQ (r->getProcessingState(), ProcessingState::Bypassed);
    EXPECT_NE (input[100], 0.125);
    for (std::size_t i = input.size() - 2048; i < input.size(); ++i)
        ASSERT_EQ (input[i], 0.125);
}

//==============================================================================
// The pre-delay memory holds 200 ms at every rate: a sweep of "Pre Delay"
// keeps feeding the plate, and nothing is allocated while it moves.
class PlateReverbPreDelay : public testing::TestWithParam<float>
{
};

TEST_P (PlateReverbPreDelay, SweptToItsLongestKeepsFeedingThePlate)
{
    const float rate = GetParam();
    auto r = std::make_unique<PlateReverb> (String ("Digital Reverb"), 44100.0f);
    r->setSampleRate (rate);
    r->setBlockSize (64);
    r->setChannelMode (ChannelMode::Stereo);
    r->setParameterValue (PlateReverb::dryLevel, 0.0f);
    r->setParameterValue (PlateReverb::wetLevel, 1.0f);
    r->setParameterValue (PlateReverb::time, 0.0f); // the shortest decay

    // Noise throughout; "Pre Delay" 5 to 200 ms over 0.4 s to 1.4 s.
    const auto n = static_cast<std::size_t> (1.7 * rate);
    auto left = FerroxTest::noise (n, 7);
    auto right = left;
    FerroxTest::ScopedAllocationCounter counter;
    for (std::size_t start = 0; start < n; start += 64)
    {
        const double t = static_cast<double> (start) / rate;
        r->setParameterValue (PlateReverb::preDelay, static_cast<float> (std::clamp (t - 0.4, 0.0, 1.0)));
        // The memory service keeps up, as in real time (here a second of
        // audio takes milliseconds).
        ImpulseResponseRenderer::getSharedForMemories().waitUntilIdle();
        const int count = static_cast<int> (std::min<std::size_t> (64, n - start));
        r->dispatchMode3Double (
            left.data() + start, right.data() + start, left.data() + start, right.data() + start, count);
    }
    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_EQ (r->getCores().getCurrent().getPreDelayLine().getDelay(), static_cast<int> (0.2f * rate));
    EXPECT_GT (FerroxTest::quietestWindowShare (
                   left, static_cast<std::size_t> (0.3 * rate), static_cast<std::size_t> (0.02 * rate)),
        0.7);
}

INSTANTIATE_TEST_SUITE_P (Rates, PlateReverbPreDelay, testing::Values (44100.0f, 88200.0f, 96000.0f, 192000.0f),
    [] (const testing::TestParamInfo<float>& info) { return std::to_string (static_cast<int> (info.param)); });

//==============================================================================
// "Pre Delay" moved while a 440 Hz tone sustains through the plate (from 3 s
// on, the plate filled by then): its read fades over to the new pre-delay,
// with no step and nothing above 4 kHz (the steady plate plays none).
namespace
{
struct PreDelayMove
{
    const char* name;
    double seconds; // played in all; the move starts at 3 s
    float from;
    std::function<float (double t)> to; // "Pre Delay" before each block of 64, at time t from 3 s
    /** The memory service is held from the move for 0.1 s: the memory comes
        after "Pre Delay" has moved. */
    bool memoryComesLate = false;
};

const PreDelayMove preDelayMoves[] = {
    { "5 to 200 ms in one step", 5.0, 0.0f, [] (double) { return 1.0f; } },
    { "200 to 5 ms in one step", 5.0, 1.0f, [] (double) { return 0.0f; } },
    { "ramped 5 to 200 ms over 4 s", 8.0, 0.0f,
        [] (double t) { return static_cast<float> (std::clamp (t / 4.0, 0.0, 1.0)); } },
    { "5 to 200 ms in one step, the memory coming late", 5.0, 0.0f, [] (double) { return 1.0f; }, true },
};
} // namespace

TEST (PlateReverbPreDelayChanges, DoNotStepOrBuzz)
{
    for (const auto& move : preDelayMoves)
        for (float rate : { 44100.0f, 48000.0f })
            for (double peak : { 0.02, 0.5 })
            {
                const auto at = [rate] (double seconds) { return static_cast<std::size_t> (seconds * rate); };
                auto r = std::make_unique<PlateReverb> (String ("Digital Reverb"), 44100.0f);
                r->setSampleRate (rate);
                r->setBlockSize (64);
                r->setChannelMode (ChannelMode::Stereo);
                // The plate alone: the dry tone would hide its steps.
                r->setParameterValue (PlateReverb::dryLevel, 0.0f);
                r->setParameterValue (PlateReverb::preDelay, move.from);
                const std::size_t n = at (move.seconds);
                std::vector<double> left = FerroxTest::fadedInTone (n, rate, peak), right = left;
                FerroxTest::playMovingInBlocks (
                    n, rate, move.memoryComesLate,
                    [&] (double t)
                    {
                        if (t >= 3.0)
                            r->setParameterValue (PlateReverb::preDelay, move.to (t - 3.0));
                    },
                    [&] (std::size_t start, int count)
                    {
                        r->dispatchMode3Double (left.data() + start, right.data() + start, left.data() + start,
                            right.data() + start, count);
                    });
                const auto [steadyStep, step, steadyHigh, high] = FerroxTest::moveNoise (left, rate);
                SCOPED_TRACE (testing::Message() << "\"Pre Delay\" " << move.name << " at " << rate << " Hz, peak "
                                                 << peak << ": step " << step / steadyStep << " x the steady one, "
                                                 << high << " dBFS above 4 kHz (steady " << steadyHigh << ")");
                EXPECT_LT (step / steadyStep, 4.0);
                EXPECT_LT (high - FerroxTest::decibels (peak), -100.0);
            }
}
