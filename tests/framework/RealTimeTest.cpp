/*
 * Runs a processor through its states, along with a stereo wrapper, a two-branch mixer, a graph
 * and a peak meter, for 500 blocks, and requires that no memory is allocated or freed meanwhile.
 * Objects, buffers and block sizes are set up before the counter exists, because that work may
 * allocate; the loop afterwards only switches states, gains and a parameter and processes in
 * place. The resulting samples are not checked.
 */
#include "framework/PeakDetector.h"
#include "framework/ProgrammableSpecializedAudioProcessorGraph.h"
#include "framework/SpecializedAudioProcessorSplitterMerger.h"
#include "framework/SpecializedAudioProcessorStereoWrapper.h"
#include "tests/framework/TestProcessors.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <vector>

using namespace Ferrox;
using FerroxTest::GainProcessor;

namespace
{
// Serves as buffer length and as argument of setBlockSize(), so no call asks for more samples than
// were prepared.
constexpr int blockSize = 256;
// A multiple of the five states in the cycle below, which gives each of them 100 blocks.
constexpr int numBlocks = 500;

// The vectors must stay declared ahead of the pointer arrays: members are initialised in order of
// declaration, and the arrays take their addresses from the vectors. A copy would still point into
// the original, so the struct is passed by reference.
struct Buffers
{
    std::vector<double> d1 = std::vector<double> (blockSize, 0.25), d2 = std::vector<double> (blockSize, -0.5);
    std::vector<float> f1 = std::vector<float> (blockSize, 0.25f), f2 = std::vector<float> (blockSize, -0.5f);
    const double* dIn[2] = { d1.data(), d2.data() };
    double* dOut[2] = { d1.data(), d2.data() };
    const float* fIn[2] = { f1.data(), f2.data() };
    float* fOut[2] = { f1.data(), f2.data() };
};

/** Every entry of the processor in both sample types, in place. */
void runEveryEntry (AudioProcessor& p, Buffers& b)
{
    p.dispatchMode0Double (b.d1.data(), b.d1.data(), blockSize);
    // d1 is the input and also the first output, so each call works on what the one before left
    // behind.
    p.dispatchMode1Double (b.d1.data(), b.d1.data(), b.d2.data(), blockSize);
    p.dispatchMode2Double (b.d1.data(), b.d1.data(), b.d2.data(), blockSize);
    p.dispatchMode3Double (b.d1.data(), b.d2.data(), b.d1.data(), b.d2.data(), blockSize);
    p.dispatchMode4Double (b.d1.data(), b.d2.data(), b.d1.data(), b.d2.data(), blockSize);
    p.dispatchChannelsDouble (b.dIn, b.dOut, 2, 2, blockSize);
    // For a double processor the calls from here on convert, and for a float one those above do.
    // The scratch buffers this takes have to be there from setBlockSize() already.
    p.dispatchMode0Float (b.f1.data(), b.f1.data(), blockSize);
    p.dispatchMode1Float (b.f1.data(), b.f1.data(), b.f2.data(), blockSize);
    p.dispatchMode2Float (b.f1.data(), b.f1.data(), b.f2.data(), blockSize);
    p.dispatchMode3Float (b.f1.data(), b.f2.data(), b.f1.data(), b.f2.data(), blockSize);
    p.dispatchMode4Float (b.f1.data(), b.f2.data(), b.f1.data(), b.f2.data(), blockSize);
    p.dispatchChannelsFloat (b.fIn, b.fOut, 2, 2, blockSize);
}

// A branch in the mixer's own sample type that only copies, so it adds no allocation of its own to
// the count.
class FloatUnity : public SpecializedAudioProcessor<float>
{
public:
    FloatUnity() : SpecializedAudioProcessor<float> (2, 2, 48000.0f) { }
    void processMono (const float* in, float* out, int n) override { std::copy (in, in + n, out); }
    void processStereo (const float* i1, const float* i2, float* o1, float* o2, int n) override
    {
        std::copy (i1, i1 + n, o1);
        std::copy (i2, i2 + n, o2);
    }
    using SpecializedAudioProcessor<float>::processMono;
    using SpecializedAudioProcessor<float>::processStereo;
};
} // namespace

