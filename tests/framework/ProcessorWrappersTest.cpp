/*
 * Checks the pieces that sit around processors: growing scratch buffers, a wrapper that runs one
 * mono processor per side, a mixer of two float branches, and a peak meter. Blocks go in through
 * the dispatch entries; results are read from the output buffers, from counters in small branch
 * classes and from getters on the inner processors. The wrapper gets its inner processors from new
 * and no test deletes them, whereas the mixer gets addresses of branches on the stack. Where a
 * test sends long or converted blocks, it sets the block size first.
 */
#include "framework/PeakDetector.h"
#include "framework/SpecializedAudioProcessorSplitterMerger.h"
#include "framework/SpecializedAudioProcessorStereoWrapper.h"
#include "framework/TemporaryBufferHolder.h"
#include "tests/framework/TestProcessors.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace Ferrox;
using FerroxTest::GainProcessor;

namespace
{
using StereoWrapper = SpecializedAudioProcessorStereoWrapper<double>;
using SplitterMerger = SpecializedAudioProcessorSplitterMerger<float, 2>;

/** A float branch that multiplies by a factor and counts its blocks. */
class FloatGain : public SpecializedAudioProcessor<float>
{
public:
    FloatGain (float factorToUse) : SpecializedAudioProcessor<float> (2, 2, 44100.0f), factor (factorToUse) { }

    float factor;
    int blocks = 0;
    // Reported through getActiveLatency(), so a test gives a branch its latency by writing this
    // field.
    float latency = 0.0f;

    void processMono (const float* in, float* out, int n) override
    {
        // Goes up once per call whatever n is, which tells a branch that ran from one that was
        // left out.
        ++blocks;
        for (int i = 0; i < n; ++i)
            out[i] = factor * in[i];
    }
    void processStereo (const float* i1, const float* i2, float* o1, float* o2, int n) override
    {
        ++blocks;
        for (int i = 0; i < n; ++i)
        {
            // Both inputs are read before either output is written, because an output may share
            // memory with an input, even with that of the other channel.
            const float a = i1[i], b = i2[i];
            o1[i] = factor * a;
            // The negated right side makes swapped or duplicated channels visible in the result.
            o2[i] = -factor * b;
        }
    }
    using SpecializedAudioProcessor<float>::processMono;
    using SpecializedAudioProcessor<float>::processStereo;

protected:
    float getActiveLatency() override { return latency; }
};
} // namespace

//==============================================================================
TEST (TemporaryBufferHolder, GrowsKeepingItsSamplesAndNeverShrinks)
{
    TemporaryBufferHolder<float, 2> holder (4);
    EXPECT_EQ (holder.getSize(), 4);
    EXPECT_EQ (holder.getCapacity(), 4);
    // Index 3 is the last of the four samples; a new buffer reads as zero to its end.
    EXPECT_EQ (holder.getBuffer (1)[3], 0.0f);

    holder.getBuffer (0)[2] = 7.0f;
    holder.setSize (1000);
    // The capacity is exactly what was asked for, 1000 and not the next power of two, and the 7
    // written earlier has survived the growth.
    EXPECT_EQ (holder.getCapacity(), 1000);
    EXPECT_EQ (holder.getBuffer (0)[2], 7.0f);

    holder.setSize (10);
    EXPECT_EQ (holder.getSize(), 10);
    // Only the size went down; the capacity stays at the largest size set so far.
    EXPECT_EQ (holder.getCapacity(), 1000);
}

//==============================================================================
TEST (StereoWrapper, CopiesTheLeftParametersAndForwardsEveryChange)
{
    auto* left = new GainProcessor (1, 1);
    auto* right = new GainProcessor (1, 1);
    // Has to come before the wrapper is built, because construction copies the left side's
    // parameters and applies their defaults. The right processor learns of 0.5 only that way.
    left->setParameterDefault (1, 0.5f);
    StereoWrapper wrapper (left, right, false);

    EXPECT_EQ (wrapper.getName(), left->getName());
    ASSERT_EQ (wrapper.getNumParameters(), 2);
    EXPECT_EQ (wrapper.getParameter (1).name, left->getParameter (1).name);
    EXPECT_EQ (wrapper.getParameterDefault (1), 0.5f);
    // Construction applied the defaults to both sides.
    EXPECT_EQ (right->getParameterValue (1), 0.5f);

    // Parameter 1 of the wrapper stands for parameter 1 of both sides, so this one call sets two
    // processors.
    EXPECT_TRUE (wrapper.setParameterValue (1, 0.7f));
    EXPECT_EQ (left->getParameterValue (1), 0.7f);
    EXPECT_EQ (right->getParameterValue (1), 0.7f);

    // The status parameter switches both sides; the wrapper follows on request.
    wrapper.setParameterValue (0, 0.0f);
    EXPECT_EQ (left->getProcessingState(), ProcessingState::Bypassed);
    EXPECT_EQ (right->getProcessingState(), ProcessingState::Bypassed);
    // The inner processors are bypassed already while the wrapper is still active. A caller that
    // wants the two to agree has to call followInnerProcessingState() after the change.
    EXPECT_EQ (wrapper.getProcessingState(), ProcessingState::Active);
    wrapper.followInnerProcessingState();
    EXPECT_EQ (wrapper.getProcessingState(), ProcessingState::Bypassed);
}

