/*
 * Runs inner processors at a multiple of the wrapper's rate by sending audio through a chain of 2x
 * resamplers, or directly at factor 1. processMono and processStereo lead to a recursion that
 * climbs one stage per call, runs the inner processor at the top and filters down again as the
 * calls return. The stages and inner processors depend on both the factor and the block size, so
 * blockSizeApplied must have run before a factor above 1 yields anything but zeros.
 */
#include "dsp/utilities/PolyphaseIIROversamplerWrapper.h"

#include "framework/NonFinite.h"
#include "framework/ProcessorDispatch.h"

#include <algorithm>

namespace Ferrox
{

PolyphaseIIROversamplerWrapper<double, 1>::PolyphaseIIROversamplerWrapper (
    const Array<PolyphaseIIRPrototype<double>>& prototypes, float sampleRate)
    : SpecializedAudioProcessor<double> (2, 2, sampleRate)
    , maximumFactor (1 << prototypes.size())
    , numStages (prototypes.size())
    , factor (maximumFactor)
    , buffers ((std::size_t) prototypes.size())
{
    // Prototype 0 serves the outermost stage. Both directions get the same coefficients, which the
    // resamplers copy, so a and b may end with the iteration.
    for (int i = 0; i < numStages; ++i)
    {
        const auto& prototype = prototypes[i];
        const int n = prototype.getCoefficientCount();
        // A negative count would turn into a huge size_t, so it is held at zero; b takes its size
        // from a, which is initialised first.
        std::vector<double> a ((std::size_t) std::max (n, 0)), b (a.size());
        prototype.computeCoefficients (a.data(), b.data());
        upsamplers.push_back (std::make_unique<PolyphaseIIR2XUpsampler<double, 1>> (a.data(), b.data(), n));
        downsamplers.push_back (std::make_unique<PolyphaseIIR2XDownsampler<double, 1>> (a.data(), b.data(), n));
    }
}

PolyphaseIIROversamplerWrapper<double, 1>::~PolyphaseIIROversamplerWrapper() = default;

void PolyphaseIIROversamplerWrapper<double, 1>::setOversamplingFactor (int newFactor)
{
    // Only powers of two the stages can serve; anything else would run past them.
    const bool powerOfTwo = newFactor >= 1 && (newFactor & (newFactor - 1)) == 0;
    // With two stages the maximum is 4, so 1, 2 and 4 are accepted while 3 and 8 change nothing.
    // Asking for the current factor returns here too, so the filters keep their state.
    if (newFactor == factor || !powerOfTwo || newFactor > maximumFactor)
        return;

    factor = newFactor;
    for (auto* processor : processors)
    {
        processor->setSampleRate (getSampleRate() * (float) factor);
        if (getBlockSize() > 0)
            processor->setBlockSize (getBlockSize() * factor);
    }
    // All stages are cleared, not just those in use at the new factor, so none keeps samples from
    // an earlier setting.
    for (int i = 0; i < numStages; ++i)
    {
        upsamplers[(std::size_t) i]->reset();
        downsamplers[(std::size_t) i]->reset();
    }
}

void PolyphaseIIROversamplerWrapper<double, 1>::prepare (float newSampleRate)
{
    for (auto* processor : processors)
        processor->setSampleRate ((float) factor * newSampleRate);
}

void PolyphaseIIROversamplerWrapper<double, 1>::blockSizeApplied (int newBlockSize)
{
    // Buffers only grow: a smaller block size keeps the larger ones, and allocatedBlockSize
    // records the length they can serve.
    if (newBlockSize > allocatedBlockSize)
    {
        for (int i = 0; i < numStages; ++i)
        {
            // Stage i takes the block size << i samples and makes twice as many: at block size
            // 512, stage 0 needs 1024 and stage 1 needs 2048.
            const auto length = (std::size_t) newBlockSize << (i + 1);
            for (int c = 0; c < 2; ++c)
            {
                buffers[(std::size_t) i].upsampled[c].allocate (length);
                buffers[(std::size_t) i].innerOutput[c].allocate (length);
            }
        }
        allocatedBlockSize = newBlockSize;
    }
    for (int i = 0; i < numStages; ++i)
    {
        upsamplers[(std::size_t) i]->setBlockSize (newBlockSize << i);
        downsamplers[(std::size_t) i]->setBlockSize (newBlockSize << i);
    }
    for (auto* processor : processors)
        processor->setBlockSize (newBlockSize * factor);
}

void PolyphaseIIROversamplerWrapper<double, 1>::resetState()
{
    for (int i = 0; i < numStages; ++i)
    {
        upsamplers[(std::size_t) i]->reset();
        downsamplers[(std::size_t) i]->reset();
    }
    for (auto* processor : processors)
        processor->reset();
}

void PolyphaseIIROversamplerWrapper<double, 1>::resetChannel (int channel)
{
    for (int i = 0; i < numStages; ++i)
    {
        upsamplers[(std::size_t) i]->resetChannel (channel);
        downsamplers[(std::size_t) i]->resetChannel (channel);
    }
    // The resamplers have state for both channels, but the list may hold a single inner processor,
    // so the index is checked.
    if (channel < processors.size())
        processors[channel]->reset();
}

// Adds delays measured at different rates by converting each to samples of the wrapper's rate. At
// factor 4, stage 0 is divided by 2, stage 1 by 4 and the inner latency by 4; at factor 1 the loop
// adds nothing. Element 0 stands for both channels.
float PolyphaseIIROversamplerWrapper<double, 1>::getActiveLatency()
{
    float latency = 0.0f;
    for (int i = 0; i < numStages && (2 << i) <= factor; ++i)
        latency += (upsamplers[(std::size_t) i]->getLatency() + downsamplers[(std::size_t) i]->getLatency())
            / (float) (2 << i);
    if (!processors.isEmpty())
        latency += processors[0]->getLatency() / (float) factor;
    return latency;
}

void PolyphaseIIROversamplerWrapper<double, 1>::tempoChanged (float bpm)
{
    for (auto* processor : processors)
        processor->setTempo (bpm);
}

void PolyphaseIIROversamplerWrapper<double, 1>::syncValueChanged (std::uint64_t value)
{
    for (auto* processor : processors)
        processor->setSyncValue (value);
}

// stageFactor is the rate multiple still to climb: factor 4 enters stage 0 with 4 and count
// samples, then stage 1 with 2 and 2 * count, and the inner processor gets 4 * count. It must be a
// power of two of at least 2, or the recursion would miss its end. Each stage needs its own
// buffers, because the deeper call reads one and writes the other while filling its own pair.
void PolyphaseIIROversamplerWrapper<double, 1>::processChannel (
    int stage, int stageFactor, int channel, const double* input, double* output, int count)
{
    auto& stageBuffers = buffers[(std::size_t) stage];
    double* upsampled = stageBuffers.upsampled[channel].get();
    double* innerOutput = stageBuffers.innerOutput[channel].get();

    upsamplers[(std::size_t) stage]->upsample (channel, input, upsampled, count);
    if (stageFactor == 2)
    {
        // The flag is only raised here and the block still runs; takeNonFiniteInput() clears it.
        if (!allFinite (upsampled, 2 * count))
            nonFiniteInput = true;
        ProcessorDispatch::run<double> (
            *processors[channel], ChannelMode::Mono, upsampled, nullptr, innerOutput, nullptr, 2 * count);
    }
    else
        processChannel (stage + 1, stageFactor / 2, channel, upsampled, innerOutput, 2 * count);
    downsamplers[(std::size_t) stage]->downsample (channel, innerOutput, output, count);
}

void PolyphaseIIROversamplerWrapper<double, 1>::processStereoStage (
    int stage, int stageFactor, const double* input1, const double* input2, double* output1, double* output2, int count)
{
    auto& stageBuffers = buffers[(std::size_t) stage];
    double* upsampled[2] = { stageBuffers.upsampled[0].get(), stageBuffers.upsampled[1].get() };
    double* innerOutput[2] = { stageBuffers.innerOutput[0].get(), stageBuffers.innerOutput[1].get() };

    upsamplers[(std::size_t) stage]->upsampleStereo (input1, input2, upsampled[0], upsampled[1], count);
    if (stageFactor == 2)
    {
        if (!(allFinite (upsampled[0], 2 * count) && allFinite (upsampled[1], 2 * count)))
            nonFiniteInput = true;
        // Each inner processor gets its channel as a mono stream, so the list must hold two
        // elements here.
        for (int channel = 0; channel < 2; ++channel)
            ProcessorDispatch::run<double> (*processors[channel], ChannelMode::Mono, upsampled[channel], nullptr,
                innerOutput[channel], nullptr, 2 * count);
    }
    else
        processStereoStage (
            stage + 1, stageFactor / 2, upsampled[0], upsampled[1], innerOutput[0], innerOutput[1], 2 * count);
    downsamplers[(std::size_t) stage]->downsampleStereo (innerOutput[0], innerOutput[1], output1, output2, count);
}

void PolyphaseIIROversamplerWrapper<double, 1>::processBlocks (
    int channel, const double* input, double* output, int count)
{
    if (factor == 1)
    {
        ProcessorDispatch::run<double> (
            *processors[channel], ChannelMode::Mono, input, nullptr, output, nullptr, count);
        return;
    }
    // The current block size, which the work buffers hold and the inner
    // processors were prepared for at this factor.
    const int blockSize = std::min (getBlockSize(), allocatedBlockSize);
    if (blockSize <= 0)
    {
        // No block size applied yet: nothing to run the stages in.
        std::fill (output, output + count, 0.0);
        return;
    }
    // A longer block runs in block-size pieces; the result does not depend on
    // how a block is split.
    while (count > 0)
    {
        // With a block size of 512, 1200 samples run as 512, 512 and 176; the resamplers carry
        // their state from piece to piece.
        const int piece = std::min (count, blockSize);
        processChannel (0, factor, channel, input, output, piece);
        input += piece;
        output += piece;
        count -= piece;
    }
}

void PolyphaseIIROversamplerWrapper<double, 1>::processMono (const double* input, double* output, int numSamples)
{
    processBlocks (0, input, output, numSamples);
}

void PolyphaseIIROversamplerWrapper<double, 1>::processStereo (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    const int blockSize = std::min (getBlockSize(), allocatedBlockSize);
    // processBlocks handles both cases per channel. Going on with a block size of 0 would make
    // every piece empty and the loop below endless.
    if (factor == 1 || blockSize <= 0)
    {
        processBlocks (0, input1, output1, numSamples);
        processBlocks (1, input2, output2, numSamples);
        return;
    }
    // Both channels through each stage together; the inner processors are
    // independent, so each channel's result is the same as alone.
    while (numSamples > 0)
    {
        const int piece = std::min (numSamples, blockSize);
        processStereoStage (0, factor, input1, input2, output1, output2, piece);
        input1 += piece;
        input2 += piece;
        output1 += piece;
        output2 += piece;
        numSamples -= piece;
    }
}

} // namespace Ferrox
