/*
 * Drives one processor from two threads and then checks that its routines agree with its state and
 * channel mode. In each round an audio thread cycles through six entries while the test thread
 * makes random state, tail and mode changes. Once the audio thread is joined and a leftover tail
 * has run out, runEntry calls each entry again and expectedFor supplies the gains its outputs must
 * show.
 */
#include "framework/AudioProcessor.h"
#include "framework/ProcessorDispatch.h"
#include "tests/framework/TestProcessors.h"

#include <array>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>

using namespace Ferrox;

namespace
{
/** Mono 2x; mono-to-stereo 2x and 3x; stereo 2x and 3x; dual mono 4x and 5x. */
class Scaler : public AudioProcessor
{
public:
    // At 1000 Hz one millisecond is one sample, so the 1 to 3 ms tails set below are shorter than
    // a 4-sample block and can end within a single call.
    Scaler() : AudioProcessor (2, 2, 1000.0f) { }

    void processMono (const double* in, double* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = 2.0 * in[i];
    }
    void processMonoToStereo (const double* in, double* o1, double* o2, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            const double x = in[i];
            o1[i] = 2.0 * x;
            o2[i] = 3.0 * x;
        }
    }
    void processStereo (const double* i1, const double* i2, double* o1, double* o2, int n) override
    {
        pair (2.0, 3.0, i1, i2, o1, o2, n);
    }
    void processDualMono (const double* i1, const double* i2, double* o1, double* o2, int n) override
    {
        pair (4.0, 5.0, i1, i2, o1, o2, n);
    }
    using AudioProcessor::processDualMono;
    using AudioProcessor::processMono;
    using AudioProcessor::processMonoToStereo;
    using AudioProcessor::processStereo;

private:
    static void pair (double g1, double g2, const double* i1, const double* i2, double* o1, double* o2, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // Both inputs are read before either output is written, so storing o1 cannot spoil the
            // second input when the two share a buffer.
            const double a = i1[i], b = i2[i];
            o1[i] = g1 * a;
            o2[i] = g2 * b;
        }
    }
};

constexpr int n = 4;

// Entries 0 to 4 pass their channel mode explicitly, taken from allChannelModes; entry 5 uses the
// multi-channel call, which follows the mode stored in the processor.
void runEntry (AudioProcessor& p, int entry, const std::array<double, n>& in1, const std::array<double, n>& in2,
    std::array<double, n>& out1, std::array<double, n>& out2)
{
    const double* ins[] = { in1.data(), in2.data() };
    double* outs[] = { out1.data(), out2.data() };
    if (entry < 5)
        ProcessorDispatch::run<double> (
            p, FerroxTest::allChannelModes[entry], in1.data(), in2.data(), out1.data(), out2.data(), n);
    else
        p.dispatchChannelsDouble (ins, outs, 2, 2, n);
}

struct Expected
{
    double factor1;
    double factor2; // below 0: the second output is not written
    bool secondFromInput2;
};

/** What an entry (the channel modes' entries, then the multi-channel one)
    must give in a settled state (bypass Active, no transition). */
Expected expectedFor (ProcessingState::Value state, ChannelMode::Value mode, int entry)
{
    const auto m = entry == 5 ? mode : FerroxTest::allChannelModes[entry];
    const bool pairMode = m == ChannelMode::Stereo || m == ChannelMode::DualMono;
    // In an off state the multi-channel entry ignores the mode. With Mono stored and the state
    // Bypassed, the second output is a copy of input 2, while the Mono entry has no second output
    // to check.
    if (entry == 5 && state != ProcessingState::Active)
        return { state == ProcessingState::Bypassed ? 1.0 : 0.0, state == ProcessingState::Bypassed ? 1.0 : 0.0,
            true }; // every channel copied or zeroed
    if (m == ChannelMode::Mono)
        return { state == ProcessingState::Active ? 2.0 : (state == ProcessingState::Bypassed ? 1.0 : 0.0), -1.0,
            false };
    if (state == ProcessingState::Bypassed)
        return { 1.0, 1.0, pairMode };
    if (state == ProcessingState::Silenced)
        return { 0.0, 0.0, pairMode };
    // Just Active gets this far, so these are the Scaler's own gains. It has no routine for
    // MonoToDualMono, which is expected to give the mono result on both outputs.
    switch (m)
    {
    case ChannelMode::MonoToDualMono:
        return { 2.0, 2.0, false };
    case ChannelMode::MonoToStereo:
        return { 2.0, 3.0, false };
    case ChannelMode::Stereo:
        return { 2.0, 3.0, true };
    default:
        return { 4.0, 5.0, true };
    }
}
} // namespace

