/*
 * Builds a sparse kernel of random signed pulses under a decaying envelope, convolves a mono
 * signal with it and mixes the dry signal back in. Kernel changes go through publish(), which
 * hands over a complete convolver; processMono and reset take the newest one. Writers take
 * writerLock one at a time, and until the first build the rate and block size are only noted. The
 * processor forwards rate, block size and reset to its convolver and keeps the two mix levels in
 * atomics.
 */
#include "dsp/cabinet/VelvetNoiseReverbProcessor.h"

#include <algorithm>
#include <cmath>
#include <juce_audio_basics/juce_audio_basics.h>
#include <random>

namespace Ferrox
{

namespace
{
/** A uniform value in [0, 1) from two successive outputs of the generator. */
double uniform (std::mt19937& generator)
{
    // Separate statements fix the order of the two draws, so a seed gives the same kernel again. b
    // supplies the upper 32 bits and a the lower 21, which keeps the sum below 2^53 and the result
    // below 1.
    const std::uint64_t a = generator();
    const std::uint64_t b = generator();
    return static_cast<double> ((b << 21) + (a >> 11)) * 0x1.0p-53;
}

int wholeSamples (float value) noexcept
{
    return value >= 1.0f && value < 2147483648.0f ? static_cast<int> (value) : 0;
}
} // namespace

// The length is cut to whole samples but kept in milliseconds, so it survives a rate change: 17640
// samples at 44.1 kHz are 400 ms, which become 19200 samples at 48 kHz.
VelvetNoiseFFTConvolver::VelvetNoiseFFTConvolver (float rate, bool buildNow)
    : sampleRate (rate), length (static_cast<float> (static_cast<int> (0.4f * rate)) * 1000.0f / rate)
{
    decay = 0.23f;
    if (buildNow)
        build();
}

std::vector<float> VelvetNoiseFFTConvolver::makeKernel() const
{
    const int n = wholeSamples (std::ceil (length * sampleRate / 1000.0f));
    std::vector<float> kernel (static_cast<std::size_t> (n), 0.0f);
    if (n == 0 || density <= 0)
        return kernel;

    // A density of 16000 at 44.1 kHz gives ceil (2.76) = 3 samples per window, and 17640 samples
    // then hold 5880 pulses.
    const double spacing = std::ceil (static_cast<double> (sampleRate) / static_cast<double> (density));
    std::mt19937 positions (static_cast<std::uint32_t> (seed));
    std::mt19937 signs (static_cast<std::uint32_t> (seed + 1));
    const int pulses = static_cast<int> (static_cast<double> (n) / spacing);
    for (int i = 0; i < pulses; ++i)
    {
        const double u = uniform (positions);
        const double v = uniform (signs);
        // With a spacing of 3, window 1 yields positions 3 to 5. As u stays below 1, no pulse
        // rounds into the next window and no two share a sample.
        const auto position = static_cast<std::size_t> (std::round ((spacing - 1.0) * u + spacing * i));
        if (position < kernel.size())
            kernel[position] = static_cast<float> (std::round (v) * 2.0 - 1.0);
    }

    if (pulses > 0)
    {
        const float scale = 100.0f / static_cast<float> (pulses);
        for (auto& sample : kernel)
            sample *= scale;
    }

    // For 17640 samples and a decay of 0.23 this is about 4057 samples, so the envelope ends near
    // 0.013. A decay of 0 skips the envelope.
    const float timeConstant = static_cast<float> (n) * decay;
    if (timeConstant > 0.0f)
        for (int i = 0; i < n; ++i)
            kernel[static_cast<std::size_t> (i)] *= std::exp (-static_cast<float> (i) / timeConstant);
    return kernel;
}

void VelvetNoiseFFTConvolver::publish (const std::vector<float>& kernel, int head)
{
    headBlockSize = head;
    lastKernel = kernel;
    auto& spare = kernels.getSpare();
    spare.setImpulseResponse (headBlockSize, tailBlockSize, kernel.data(), static_cast<int> (kernel.size()));
    kernels.publish();
    built.store (true, std::memory_order_release);
    // The new spare is either superseded or given back by the reader: no one
    // reads it before the next rebuild fills it, so it need not hold a kernel.
    kernels.getSpare() = DualBlock();
}

void VelvetNoiseFFTConvolver::setSampleRate (float rate)
{
    {
        // The lock must end before update(), which takes the same non-recursive mutex and would
        // deadlock under it.
        const std::lock_guard<std::mutex> guard (writerLock);
        sampleRate = rate;
    }
    update();
}

void VelvetNoiseFFTConvolver::setBlockSize (int blockSize)
{
    const std::lock_guard<std::mutex> guard (writerLock);
    if (!isBuilt())
    {
        headBlockSize = blockSize;
        return;
    }
    const std::vector<float> kernel = lastKernel;
    publish (kernel, blockSize);
}

void VelvetNoiseFFTConvolver::reset()
{
    // Taking first means the newest convolver is cleared, not one that the next block would
    // replace.
    kernels.take();
    kernels.getCurrent().clearState();
}

void VelvetNoiseFFTConvolver::update()
{
    const std::lock_guard<std::mutex> guard (writerLock);
    if (isBuilt())
        publish (makeKernel(), headBlockSize);
}

void VelvetNoiseFFTConvolver::build()
{
    const std::lock_guard<std::mutex> guard (writerLock);
    if (!isBuilt())
        publish (makeKernel(), headBlockSize);
}

//==============================================================================
VelvetNoiseReverbProcessor::VelvetNoiseReverbProcessor (const String& name, float sampleRate, bool buildKernelNow)
    : ProgrammableSpecializedAudioProcessor<float> (1, 1, sampleRate, name, numParameters)
    , convolver (sampleRate, buildKernelNow)
{
    addParameter (statusParameter, "Status", 1.0f, ParameterRange (0.0f, 1.0f));
    addParameter (dryLevelParameter, "Dry Level", 1.0f, ParameterRange (0.0f, 1.0f));
    addParameter (wetLevelParameter, "Wet Level", 0.5f, ParameterRange (0.0f, 1.0f));
}

VelvetNoiseReverbProcessor::~VelvetNoiseReverbProcessor() = default;

void VelvetNoiseReverbProcessor::parameterChanged (int index, float value)
{
    switch (index)
    {
    case statusParameter:
        setProcessingState (value >= 0.5f ? ProcessingState::Active : ProcessingState::Bypassed);
        break;
    case dryLevelParameter:
        dryLevel.store (value, std::memory_order_relaxed);
        break;
    case wetLevelParameter:
        wetLevel.store (value, std::memory_order_relaxed);
        break;
    default:
        break;
    }
}

void VelvetNoiseReverbProcessor::prepare (float newSampleRate)
{
    convolver.setSampleRate (newSampleRate);
}

void VelvetNoiseReverbProcessor::blockSizeApplied (int newBlockSize)
{
    convolver.setBlockSize (newBlockSize);
    if (dry.getCapacity() < newBlockSize)
        dry.setSize (newBlockSize);
}

void VelvetNoiseReverbProcessor::resetState()
{
    convolver.reset();
}

void VelvetNoiseReverbProcessor::processMono (const float* input, float* output, int numSamples)
{
    if (numSamples <= 0)
        return;
    // The dry signal is saved before the convolver writes, so the mix stays right when input and
    // output are the same array.
    float* dryCopy = dry.getBuffer (0);
    std::copy (input, input + numSamples, dryCopy);

    auto& kernel = convolver.takeCurrent();
    kernel.process (input, output, numSamples);

    const float wet = wetLevel.load (std::memory_order_relaxed);
    const float dryShare = dryLevel.load (std::memory_order_relaxed);
    // output = wet x output + dry x input
    juce::FloatVectorOperations::multiply (output, wet, numSamples);
    juce::FloatVectorOperations::addWithMultiply (output, dryCopy, dryShare, numSamples);
}

} // namespace Ferrox
