/*
 * Lets a processor that computes in one sample type be driven with blocks of the other. A
 * dispatchMode entry passes its channels to runConverted, which converts the inputs into scratch
 * buffers, runs the block through ProcessorDispatch in type T and converts the scratch outputs
 * back. The scratch is prepared beforehand: setBlockSize sets the length of the buffers, and the
 * channel-count hooks add buffers of that same length. bufferCapacity and the two allocated counts
 * tell runConverted whether a block fits; when it does not, the input is copied to the output
 * instead.
 */
#include "framework/SpecializedAudioProcessor.h"

#include "framework/ProcessorDispatch.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <exception>
#include <new>

namespace Ferrox
{

namespace
{
// Byte counts are rounded up to this, the width of one SSE register, so a full-register access at
// the last sample stays inside the allocation.
constexpr std::size_t bufferAlignment = 16;

// Doubles from 1 until n is reached: 480 gives 512, 512 stays 512, and 0 or a negative n gives 1.
int nextPowerOfTwo (int n) noexcept
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Four samples a step in SSE2 instructions, each converted as alone.
void convertSamples (const float* source, double* destination, int numSamples) noexcept
{
    int i = 0;
    // Stops while four whole samples remain, so nothing past the end is touched: for 10 samples
    // this loop handles 0 to 7 and the scalar loop 8 and 9.
    for (; i + 4 <= numSamples; i += 4)
    {
        const __m128 x = _mm_loadu_ps (source + i);
        _mm_storeu_pd (destination + i, _mm_cvtps_pd (x));
        // _mm_cvtps_pd widens just the two low floats, so the upper pair is first moved down.
        _mm_storeu_pd (destination + i + 2, _mm_cvtps_pd (_mm_movehl_ps (x, x)));
    }
    for (; i < numSamples; ++i)
        destination[i] = static_cast<double> (source[i]);
}

// The narrowing direction: each _mm_cvtpd_ps leaves two floats in the low half of its register,
// and _mm_movelh_ps joins the two halves in sample order.
void convertSamples (const double* source, float* destination, int numSamples) noexcept
{
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        const __m128 low = _mm_cvtpd_ps (_mm_loadu_pd (source + i));
        const __m128 high = _mm_cvtpd_ps (_mm_loadu_pd (source + i + 2));
        _mm_storeu_ps (destination + i, _mm_movelh_ps (low, high));
    }
    for (; i < numSamples; ++i)
        destination[i] = static_cast<float> (source[i]);
}
} // namespace

//==============================================================================
template <typename T>
BaseSpecializedAudioProcessor<T>::BaseSpecializedAudioProcessor (int numInputs, int numOutputs, float rate)
    : AudioProcessor (numInputs, numOutputs, rate)
{
    if ((numInputs > 0 && !inputBuffers.setCapacity (numInputs))
        || (numOutputs > 0 && !outputBuffers.setCapacity (numOutputs)))
        throw std::bad_alloc();
    // Set once both arrays exist. No sample memory is taken here: bufferCapacity is still 0, so
    // runConverted passes blocks through until a block size has been set.
    allocatedInputs = numInputs;
    allocatedOutputs = numOutputs;
}

template <typename T> BaseSpecializedAudioProcessor<T>::~BaseSpecializedAudioProcessor()
{
    // Counts by what was allocated, not by the current channel count, because buffers are kept
    // when the count goes down.
    for (int c = 0; c < allocatedInputs; ++c)
        freeBuffer (inputBuffers[c]);
    for (int c = 0; c < allocatedOutputs; ++c)
        freeBuffer (outputBuffers[c]);
}

// Returns null for a size of 0 or less, which happens when channels are added before the first
// block size, while bufferCapacity is 0. Failure throws, so null never means out of memory.
template <typename T> T* BaseSpecializedAudioProcessor<T>::allocateBuffer (int numSamples)
{
    if (numSamples <= 0)
        return nullptr;

    // Rounds up to whole 16-byte units: 3 floats are 12 bytes, (12 + 15) / 16 is 1, so 16 bytes
    // are requested.
    const auto bytes = (static_cast<std::size_t> (numSamples) * sizeof (T) + bufferAlignment - 1) / bufferAlignment
        * bufferAlignment;
    // Zeroed pages that cost nothing until written: most processors never
    // run a converted block.
    auto* buffer = static_cast<T*> (ZeroPageAllocator::reallocate (nullptr, bytes));
    if (buffer == nullptr)
        throw std::bad_alloc();
    return buffer;
}