TEST (StereoWrapper, StatesAndSetUpReachBothInnerProcessors)
{
    auto* left = new GainProcessor (1, 1, 4.0f);
    auto* right = new GainProcessor (1, 1);
    StereoWrapper wrapper (left, right, true);

    wrapper.setBlockSize (300);
    EXPECT_EQ (left->lastBlockSize, 300);
    EXPECT_EQ (right->lastBlockSize, 300);
    wrapper.setSampleRate (48000.0f);
    EXPECT_EQ (right->getSampleRate(), 48000.0f);
    wrapper.setTempo (90.0f);
    EXPECT_EQ (right->getTempo(), 90.0f);
    wrapper.setSyncValue (5);
    EXPECT_EQ (left->getSyncValue(), 5u);
    EXPECT_EQ (right->getSyncValue(), 5u);
    wrapper.reset();
    // A count of 1 also shows that the size, rate, tempo and sync setters above did not reset the
    // processors.
    EXPECT_EQ (left->resetCount, 1);
    EXPECT_EQ (right->resetCount, 1);

    wrapper.setBypassState (ProcessingState::Silenced, true);
    EXPECT_EQ (right->getBypassState(), ProcessingState::Silenced);
    wrapper.setChannelMode (ChannelMode::Stereo);
    EXPECT_EQ (right->getChannelMode(), ChannelMode::Stereo);
    // The left processor's 4 comes out as it is: the sides run next to each other, so their
    // latencies are not added up as in a chain.
    EXPECT_EQ (wrapper.getLatency(), 4.0f);
}

TEST (StereoWrapper, ProcessesEachChannelWithItsOwnProcessor)
{
    auto* left = new GainProcessor (1, 1);
    auto* right = new GainProcessor (1, 1);
    StereoWrapper wrapper (left, right, true);
    wrapper.setBlockSize (8);
    // Unequal gains tell the sides apart; swapped, the left would give 3 and 6 instead of 2 and 4.
    left->gain = 2.0;
    right->gain = 3.0;

    std::vector<double> a { 1, 2 }, b { 10, 20 };
    wrapper.dispatchMode3Double (a.data(), b.data(), a.data(), b.data(), 2);
    EXPECT_EQ (a, (std::vector<double> { 2, 4 }));
    EXPECT_EQ (b, (std::vector<double> { 30, 60 }));

    // Mono to stereo in place: the right side still gets the unprocessed input.
    std::vector<double> io { 1, 2 }, out2 (2);
    // io is the input and the left output at once. If the left result 2, 4 were written before the
    // right side had its input, the right would give 6 and 12 instead of 3 and 6.
    wrapper.dispatchMode2Double (io.data(), io.data(), out2.data(), 2);
    EXPECT_EQ (io, (std::vector<double> { 2, 4 }));
    EXPECT_EQ (out2, (std::vector<double> { 3, 6 }));

    std::vector<double> out1 (2);
    // b still holds 30 and 60 from the first call. In mode 1 the left processor's result goes to
    // both outputs, 30 x 2 = 60, and the right gain of 3 plays no part.
    wrapper.dispatchMode1Double (b.data(), out1.data(), out2.data(), 2);
    EXPECT_EQ (out1, (std::vector<double> { 60, 120 }));
    EXPECT_EQ (out2, out1);

    // An inner processor's own state applies.
    right->setProcessingState (ProcessingState::Bypassed);
    a = { 1, 2 };
    b = { 10, 20 };
    // The wrapper itself is still active and runs the left side, while the bypassed right side
    // copies 10 and 20 instead of tripling them.
    wrapper.dispatchMode4Double (a.data(), b.data(), a.data(), b.data(), 2);
    EXPECT_EQ (a, (std::vector<double> { 2, 4 }));
    EXPECT_EQ (b, (std::vector<double> { 10, 20 }));
}

