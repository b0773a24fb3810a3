#include "dsp/utilities/PolyphaseIIROversamplerWrapper.h"

#include "framework/ProcessorDispatch.h"
#include "tests/dsp/utilities/TestSignals.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using FerroxTest::noise;
using FerroxTest::sine;
using Oversampler = Ferrox::PolyphaseIIROversamplerWrapper<double, 1>;

namespace
{
/** A memoryless inner processor, y = gain * x + curve * x^2 (a pass-through
    by default), that records how it was prepared. */
class InnerProcessor : public Ferrox::SpecializedAudioProcessor<double>
{
public:
    explicit InnerProcessor (float rate, double gainToUse = 1.0, double curveToUse = 0.0, float latencyToReport = 0.0f)
        : SpecializedAudioProcessor<double> (1, 1, rate)
        , gain (gainToUse)
        , curve (curveToUse)
        , latency (latencyToReport)
    {
    }

    using SpecializedAudioProcessor<double>::processMono;
    void processMono (const double* in, double* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = gain * in[i] + curve * in[i] * in[i];
        largestBlock = std::max (largestBlock, n);
    }

    double apply (double x) const { return gain * x + curve * x * x; }

    int resets = 0;
    int largestBlock = 0;
    float tempo = 0.0f;
    std::uint64_t sync = 0;

protected:
    float getActiveLatency() override { return latency; }
    void resetState() override { ++resets; }
    void tempoChanged (float bpm) override { tempo = bpm; }
    void syncValueChanged (std::uint64_t value) override { sync = value; }

private:
    double gain, curve;
    float latency;
};

Ferrox::Array<Ferrox::PolyphaseIIRPrototype<double>> amplifierPrototypes()
{
    Ferrox::Array<Ferrox::PolyphaseIIRPrototype<double>> prototypes;
    prototypes.add ({ 0.01, 0.0, 8 });
    prototypes.add ({ 0.025, 0.0, 4 });
    prototypes.add ({ 0.05, 0.0, 2 });
    return prototypes;
}

struct Rig
{
    explicit Rig (int factor, int blockSize = 512, double curve = 0.0, float innerLatency = 0.0f, double gain = 1.0)
        : oversampler (amplifierPrototypes(), 48000.0f)
    {
        oversampler.processors.add (
            new InnerProcessor (48000.0f * (float) oversampler.getOversamplingFactor(), gain, curve, innerLatency));
        oversampler.processors.add (
            new InnerProcessor (48000.0f * (float) oversampler.getOversamplingFactor(), -0.5, curve));
        oversampler.setOversamplingFactor (factor);
        oversampler.setBlockSize (blockSize);
    }

    InnerProcessor& inner (int i) { return *static_cast<InnerProcessor*> (oversampler.processors[i]); }

    std::vector<double> mono (const std::vector<double>& input, const std::vector<int>& blocks)
    {
        std::vector<double> output (input.size());
        std::size_t position = 0, next = 0;
        while (position < input.size())
        {
            const auto block
                = std::min<std::size_t> ((std::size_t) blocks[next++ % blocks.size()], input.size() - position);
            Ferrox::ProcessorDispatch::run<double> (oversampler, Ferrox::ChannelMode::Mono, input.data() + position,
                nullptr, output.data() + position, nullptr, (int) block);
            position += block;
        }
        return output;
    }

    /** Both channels in blocks of the size; the outputs of each. */
    std::array<std::vector<double>, 2> stereo (
        const std::vector<double>& left, const std::vector<double>& right, int block)
    {
        std::array<std::vector<double>, 2> out { std::vector<double> (left.size()), std::vector<double> (left.size()) };
        oversampler.setChannelMode (Ferrox::ChannelMode::Stereo);
        for (std::size_t start = 0; start < left.size(); start += (std::size_t) block)
            Ferrox::ProcessorDispatch::run<double> (oversampler, Ferrox::ChannelMode::Stereo, left.data() + start,
                right.data() + start, out[0].data() + start, out[1].data() + start,
                (int) std::min<std::size_t> ((std::size_t) block, left.size() - start));
        return out;
    }

    Oversampler oversampler;
};

} // namespace

TEST (PolyphaseIIROversamplerWrapper, LatencyIsTheStageSumPlusTheScaledInnerLatency)
{
    Oversampler bare (amplifierPrototypes(), 48000.0f);
    EXPECT_EQ (bare.getMaximumFactor(), 8);
    EXPECT_EQ (bare.getOversamplingFactor(), 8);
    EXPECT_EQ (bare.getNumStages(), 3);

    struct Case
    {
        int factor;
        float expected;
    };
    // Stage latencies 5.24, 3.23 and 1.98 samples of the higher rates, both directions.
    for (const auto& c : { Case { 1, 0.0f }, Case { 2, 5.24f }, Case { 4, 6.855f }, Case { 8, 7.35f } })
    {
        bare.setOversamplingFactor (c.factor);
        EXPECT_NEAR (bare.getLatency(), c.expected, 0.01f) << c.factor;
    }

    Rig rig (4, 64, 0.0, 10.0f);
    EXPECT_NEAR (rig.oversampler.getLatency(), 6.855f + 10.0f / 4.0f, 0.01f);
}

