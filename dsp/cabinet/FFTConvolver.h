#pragma once

#include "core/AlignedArray.h"
#include "dsp/utilities/FastRealFFT.h"

#include <type_traits>
#include <vector>

namespace Ferrox
{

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

    /** Floats from one spectrum to the next: blockSize real parts, blockSize
        imaginary, and a cache line so that spectra a power of two apart do
        not share cache sets. */
    int spectrumFloats() const noexcept { return 2 * blockSize + 16; }
    float* inputSpectrum (int slot) noexcept { return inputSpectra.getData() + slot * spectrumFloats(); }
    /** products := sum of segments [first, first + count) times their input spectra. */
    void sumProducts (float* products, int first, int count, bool accumulate) const noexcept;

    std::vector<T> ir;
    int irLength = 0;
    int blockSize = 64;
    int segmentSize = 128;
    int segmentCount = 0;
    int currentSegment = 0;
    int inputFill = 0;
    // Packed spectra (see FastRealFFT) of the segments, scaled by 1 / segmentSize
    // for the unscaled inverse, and the ring of input spectra, segment after segment.
    AlignedArray irSpectra;
    AlignedArray inputSpectra;
    AlignedArray fftBuffer;
    FastRealFFT fft;
    AlignedArray preMultiplied;
    AlignedArray convolutionSum;
    AlignedArray overlap;
    AlignedArray inputBuffer;
};

/** A later part of a long impulse response, uniformly partitioned at a long
    block P and starting 2P into the response. The work for each completed
    input block (its transform, the segment products, the inverse) is spread
    evenly over the short blocks of the next long block, and the result plays
    during the long block after that: zero latency, and every short block
    costs about the same. */
class LatePartitionConvolver
{
public:
    /** part holds the response from 2P on; P is a multiple of the short block. */
    void setUp (const float* part, int length, int partitionSize, int shortBlockSize);

    /** Adds the part's output for n samples and takes their input; n must not
        cross the end of a short block. */
    void play (const float* input, float* output, int n) noexcept;

    /** At the end of a short block: runs the share of work due there. */
    void runDueStep() noexcept;

    bool isAtShortBlockEnd() const noexcept { return fill > 0 && fill % shortBlock == 0; }
    int samplesToShortBlockEnd() const noexcept { return shortBlock - fill % shortBlock; }

    /** Clears the outputs, the overlap and the long block's input. */
    void reset() noexcept;

    /** reset(), and the input spectra too. */
    void clearState() noexcept;

    int getPartitionSize() const noexcept { return partition; }
    int getSegmentCount() const noexcept { return segmentCount; }

private:
    int spectrumFloats() const noexcept { return 2 * partition + 16; } // see FFTConvolver

    int partition = 0;
    int shortBlock = 1;
    int steps = 1;
    int segmentCount = 0;
    int currentSegment = 0;
    int fill = 0;
    FastRealFFT fft;
    AlignedArray irSpectra;    // scaled by 1 / 2P for the unscaled inverse
    AlignedArray inputSpectra; // ring
    AlignedArray collecting;   // the current long block's input
    AlignedArray pending;      // the last complete long block, being worked on
    AlignedArray playing;      // output of the current long block
    AlignedArray next;         // output of the next long block, being made
    AlignedArray overlap;
    AlignedArray products;
    AlignedArray buffer;
};

/** A long impulse response in parts: the head and first tail [0, 2T) at the
    short block H, and a second tail [2T, L) at the long block T whose work is
    spread over the short blocks of the following long block (so that the cost
    per block stays flat) and which plays during the long block after that.
    The sum is the full convolution with zero latency. The part lengths report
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

    /** reset(), and every part's input history too. */
    void clearState() noexcept;

    int getHeadBlockSize() const noexcept { return headBlockSize; }
    int getTailBlockSize() const noexcept { return tailBlockSize; }
    int getHeadLength() const noexcept { return headLength; }
    int getFirstTailLength() const noexcept { return firstTailLength; }
    int getSecondTailLength() const noexcept { return secondTailLength; }

    /** The whole impulse response. */
    std::vector<T> getImpulseResponse() const { return impulseResponse; }

protected:
    /** At the end of a short block: the second tail runs its share of work. */
    virtual void startTailProcessing() noexcept;
    virtual void waitForTailProcessing() noexcept;

private:
    std::vector<T> impulseResponse;
    FFTConvolver<T, Variant> head;
    LatePartitionConvolver secondTail;
    int headBlockSize = 64;
    int tailBlockSize = 2048;
    int headLength = 0;
    int firstTailLength = 0;
    int secondTailLength = 0;
    AlignedArray inputCopy;
};

extern template class FFTConvolver<float, 1>;
extern template class FFTConvolverDualBlock<float, 1>;

/** The smallest power of two at or above n (1 for n <= 1). */
int nextPowerOfTwo (int n) noexcept;

} // namespace Ferrox