TEST (StereoWrapper, WithoutMonoToStereoOffersNeitherMode1Nor2)
{
    StereoWrapper wrapper (new GainProcessor (1, 1), new GainProcessor (1, 1), false);
    EXPECT_FALSE (wrapper.supportsChannelMode (ChannelMode::MonoToDualMono));
    EXPECT_FALSE (wrapper.supportsChannelMode (ChannelMode::MonoToStereo));
    EXPECT_TRUE (wrapper.supportsChannelMode (ChannelMode::Stereo));

    // A long block still processes correctly in 512-sample pieces.
    wrapper.setBlockSize (2048);
    std::vector<double> in (2048, 1.0), out1 (2048), out2 (2048);
    // The cast holds because the right side was created as a GainProcessor above.
    static_cast<GainProcessor&> (wrapper.getRightProcessor()).gain = 5.0;
    // The entry fills both outputs even though the wrapper does not offer this mode;
    // supportsChannelMode() is only the answer to a question.
    wrapper.dispatchMode2Double (in.data(), out1.data(), out2.data(), 2048);
    // 2048 samples make four pieces of 512, so index 2047 is the end of the last one. The left
    // gain was not changed, hence 1.
    EXPECT_EQ (out1[2047], 1.0);
    EXPECT_EQ (out2[2047], 5.0);

    StereoWrapper allowing (new GainProcessor (1, 1), new GainProcessor (1, 1), true);
    EXPECT_TRUE (allowing.supportsChannelMode (ChannelMode::MonoToStereo));
}

//==============================================================================
TEST (SplitterMerger, EqualGainsOfIdenticalPassThroughBranchesGiveTheInput)
{
    FloatGain b0 (1.0f), b1 (1.0f);
    SplitterMerger s (44100.0f);
    s.setProcessor (0, &b0);
    s.setProcessor (1, &b1);
    // Two branches start with half each, so the shares add up to 1 without a call to setGains().
    EXPECT_EQ (s.getGain (0), 0.5f);

    // Floats halve these values without rounding, so 0.5 x + 0.5 x gives back exactly x.
    std::vector<float> io { 0.25f, -1.0f, 3.0f };
    s.dispatchMode0Float (io.data(), io.data(), 3);
    EXPECT_EQ (io, (std::vector<float> { 0.25f, -1.0f, 3.0f }));
}

TEST (SplitterMerger, AZeroGainRunsOnlyTheOtherBranch)
{
    FloatGain b0 (2.0f), b1 (3.0f);
    SplitterMerger s (44100.0f);
    s.setProcessor (0, &b0);
    s.setProcessor (1, &b1);

    struct Case
    {
        // The gains to set, then the number of runs each branch must make and the output for an
        // input of 1.
        float g0, g1;
        int blocks0, blocks1;
        float expected;
    };
    // A zero gain leaves its branch out altogether instead of multiplying its output by 0. With
    // 0.3 and 0.7 both run and give 0.6 + 2.1 = 2.7.
    const Case cases[] = {
        { 1.0f, 0.0f, 1, 0, 2.0f },
        { 0.0f, 1.0f, 0, 1, 3.0f },
        { 0.3f, 0.7f, 1, 1, 2.0f * 0.3f + 3.0f * 0.7f },
    };
    for (const auto& c : cases)
    {
        // The rows share the two branches, whose counters would otherwise run on from row to row.
        b0.blocks = b1.blocks = 0;
        s.setGains (c.g0, c.g1);
        std::vector<float> in { 1.0f }, out { 0.0f };
        s.dispatchMode0Float (in.data(), out.data(), 1);
        EXPECT_EQ (b0.blocks, c.blocks0);
        EXPECT_EQ (b1.blocks, c.blocks1);
        // Neither 0.3 nor 0.7 has an exact float form, so this comparison allows for rounding.
        EXPECT_FLOAT_EQ (out[0], c.expected);
    }
}

namespace
{
/** A branch that counts its resets and the blocks it was left out of. */
class CountingBranch : public FloatGain
{
public:
    CountingBranch() : FloatGain (1.0f) { }
    int resets = 0;
    int skips = 0;
    // Called for a block in which the branch does not run because its gain is 0.
    void skipBlock() override { ++skips; }

protected:
    void resetState() override { ++resets; }
};
} // namespace

