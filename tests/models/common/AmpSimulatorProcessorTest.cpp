/*
 * Checks how the amplifier base sends a block through a preamp and a power amp according to the
 * circuit mode, and scales the result by that mode's gain. The plain base shows the gains alone,
 * while a small derived model with easily told arithmetic shows which routines ran and in what
 * order. The rest covers the mapping from a knob value to a mode, processing without allocation,
 * and the aligned, zeroed storage that derived models are created in.
 */
#include "models/common/AmpSimulatorProcessor.h"

#include "core/HeapAligned.h"
#include "tests/support/AllocationCounter.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using Ferrox::AmpSimulatorProcessor;
using Ferrox::SpeakerLoad;

namespace
{
using BaseAmp = AmpSimulatorProcessor<double>;

/** The base with its own routines: one input, one output. */
std::unique_ptr<BaseAmp> makeBaseAmp()
{
    return std::make_unique<BaseAmp> (Ferrox::String ("Amp"), 2, 1, 1, 44100.0f);
}

/** A model whose preamp adds 1 and whose power amp doubles, so the order
    of the two is visible; it lives in aligned storage like the real ones. */
class TestAmp : public AmpSimulatorProcessor<double>, public Ferrox::HeapAlignedAVX
{
public:
    TestAmp() : AmpSimulatorProcessor<double> (Ferrox::String ("Test Amp"), 3, 1, 1, 44100.0f) { }

    void processPreamp (const double* in, double* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = in[i] + 1.0;
    }
    void processPowerAmp (const double* in, double* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = in[i] * 2.0;
    }
    void setSpeakerLoad (const SpeakerLoad& load) override { lastLoad = load; }

    SpeakerLoad lastLoad;
    // Gives the class a 32-byte alignment requirement, which storage from its own operator new has
    // to meet.
    alignas (32) double lanes[4];
};

// Processes from one buffer into another; the in-place case is tested separately. The mode stays
// set on the amplifier after the call.
std::vector<double> run (BaseAmp& amp, int mode, std::vector<double> input)
{
    amp.setCircuitMode (mode);
    std::vector<double> output (input.size());
    amp.processMono (input.data(), output.data(), static_cast<int> (input.size()));
    return output;
}
} // namespace

TEST (AmpSimulatorProcessor, BaseRoutinesAndModeGains)
{
    auto amp = makeBaseAmp();
    EXPECT_EQ (amp->getCircuitMode(), 0);

    struct Case
    {
        int mode;
        double gain;
    };
    // The base routines pass the signal unchanged, so the output is the input times the mode's
    // default gain: -0.5 in mode 0 becomes -0.0005.
    for (const Case c : { Case { 0, 0.001 }, Case { 1, 1.0 }, Case { 2, 0.001 } })
    {
        SCOPED_TRACE (c.mode);
        EXPECT_DOUBLE_EQ (amp->getModeGain (c.mode), c.gain);
        const auto out = run (*amp, c.mode, { 1.0, -0.5, 0.25 });
        EXPECT_DOUBLE_EQ (out[0], 1.0 * c.gain);
        EXPECT_DOUBLE_EQ (out[1], -0.5 * c.gain);
        EXPECT_DOUBLE_EQ (out[2], 0.25 * c.gain);
    }
}

TEST (AmpSimulatorProcessor, ModeGainChangesOnlyItsMode)
{
    auto amp = makeBaseAmp();
    // Only mode 1 changes: 2.0 * 0.25 = 0.5, while modes 0 and 2 still give 2.0 * 0.001 = 0.002.
    amp->setModeGain (1, 0.25);
    EXPECT_DOUBLE_EQ (run (*amp, 1, { 2.0 })[0], 0.5);
    EXPECT_DOUBLE_EQ (run (*amp, 0, { 2.0 })[0], 0.002);
    EXPECT_DOUBLE_EQ (run (*amp, 2, { 2.0 })[0], 0.002);
}

