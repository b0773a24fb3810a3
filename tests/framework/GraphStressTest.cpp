/*
 * Edits a processor graph on one thread while another runs audio through it. The first test parks
 * the audio thread inside a node and counts the removed nodes that the graph keeps until the block
 * has left. The second makes random edits for up to two seconds and checks each block. Because the
 * processors copy their input whether on or bypassed, the graph's output must equal its input at
 * whatever point an edit lands.
 */
#include "framework/ProgrammableSpecializedAudioProcessorGraph.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace Ferrox;

namespace
{
using Graph = ProgrammableSpecializedAudioProcessorGraph<double>;

// Marker put into an output before a call; it lies far above the sample values a short run
// reaches, so a buffer the graph skipped stands out.
constexpr double unwritten = 1.0e9;

/** Copies its input in every mode; parameter 0 switches it on and off. */
class UnityProcessor : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    explicit UnityProcessor (int numChannels = 2)
        : ProgrammableSpecializedAudioProcessor<double> (numChannels, numChannels, 44100.0f, "Unity", 1)
    {
        // The parameter starts at 1, which is on.
        addParameter (0, "Status", 1.0f, ParameterRange());
    }

    void processMono (const double* in, double* out, int n) override { std::copy (in, in + n, out); }
    void processMonoToStereo (const double* in, double* o1, double* o2, int n) override
    {
        std::copy (in, in + n, o2);
        std::copy (in, in + n, o1);
    }
    void processStereo (const double* i1, const double* i2, double* o1, double* o2, int n) override
    {
        std::copy (i1, i1 + n, o1);
        std::copy (i2, i2 + n, o2);
    }
    using ProgrammableSpecializedAudioProcessor<double>::processMono;
    using ProgrammableSpecializedAudioProcessor<double>::processMonoToStereo;
    using ProgrammableSpecializedAudioProcessor<double>::processStereo;

    // Values from 0.5 up mean Active and lower ones Bypassed. Both give the same samples, so
    // switching in the middle of a stream must not be audible in the output.
    void parameterChanged (int index, float value) override
    {
        if (index == 0)
            setProcessingState (value >= 0.5f ? ProcessingState::Active : ProcessingState::Bypassed);
    }
};

/** Holds the audio thread inside its block until released. */
class GateProcessor : public UnityProcessor
{
public:
    GateProcessor() : UnityProcessor (1) { }

    // The audio thread sets entered and the test thread sets released. Together they fix the order
    // of events: the node is removed after the block has entered it and before the block can
    // leave.
    std::atomic<bool> entered { false };
    std::atomic<bool> released { false };

    void processMono (const double* in, double* out, int n) override
    {
        entered.store (true);
        while (!released.load())
            std::this_thread::yield();
        UnityProcessor::processMono (in, out, n);
    }
    using UnityProcessor::processMono;
};
} // namespace

TEST (GraphStress, ARemovedNodeOutlivesTheBlockRunningInsideIt)
{
    Graph graph (1, 2, 44100.0f);
    GateProcessor gate; // mono only: the chain splits after it
    UnityProcessor other;
    graph.setProcessor (0, &gate);

    const std::vector<double> input (64, 0.5);
    std::vector<double> left (64, 0.0), right (64, 0.0);
    // The block runs mono-to-stereo and stops in the gate, which overrides just the mono routine.
    std::thread audio ([&] { graph.dispatchMode2Double (input.data(), left.data(), right.data(), 64); });
    // Without this wait the removal below could come before the block had reached the node, and
    // nothing would be tested.
    while (!gate.entered.load())
        std::this_thread::yield();

    // The audio thread is inside the node: 17 newer removals must not delete it.
    graph.removeProcessor (0);
    for (int i = 0; i < 17; ++i)
    {
        graph.setProcessor (1, &other);
        graph.removeProcessor (1);
    }
    // The gate's node plus the 17 later ones: none may be deleted while the block is still
    // running.
    EXPECT_EQ (graph.getNumRemovedNodes(), 18);

    gate.released.store (true);
    audio.join();

    // The block ended at the removed node and still wrote both outputs.
    EXPECT_EQ (left, input);
    EXPECT_EQ (right, input);

    // With no block running, one more removal lets the graph trim its list: 18 + 1 nodes shrink to
    // 16.
    graph.setProcessor (1, &other);
    graph.removeProcessor (1);
    EXPECT_EQ (graph.getNumRemovedNodes(), 16);
}

