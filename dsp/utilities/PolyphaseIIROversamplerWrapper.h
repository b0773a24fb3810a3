#pragma once

#include "core/Array.h"
#include "dsp/utilities/AlignedBuffer.h"
#include "dsp/utilities/PolyphaseIIR2XResampler.h"
#include "dsp/utilities/PolyphaseIIRPrototype.h"
#include "framework/SpecializedAudioProcessor.h"

#include <memory>
#include <vector>

namespace Ferrox
{

template <typename T, int variant> class PolyphaseIIROversamplerWrapper;

/** Runs inner processors at 2, 4, 8 ... times the rate: a cascade of 2x
    polyphase IIR stages, one per prototype (outermost first), up into the
    inner processor and back down. Element 0 of `processors` processes
    channel 1 (and the mono stream), element 1 channel 2.

    Work buffers for every stage are sized with the block size, whatever the
    factor, so changing the factor allocates nothing; processing allocates
    nothing and takes no lock. */
template <> class PolyphaseIIROversamplerWrapper<double, 1> : public SpecializedAudioProcessor<double>
{
public:
    PolyphaseIIROversamplerWrapper (const Array<PolyphaseIIRPrototype<double>>& prototypes, float sampleRate);
    ~PolyphaseIIROversamplerWrapper() override;

    /** The owned inner processors. The owner sets each one's rate (wrapper
        rate x factor) before appending it. */
    OwnedPointersArray<SpecializedAudioProcessor<double>> processors { 16 };

    /** A power of two from 1 to the maximum factor; any change clears the
        resamplers' state and re-prepares the inner processors. */
    void setOversamplingFactor (int newFactor);
    int getOversamplingFactor() const noexcept { return factor; }
    int getMaximumFactor() const noexcept { return maximumFactor; }
    int getNumStages() const noexcept { return numStages; }

    /** Audio thread: channel 0 or 1 starts afresh, its resampler state and
        its inner processor reset; the other channel plays on. */
    void resetChannel (int channel);

    PolyphaseIIR2XUpsampler<double, 1>& getUpsampler (int stage) noexcept { return *upsamplers[(std::size_t) stage]; }
    PolyphaseIIR2XDownsampler<double, 1>& getDownsampler (int stage) noexcept
    {
        return *downsamplers[(std::size_t) stage];
    }

    /** Audio thread: whether the rising stages have handed the inner
        processors a sample that is not finite since the last call (a stage's
        state gone bad, which an inner processor's own input guard may hide). */
    bool takeNonFiniteInput() noexcept
    {
        const bool seen = nonFiniteInput;
        nonFiniteInput = false;
        return seen;
    }

protected:
    void prepare (float newSampleRate) override;
    void blockSizeApplied (int newBlockSize) override;
    void resetState() override;
    float getActiveLatency() override;
    void tempoChanged (float bpm) override;
    void syncValueChanged (std::uint64_t value) override;

    void processMono (const double* input, double* output, int numSamples) override;
    void processStereo (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples) override;

private:
    struct StageBuffers
    {
        AlignedBuffer<double> upsampled[2];
        AlignedBuffer<double> innerOutput[2];
    };

    void processChannel (int stage, int stageFactor, int channel, const double* input, double* output, int count);
    void processBlocks (int channel, const double* input, double* output, int count);
    void processStereoStage (int stage, int stageFactor, const double* input1, const double* input2, double* output1,
        double* output2, int count);

    int maximumFactor;
    int numStages;
    int factor;
    std::vector<std::unique_ptr<PolyphaseIIR2XUpsampler<double, 1>>> upsamplers;
    std::vector<std::unique_ptr<PolyphaseIIR2XDownsampler<double, 1>>> downsamplers;
    std::vector<StageBuffers> buffers;
    int allocatedBlockSize = 0;
    bool nonFiniteInput = false;
};

} // namespace Ferrox