TEST (PolyphaseIIROversamplerWrapper, FactorOneRunsTheInnerProcessorsDirectly)
{
    Rig rig (1, 256, 0.3);
    const auto left = noise (256, 1), right = noise (256, 2);
    std::vector<double> outLeft (256), outRight (256);
    rig.oversampler.setChannelMode (Ferrox::ChannelMode::Stereo);
    Ferrox::ProcessorDispatch::run<double> (
        rig.oversampler, Ferrox::ChannelMode::Stereo, left.data(), right.data(), outLeft.data(), outRight.data(), 256);
    for (std::size_t i = 0; i < 256; ++i)
    {
        EXPECT_EQ (outLeft[i], rig.inner (0).apply (left[i]));
        EXPECT_EQ (outRight[i], rig.inner (1).apply (right[i]));
    }

    rig.oversampler.setChannelMode (Ferrox::ChannelMode::Mono);
    const auto mono = rig.mono (left, { 256 });
    for (std::size_t i = 0; i < 256; ++i)
        EXPECT_EQ (mono[i], rig.inner (0).apply (left[i]));
}

TEST (PolyphaseIIROversamplerWrapper, PassesConstantsAndLowTonesDelayedByTheLatency)
{
    for (const int factor : { 2, 4, 8 })
    {
        Rig rig (factor);
        const auto dc = rig.mono (std::vector<double> (4096, 1.0), { 512 });
        EXPECT_NEAR (dc.back(), 1.0, 1e-9) << factor;

        // A tone at bin 20 of 4800 samples (200 Hz at 48 kHz), measured after it settles.
        constexpr int length = 4800, bin = 20;
        rig.oversampler.reset();
        const auto input = sine (3 * length, (double) bin / length);
        const auto output = rig.mono (input, { 512 });
        std::complex<double> in (0.0), out (0.0);
        for (int j = 0; j < length; ++j)
        {
            const auto w = std::polar (1.0, -2.0 * std::numbers::pi * bin * j / length);
            in += input[(std::size_t) (2 * length + j)] * w;
            out += output[(std::size_t) (2 * length + j)] * w;
        }
        EXPECT_NEAR (std::abs (out) / std::abs (in), 1.0, 1e-6) << factor;
        const double delay = -std::arg (out / in) / (2.0 * std::numbers::pi * bin / length);
        EXPECT_NEAR (delay, rig.oversampler.getLatency(), 0.01) << factor;
    }
}

TEST (PolyphaseIIROversamplerWrapper, AnySplitOfABlockGivesTheSameOutput)
{
    const auto input = noise (2000, 3);
    for (const int factor : { 2, 4, 8 })
    {
        Rig rig (factor, 512, 0.7);
        const auto reference = rig.mono (input, { 500 });
        for (const auto& blocks :
            { std::vector<int> { 1 }, std::vector<int> { 7 }, std::vector<int> { 512, 3, 1, 64, 333 } })
        {
            rig.oversampler.reset();
            EXPECT_EQ (rig.mono (input, blocks), reference) << factor << " in blocks of " << blocks[0];
        }

        // Longer than the prepared block size.
        rig.oversampler.reset();
        EXPECT_EQ (rig.mono (input, { 2000 }), reference) << factor;

        // After a smaller block size the inner processors never see more than
        // they were prepared for, though the work buffers stay larger.
        rig.oversampler.setBlockSize (64);
        rig.oversampler.reset();
        rig.inner (0).largestBlock = 0;
        EXPECT_EQ (rig.mono (input, { 2000 }), reference) << factor;
        EXPECT_EQ (rig.inner (0).largestBlock, 64 * factor);
        EXPECT_EQ (rig.inner (0).getBlockSize(), 64 * factor);
    }
}

TEST (PolyphaseIIROversamplerWrapper, StereoChannelsKeepTheirOwnState)
{
    Rig rig (4, 256, 0.2);
    const auto left = noise (1024, 4), right = noise (1024, 5);
    const auto [outLeft, outRight] = rig.stereo (left, right, 256);

    // Each channel alone through a fresh wrapper gives the same output:
    // channel 2 through inner processor 1 (gain -0.5).
    Rig single (4, 256, 0.2);
    EXPECT_EQ (single.mono (left, { 256 }), outLeft);
    Rig second (4, 256, 0.2, 0.0f, -0.5);
    EXPECT_EQ (second.mono (right, { 256 }), outRight);
}

