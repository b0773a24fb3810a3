/*
 * Checks the base processor on its own: how block size and channel counts shape its buffers, how
 * samples of the other type are converted on the way in and out, and what happens when preparation
 * runs out of memory. The distinct processor multiplies by factors that depend on mode and
 * channel, so a wrong route shows in the numbers. Failures come either from a subclass that throws
 * std::bad_alloc in its hooks or from an allocation made to fail within a scope. In both cases the
 * block must report itself unprepared and pass its input until the failed step succeeds.
 */
#include "framework/SpecializedAudioProcessor.h"

#include "framework/ProcessorDispatch.h"
#include "tests/framework/TestProcessors.h"
#include "tests/support/AllocationCounter.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <vector>

using namespace Ferrox;

namespace
{
using DoubleBlock = FerroxTest::DistinctProcessor<SpecializedAudioProcessor<double>>;
using FloatBlock = FerroxTest::DistinctProcessor<SpecializedAudioProcessor<float>>;

template <typename T> bool isZeroFilled (const T* buffer, int n)
{
    for (int i = 0; i < n; ++i)
        if (buffer[i] != T())
            return false;
    return true;
}

/** Drives the block in the sample type U in every mode and checks the
    distinct processor's result of each. */
template <typename U, typename Block> void expectEveryConvertedMode (Block& block)
{
    // Factors of the first and second output by mode; -1: the second is untouched.
    const double factors[5][2] = { { 2, -1 }, { 2, 2 }, { 2, 3 }, { 2, 3 }, { 4, 5 } };
    for (const auto mode : FerroxTest::allChannelModes)
    {
        // The inputs and factors are positive, so -7 can only mean that an output was not written.
        std::vector<U> in1 { 1, 2 }, in2 { 10, 20 }, out1 (2, U (-7)), out2 (2, U (-7));
        // All four buffers are passed in each mode, and one that the mode does not use must be
        // left alone, such as out2 in mode 0.
        ProcessorDispatch::run<U> (block, mode, in1.data(), in2.data(), out1.data(), out2.data(), 2);
        // The second output comes from the second input only where the mode has two. With a factor
        // of 3, mode 2 gives 1 x 3 = 3 and mode 3 gives 10 x 3 = 30.
        const auto& second = ProcessorDispatch::numInputsOf (mode) == 2 ? in2 : in1;
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ (out1[i], static_cast<U> (factors[mode][0] * in1[i])) << "mode " << mode;
            EXPECT_EQ (out2[i], factors[mode][1] < 0 ? U (-7) : static_cast<U> (factors[mode][1] * second[i]))
                << "mode " << mode;
        }
    }
}

/** Counts what a double block computes when it is driven in float. */
class PrecisionProbe : public SpecializedAudioProcessor<double>
{
public:
    using SpecializedAudioProcessor<double>::SpecializedAudioProcessor;
    // Tells a run of the double routine from a mere copy, which leaves it unchanged.
    int doubleCalls = 0;

    void processMono (const double* in, double* out, int n) override
    {
        ++doubleCalls;
        for (int i = 0; i < n; ++i)
            out[i] = in[i] / 3.0;
    }
    using SpecializedAudioProcessor<double>::processMono;
};
} // namespace

TEST (SpecializedAudioProcessor, BlockSizesBelowOneAreIgnored)
{
    DoubleBlock p (1, 1, 44100.0f);
    p.setBlockSize (0);
    p.setBlockSize (-5);
    // With no valid size set so far, the size is still 0 and no buffer exists, hence the null
    // pointer below.
    EXPECT_EQ (p.getBlockSize(), 0);
    EXPECT_EQ (p.getBufferCapacity(), 0);
    EXPECT_EQ (p.getInputBuffer (0), nullptr);
}

