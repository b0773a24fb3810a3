/*
 * Pins down the behaviour of the processor base class through two kinds of test processor.
 * HookRecorder logs the hooks that setters trigger, which shows their order and when they are
 * skipped; DistinctProcessor uses a different gain per routine, so the output tells which routine
 * ran. Other tests follow tails and warm-ups sample by sample: the transition is configured first,
 * the state is entered next, and dispatch calls then advance the position until the target state
 * takes over.
 */
#include "framework/AudioProcessor.h"

#include "framework/ProcessorDispatch.h"
#include "tests/framework/TestProcessors.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Ferrox;
using FerroxTest::DistinctProcessor;

namespace
{
/** Records the hooks it receives. */
class HookRecorder : public AudioProcessor
{
public:
    using AudioProcessor::AudioProcessor;

    std::vector<std::string> log;
    // When set, canSetSampleRate still logs the request before it refuses, so a refused change
    // leaves a trace.
    bool refuseRates = false;

    Result canSetSampleRate (float rate) override
    {
        log.push_back ("canSetSampleRate " + std::to_string (static_cast<int> (rate)));
        return refuseRates ? Result (false, "refused", 0) : AudioProcessor::canSetSampleRate (rate);
    }

protected:
    void prepare (float rate) override { log.push_back ("prepare " + std::to_string (static_cast<int> (rate))); }
    void sampleRateChanged (float oldRate, float newRate) override
    {
        log.push_back ("sampleRateChanged " + std::to_string (static_cast<int> (oldRate)) + " "
            + std::to_string (static_cast<int> (newRate)));
    }
    void blockSizeApplied (int n) override { log.push_back ("blockSizeApplied " + std::to_string (n)); }
    void blockSizeChanged (int oldSize, int newSize) override
    {
        log.push_back ("blockSizeChanged " + std::to_string (oldSize) + " " + std::to_string (newSize));
    }
    void channelModeApplied (ChannelMode::Value mode) override
    {
        log.push_back ("channelModeApplied " + std::to_string (mode));
    }
    void tempoChanged (float) override { log.push_back ("tempoChanged"); }
    void syncValueChanged (std::uint64_t value) override
    {
        log.push_back ("syncValueChanged " + std::to_string (value));
    }
    // The two latencies differ so that getLatency reveals which of them it asked for.
    float getActiveLatency() override { return 3.0f; }
    float getBypassedLatency() override { return 1.0f; }
};

using Distinct = DistinctProcessor<AudioProcessor>;

constexpr int blockLength = 8;

// Fills a block with start, start + 1 and so on. The ramps used here, 1 to 8 and 100 to 107, do
// not overlap, so a swapped input shows up in the output.
template <typename T> std::array<T, blockLength> ramp (T start)
{
    std::array<T, blockLength> values {};
    for (int i = 0; i < blockLength; ++i)
        values[i] = start + static_cast<T> (i);
    return values;
}

/** Runs the per-mode entry of the processor on two ramps and returns both outputs. */
template <typename T> std::pair<std::vector<T>, std::vector<T>> runMode (AudioProcessor& p, ChannelMode::Value mode)
{
    auto in1 = ramp<T> (1);
    auto in2 = ramp<T> (100);
    std::array<T, blockLength> out1, out2;
    // No expected output is negative, so a -7 that remains marks a sample the routine did not
    // touch.
    out1.fill (T (-7));
    out2.fill (T (-7));

    // The mode argument picks the entry, so the channel mode stored in the processor need not be
    // set for these cases.
    ProcessorDispatch::run<T> (p, mode, in1.data(), in2.data(), out1.data(), out2.data(), blockLength);
    return { std::vector<T> (out1.begin(), out1.end()), std::vector<T> (out2.begin(), out2.end()) };
}

struct ModeCase
{
    ProcessingState::Value state;
    ChannelMode::Value mode;
    // Output = factor x input (input 1 for the first output, input 2 for the
    // second of Stereo and DualMono; input 1 for both in MonoToDualMono and
    // MonoToStereo). -1: untouched.
    double factor1;
    double factor2;
};

// DistinctProcessor: mono 2x; mono-to-dual-mono 2x, 2x; mono-to-stereo 2x, 3x;
// stereo 2x, 3x; dual mono 4x, 5x.
using namespace ChannelMode;
using ProcessingState::Active, ProcessingState::Bypassed, ProcessingState::Silenced;
// The table pairs the three settled states with the five channel modes. The gains differ only in
// the Active rows; the others must pass the input through or give zeros, whatever the processor's
// own routine would do.
const ModeCase modeCases[] = {
    { Active, Mono, 2, -1 },
    { Active, MonoToDualMono, 2, 2 },
    { Active, MonoToStereo, 2, 3 },
    { Active, Stereo, 2, 3 },
    { Active, DualMono, 4, 5 },
    { Bypassed, Mono, 1, -1 },
    { Bypassed, MonoToDualMono, 1, 1 },
    { Bypassed, MonoToStereo, 1, 1 },
    { Bypassed, Stereo, 1, 1 },
    { Bypassed, DualMono, 1, 1 },
    { Silenced, Mono, 0, -1 },
    { Silenced, MonoToDualMono, 0, 0 },
    { Silenced, MonoToStereo, 0, 0 },
    { Silenced, Stereo, 0, 0 },
    { Silenced, DualMono, 0, 0 },
};

// Runs one table row on a new processor, so no state carries over from the row before. The same
// row serves float and double, because the small whole numbers involved are exact in both.
template <typename T> void expectModeCase (const ModeCase& c)
{
    Distinct p (2, 2, 44100.0f);
    p.setProcessingState (c.state);
    const auto [out1, out2] = runMode<T> (p, c.mode);

    const auto in1 = ramp<T> (1);
    const auto in2 = ramp<T> (100);
    const bool pairMode = c.mode == Stereo || c.mode == DualMono;
    for (int i = 0; i < blockLength; ++i)
    {
        SCOPED_TRACE (
            "state " + std::to_string (c.state) + " mode " + std::to_string (c.mode) + " sample " + std::to_string (i));
        EXPECT_EQ (out1[i], static_cast<T> (c.factor1 * in1[i]));
        if (c.factor2 < 0)
            EXPECT_EQ (out2[i], T (-7));
        else
            EXPECT_EQ (out2[i], static_cast<T> (c.factor2 * (pairMode ? in2[i] : in1[i])));
    }
}
} // namespace

