#pragma once

#include "core/ConcurrentObject.h"
#include "dsp/cabinet/FFTConvolver.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"
#include "framework/TemporaryBufferHolder.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace Ferrox
{

/** Builds and holds the convolution kernel of velvet-noise late reflections:
    one pulse of +a or -a at a random place in every window of rate / density
    samples, under an exponential envelope, in a two-block convolver.

    Rebuilds (update, setBlockSize) run on the writing thread and hand the
    new convolver over whole; the audio thread takes the newest at a block
    start. A convolver made to wait builds nothing until build(): until then
    the rebuilds only note their settings. */
class AbstractVelvetNoiseConvolver
{
public:
    virtual ~AbstractVelvetNoiseConvolver() = default;
    virtual void setSampleRate (float rate) = 0;
    virtual void setBlockSize (int blockSize) = 0;
    virtual void reset() = 0;
    virtual void update() = 0;
};

class VelvetNoiseFFTConvolver : public AbstractVelvetNoiseConvolver
{
public:
    using DualBlock = FFTConvolverDualBlock<float, 1>;

    /** Builds the kernel at once unless told to wait for build(). */
    explicit VelvetNoiseFFTConvolver (float sampleRate, bool buildNow = true);

    void setSampleRate (float rate) override;
    /** The same kernel at a new head block size. */
    void setBlockSize (int blockSize) override;
    /** Audio thread (or between blocks): clears the convolver in use. */
    void reset() override;
    /** Builds a new kernel from the fields and hands it over. */
    void update() override;

    /** Writing thread: builds the kernel now if it has not been built. */
    void build();
    /** Any thread: the kernel has been built and handed over. */
    bool isBuilt() const noexcept { return built.load (std::memory_order_acquire); }

    /** The kernel the fields describe. */
    std::vector<float> makeKernel() const;

    /** Audio thread: the newest convolver. */
    DualBlock& takeCurrent() noexcept
    {
        kernels.take();
        return kernels.getCurrent();
    }

    // Written by the owner before update().
    float sampleRate;
    std::int32_t density = 16000;
    float length;       // ms
    float decay = 0.0f; // envelope time constant as a share of the length; 0: none
    std::int32_t seed = 1;

private:
    void publish (const std::vector<float>& kernel, int headBlockSize);

    std::mutex writerLock;
    std::vector<float> lastKernel;
    int headBlockSize = 64;
    // Long-block size of the kernel's tail: 1024 balances the head's
    // multiply-adds against the tail's transforms for a 400 ms kernel.
    int tailBlockSize = 1024;
    ConcurrentObject<DualBlock> kernels;
    std::atomic<bool> built { false };
};

/** A short room tail: the signal convolved with velvet noise, mixed with the
    dry signal. Parameters "Status", "Dry Level" and "Wet Level". */
class VelvetNoiseReverbProcessor : public ProgrammableSpecializedAudioProcessor<float>
{
public:
    enum Parameters
    {
        statusParameter = 0,
        dryLevelParameter,
        wetLevelParameter,
        numParameters
    };

    /** With buildKernelNow false, the kernel waits for getConvolver().build(). */
    VelvetNoiseReverbProcessor (const String& name, float sampleRate, bool buildKernelNow = true);
    ~VelvetNoiseReverbProcessor() override;

    void parameterChanged (int index, float value) override;

    VelvetNoiseFFTConvolver& getConvolver() noexcept { return convolver; }
    float getDryLevel() const noexcept { return dryLevel.load (std::memory_order_relaxed); }
    float getWetLevel() const noexcept { return wetLevel.load (std::memory_order_relaxed); }

    using ProgrammableSpecializedAudioProcessor<float>::processMono;

protected:
    void prepare (float newSampleRate) override;
    void blockSizeApplied (int newBlockSize) override;
    void resetState() override;
    void processMono (const float* input, float* output, int numSamples) override;

private:
    VelvetNoiseFFTConvolver convolver;
    std::atomic<float> dryLevel { 1.0f };
    std::atomic<float> wetLevel { 0.5f };
    TemporaryBufferHolder<float, 1> dry { 512 };
};

} // namespace Ferrox