TEST (SpecializedAudioProcessor, BufferCapacityIsAPowerOfTwoThatNeverShrinks)
{
    DoubleBlock p (2, 2, 44100.0f);
    p.setBlockSize (100);
    EXPECT_EQ (p.getBlockSize(), 100);
    // 100 is rounded up to 2^7 = 128, while getBlockSize() keeps the number asked for.
    EXPECT_EQ (p.getBufferCapacity(), 128);

    for (int c = 0; c < 2; ++c)
    {
        // Aligned loads and stores of 128-bit vectors need addresses divisible by 16.
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p.getInputBuffer (c)) % 16, 0u);
        EXPECT_TRUE (isZeroFilled (p.getOutputBuffer (c), 128));
    }

    // Kept for comparison: a smaller size may not move the buffer, so the same address has to come
    // back.
    auto* before = p.getInputBuffer (0);
    p.setBlockSize (64);
    EXPECT_EQ (p.getBlockSize(), 64);
    EXPECT_EQ (p.getBufferCapacity(), 128);
    EXPECT_EQ (p.getInputBuffer (0), before);

    // A mark in the old buffer. 200 samples need a capacity of 256, and the grown buffer starts
    // cleared, so contents are not carried over as they are in TemporaryBufferHolder.
    p.getOutputBuffer (1)[5] = 1.0;
    p.setBlockSize (200);
    EXPECT_EQ (p.getBufferCapacity(), 256);
    EXPECT_TRUE (isZeroFilled (p.getOutputBuffer (1), 256));

    p.setBlockSize (1);
    EXPECT_EQ (p.getBufferCapacity(), 256);
}

TEST (SpecializedAudioProcessor, ChannelCountChangesOnlyEverAddBuffers)
{
    FloatBlock p (2, 2, 44100.0f);
    p.setBlockSize (32);
    auto* second = p.getInputBuffer (1);

    // The second buffer stays allocated while only one channel is in use, which is why its address
    // is the same once the count is 2 again.
    p.setNumInputChannels (1);
    EXPECT_EQ (p.getNumAllocatedInputs(), 2);
    p.setNumInputChannels (2);
    EXPECT_EQ (p.getInputBuffer (1), second);

    // The third output gets its buffer right away at the size in force, 32, without another call
    // to setBlockSize().
    p.setNumOutputChannels (3);
    EXPECT_EQ (p.getNumAllocatedOutputs(), 3);
    EXPECT_TRUE (isZeroFilled (p.getOutputBuffer (2), 32));
}

TEST (SpecializedAudioProcessor, DoubleBlockDrivenInFloatRunsItsDoubleRoutines)
{
    PrecisionProbe p (1, 1, 44100.0f);
    p.setBlockSize (16);

    // In place: the signal goes through the block's own buffers.
    std::vector<float> samples { 1.0f, 2.0f, -3.0f };
    p.dispatchMode0Float (samples.data(), samples.data(), 3);
    EXPECT_EQ (p.doubleCalls, 1);
    // The quotient is formed in double and rounded to float once at the end, as in the cast here.
    EXPECT_EQ (samples[0], static_cast<float> (1.0 / 3.0));
    EXPECT_EQ (samples[1], static_cast<float> (2.0 / 3.0));
    EXPECT_EQ (samples[2], -1.0f);

    // Bypassed, it copies exactly as far as float allows.
    p.setProcessingState (ProcessingState::Bypassed);
    std::vector<float> in { 0.1f, 1e-30f, 12345.678f }, out (3);
    p.dispatchMode0Float (in.data(), out.data(), 3);
    // A double holds every float exactly, so the way there and back must return even 0.1f and
    // 1e-30f unchanged.
    EXPECT_EQ (out, in);
    EXPECT_EQ (p.doubleCalls, 1);
}