TEST (AudioProcessor, ConstructorDefaults)
{
    Distinct p (1, 2, 44100.0f);
    EXPECT_EQ (p.getBlockSize(), 0);
    EXPECT_EQ (p.getBypassState(), ProcessingState::Active);
    EXPECT_EQ (p.getProcessingState(), ProcessingState::Active);
    EXPECT_EQ (p.getChannelMode(), ChannelMode::Mono);
    EXPECT_EQ (p.getTempo(), 120.0f);
    EXPECT_EQ (p.getTransitionTarget(), ProcessingState::Active);
    // A channel info that has not been set reads as index -1 and level -1.
    EXPECT_EQ (p.getInputChannelInfo (0).index, -1);
    EXPECT_EQ (p.getInputChannelInfo (0).level, -1.0f);
}

TEST (AudioProcessor, TransitionLengthKeepsItsDurationAcrossSampleRates)
{
    HookRecorder p (1, 1, 44100.0f);
    // The default transition is a quarter of a second: 44100 * 0.25 = 11025 samples, and 12000 and
    // 24000 at the next two rates.
    EXPECT_EQ (p.getTransitionLength(), 11025);
    p.setSampleRate (48000.0f);
    EXPECT_EQ (p.getTransitionLength(), 12000);
    p.setSampleRate (96000.0f);
    EXPECT_EQ (p.getTransitionLength(), 24000);

    // A tail of 100 ms set at 96 kHz is 4410 samples at 44.1 kHz.
    p.setTailTransition (100.0f, ProcessingState::Bypassed, true);
    EXPECT_EQ (p.getTransitionLength(), 9600);
    p.setSampleRate (44100.0f);
    EXPECT_EQ (p.getTransitionLength(), 4410);
}

TEST (AudioProcessor, SampleRateChangeRunsTheHooksOnlyWhenTheRateChangesAndIsAccepted)
{
    HookRecorder p (1, 1, 44100.0f);
    // Setting the current rate returns before canSetSampleRate is even asked.
    p.setSampleRate (44100.0f);
    EXPECT_TRUE (p.log.empty());

    p.setSampleRate (48000.0f);
    // The rate is first approved, then prepare runs, and sampleRateChanged comes last with both
    // the old and the new rate.
    EXPECT_EQ (p.log,
        (std::vector<std::string> { "canSetSampleRate 48000", "prepare 48000", "sampleRateChanged 44100 48000" }));
    EXPECT_EQ (p.getSampleRate(), 48000.0f);

    p.log.clear();
    p.refuseRates = true;
    p.setSampleRate (96000.0f);
    EXPECT_EQ (p.log, (std::vector<std::string> { "canSetSampleRate 96000" }));
    EXPECT_EQ (p.getSampleRate(), 48000.0f);
    // Only the transition length follows a refused rate.
    EXPECT_EQ (p.getTransitionLength(), 24000);
}