TEST (GraphStress, EditingWhileProcessingNeverBreaksTheSignal)
{
    constexpr int numProcessors = 12;
    constexpr int blockSize = 64;
    // Declared before the graph, so the processors are destroyed after it and the pointers given
    // to it stay valid for its whole life.
    std::vector<std::unique_ptr<UnityProcessor>> processors;
    for (int i = 0; i < numProcessors; ++i)
        processors.push_back (std::make_unique<UnityProcessor>());

    Graph graph (2, 2, 44100.0f);
    graph.setBlockSize (blockSize);

    std::atomic<bool> done { false };
    std::atomic<long> blocks { 0 };
    // The audio thread counts mismatches instead of asserting, and the test checks the total after
    // the join.
    std::atomic<long> faults { 0 };

    std::thread audio (
        [&]
        {
            std::vector<double> in1 (blockSize), in2 (blockSize), out1 (blockSize), out2 (blockSize);
            for (long b = 0; !done.load (std::memory_order_relaxed); ++b)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    // The ramp shifts by one with each block and the second input is its negative,
                    // so a stale block or a swapped channel differs from what is expected.
                    in1[i] = static_cast<double> (b + i);
                    in2[i] = -static_cast<double> (b + i);
                }
                if (b % 2 == 0)
                {
                    graph.dispatchMode3Double (in1.data(), in2.data(), out1.data(), out2.data(), blockSize);
                    if (out1 != in1 || out2 != in2)
                        faults.fetch_add (1);
                }
                else
                {
                    // out2 still holds the previous stereo block here. Overwriting it makes sure
                    // that a second output left unwritten is noticed.
                    std::fill (out2.begin(), out2.end(), unwritten);
                    graph.dispatchMode2Double (in1.data(), out1.data(), out2.data(), blockSize);
                    // Mono-to-stereo must deliver the first input on both outputs, also when the
                    // chain happens to be empty.
                    if (out1 != in1 || out2 != in1)
                        faults.fetch_add (1);
                }
                blocks.fetch_add (1, std::memory_order_relaxed);
            }
        });

    std::mt19937 random (1234);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    int edits = 0;
    // The loop stops at two seconds or 200000 edits, whichever comes first, so a slow machine does
    // not stretch the test.
    while (std::chrono::steady_clock::now() < deadline && edits < 200000)
    {
        // Twelve processors compete for ten keys, so edits replace occupied keys, remove keys that
        // may be empty and place a processor that may already be in the graph.
        const int key = static_cast<int> (random() % 10);
        auto& processor = *processors[random() % numProcessors];
        switch (random() % 4)
        {
        // Two of the four cases insert, so insertions outnumber removals and the chain tends to
        // stay populated.
        case 0:
        case 1:
            graph.setProcessor (key, &processor);
            break;
        case 2:
            graph.removeProcessor (key);
            break;
        default:
            // Flips the on/off parameter, which changes the processing state from this thread
            // while the audio thread may be inside that processor.
            processor.setParameterValue (0, processor.getParameterValue (0) >= 0.5f ? 0.0f : 1.0f);
            break;
        }
        ++edits;
        if (edits % 64 == 0)
            std::this_thread::yield();
    }

    // Let the audio thread run a few more blocks over the final chain.
    const auto seen = blocks.load();
    // Ten further blocks have to finish after the last edit, so the final chain is also checked
    // when nothing is changing it.
    while (blocks.load() < seen + 10)
        std::this_thread::yield();
    done.store (true);
    audio.join();

    EXPECT_EQ (faults.load(), 0);
    EXPECT_GT (blocks.load(), 10);
}
