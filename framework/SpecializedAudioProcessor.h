#pragma once

#include "core/HeapBlock.h"
#include "framework/AudioProcessor.h"

namespace Ferrox
{

/** A processor that computes in the sample type T and owns one scratch
    buffer of T per input and per output channel.

    Buffers hold a power of two of samples at least the block size, are
    16-byte aligned, padded to 16 bytes and zero-filled when allocated; they
    never shrink, and the buffer arrays never lose entries. */
template <typename T> class BaseSpecializedAudioProcessor : public AudioProcessor
{
public:
    using SampleType = T;

    BaseSpecializedAudioProcessor (int numInputChannels, int numOutputChannels, float sampleRate);
    ~BaseSpecializedAudioProcessor() override;

    /** Sizes the buffers first; sizes of 0 or less are ignored. */
    void setBlockSize (int newBlockSize) override;

    /** Grows every buffer to the power of two not below n samples. */
    void reserveChannelBuffers (int numSamples);

    int getBufferCapacity() const noexcept { return bufferCapacity; }
    int getNumAllocatedInputs() const noexcept { return allocatedInputs; }
    int getNumAllocatedOutputs() const noexcept { return allocatedOutputs; }
    T* getInputBuffer (int channel) const noexcept { return inputBuffers[channel]; }
    T* getOutputBuffer (int channel) const noexcept { return outputBuffers[channel]; }

protected:
    void numInputChannelsChanged (int count) override;
    void numOutputChannelsChanged (int count) override;

    /** The converting entry of a block driven in the other sample type U:
        convert in, run this block's own entry of the mode, convert out.
        Channels the mode does not use may be null. */
    template <typename U>
    void runConverted (
        ChannelMode::Value mode, const U* input1, const U* input2, U* output1, U* output2, int numSamples);

private:
    static T* allocateBuffer (int numSamples);
    static void freeBuffer (T* buffer) noexcept;
    static void growBufferArray (HeapBlock<T*>& buffers, int& allocated, int count, int capacity);

    HeapBlock<T*> inputBuffers;
    HeapBlock<T*> outputBuffers;
    int bufferCapacity = 0;
    int allocatedInputs = 0;
    int allocatedOutputs = 0;
};

/** A processor of sample type T that can also be driven in the other sample
    type: those entries convert into the block's own buffers. The owner sets
    the block size before such a block is processed. */
template <typename T> class SpecializedAudioProcessor;

template <> class SpecializedAudioProcessor<double> : public BaseSpecializedAudioProcessor<double>
{
public:
    SpecializedAudioProcessor (int numInputChannels, int numOutputChannels, float sampleRate);

    void dispatchMode0Float (const float* input, float* output, int numSamples) override;
    void dispatchMode1Float (const float* input, float* output1, float* output2, int numSamples) override;
    void dispatchMode2Float (const float* input, float* output1, float* output2, int numSamples) override;
    void dispatchMode3Float (
        const float* input1, const float* input2, float* output1, float* output2, int numSamples) override;
    void dispatchMode4Float (
        const float* input1, const float* input2, float* output1, float* output2, int numSamples) override;
};

template <> class SpecializedAudioProcessor<float> : public BaseSpecializedAudioProcessor<float>
{
public:
    SpecializedAudioProcessor (int numInputChannels, int numOutputChannels, float sampleRate);

    void dispatchMode0Double (const double* input, double* output, int numSamples) override;
    void dispatchMode1Double (const double* input, double* output1, double* output2, int numSamples) override;
    void dispatchMode2Double (const double* input, double* output1, double* output2, int numSamples) override;
    void dispatchMode3Double (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples) override;
    void dispatchMode4Double (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples) override;
};

extern template class BaseSpecializedAudioProcessor<float>;
extern template class BaseSpecializedAudioProcessor<double>;

} // namespace Ferrox