TEST (AudioProcessor, BlockSizeHooksRunInOrderAndOnlyOnChange)
{
    HookRecorder p (1, 1, 44100.0f);
    p.setBlockSize (256);
    p.setBlockSize (256);
    // The second call with 256 adds nothing. The old size in the log is 0, the value before a
    // block size has been set.
    EXPECT_EQ (p.log, (std::vector<std::string> { "blockSizeApplied 256", "blockSizeChanged 0 256" }));
    EXPECT_EQ (p.getBlockSize(), 256);
}

TEST (AudioProcessor, TempoAndSyncValueNotifyOnlyOnChange)
{
    HookRecorder p (1, 1, 44100.0f);
    // 120 is the default tempo, so this is no change.
    p.setTempo (120.0f);
    EXPECT_TRUE (p.log.empty());
    p.setTempo (140.0f);
    // NaN compares unequal to itself, so setting it twice counts as two changes. Together with 140
    // that makes three log entries.
    p.setTempo (std::nanf (""));
    p.setTempo (std::nanf (""));
    EXPECT_EQ (p.log.size(), 3u);

    p.log.clear();
    p.setSyncValue (0);
    EXPECT_TRUE (p.log.empty());
    p.setSyncValue (9);
    p.setSyncValue (9);
    EXPECT_EQ (p.log, (std::vector<std::string> { "syncValueChanged 9" }));
    EXPECT_EQ (p.getSyncValue(), 9u);
}

TEST (AudioProcessor, StatesAndChannelModesOnRealBuffers)
{
    for (const auto& c : modeCases)
    {
        expectModeCase<double> (c);
        expectModeCase<float> (c);
    }
}

TEST (AudioProcessor, InPlaceMonoToStereoPassThroughKeepsTheInputForTheSecondOutput)
{
    Distinct p (1, 2, 44100.0f);
    p.setProcessingState (ProcessingState::Bypassed);
    std::vector<double> a { 1, 2, 3 }, b (3, 0.0);
    // The first output is the input buffer itself. The second output must still receive the
    // original samples, so the pass-through may not disturb the input before it is copied.
    p.dispatchMode2Double (a.data(), a.data(), b.data(), 3);
    EXPECT_EQ (a, (std::vector<double> { 1, 2, 3 }));
    EXPECT_EQ (b, (std::vector<double> { 1, 2, 3 }));
}

TEST (AudioProcessor, MultiChannelEntryFollowsTheChannelMode)
{
    Distinct p (2, 2, 44100.0f);
    std::vector<double> in1 { 1, 2 }, in2 { 10, 20 }, out1 (2, -1.0), out2 (2, -1.0);
    const double* ins[] = { in1.data(), in2.data() };
    double* outs[] = { out1.data(), out2.data() };

    p.setChannelMode (ChannelMode::Stereo);
    p.dispatchChannelsDouble (ins, outs, 2, 2, 2);
    EXPECT_EQ (out1, (std::vector<double> { 2, 4 }));
    // The second output is 3 times the second input, 10 * 3 = 30, which shows that the Stereo
    // routine ran and not the mono-to-stereo one.
    EXPECT_EQ (out2, (std::vector<double> { 30, 60 }));

    // Mono uses the selected channels.
    out1.assign (2, -1.0);
    out2.assign (2, -1.0);
    p.setChannelMode (ChannelMode::Mono);
    p.setSelectedInputChannel (1);
    p.setSelectedOutputChannel (1);
    p.dispatchChannelsDouble (ins, outs, 2, 2, 2);
    // With channel 1 selected on both sides, Mono reads in2 and writes out2 (2 * 10 = 20). The
    // output that is not selected keeps its -1 and is not cleared.
    EXPECT_EQ (out1, (std::vector<double> { -1, -1 }));
    EXPECT_EQ (out2, (std::vector<double> { 20, 40 }));
}