TEST (RealTime, ProcessingAllocatesNothing)
{
    Buffers buffers;

    GainProcessor states (2, 2);
    states.setBlockSize (blockSize);
    // Part of the preparation, for the Tail state that the loop enters in every fifth block.
    states.setTailTransition (20.0f, ProcessingState::Bypassed, true);

    SpecializedAudioProcessorStereoWrapper<double> wrapper (new GainProcessor (1, 1), new GainProcessor (1, 1), true);
    wrapper.setBlockSize (blockSize);

    FloatUnity cabinet1, cabinet2;
    SpecializedAudioProcessorSplitterMerger<float, 2> splitter (48000.0f);
    // Set before the branches go in, which receive the size on installation.
    splitter.setBlockSize (blockSize);
    splitter.setProcessor (0, &cabinet1);
    splitter.setProcessor (1, &cabinet2);

    // Three combinations of channel counts under keys with gaps between them, so a block meets
    // different kinds of node in one pass.
    GainProcessor chainA (1, 2), chainB (2, 2), chainC (1, 1);
    ProgrammableSpecializedAudioProcessorGraph<double> graph (2, 2, 48000.0f);
    graph.setBlockSize (blockSize);
    graph.setProcessor (0, &chainA);
    graph.setProcessor (4, &chainB);
    graph.setProcessor (9, &chainC);

    PeakDetector<float> meter (48000.0f, 200.0f);

    // Indexed by block % 5, so it wraps from Tail to Active and every block begins with a new
    // state.
    const ProcessingState::Value stateCycle[] = { ProcessingState::Active, ProcessingState::Bypassed,
        ProcessingState::Silenced, ProcessingState::WarmUp, ProcessingState::Tail };

    // Counts from its construction, so set-up has to stay above this line and anything to be
    // measured below it.
    FerroxTest::ScopedAllocationCounter counter;
    for (int block = 0; block < numBlocks; ++block)
    {
        states.setProcessingState (stateCycle[block % 5]);
        runEveryEntry (states, buffers);
        runEveryEntry (wrapper, buffers);

        // In every third block branch 0 has no gain and is left out; in the next it returns and
        // starts afresh. Both paths must do without allocation.
        splitter.setGains (block % 3 == 0 ? 0.0f : 0.5f, 0.5f);
        runEveryEntry (splitter, buffers);

        // Host automation reaches the graph's processors on the audio thread.
        chainA.setParameterValue (0, block % 2 == 0 ? 1.0f : 0.0f);
        // chainA is on in even blocks and off in odd ones, which shifts the place where the mode 2
        // call below goes from mono to stereo. The graph has to follow without building anything
        // new.
        graph.dispatchMode0Double (buffers.d1.data(), buffers.d1.data(), blockSize);
        graph.dispatchMode2Double (buffers.d1.data(), buffers.d1.data(), buffers.d2.data(), blockSize);
        graph.dispatchMode3Double (
            buffers.d1.data(), buffers.d2.data(), buffers.d1.data(), buffers.d2.data(), blockSize);
        // The graph computes in double, so this call covers its conversion from and to float.
        graph.dispatchMode0Float (buffers.f1.data(), buffers.f1.data(), blockSize);

        for (float x : buffers.f1)
            meter.processMagnitude (x);
        meter.processMagnitudeBlock (buffers.f2.data(), buffers.f2.data(), blockSize);
    }
    EXPECT_EQ (counter.getNumAllocations(), 0);
    // Frees count too, since releasing memory can hold up the audio thread just as allocating can.
    EXPECT_EQ (counter.getNumDeallocations(), 0);
}
