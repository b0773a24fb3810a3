#pragma once

#include "core/AlignedArray.h"
#include "dsp/utilities/OouraFFTProcessor.h"

#include <type_traits>
#include <vector>

namespace Ferrox
{

/** One spectrum in split form: real and imaginary parts, each 16-byte
    aligned. Resizing keeps the first elements and zero-fills the rest. */
struct SplitComplexBuffer
{
    AlignedArray real;
    AlignedArray imaginary;
    int count = 0;

    void resize (int newCount)
    {
        if (newCount == count)
            return;
        real.resize (newCount);
        imaginary.resize (newCount);
        count = newCount;
    }

    void clear() noexcept;
};

/** Zero-latency uniformly partitioned convolution: the impulse response is
    cut into segments of one block B, the spectra of the last input blocks
    stay in a ring, and the products of the older segments are summed once
    per block. Every call produces its output at once, for any call length.

    Rebuilt (constructed or assigned) outside the audio callback only;
    process() allocates nothing. Default-constructed, it passes its input
    through (the 64-sample unit impulse at block size 64). */
template <typename T, int Variant> class FFTConvolver
{
    static_assert (std::is_same_v<T, float>, "the convolver computes in single precision");

public:
    FFTConvolver();

    /** Trailing samples below the threshold (in magnitude) are dropped from an
        IR of at least 65 samples, never below 64. */
    FFTConvolver (const T* ir, int length, int blockSize, float threshold);

    /** The other's block size and impulse response; the running state starts fresh. */
    FFTConvolver (const FFTConvolver& other);
    FFTConvolver& operator= (const FFTConvolver& other);

    virtual ~FFTConvolver();

    /** B becomes the power of two at or above blockSize; input and overlap are
        cleared; the spectra are rebuilt when asked. */
    void setBlockSize (int blockSize, bool rebuild);

    /** Recomputes the segment spectra of the stored impulse response. */
    void prepareSegments();

    /** Replaces the impulse response (no trimming) and prepares the segments. */
    void setImpulseResponse (const T* ir, int length);

    /** input and output may be the same array. */
    void process (const T* input, T* output, int length) noexcept;

    /** Clears the overlap only: input already taken keeps sounding. */
    void reset() noexcept;

    /** Clears the whole running state (input, input spectra and overlap). */
    void clearState() noexcept;

    const T* getImpulseResponse() const noexcept { return ir.data(); }
    int getImpulseResponseLength() const noexcept { return irLength; }
    int getBlockSize() const noexcept { return blockSize; }
    int getNumSegments() const noexcept { return segmentCount; }

private:
    void copyImpulseResponse (const T* source, int length);

    std::vector<T> ir;
    int irLength = 0;
    int blockSize = 64;
    int segmentSize = 128;
    int segmentCount = 0;
    int complexSize = 65;
    int currentSegment = 0;
    int inputFill = 0;
    std::vector<SplitComplexBuffer> inputSpectra;
    std::vector<SplitComplexBuffer> irSpectra;
    AlignedArray fftBuffer;
    OouraFFTProcessor fft;
    SplitComplexBuffer preMultiplied;
    SplitComplexBuffer convolutionSum;
    AlignedArray overlap;
    AlignedArray inputBuffer;
};

/** A long impulse response in two parts: the head and first tail [0, 2T) at
    the short block H, and a second tail [2T, L) at the long block T, computed
    when a long block completes and added during the one after the next. The
    sum is the full convolution with zero latency. The part lengths report
    the head [0, T) and the first tail [T, 2T) separately. */
template <typename T, int Variant> class FFTConvolverDualBlock
{
public:
    FFTConvolverDualBlock();
    FFTConvolverDualBlock (const FFTConvolverDualBlock& other);
    FFTConvolverDualBlock& operator= (const FFTConvolverDualBlock& other);
    virtual ~FFTConvolverDualBlock();

    /** Rebuilds the split; nothing is trimmed. A block size of 0 leaves the
        processor reset and unchanged otherwise. */
    void setImpulseResponse (int headBlockSize, int tailBlockSize, const T* ir, int length);

    /** length must not exceed max (H, T); input and output may be the same array. */
    void process (const T* input, T* output, int length) noexcept;

    void reset() noexcept;

    /** reset(), and the three convolvers' input history too. */
    void clearState() noexcept;

    int getHeadBlockSize() const noexcept { return headBlockSize; }
    int getTailBlockSize() const noexcept { return tailBlockSize; }
    int getHeadLength() const noexcept { return headLength; }
    int getFirstTailLength() const noexcept { return firstTailLength; }
    int getSecondTailLength() const noexcept { return secondTailLength; }

    /** The whole impulse response, the three parts joined in order. */
    std::vector<T> getImpulseResponse() const;

protected:
    /** Convolves the background input with the second tail, T samples at once. */
    virtual void startTailProcessing() noexcept;
    virtual void waitForTailProcessing() noexcept;

private:
    FFTConvolver<T, Variant> head;
    FFTConvolver<T, Variant> secondTail;
    AlignedArray tailInput;
    AlignedArray secondTailOutput;
    AlignedArray secondTailPrecomputed;
    AlignedArray backgroundInput;
    int headBlockSize = 64;
    int tailBlockSize = 2048;
    int headLength = 0;
    int firstTailLength = 0;
    int secondTailLength = 0;
    int tailInputFill = 0;
    int precomputedPosition = 0;
    AlignedArray inputCopy;
};

extern template class FFTConvolver<float, 1>;
extern template class FFTConvolverDualBlock<float, 1>;

/** The smallest power of two at or above n (1 for n <= 1). */
int nextPowerOfTwo (int n) noexcept;

} // namespace Ferrox