// The audio thread ends tails (and changes the state) while the message
// thread changes states and channel modes: once both settle, every routine
// must match the final state and mode.
TEST (AudioProcessorStress, RoutinesMatchTheStateOnceStateChangesAndTransitionEndsSettle)
{
    // The fixed seed repeats the sequence of operations, but not the way the two threads
    // interleave.
    std::mt19937 random (99);
    Scaler p;
    const std::array<double, n> in1 { 1, 2, 3, 4 }, in2 { 10, 20, 30, 40 };

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    for (int round = 0; round < 500 && std::chrono::steady_clock::now() < deadline; ++round)
    {
        std::atomic<bool> stop { false };
        std::thread audio (
            [&]
            {
                std::array<double, n> out1 {}, out2 {};
                for (int i = 0; !stop.load (std::memory_order_relaxed); ++i)
                    runEntry (p, i % 6, in1, in2, out1, out2);
            });

        for (int op = 0; op < 40; ++op)
        {
            switch (random() % 3)
            {
            case 0:
                // Length and target are set before the state, so the tail that starts next already
                // has them. The target is a settled state, which lets the tail finish.
                p.setTailTransition (
                    1.0f + static_cast<float> (random() % 3), FerroxTest::settledStates[random() % 3], true);
                p.setProcessingState (ProcessingState::Tail);
                break;
            case 1:
                p.setProcessingState (FerroxTest::settledStates[random() % 3]);
                break;
            default:
                p.setChannelMode (FerroxTest::allChannelModes[random() % 5]);
                break;
            }
            if (op % 8 == 0)
                std::this_thread::yield(); // vary the interleavings
        }

        stop.store (true);
        // After the join nothing else touches the processor, so the state and mode read below stay
        // put during the checks.
        audio.join();

        // Let a tail still running end on this thread.
        std::array<double, n> out1 {}, out2 {};
        // A tail lasts at most 3 samples here, so one block of 4 is enough to finish it. The loop
        // is bounded so that a stuck tail fails the assertion below instead of hanging the test.
        for (int i = 0; i < 4 && p.getProcessingState() == ProcessingState::Tail; ++i)
            runEntry (p, 0, in1, in2, out1, out2);
        ASSERT_NE (p.getProcessingState(), ProcessingState::Tail) << "round " << round << ": the tail never ends";

        const auto state = p.getProcessingState();
        const auto mode = p.getChannelMode();
        for (int entry = 0; entry < 6; ++entry)
        {
            // The inputs are positive and the checked factors are not negative, so a -1 left in a
            // checked output means that the entry did not write it.
            out1.fill (-1.0);
            out2.fill (-1.0);
            runEntry (p, entry, in1, in2, out1, out2);
            const auto expected = expectedFor (state, mode, entry);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (out1[i], expected.factor1 * in1[i])
                    << "round " << round << " state " << state << " mode " << mode << " entry " << entry;
                if (expected.factor2 >= 0.0)
                {
                    ASSERT_EQ (out2[i], expected.factor2 * (expected.secondFromInput2 ? in2[i] : in1[i]))
                        << "round " << round << " state " << state << " mode " << mode << " entry " << entry;
                }
            }
        }
    }
}
