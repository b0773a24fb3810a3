/*
 * Sends short blocks through a double-precision processor chain and compares samples, node counts,
 * latency and set-up values with figures worked out by hand. Each occupied key is one node between
 * two end nodes; the chain runs in key order, and the small stub processors have gains and offsets
 * that doubles hold exactly, so plain equality is enough. The graph receives bare pointers to
 * processors that the tests own, most of them declared ahead of the graph and so destroyed after
 * it. Removed nodes stay parked for a while, which is why several tests count them as well.
 */
#include "framework/ProgrammableSpecializedAudioProcessorGraph.h"
#include "tests/framework/TestProcessors.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace Ferrox;
using FerroxTest::GainProcessor;

namespace
{
using Graph = ProgrammableSpecializedAudioProcessorGraph<double>;

/** Adds a constant; mono only. */
class OffsetProcessor : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    explicit OffsetProcessor (double offsetToAdd)
        : ProgrammableSpecializedAudioProcessor<double> (1, 1, 44100.0f, "Offset", 1), offset (offsetToAdd)
    {
    }

    // An offset and a gain do not commute, so putting one of each in a chain reveals the order in
    // which they ran.
    double offset;

    void processMono (const double* in, double* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = in[i] + offset;
    }
    using ProgrammableSpecializedAudioProcessor<double>::processMono;
};

// Takes the samples by value and processes them in place, input and output being one buffer; the
// caller's vector stays as it was and the result is the returned copy.
std::vector<double> runMono (Graph& graph, std::vector<double> samples)
{
    graph.dispatchMode0Double (samples.data(), samples.data(), static_cast<int> (samples.size()));
    return samples;
}

std::pair<std::vector<double>, std::vector<double>> runMonoToStereo (Graph& graph, const std::vector<double>& in)
{
    // Two zero-filled outputs apart from the input, so a channel that is never written reads as
    // zeros.
    std::vector<double> out1 (in.size()), out2 (in.size());
    graph.dispatchMode2Double (in.data(), out1.data(), out2.data(), static_cast<int> (in.size()));
    return { out1, out2 };
}

// Walks from the input node until getNext() gives null. Both end nodes are counted, so an empty
// graph gives 2 and each occupied key adds one.
int countNodes (Graph& graph)
{
    int count = 0;
    for (auto* node = &graph.getInputNode(); node != nullptr; node = node->getNext())
        ++count;
    return count;
}
} // namespace

TEST (Graph, EmptyGraphCopiesItsInput)
{
    Graph graph (2, 2, 44100.0f);
    EXPECT_EQ (countNodes (graph), 2);
    EXPECT_EQ (runMono (graph, { 1, 2, 3 }), (std::vector<double> { 1, 2, 3 }));

    const auto [left, right] = runMonoToStereo (graph, { 4, 5 });
    EXPECT_EQ (left, (std::vector<double> { 4, 5 }));
    EXPECT_EQ (right, (std::vector<double> { 4, 5 }));

    // Different values on the two channels show that stereo keeps them apart and does not copy one
    // side over the other.
    std::vector<double> in1 { 1 }, in2 { 2 }, out1 { 0 }, out2 { 0 };
    graph.dispatchMode3Double (in1.data(), in2.data(), out1.data(), out2.data(), 1);
    EXPECT_EQ (out1[0], 1.0);
    EXPECT_EQ (out2[0], 2.0);
    EXPECT_EQ (graph.getLatency(), 0.0f);
}

TEST (Graph, RunsProcessorsInKeyOrderAndReplacesByKey)
{
    GainProcessor doubler (1, 1);
    OffsetProcessor plusOne (1.0), plusTen (10.0);
    Graph graph (1, 1, 44100.0f);
    doubler.gain = 2.0;

    // Key 3 goes in before key 1. Running in the order of insertion would give 1 x 2 + 1 = 3, so
    // the 4 below proves sorting by key.
    graph.setProcessor (3, &doubler);
    graph.setProcessor (1, &plusOne);
    EXPECT_EQ (runMono (graph, { 1.0 }), (std::vector<double> { 4.0 })); // (1 + 1) x 2

    // Key 3 is taken, so this processor replaces the doubler and the count stays at 4: two ends
    // plus keys 1 and 3. The sample becomes 1 + 1 + 10 = 12.
    graph.setProcessor (3, &plusTen);
    EXPECT_EQ (countNodes (graph), 4);
    EXPECT_EQ (graph.getProcessor (3), &plusTen);
    EXPECT_EQ (runMono (graph, { 1.0 }), (std::vector<double> { 12.0 }));

    // The displaced doubler can be installed again, now under a free key between the other two.
    graph.setProcessor (2, &doubler);
    EXPECT_EQ (runMono (graph, { 1.0 }), (std::vector<double> { 14.0 })); // (1 + 1) x 2 + 10

    // Keys of the end nodes are not slots.
    graph.setProcessor (INT_MAX, &doubler);
    graph.removeProcessor (INT_MAX);
    // Neither call may touch the chain: the two ends and keys 1, 2 and 3 remain.
    EXPECT_EQ (countNodes (graph), 5);
}