TEST (SpecializedAudioProcessor, ConvertingEntriesHonourEveryMode)
{
    DoubleBlock d (2, 2, 44100.0f);
    FloatBlock f (2, 2, 44100.0f);
    d.setBlockSize (4);
    f.setBlockSize (4);

    std::vector<float> fi1 { 1, 2 }, fi2 { 10, 20 }, fo1 (2), fo2 (2);
    d.dispatchMode3Float (fi1.data(), fi2.data(), fo1.data(), fo2.data(), 2);
    EXPECT_EQ (fo1, (std::vector<float> { 2, 4 }));
    // 10 x 3 and 20 x 3: in mode 3 the second output uses the second input and a factor of its
    // own. Mode 4 does likewise with 4 and 5.
    EXPECT_EQ (fo2, (std::vector<float> { 30, 60 }));
    d.dispatchMode4Float (fi1.data(), fi2.data(), fo1.data(), fo2.data(), 2);
    EXPECT_EQ (fo1, (std::vector<float> { 4, 8 }));
    EXPECT_EQ (fo2, (std::vector<float> { 50, 100 }));
    d.dispatchMode2Float (fi1.data(), fo1.data(), fo2.data(), 2);
    EXPECT_EQ (fo2, (std::vector<float> { 3, 6 }));

    // The other direction, double samples through a float block. 0.5 and 1.5 are exact in float,
    // so the doubled values can be compared for equality.
    std::vector<double> di { 0.5, 1.5 }, do1 (2), do2 (2);
    f.dispatchMode1Double (di.data(), do1.data(), do2.data(), 2);
    EXPECT_EQ (do1, (std::vector<double> { 1, 3 }));
    EXPECT_EQ (do2, (std::vector<double> { 1, 3 }));
    f.setProcessingState (ProcessingState::Silenced);
    f.dispatchMode0Double (di.data(), do1.data(), 2);
    // Silence has to be written on the converting path too; do1 still held 1 and 3 from the call
    // before.
    EXPECT_EQ (do1, (std::vector<double> { 0, 0 }));
}

TEST (SpecializedAudioProcessor, EveryConvertingEntryGivesTheBlocksOwnResult)
{
    DoubleBlock d (2, 2, 44100.0f);
    FloatBlock f (2, 2, 44100.0f);
    d.setBlockSize (4);
    f.setBlockSize (4);
    // The template argument is the type of the samples sent in, here the opposite of the block's
    // own, so both calls convert in all modes.
    expectEveryConvertedMode<float> (d);
    expectEveryConvertedMode<double> (f);
}

//==============================================================================
// A block whose preparation runs out of memory passes its input through, in
// its own sample type and converted, until that preparation succeeds; the
// log says so once.
namespace
{
// Fails one preparation step at a time: while a flag is set, its hook throws std::bad_alloc, and
// the other steps go on working.
class FailingPreparation : public FerroxTest::DistinctProcessor<SpecializedAudioProcessor<double>>
{
public:
    using DistinctProcessor::DistinctProcessor;
    bool failing = false;
    // Separate from failing, so the input channel step can fail without touching prepare().
    bool failingInputs = false;

protected:
    // Reached from setSampleRate(). The tests have no handler around that call, so the base class
    // must catch the exception and turn it into the unprepared state.
    void prepare (float) override
    {
        if (failing)
            throw std::bad_alloc();
    }
    void numInputChannelsChanged (int count) override
    {
        // Thrown ahead of the base hook, so a failed call leaves the work of that hook undone.
        if (failingInputs)
            throw std::bad_alloc();
        DistinctProcessor::numInputChannelsChanged (count);
    }
};
} // namespace