TEST (AudioProcessor, InvalidChannelModeSilencesTheMultiChannelEntryOnly)
{
    HookRecorder p (2, 2, 44100.0f);
    // 7 is not one of the channel modes. The hook is still called with it, and the multi-channel
    // entry then writes zeros over the 9s in both outputs.
    p.setChannelMode (static_cast<ChannelMode::Value> (7));
    EXPECT_EQ (p.log, (std::vector<std::string> { "channelModeApplied 7" }));

    std::vector<float> in1 { 1, 2 }, in2 { 3, 4 }, out1 (2, 9.0f), out2 (2, 9.0f);
    const float* ins[] = { in1.data(), in2.data() };
    float* outs[] = { out1.data(), out2.data() };
    p.dispatchChannelsFloat (ins, outs, 2, 2, 2);
    EXPECT_EQ (out1, (std::vector<float> { 0, 0 }));
    EXPECT_EQ (out2, (std::vector<float> { 0, 0 }));
}

TEST (AudioProcessor, BypassedMultiChannelEntryCopiesOnlyTheChannelsBothSidesHave)
{
    Distinct p (2, 1, 44100.0f);
    p.setChannelMode (ChannelMode::Stereo);
    p.setProcessingState (ProcessingState::Bypassed);

    std::vector<double> in1 { 1, 2 }, in2 { 3, 4 }, out1 (2, 0.0), out2 (2, 9.0);
    const double* ins[] = { in1.data(), in2.data() };
    double* outs[] = { out1.data(), out2.data() };
    // Two inputs and one output share just channel 0, so out2 keeps its 9s even though its pointer
    // is in the array.
    p.dispatchChannelsDouble (ins, outs, 2, 1, 2);
    EXPECT_EQ (out1, in1);
    EXPECT_EQ (out2, (std::vector<double> { 9, 9 }));

    // Silenced: every output channel is zeroed.
    p.setProcessingState (ProcessingState::Silenced);
    // The call now passes two outputs, and both are zeroed although the processor was built with
    // one: the count given to the call decides.
    p.dispatchChannelsDouble (ins, outs, 2, 2, 2);
    EXPECT_EQ (out1, (std::vector<double> { 0, 0 }));
    EXPECT_EQ (out2, (std::vector<double> { 0, 0 }));
}

TEST (AudioProcessor, ChannelModeSupportFollowsTheChannelCounts)
{
    struct Case
    {
        int inputs, outputs;
        // Indexed by the numeric channel mode; the sixth entry is the value 5, which is past the
        // last mode and must be refused for any layout in the table.
        bool expected[6];
    };
    // Mono needs one input and one output, the two mono-to-pair modes need a second output, and
    // Stereo and DualMono need two of each. With no inputs nothing is supported.
    const Case cases[] = {
        { 1, 1, { true, false, false, false, false, false } },
        { 1, 2, { true, true, true, false, false, false } },
        { 2, 1, { true, false, false, false, false, false } },
        { 2, 2, { true, true, true, true, true, false } },
        { 0, 2, { false, false, false, false, false, false } },
    };
    for (const auto& c : cases)
    {
        Distinct p (c.inputs, c.outputs, 44100.0f);
        for (int mode = 0; mode < 6; ++mode)
            EXPECT_EQ (p.supportsChannelMode (static_cast<ChannelMode::Value> (mode)), c.expected[mode])
                << c.inputs << " in, " << c.outputs << " out, mode " << mode;
    }
}

TEST (AudioProcessor, TailRunsTheResponseToSilenceIn32SampleChunks)
{
    Distinct p (1, 1, 44100.0f);
    p.offset = 0.25; // the response to silence
    // 1000 ms at 44.1 kHz is 44100 samples, so the 100 samples below stay well inside the tail.
    p.setTailTransition (1000.0f, ProcessingState::Bypassed, true);
    p.setProcessingState (ProcessingState::Tail);

    std::vector<double> in (100), out (100);
    for (int i = 0; i < 100; ++i)
        in[i] = i;
    p.dispatchMode0Double (in.data(), out.data(), 100);

    // 100 samples split into three chunks of 32 and a rest of 4.
    EXPECT_EQ (p.monoCallSizes, (std::vector<int> { 32, 32, 32, 4 }));
    // The processor would double its input, so getting the input plus 0.25 shows that it was fed
    // silence and that the dry input was added to its response.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (out[i], in[i] + 0.25);
    EXPECT_EQ (p.getTransitionPosition(), 100);
}