template <typename T> void BaseSpecializedAudioProcessor<T>::freeBuffer (T* buffer) noexcept
{
    ZeroPageAllocator::release (buffer);
}

template <typename T> void BaseSpecializedAudioProcessor<T>::setBlockSize (int newBlockSize)
{
    if (newBlockSize <= 0)
        return;

    try
    {
        // Must come before the base call, so that the base class does not take on a block size the
        // scratch cannot hold.
        reserveChannelBuffers (newBlockSize);
    }
    catch (const std::exception&)
    {
        // An allocation failure ends here as a flag instead of an exception, and the base class is
        // not told of the new size.
        setPreparationFailed (blockSizePreparation, true);
        return;
    }
    AudioProcessor::setBlockSize (newBlockSize);
}

template <typename T> void BaseSpecializedAudioProcessor<T>::reserveChannelBuffers (int numSamples)
{
    // Rounding up spares reallocations: after 480 samples the capacity is 512, so 500 returns
    // early and 600 grows to 1024.
    const auto capacity = nextPowerOfTwo (numSamples);
    if (capacity <= bufferCapacity)
        return;

    // The old content is dropped: scratch only lives within one block. A
    // buffer that cannot be had leaves the smaller capacity in place (the
    // failed block size passes its input through meanwhile).
    for (int c = 0; c < allocatedInputs; ++c)
    {
        // The new buffer is obtained before the old one is freed, so a throw leaves the slot
        // owning a valid buffer.
        T* grown = allocateBuffer (capacity);
        freeBuffer (inputBuffers[c]);
        inputBuffers[c] = grown;
    }
    for (int c = 0; c < allocatedOutputs; ++c)
    {
        T* grown = allocateBuffer (capacity);
        freeBuffer (outputBuffers[c]);
        outputBuffers[c] = grown;
    }
    // Raised last. After a throw halfway some buffers are longer than this value, but none is
    // shorter.
    bufferCapacity = capacity;
}

template <typename T>
void BaseSpecializedAudioProcessor<T>::growBufferArray (HeapBlock<T*>& buffers, int& allocated, int count, int capacity)
{
    if (allocated >= count)
        return;

    if (!buffers.setCapacity (count))
        throw std::bad_alloc();
    // The count advances after each successful allocation, so if one throws it still covers
    // exactly the filled slots. Going from 2 to 4 channels fills slots 2 and 3.
    for (; allocated < count; ++allocated)
        buffers[allocated] = allocateBuffer (capacity);
}

template <typename T> void BaseSpecializedAudioProcessor<T>::numInputChannelsChanged (int count)
{
    // New buffers get the current capacity, so one bufferCapacity holds for every channel.
    growBufferArray (inputBuffers, allocatedInputs, count, bufferCapacity);
}

template <typename T> void BaseSpecializedAudioProcessor<T>::numOutputChannelsChanged (int count)
{
    growBufferArray (outputBuffers, allocatedOutputs, count, bufferCapacity);
}