TEST (SplitterMerger, ABranchLeftOutIsToldOfEachBlockAndStartsAfreshWhenItRunsAgain)
{
    CountingBranch b0, b1, replacement;
    SplitterMerger s (44100.0f);
    s.setProcessor (0, &b0);
    s.setProcessor (1, &b1);

    // Counts after each block; replacement takes branch 1's place before the last.
    struct Step
    {
        float g0, g1;
        // Running totals since the start of the test, so a row differs from the one above it only
        // by what its own block added.
        int resets0, resets1, skips0, skips1;
    };
    // The reset falls due when a branch runs again, not when it drops out: the second row adds
    // just a skip for branch 1, the fourth its reset. In the sixth both happen in one block, as
    // branch 0 comes back and is reset while branch 1 is skipped.
    const Step steps[] = {
        { 0.5f, 0.5f, 1, 1, 0, 0 }, // newly installed: both start afresh
        { 1.0f, 0.0f, 1, 1, 0, 1 },
        { 1.0f, 0.0f, 1, 1, 0, 2 },
        { 0.5f, 0.5f, 1, 2, 0, 2 }, // branch 1 comes back
        { 0.0f, 1.0f, 1, 2, 1, 2 }, // from one end to the other
        { 1.0f, 0.0f, 2, 2, 1, 3 },
        { 0.5f, 0.5f, 2, 3, 1, 3 },
    };
    int block = 0;
    for (const auto& step : steps)
    {
        // Puts the row's index into a failure message, since the same four checks serve all the
        // rows.
        SCOPED_TRACE (block++);
        s.setGains (step.g0, step.g1);
        std::vector<float> io { 1.0f };
        s.dispatchMode0Float (io.data(), io.data(), 1);
        EXPECT_EQ (b0.resets, step.resets0);
        EXPECT_EQ (b1.resets, step.resets1);
        EXPECT_EQ (b0.skips, step.skips0);
        EXPECT_EQ (b1.skips, step.skips1);
    }

    // The gains are still 0.5 each and branch 1 ran in the last block, yet the newcomer must be
    // reset because it is new. b0 has run without a break since its last reset and stays at 2.
    s.setProcessor (1, &replacement);
    std::vector<float> io { 1.0f };
    s.dispatchMode0Float (io.data(), io.data(), 1);
    EXPECT_EQ (replacement.resets, 1);
    EXPECT_EQ (b0.resets, 2);
}

TEST (SplitterMerger, StereoBranchesSeeTheUntouchedInputInPlace)
{
    FloatGain b0 (2.0f), b1 (4.0f);
    SplitterMerger s (44100.0f);
    s.setProcessor (0, &b0);
    s.setProcessor (1, &b1);
    // The gains are used as given and need not add up to 1.
    s.setGains (0.5f, 0.25f);

    std::vector<float> l { 1.0f, 2.0f }, r { 8.0f, 16.0f };
    // Each output shares memory with its input, so the merger may not overwrite a channel until
    // both branches have read it.
    s.dispatchMode3Float (l.data(), r.data(), l.data(), r.data(), 2);
    // left: 0.5 x 2 x l + 0.25 x 4 x l; right the same on -r.
    EXPECT_EQ (l, (std::vector<float> { 2.0f, 4.0f }));
    // For r = 8: 0.5 x 2 x -8 + 0.25 x 4 x -8 = -16.
    EXPECT_EQ (r, (std::vector<float> { -16.0f, -32.0f }));

    // Double callers convert.
    s.setBlockSize (4);
    std::vector<double> dl { 1.0 }, dr { 1.0 };
    s.dispatchMode3Double (dl.data(), dr.data(), dl.data(), dr.data(), 1);
    // Each branch adds 1 x the input, so the results are 2 and -2, which float holds exactly;
    // converting there and back leaves no rounding error.
    EXPECT_EQ (dl[0], 2.0);
    EXPECT_EQ (dr[0], -2.0);
}