TEST (PolyphaseIIROversamplerWrapper, AChannelResetStartsThatChannelAfreshAndTheOtherPlaysOn)
{
    Rig rig (4, 256, 0.2), continuous (4, 256, 0.2), fresh (4, 256, 0.2);
    const auto left = noise (600, 8), right = noise (600, 9), nextLeft = noise (600, 10), nextRight = noise (600, 11);
    rig.stereo (left, right, 256);
    continuous.stereo (left, right, 256);

    rig.oversampler.resetChannel (1);
    const auto out = rig.stereo (nextLeft, nextRight, 256);
    EXPECT_EQ (out[0], continuous.stereo (nextLeft, nextRight, 256)[0]);
    EXPECT_EQ (out[1], fresh.stereo (nextLeft, nextRight, 256)[1]);
    EXPECT_EQ (rig.inner (0).resets, 0);
    EXPECT_EQ (rig.inner (1).resets, 1);
}

TEST (PolyphaseIIROversamplerWrapper, FactorChangesPrepareInnerProcessorsAndClearTheFilters)
{
    Rig rig (4, 128);
    EXPECT_EQ (rig.inner (0).getSampleRate(), 4 * 48000.0f);
    EXPECT_EQ (rig.inner (0).getBlockSize(), 4 * 128);
    EXPECT_EQ (rig.inner (1).getBlockSize(), 4 * 128);

    const auto first = noise (300, 6), second = noise (300, 7);
    Rig continuous (4, 128);
    continuous.mono (first, { 128 });
    const auto expected = continuous.mono (second, { 128 });

    // The factor it already has keeps the filter state.
    rig.mono (first, { 128 });
    rig.oversampler.setOversamplingFactor (4);
    EXPECT_EQ (rig.mono (second, { 128 }), expected);

    // Another factor clears it: the output starts from silence.
    rig.mono (first, { 128 });
    rig.oversampler.setOversamplingFactor (2);
    EXPECT_EQ (rig.inner (0).getSampleRate(), 2 * 48000.0f);
    EXPECT_EQ (rig.inner (1).getBlockSize(), 2 * 128);
    rig.oversampler.setOversamplingFactor (4);
    Rig fresh (4, 128);
    EXPECT_EQ (rig.mono (second, { 128 }), fresh.mono (second, { 128 }));

    // New rate, tempo, sync value and reset reach every inner processor.
    rig.oversampler.setSampleRate (44100.0f);
    rig.oversampler.setTempo (97.0f);
    rig.oversampler.setSyncValue (1234);
    rig.oversampler.reset();
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (rig.inner (i).getSampleRate(), 4 * 44100.0f);
        EXPECT_EQ (rig.inner (i).tempo, 97.0f);
        EXPECT_EQ (rig.inner (i).sync, 1234u);
        EXPECT_EQ (rig.inner (i).resets, 1);
    }
}

TEST (PolyphaseIIROversamplerWrapper, FactorsTheStagesCannotServeAreIgnored)
{
    Rig rig (4, 64);
    for (int bad : { 0, -2, 3, 6, 16 })
    {
        rig.oversampler.setOversamplingFactor (bad);
        EXPECT_EQ (rig.oversampler.getOversamplingFactor(), 4) << bad;
    }
    const auto out = rig.mono (noise (256, 3), { 64 });
    for (double v : out)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (PolyphaseIIROversamplerWrapper, ProcessingAndFactorChangesAllocateNothing)
{
    Rig rig (8, 64);
    const auto input = noise (64, 8);
    std::vector<double> left (64), right (64);

    {
        FerroxTest::ScopedAllocationCounter counter;
        for (const int factor : { 8, 4, 2, 1, 2, 4 })
        {
            rig.oversampler.setOversamplingFactor (factor);
            rig.oversampler.setChannelMode (Ferrox::ChannelMode::Mono);
            for (int block = 0; block < 20; ++block)
                Ferrox::ProcessorDispatch::run<double> (
                    rig.oversampler, Ferrox::ChannelMode::Mono, input.data(), nullptr, left.data(), nullptr, 64);
            rig.oversampler.setChannelMode (Ferrox::ChannelMode::Stereo);
            for (int block = 0; block < 20; ++block)
                Ferrox::ProcessorDispatch::run<double> (rig.oversampler, Ferrox::ChannelMode::Stereo, input.data(),
                    input.data(), left.data(), right.data(), 64);
        }
        // A smaller block size keeps every buffer.
        rig.oversampler.setBlockSize (32);
        Ferrox::ProcessorDispatch::run<double> (
            rig.oversampler, Ferrox::ChannelMode::Stereo, input.data(), input.data(), left.data(), right.data(), 32);
        EXPECT_EQ (counter.getNumAllocations(), 0);
        EXPECT_EQ (counter.getNumDeallocations(), 0);
    }

    FerroxTest::ScopedAllocationCounter counter;
    rig.oversampler.setBlockSize (256);
    EXPECT_GT (counter.getNumAllocations(), 0);
}