TEST (Graph, BypassedProcessorsPassTheirInput)
{
    GainProcessor doubler (1, 1);
    Graph graph (1, 1, 44100.0f);
    doubler.gain = 2.0;
    graph.setProcessor (0, &doubler);
    // Parameter 0 is the processor's status switch. Switched off, it hands on 3 where the gain
    // would have made 6.
    doubler.setParameterValue (0, 0.0f);
    EXPECT_EQ (runMono (graph, { 3.0 }), (std::vector<double> { 3.0 }));
}

TEST (Graph, MonoOnlyProcessorFeedsBothOutputsInMonoToStereo)
{
    GainProcessor doubler (1, 1);
    Graph graph (1, 2, 44100.0f);
    doubler.gain = 2.0;
    graph.setProcessor (0, &doubler);

    const auto [left, right] = runMonoToStereo (graph, { 1.0, -2.0 });
    // The processor has one output, so the graph has to bring its mono result to both channels,
    // without a change of sign on the right.
    EXPECT_EQ (left, (std::vector<double> { 2.0, -4.0 }));
    EXPECT_EQ (right, (std::vector<double> { 2.0, -4.0 }));
}

TEST (Graph, MonoToStereoGoesStereoAtTheFirstStereoCapableActiveProcessor)
{
    GainProcessor splitter (1, 2), later (1, 2);
    Graph graph (1, 2, 44100.0f);
    splitter.gain = 2.0;
    later.gain = 3.0;
    graph.setProcessor (1, &splitter);
    graph.setProcessor (2, &later);

    // The first splits (right negated), the second runs stereo.
    auto [left, right] = runMonoToStereo (graph, { 1.0 });
    // The first makes 2 and -2 out of 1, and the second multiplies each side by 3 without negating
    // again.
    EXPECT_EQ (left[0], 6.0);
    EXPECT_EQ (right[0], -6.0);

    // Switched off, the first stays mono and the second splits: the node
    // hears of the change after the processor's own hook has bypassed it.
    splitter.setParameterValue (0, 0.0f);
    // The binding above is not const, unlike those in the other tests, so std::tie can assign the
    // new result to the same two names.
    std::tie (left, right) = runMonoToStereo (graph, { 1.0 });
    EXPECT_EQ (left[0], 3.0);
    EXPECT_EQ (right[0], -3.0);

    // Switching on again has to move the split back to the first processor, so the graph follows
    // the change in both directions.
    splitter.setParameterValue (0, 1.0f);
    std::tie (left, right) = runMonoToStereo (graph, { 1.0 });
    EXPECT_EQ (left[0], 6.0);
    EXPECT_EQ (right[0], -6.0);
}

TEST (Graph, ParksRemovedNodesUntilTheyExpire)
{
    OffsetProcessor plusOne (1.0);
    Graph graph (1, 1, 44100.0f);
    // Each round leaves one removed node behind, although processor and key are the same every
    // time.
    auto cycle = [&] (int times)
    {
        for (int i = 0; i < times; ++i)
        {
            graph.setProcessor (5, &plusOne);
            graph.removeProcessor (5);
        }
    };

    // Removing from an empty key parks nothing.
    graph.removeProcessor (5);
    EXPECT_EQ (graph.getNumRemovedNodes(), 0);

    // No block has finished: every removed node may still be in use.
    cycle (20);
    EXPECT_EQ (graph.getNumRemovedNodes(), 20);
    // The emptied chain passes the sample on, and this call is also the finished block that lets
    // the next removal trim the parked nodes.
    EXPECT_EQ (runMono (graph, { 1.0 }), (std::vector<double> { 1.0 }));

    // A block has finished since: the next removal keeps the newest 16.
    cycle (1);
    // 20 parked nodes and the one just removed make 21, of which five are dropped.
    EXPECT_EQ (graph.getNumRemovedNodes(), 16);
    runMono (graph, { 1.0 });
    cycle (1);
    EXPECT_EQ (graph.getNumRemovedNodes(), 16);
}