TEST (AmpSimulatorProcessor, DerivedRoutinesRunByMode)
{
    TestAmp amp;
    // Modes 0 and 2 start at a gain of 0.001; at 1.0 the results show the routines' arithmetic
    // alone. Mode 1 already starts at 1.0.
    amp.setModeGain (0, 1.0);
    amp.setModeGain (2, 1.0);
    // Full amp: preamp from the input, then the power amp in place.
    EXPECT_DOUBLE_EQ (run (amp, 0, { 3.0 })[0], 8.0);
    // Mode 1 runs the preamp alone, 3 + 1 = 4, and mode 2 the power amp alone, 3 * 2 = 6. In mode
    // 0 the wrong order would give 7 instead of 8.
    EXPECT_DOUBLE_EQ (run (amp, 1, { 3.0 })[0], 4.0);
    EXPECT_DOUBLE_EQ (run (amp, 2, { 3.0 })[0], 6.0);

    // In place, as the graphs call it.
    std::vector<double> block { 1.0, 2.0 };
    amp.setCircuitMode (0);
    amp.processMono (block.data(), block.data(), 2);
    EXPECT_DOUBLE_EQ (block[0], 4.0);
    EXPECT_DOUBLE_EQ (block[1], 6.0);

    // The float entry converts through the processor's own buffers.
    amp.setBlockSize (8);
    float in = 1.0f, out = 0.0f;
    amp.dispatchMode0Float (&in, &out, 1);
    EXPECT_FLOAT_EQ (out, 4.0f);
}

TEST (AmpSimulatorProcessor, CircuitModeForValue)
{
    struct Case
    {
        float value;
        int mode;
    };
    // The range 0 to 1 is split into thirds: 0.33 * 3 = 0.99 falls in mode 0 and 0.34 * 3 = 1.02
    // in mode 1. The value 1.0 would land on 3 and is held at 2, as are values above the range;
    // negative ones give 0.
    for (const Case c : { Case { 0.0f, 0 }, Case { 0.33f, 0 }, Case { 0.34f, 1 }, Case { 0.66f, 1 }, Case { 0.67f, 2 },
             Case { 1.0f, 2 }, Case { -1.0f, 0 }, Case { 7.0f, 2 } })
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (BaseAmp::circuitModeForValue (c.value), c.mode);
    }
}

TEST (AmpSimulatorProcessor, SpeakerLoadReachesTheModel)
{
    TestAmp amp;
    amp.setSpeakerLoad (SpeakerLoad::typical());
    EXPECT_EQ (amp.lastLoad, SpeakerLoad::typical());
}

TEST (AmpSimulatorProcessor, ProcessingAllocatesNothing)
{
    TestAmp amp;
    // The amplifier and the block are created before the counter, so their own allocations are not
    // counted.
    std::vector<double> block (256, 0.5);
    FerroxTest::ScopedAllocationCounter counter;
    for (int mode = 0; mode < 3; ++mode)
    {
        amp.setCircuitMode (mode);
        amp.processMono (block.data(), block.data(), 256);
    }
    EXPECT_EQ (counter.getNumAllocations(), 0);
}

TEST (HeapAlignedAVX, StorageIsAlignedAndCleared)
{
    for (int i = 0; i < 8; ++i)
    {
        // Dirty the heap so a recycled block would show.
        auto* junk = static_cast<unsigned char*> (::operator new (sizeof (TestAmp)));
        std::memset (junk, 0xAB, sizeof (TestAmp));
        ::operator delete (junk);

        // Calling the operator directly shows the memory before a constructor has written to it.
        // It must be released through the matching operator delete of the class.
        void* raw = TestAmp::operator new (sizeof (TestAmp));
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (raw) % 32, 0u);
        const auto* bytes = static_cast<const unsigned char*> (raw);
        bool cleared = true;
        for (std::size_t b = 0; b < sizeof (TestAmp); ++b)
            cleared = cleared && bytes[b] == 0;
        EXPECT_TRUE (cleared);
        TestAmp::operator delete (raw);

        auto amp = std::make_unique<TestAmp>();
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (amp.get()) % 32, 0u);
    }
}