template <typename T>
template <typename U>
void BaseSpecializedAudioProcessor<T>::runConverted (
    ChannelMode::Value mode, const U* input1, const U* input2, U* output1, U* output2, int numSamples)
{
    const bool twoInputs = ProcessorDispatch::numInputsOf (mode) == 2;
    const bool twoOutputs = ProcessorDispatch::numOutputsOf (mode) == 2;
    // Each mode needs at least one buffer per direction. With a capacity of 512, a block of 513
    // samples is passed through, not split.
    if (isUnprepared() || numSamples > bufferCapacity || allocatedInputs < (twoInputs ? 2 : 1)
        || allocatedOutputs < (twoOutputs ? 2 : 1))
    {
        // Without its buffers the block passes its input through.
        if (twoOutputs)
        {
            // A mono input feeds both outputs. Output 2 is written first, so an output1 that
            // shares memory with input2 does not overwrite it before it is read. The clamp to 0
            // keeps a negative count from becoming a huge size_t.
            const U* second = twoInputs ? input2 : input1;
            if (output2 != second)
                std::memmove (output2, second, sizeof (U) * static_cast<std::size_t> (std::max (numSamples, 0)));
        }
        if (output1 != input1)
            std::memmove (output1, input1, sizeof (U) * static_cast<std::size_t> (std::max (numSamples, 0)));
        return;
    }

    T* in1 = inputBuffers[0];
    T* in2 = twoInputs ? inputBuffers[1] : nullptr;
    T* out1 = outputBuffers[0];
    T* out2 = twoOutputs ? outputBuffers[1] : nullptr;
    // All inputs are converted before any output is written, so the caller's outputs may be its
    // input buffers.
    convertSamples (input1, in1, numSamples);
    if (twoInputs)
        convertSamples (input2, in2, numSamples);
    ProcessorDispatch::run<T> (*this, mode, in1, in2, out1, out2, numSamples);
    convertSamples (out1, output1, numSamples);
    if (twoOutputs)
        convertSamples (out2, output2, numSamples);
}

// These cover the ordinary members. runConverted is a member template and is instantiated by the
// entries below, so they must stay in the file that defines it.
template class BaseSpecializedAudioProcessor<float>;
template class BaseSpecializedAudioProcessor<double>;

//==============================================================================
SpecializedAudioProcessor<double>::SpecializedAudioProcessor (int numInputs, int numOutputs, float rate)
    : BaseSpecializedAudioProcessor<double> (numInputs, numOutputs, rate)
{
}

void SpecializedAudioProcessor<double>::dispatchMode0Float (const float* input, float* output, int numSamples)
{
    // Channels that a mode lacks are passed as null; runConverted does not read or write them.
    runConverted<float> (ChannelMode::Mono, input, nullptr, output, nullptr, numSamples);
}

void SpecializedAudioProcessor<double>::dispatchMode1Float (
    const float* input, float* output1, float* output2, int numSamples)
{
    runConverted<float> (ChannelMode::MonoToDualMono, input, nullptr, output1, output2, numSamples);
}

void SpecializedAudioProcessor<double>::dispatchMode2Float (
    const float* input, float* output1, float* output2, int numSamples)
{
    runConverted<float> (ChannelMode::MonoToStereo, input, nullptr, output1, output2, numSamples);
}

void SpecializedAudioProcessor<double>::dispatchMode3Float (
    const float* input1, const float* input2, float* output1, float* output2, int numSamples)
{
    runConverted<float> (ChannelMode::Stereo, input1, input2, output1, output2, numSamples);
}

void SpecializedAudioProcessor<double>::dispatchMode4Float (
    const float* input1, const float* input2, float* output1, float* output2, int numSamples)
{
    runConverted<float> (ChannelMode::DualMono, input1, input2, output1, output2, numSamples);
}

//==============================================================================
SpecializedAudioProcessor<float>::SpecializedAudioProcessor (int numInputs, int numOutputs, float rate)
    : BaseSpecializedAudioProcessor<float> (numInputs, numOutputs, rate)
{
}

// In this direction the input is rounded to float and the result widens exactly. A block that is
// passed through keeps its full double values.
void SpecializedAudioProcessor<float>::dispatchMode0Double (const double* input, double* output, int numSamples)
{
    runConverted<double> (ChannelMode::Mono, input, nullptr, output, nullptr, numSamples);
}

void SpecializedAudioProcessor<float>::dispatchMode1Double (
    const double* input, double* output1, double* output2, int numSamples)
{
    runConverted<double> (ChannelMode::MonoToDualMono, input, nullptr, output1, output2, numSamples);
}

void SpecializedAudioProcessor<float>::dispatchMode2Double (
    const double* input, double* output1, double* output2, int numSamples)
{
    runConverted<double> (ChannelMode::MonoToStereo, input, nullptr, output1, output2, numSamples);
}

void SpecializedAudioProcessor<float>::dispatchMode3Double (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    runConverted<double> (ChannelMode::Stereo, input1, input2, output1, output2, numSamples);
}

void SpecializedAudioProcessor<float>::dispatchMode4Double (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    runConverted<double> (ChannelMode::DualMono, input1, input2, output1, output2, numSamples);
}

} // namespace Ferrox