TEST (Graph, PreparesProcessorsWithItsOwnSetUp)
{
    GainProcessor p (1, 1), q (1, 1), r (1, 1);
    Graph graph (1, 1, 48000.0f);
    // Set while the chain is still empty, so the graph has to keep the tempo and hand it to p on
    // installation.
    graph.setTempo (140.0f);
    graph.setProcessor (0, &p);
    EXPECT_EQ (p.getSampleRate(), 48000.0f);
    // No block size has been set on the graph yet; this is the one it starts with.
    EXPECT_EQ (p.getBlockSize(), 1024);
    EXPECT_EQ (p.getTempo(), 140.0f);

    // Later changes reach every processor in the chain.
    graph.setProcessor (1, &q);
    graph.setBlockSize (256);
    graph.setTempo (120.0f);
    graph.setSampleRate (44100.0f);
    graph.setSyncValue (77);
    for (auto* processor : { &p, &q })
    {
        EXPECT_EQ (processor->getBlockSize(), 256);
        EXPECT_EQ (processor->getTempo(), 120.0f);
        EXPECT_EQ (processor->getSampleRate(), 44100.0f);
        EXPECT_EQ (processor->getSyncValue(), 77u);
    }

    // A replacing processor is prepared alike.
    graph.setProcessor (1, &r);
    EXPECT_EQ (r.getSyncValue(), 77u);
    EXPECT_EQ (r.getBlockSize(), 256);

    // q has lost its key to r, so only p and r are told. The counts of 1 also show that
    // installation and the setters did not reset anything.
    graph.reset();
    graph.skipBlock();
    EXPECT_EQ (p.resetCount, 1);
    EXPECT_EQ (q.resetCount, 0);
    EXPECT_EQ (r.resetCount, 1);
    EXPECT_EQ (p.skipCount, 1);
    EXPECT_EQ (q.skipCount, 0);
    EXPECT_EQ (r.skipCount, 1);
}

TEST (Graph, InputChannelInfoPassesAMonoProcessorOnItsWay)
{
    GainProcessor mono (1, 1), stereo (2, 2);
    Graph graph (2, 2, 44100.0f);
    graph.setProcessor (0, &mono);
    graph.setProcessor (1, &stereo);

    InputChannelInfo info;
    info.index = 5;
    // Addresses input 1, which the processor at key 0 does not have, so the information has to
    // travel past it; its own input 0 keeps the index -1.
    graph.setInputChannelInfo (1, info);
    EXPECT_EQ (stereo.getInputChannelInfo (1).index, 5);
    EXPECT_EQ (mono.getInputChannelInfo (0).index, -1);
}

TEST (Graph, LatencyIsTheSumOverItsProcessors)
{
    GainProcessor a (1, 1, 3.0f), b (1, 1, 2.0f);
    Graph graph (1, 1, 44100.0f);
    graph.setProcessor (0, &a);
    graph.setProcessor (7, &b);
    EXPECT_EQ (graph.getLatency(), 5.0f);

    // The sum follows the removal at once, 5 - 3 = 2, with no block run in between.
    graph.removeProcessor (0);
    EXPECT_EQ (graph.getLatency(), 2.0f);
}

TEST (Graph, ARemovedNodeNoLongerListensToItsProcessor)
{
    Graph graph (1, 2, 44100.0f);
    // Held by pointer so that it can be destroyed while the graph is still alive.
    auto p = std::make_unique<GainProcessor> (1, 2);
    graph.setProcessor (0, p.get());
    graph.removeProcessor (0);
    // Would reach the parked node if it still listened.
    p->setParameterValue (0, 0.0f);
    // From here on the parked node outlives its processor, so the graph may not reach for the
    // processor again, not even when it is destroyed itself.
    p.reset();
    EXPECT_EQ (graph.getNumRemovedNodes(), 1);
}