TEST (AudioProcessor, TailEndsInItsTargetAndAnOutsideBypassDoesNotCutItShort)
{
    Distinct p (1, 1, 1000.0f);
    p.offset = 1.0;
    p.setTailTransition (10.0f, ProcessingState::Bypassed, true); // 10 samples
    p.setProcessingState (ProcessingState::Tail);
    // The false asks for a bypass that does not cut in at once: the effective state already reads
    // Bypassed while the tail goes on sounding.
    p.setBypassState (ProcessingState::Bypassed, false);
    EXPECT_EQ (p.getEffectiveState(), ProcessingState::Bypassed);

    std::vector<float> in (6, 1.0f), out (6);
    p.dispatchMode0Float (in.data(), out.data(), 6);
    // The input 1 plus the response to silence, 2 * 0 + 1, gives 2.
    EXPECT_EQ (out[0], 2.0f); // still the tail
    EXPECT_EQ (p.getProcessingState(), ProcessingState::Tail);

    // The first block covered 6 of the 10 samples. This one reaches the end of the tail, and the
    // state changes within the call.
    p.dispatchMode0Float (in.data(), out.data(), 6);
    EXPECT_EQ (p.getProcessingState(), ProcessingState::Bypassed);

    p.dispatchMode0Float (in.data(), out.data(), 6);
    EXPECT_EQ (out[0], 1.0f); // passed through
    EXPECT_EQ (p.getEffectiveState(), ProcessingState::Bypassed);
}

TEST (AudioProcessor, ImmediateBypassCutsATailShort)
{
    Distinct p (1, 1, 1000.0f);
    p.offset = 1.0;
    p.setTailTransition (100.0f, ProcessingState::Bypassed, true);
    p.setProcessingState (ProcessingState::Tail);
    // With true the bypass state takes effect immediately, so the next block is silent even though
    // almost the whole 100-sample tail is left.
    p.setBypassState (ProcessingState::Silenced, true);

    std::vector<double> in (4, 1.0), out (4, 5.0);
    p.dispatchMode0Double (in.data(), out.data(), 4);
    EXPECT_EQ (out, (std::vector<double> (4, 0.0)));
}

TEST (AudioProcessor, TransitionToTheCurrentStateNeverEnds)
{
    Distinct p (1, 1, 1000.0f);
    // The tail is one sample long and targets the state it is already in. After 640 samples the
    // processor is still in Tail, so such a transition has no end.
    p.setTailTransition (1.0f, ProcessingState::Tail, true);
    p.setProcessingState (ProcessingState::Tail);
    std::vector<double> in (64, 0.0), out (64);
    for (int i = 0; i < 10; ++i)
        p.dispatchMode0Double (in.data(), out.data(), 64);
    EXPECT_EQ (p.getProcessingState(), ProcessingState::Tail);
}

TEST (AudioProcessor, WarmUpRunsTheProcessorWithSilentOutputThenTurnsActive)
{
    Distinct p (2, 2, 1000.0f);
    // 8 ms at 1000 Hz is 8 samples, which the two blocks of 4 below use up exactly.
    p.setTailTransition (8.0f, ProcessingState::Active, true);
    p.setProcessingState (ProcessingState::WarmUp);

    std::vector<double> in (4, 1.0), in2 (4, 1.0), out1 (4, 9.0), out2 (4, 9.0);
    p.dispatchMode3Double (in.data(), in2.data(), out1.data(), out2.data(), 4);
    EXPECT_EQ (out1, (std::vector<double> (4, 0.0)));
    EXPECT_EQ (out2, (std::vector<double> (4, 0.0)));
    // The first block came in through the Stereo entry and this one through Mono, yet together
    // they complete the warm-up: the position is shared between the entries.
    p.dispatchMode0Double (in.data(), out1.data(), 4);
    // The mono routine was really called during the warm-up, so its internal state can settle
    // while the output stays at zero.
    EXPECT_EQ (p.monoCallSizes, (std::vector<int> { 4 }));
    EXPECT_EQ (p.getProcessingState(), ProcessingState::Active);

    // The first block after the warm-up carries the processor's own output, 2 * 1 = 2.
    p.dispatchMode0Double (in.data(), out1.data(), 4);
    EXPECT_EQ (out1, (std::vector<double> (4, 2.0)));
}