TEST (SplitterMerger, PreparesItsBranchesAndReportsTheFirstBranchLatency)
{
    SplitterMerger s (48000.0f);
    // Size and tempo are set before there is a branch, so the merger has to store them and pass
    // them on when one is installed.
    s.setBlockSize (1000);
    s.setTempo (100.0f);
    FloatGain b0 (1.0f), b1 (1.0f);
    b0.latency = 12.0f;
    s.setProcessor (0, &b0);
    s.setProcessor (1, &b1);
    EXPECT_EQ (b1.getSampleRate(), 48000.0f);
    EXPECT_EQ (b1.getBlockSize(), 1000);
    EXPECT_EQ (b1.getTempo(), 100.0f);
    EXPECT_EQ (s.getLatency(), 12.0f);

    // Blocks beyond the initial scratch size mix correctly once the size is set.
    std::vector<float> in (1000, 1.0f), out (1000);
    s.dispatchMode0Float (in.data(), out.data(), 1000);
    // The last sample of the block, 0.5 + 0.5 = 1, shows that both branches were mixed to the very
    // end.
    EXPECT_EQ (out[999], 1.0f);

    // With the branches in place, a change is passed on to them directly.
    s.setSampleRate (96000.0f);
    EXPECT_EQ (b0.getSampleRate(), 96000.0f);
    s.setSyncValue (9);
    EXPECT_EQ (b0.getSyncValue(), 9u);
    EXPECT_EQ (b1.getSyncValue(), 9u);
}

//==============================================================================
TEST (PeakDetector, CoefficientFollowsRateAndTime)
{
    PeakDetector<float> meter (44100.0f, 1.0f);
    // 1 - exp (-1000 / (rate x time)) with the time in milliseconds: 1000 / 44100 = 0.0226757,
    // which gives 0.0224206.
    EXPECT_NEAR (meter.getCoefficient(), 0.0224206f, 1e-7f);
    // Compared for equality, so the meter has to evaluate this very float expression; regrouping
    // its terms could change the last bit.
    EXPECT_EQ (meter.getCoefficient(), 1.0f - std::exp (-1000.0f / (44100.0f * 1.0f)));

    meter.setTime (200.0f);
    EXPECT_NEAR (meter.getCoefficient(), 0.000113f, 1e-6f);
    meter.setSampleRate (48000.0f);
    // The time of 200 stays in force when the rate changes, so each setter has to recompute from
    // both values.
    EXPECT_EQ (meter.getCoefficient(), 1.0f - std::exp (-1000.0f / (48000.0f * 200.0f)));
}

TEST (PeakDetector, AttacksInstantlyAndReleasesExponentially)
{
    PeakDetector<float> meter (44100.0f, 200.0f);
    const float c = meter.getCoefficient();
    // A magnitude above the state is taken over at once, without its sign: -1 gives 1.
    EXPECT_EQ (meter.processMagnitude (-1.0f), 1.0f);
    // Below the state, the state moves towards the sample by the share c; towards 0 that is a
    // multiplication by 1 - c.
    EXPECT_EQ (meter.processSample (0.0f), 1.0f * (1.0f - c));

    // A sample equal to the state takes the release step and changes nothing.
    meter.setState (0.5f);
    EXPECT_EQ (meter.processSample (0.5f), 0.5f);

    float held = 0.0f;
    // Works on a value the caller keeps: held jumps from 0 to 0.75 while the meter's own state
    // stays at 0.5, so one meter's coefficient can serve several states.
    meter.processSampleInto (0.75f, held);
    EXPECT_EQ (held, 0.75f);
    EXPECT_EQ (meter.getState(), 0.5f);

    std::vector<float> in { 0.2f, -0.9f, 0.0f }, out (3);
    meter.reset();
    meter.processMagnitudeBlock (in.data(), out.data(), 3);
    // The state attacks to 0.9 on the magnitude of -0.9, and the zero after it causes one release
    // step.
    EXPECT_EQ (out[1], 0.9f);
    EXPECT_FLOAT_EQ (out[2], 0.9f * (1.0f - c));
    meter.analyseBlock (in.data(), 3);
    // The second sample lifts the state to 0.9 again and the closing zero lets it fall one step,
    // so it ends just below.
    EXPECT_LT (meter.getState(), 0.9f);

    // A block gives what its samples' magnitudes give one by one.
    std::vector<float> block (257);
    // A larger factor at every 50th index makes the signal alternate between attacks and long
    // releases.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = (i % 50 == 0 ? 0.8f : 0.1f) * std::sin (0.3f * (float) i);
    PeakDetector<float> bySample (48000.0f, 200.0f), byBlock (48000.0f, 200.0f);
    for (const float x : block)
        bySample.processSample (std::abs (x));
    // 100 + 157 = 257 samples in two calls, so the state has to carry over from the first to the
    // second.
    byBlock.analyseBlock (block.data(), 100);
    byBlock.analyseBlock (block.data() + 100, 157);
    EXPECT_EQ (byBlock.getState(), bySample.getState());
}