TEST (SpecializedAudioProcessor, APreparationOutOfMemoryPassesTheInputUntilOneSucceeds)
{
    const struct
    {
        const char* name;
        // Called twice for each block, first with true to make the step fail and then with false
        // to let it succeed.
        std::function<void (FailingPreparation&, bool)> prepare;
    } steps[] = {
        { "sample rate",
            [] (FailingPreparation& block, bool fail)
            {
                block.failing = fail;
                // The second call uses a different rate; asking again for the one that failed is
                // the subject of the next test.
                block.setSampleRate (fail ? 48000.0f : 96000.0f);
            } },
        // The scratch buffers of the converting entries: the mapping fails.
        { "block size",
            [] (FailingPreparation& block, bool fail)
            {
                if (!fail)
                {
                    block.setBlockSize (4096);
                    return;
                }
                // In force only until the lambda returns, so this setBlockSize() fails and later
                // ones do not.
                FerroxTest::ScopedAllocationFailure failure (1, 4096);
                block.setBlockSize (4096);
            } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        // Where mappings cannot be made to fail, this step is left out and the sample rate step
        // still runs.
        if (std::string (step.name) == "block size" && !FerroxTest::ScopedAllocationFailure::failsMappings())
            continue;
        FailingPreparation block (1, 1, 44100.0f);
        // A preparation that succeeds comes first, so the failure strikes a block that was ready
        // to run.
        block.setBlockSize (2);
        testing::internal::CaptureStdout();
        step.prepare (block, true);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE (block.isUnprepared());
        // First and last position agree if the text occurs once or not at all; the next line rules
        // out the latter.
        EXPECT_EQ (log.find ("Out of memory"), log.rfind ("Out of memory"));
        EXPECT_NE (log.find ("Out of memory"), std::string::npos);

        std::vector<double> in { 1, 2 }, out (2);
        std::vector<float> inFloat { 1, 2 }, outFloat (2);
        block.dispatchMode0Double (in.data(), out.data(), 2);
        block.dispatchMode0Float (inFloat.data(), outFloat.data(), 2);
        // An active block would have given 2 and 4, as the last check of the loop shows, so
        // equality with the input means that its routine was not run.
        EXPECT_EQ (out, in);
        EXPECT_EQ (outFloat, inFloat);

        step.prepare (block, false);
        EXPECT_FALSE (block.isUnprepared());
        block.dispatchMode0Double (in.data(), out.data(), 2);
        EXPECT_EQ (out, (std::vector<double> { 2, 4 }));
    }
}

// A failed step is tried again when the host asks for the same value, or
// goes back to the one that worked; another step that succeeds meanwhile
// leaves the failure in place.
TEST (SpecializedAudioProcessor, AFailedPreparationStepIsTriedAgainAndHeldApartFromTheOthers)
{
    const struct
    {
        const char* name;
        // True where the failure has to come from the allocator and not from a flag of the block.
        bool needsFailingMappings;
        std::function<void (FailingPreparation&)> fail;
        // Another step that works. It may not clear the failure of the first, so the block has to
        // keep track of failures step by step.
        std::function<void (FailingPreparation&)> otherStepSucceeds;
        std::function<void (FailingPreparation&)> retry;
    } cases[] = {
        { "sample rate, the same one again", false,
            [] (FailingPreparation& block)
            {
                block.failing = true;
                block.setSampleRate (48000.0f);
                // Cleared at once, so from here on only the remembered failure keeps the block
                // unprepared.
                block.failing = false;
            },
            [] (FailingPreparation& block) { block.setBlockSize (8); },
            [] (FailingPreparation& block) { block.setSampleRate (48000.0f); } },
        { "block size, back to the one that worked", true,
            [] (FailingPreparation& block)
            {
                FerroxTest::ScopedAllocationFailure failure (1, 4096);
                // 4096 fails while the buffers for 2 samples had been set up before. Going back to
                // 2 in the retry has to count as a success, although it asks for nothing larger.
                block.setBlockSize (4096);
            },
            [] (FailingPreparation& block) { block.setSampleRate (48000.0f); },
            [] (FailingPreparation& block) { block.setBlockSize (2); } },
        { "input channels, then output channels", false,
            [] (FailingPreparation& block)
            {
                block.failingInputs = true;
                block.setNumInputChannels (2);
                block.failingInputs = false;
            },
            [] (FailingPreparation& block) { block.setNumOutputChannels (2); },
            [] (FailingPreparation& block) { block.setNumInputChannels (2); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.needsFailingMappings && !FerroxTest::ScopedAllocationFailure::failsMappings())
            continue;
        FailingPreparation block (1, 1, 44100.0f);
        block.setBlockSize (2);
        // Keeps the expected out-of-memory message out of the test's output; its text is not
        // looked at here.
        testing::internal::CaptureStdout();
        c.fail (block);
        testing::internal::GetCapturedStdout();
        // Stops the test if the failure did not take hold, since the checks after it would then
        // say nothing.
        ASSERT_TRUE (block.isUnprepared());
        c.otherStepSucceeds (block);
        EXPECT_TRUE (block.isUnprepared());
        // In the first and third case this repeats the value of the failed call, so a setter may
        // not return early just because the value is the same.
        c.retry (block);
        EXPECT_FALSE (block.isUnprepared());
    }
}