TEST (AudioProcessor, EnteringATransitionRestartsItsPosition)
{
    Distinct p (1, 1, 1000.0f);
    p.setTailTransition (100.0f, ProcessingState::Bypassed, false);
    p.setProcessingState (ProcessingState::Tail);
    std::vector<double> in (10, 0.0), out (10);
    p.dispatchMode0Double (in.data(), out.data(), 10);
    EXPECT_EQ (p.getTransitionPosition(), 10);

    p.setProcessingState (ProcessingState::Active);
    // Leaving for Active and coming back starts the tail again from 0 and does not resume it at
    // sample 10.
    p.setProcessingState (ProcessingState::Tail);
    EXPECT_EQ (p.getTransitionPosition(), 0);
}

TEST (AudioProcessor, LatencyIsTheBypassedOneWhenEitherStateIsBypassed)
{
    HookRecorder p (1, 1, 44100.0f);
    EXPECT_EQ (p.getLatency(), 3.0f);
    p.setBypassState (ProcessingState::Bypassed, false);
    EXPECT_EQ (p.getLatency(), 1.0f);
    p.setBypassState (ProcessingState::Active, false);
    p.setProcessingState (ProcessingState::Bypassed);
    EXPECT_EQ (p.getLatency(), 1.0f);
    // Silenced is an off state too, but it reports the active latency; Bypassed alone switches to
    // the other one.
    p.setProcessingState (ProcessingState::Silenced);
    EXPECT_EQ (p.getLatency(), 3.0f);
}

TEST (AudioProcessor, StateValuesOutsideTheRangeLeaveTheRoutinesAlone)
{
    Distinct p (1, 1, 44100.0f);
    p.setProcessingState (ProcessingState::Bypassed);
    // The routines installed for Bypassed stay in place, so the input 3 comes out unchanged and
    // not doubled.
    p.setProcessingState (static_cast<ProcessingState::Value> (42));
    std::vector<double> in { 3 }, out { 0 };
    p.dispatchMode0Double (in.data(), out.data(), 1);
    EXPECT_EQ (out[0], 3.0);
}

TEST (AudioProcessor, ChannelModeChangeInAnOffStateKeepsTheMultiChannelEntry)
{
    HookRecorder p (2, 2, 44100.0f);
    p.setProcessingState (ProcessingState::Bypassed);
    // In an off state the mode is merely stored. The hook waits until the processor is Active
    // again, and the multi-channel entry goes on copying channel by channel.
    p.setChannelMode (ChannelMode::Stereo);
    EXPECT_TRUE (p.log.empty());

    std::vector<double> in1 { 1 }, in2 { 2 }, out1 { 0 }, out2 { 0 };
    const double* ins[] = { in1.data(), in2.data() };
    double* outs[] = { out1.data(), out2.data() };
    p.dispatchChannelsDouble (ins, outs, 2, 2, 1);
    EXPECT_EQ (out1[0], 1.0);
    EXPECT_EQ (out2[0], 2.0);

    // Back on: the adapter of the mode stored meanwhile is installed.
    p.setProcessingState (ProcessingState::Active);
    // 3 is the value of Stereo, the mode that was set while the processor was bypassed.
    EXPECT_EQ (p.log, (std::vector<std::string> { "channelModeApplied 3" }));
}

TEST (AudioProcessor, InputChannelCountChangeResetsTheChannelInfos)
{
    Distinct p (2, 2, 44100.0f);
    InputChannelInfo info;
    info.value = 7;
    info.index = 3;
    info.level = 0.5f;
    info.flag = true;
    p.setInputChannelInfo (1, info);
    p.setSelectedInputChannel (1);
    EXPECT_EQ (p.getInputChannelInfo (1).index, 3);

    // An index the processor lacks is ignored.
    p.setInputChannelInfo (2, info);

    // Channel 1, which was selected, no longer exists, so the selection falls back to channel 0.
    p.setNumInputChannels (1);
    EXPECT_EQ (p.getSelectedInputChannel(), 0);
    EXPECT_EQ (p.getInputChannelInfo (0).index, -1);
    // Growing back to two channels does not bring back the info set earlier: channel 1 starts
    // again from its defaults.
    p.setNumInputChannels (2);
    EXPECT_EQ (p.getInputChannelInfo (1).value, 0u);
    EXPECT_FALSE (p.getInputChannelInfo (1).flag);
}
