/*
 * Convolves an audio stream with an impulse response by partitioned overlap-add in the frequency
 * domain. FFTConvolver cuts the response into equal segments, keeps a ring of past input spectra
 * and sums the products of segments with input blocks of matching age. LatePartitionConvolver
 * works on larger partitions and spreads one partition's work over several short blocks, so its
 * output comes two partitions late. FFTConvolverDualBlock joins them: the first two tail blocks of
 * the response go to the head, and the rest goes to the late part, whose delay matches the point
 * where that rest begins. History is carried between calls, so a stream may arrive in chunks of
 * varying length.
 */
#include "dsp/cabinet/FFTConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <juce_audio_basics/juce_audio_basics.h>
#include <utility>

namespace Ferrox
{

// Copies the highest set bit of n - 1 into the bits below it, then adds one. Starting from n - 1
// keeps exact powers: 64 becomes 63 and returns 64, while 65 becomes 64, fills to 127 and returns
// 128. Arguments go up to 2^30, the largest power of two an int holds.
int nextPowerOfTwo (int n) noexcept
{
    if (n <= 1)
        return 1;
    auto v = static_cast<unsigned> (n - 1);
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int> (v + 1);
}

namespace
{
void zero (AlignedArray& a) noexcept
{
    if (a.size() > 0)
        std::memset (a.getData(), 0, sizeof (float) * static_cast<std::size_t> (a.size()));
}

// Keeps the storage when the size already matches. After a size change nothing is cleared here, so
// callers rely on the new array starting at zero.
void zeroResize (AlignedArray& a, int n)
{
    if (a.size() != n)
        a = AlignedArray (n);
    else
        zero (a);
}
} // namespace

//==============================================================================
template <typename T, int V> FFTConvolver<T, V>::FFTConvolver()
{
    // With a unit impulse as the default response, process() passes its input through unchanged.
    setBlockSize (64, false);
    std::vector<T> unit (64, T (0));
    unit[0] = T (1);
    copyImpulseResponse (unit.data(), 64);
    prepareSegments();
}

template <typename T, int V> FFTConvolver<T, V>::FFTConvolver (const T* source, int length, int size, float threshold)
{
    setBlockSize (size, false);
    if (source != nullptr && length >= 65)
    {
        // Trailing samples quieter than the threshold are dropped to save segments, but at least
        // 64 samples stay. The sign of the threshold is ignored, and 0 trims nothing because the
        // comparison is strict.
        const float limit = std::fabs (threshold);
        while (length > 64 && limit > std::fabs (source[length - 1]))
            --length;
    }
    copyImpulseResponse (source, source != nullptr ? std::max (length, 0) : 0);
    prepareSegments();
}

template <typename T, int V> FFTConvolver<T, V>::FFTConvolver (const FFTConvolver& other)
{
    // Only the block size and the time-domain response are taken over. The spectra are rebuilt and
    // the stream history starts silent.
    setBlockSize (other.blockSize, false);
    copyImpulseResponse (other.ir.data(), other.irLength);
    prepareSegments();
}

template <typename T, int V> FFTConvolver<T, V>& FFTConvolver<T, V>::operator= (const FFTConvolver& other)
{
    // The guard is needed because a vector must not be assigned from its own elements.
    if (this != &other)
    {
        setBlockSize (other.blockSize, false);
        copyImpulseResponse (other.ir.data(), other.irLength);
        prepareSegments();
        reset();
    }
    return *this;
}

template <typename T, int V> FFTConvolver<T, V>::~FFTConvolver() = default;

template <typename T, int V> void FFTConvolver<T, V>::copyImpulseResponse (const T* source, int length)
{
    ir.assign (source, source + length);
    irLength = length;
}

// With rebuild false, the spectra and the fill position still belong to the old size, so
// prepareSegments() must run before the next process(). Callers about to load a response pass
// false to avoid transforming the old one first.
template <typename T, int V> void FFTConvolver<T, V>::setBlockSize (int size, bool rebuild)
{
    blockSize = nextPowerOfTwo (std::max (size, 1));
    zeroResize (inputBuffer, blockSize);
    zeroResize (overlap, blockSize);
    if (rebuild)
        prepareSegments();
}

template <typename T, int V> void FFTConvolver<T, V>::setImpulseResponse (const T* source, int length)
{
    copyImpulseResponse (source, std::max (length, 0));
    prepareSegments();
}

template <typename T, int V> void FFTConvolver<T, V>::prepareSegments()
{
    segmentSize = 2 * blockSize;
    // Rounds up, so the last segment may be short: 100 samples at block size 64 give 2 segments,
    // the second with 36 samples followed by zeros. An empty response gives 0, which process()
    // answers with silence.
    segmentCount = static_cast<int> (std::ceil (static_cast<float> (irLength) / static_cast<float> (blockSize)));
    const int floats = spectrumFloats();

    fft.setSize (segmentSize);
    zeroResize (fftBuffer, segmentSize);
    zeroResize (inputSpectra, segmentCount * floats);
    zeroResize (irSpectra, segmentCount * floats);
    // Folding the transform's length factor into the response spectra once means process() needs
    // no scaling after the inverse.
    const float scale = 1.0f / static_cast<float> (segmentSize);
    for (int i = 0; i < segmentCount; ++i)
    {
        float* spectrum = irSpectra.getData() + i * floats;
        zero (fftBuffer);
        const int n = std::min (blockSize, irLength - i * blockSize);
        std::memcpy (fftBuffer.getData(), ir.data() + i * blockSize, sizeof (T) * static_cast<std::size_t> (n));
        fft.forwardUpperHalfZero (fftBuffer.getData(), spectrum, spectrum + blockSize);
        for (int k = 0; k < floats; ++k)
            spectrum[k] *= scale;
    }

    zeroResize (convolutionSum, floats);
    zeroResize (preMultiplied, floats);
    currentSegment = 0;
    inputFill = 0;
}

// Multiplies segments first to first + count - 1 with the input spectra of the same age in blocks.
// The ring is filled backwards, so age is added to currentSegment: with 3 segments and
// currentSegment 2, the previous block (age 1) is in slot (2 + 1) % 3 = 0.
template <typename T, int V>
void FFTConvolver<T, V>::sumProducts (float* products, int first, int count, bool accumulate) const noexcept
{
    FastRealFFTProducts p;
    p.acc = products;
    p.accumulate = accumulate;
    p.a = irSpectra.getData() + first * spectrumFloats();
    p.aStride = spectrumFloats();
    p.b = inputSpectra.getData();
    p.bStride = spectrumFloats();
    p.firstSlot = (currentSegment + first) % segmentCount;
    p.slotCount = segmentCount;
    p.count = count;
    p.imaginaryOffset = blockSize;
    p.bins = blockSize;
    fft.multiplyAccumulate (p);
}

template <typename T, int V> void FFTConvolver<T, V>::process (const T* input, T* output, int length) noexcept
{
    if (segmentCount == 0)
    {
        // No impulse response: silence.
        std::fill (output, output + std::max (length, 0), T (0));
        return;
    }

    float* buffer = fftBuffer.getData();
    float* sum = convolutionSum.getData();
    for (int processed = 0; processed < length;)
    {
        // A chunk never crosses a block boundary, so the completion step below sees exactly one
        // full block.
        const int n = std::min (length - processed, blockSize - inputFill);
        std::memcpy (inputBuffer.getData() + inputFill, input + processed, sizeof (T) * static_cast<std::size_t> (n));

        float* newest = inputSpectrum (currentSegment);
        // The whole input block is transformed again for each chunk, with zeros where samples have
        // yet to arrive. The output for the samples already received is still right, since later
        // input cannot change earlier output.
        fft.forwardUpperHalfZero (inputBuffer.getData(), newest, newest + blockSize);

        if (inputFill == 0 && n == blockSize)
        {
            // A whole block: every segment at once.
            sumProducts (sum, 0, segmentCount, false);
        }
        else
        {
            // Part of a block: the older segments' products hold until it completes.
            if (inputFill == 0)
            {
                // Spectra of age 1 and up stay fixed until the block completes, so their sum is
                // made once, on the first chunk. With a single segment there are none, and the sum
                // must be cleared instead.
                if (segmentCount > 1)
                    sumProducts (preMultiplied.getData(), 1, segmentCount - 1, false);
                else
                    zero (preMultiplied);
            }
            // Works on a copy because later chunks of this block need preMultiplied intact.
            std::memcpy (sum, preMultiplied.getData(), sizeof (float) * static_cast<std::size_t> (2 * blockSize));
            sumProducts (sum, 0, 1, true);
        }
        fft.inverse (sum, sum + blockSize, buffer);

        const float* tail = overlap.getData();
        // Outputs just the n new samples, adding the part of the previous block's result that
        // rings into this one.
        juce::FloatVectorOperations::add (output + processed, buffer + inputFill, tail + inputFill, n);

        inputFill += n;
        if (inputFill == blockSize)
        {
            // The buffer must be zero again before the next partial block, which is transformed in
            // full. The overlap is replaced only now, because the old one was needed up to the
            // block's last sample.
            zero (inputBuffer);
            inputFill = 0;
            std::memcpy (overlap.getData(), buffer + blockSize, sizeof (T) * static_cast<std::size_t> (blockSize));
            // Stepping back makes the slot just written age 1 and reuses the oldest one. With 3
            // segments the order is 0, 2, 1, 0.
            currentSegment = currentSegment == 0 ? segmentCount - 1 : currentSegment - 1;
        }
        processed += n;
    }
}

// Drops only the ringing tail; the input spectra and the partly filled block stay.
template <typename T, int V> void FFTConvolver<T, V>::reset() noexcept
{
    zero (overlap);
}

// Also forgets past input. currentSegment may keep its value because all slots are now equally
// silent, and preMultiplied is made afresh when a block starts at inputFill 0.
template <typename T, int V> void FFTConvolver<T, V>::clearState() noexcept
{
    zero (overlap);
    zero (inputBuffer);
    zero (inputSpectra);
    inputFill = 0;
}

//==============================================================================
void LatePartitionConvolver::setUp (const float* part, int length, int partitionSize, int shortBlockSize)
{
    partition = partitionSize;
    shortBlock = std::max (shortBlockSize, 1);
    steps = std::max (partition / shortBlock, 1);
    segmentCount = (std::max (length, 0) + partition - 1) / partition;
    currentSegment = 0;
    fill = 0;

    const int floats = spectrumFloats();
    if (segmentCount == 0)
    {
        // No part: nothing plays, nothing is kept.
        fft.setSize (0);
        for (auto* a :
            { &buffer, &products, &inputSpectra, &irSpectra, &collecting, &pending, &playing, &next, &overlap })
            a->resize (0);
        return;
    }
    fft.setSize (2 * partition);
    zeroResize (buffer, 2 * partition);
    zeroResize (products, floats);
    zeroResize (inputSpectra, segmentCount * floats);
    zeroResize (irSpectra, segmentCount * floats);
    const float scale = 1.0f / static_cast<float> (2 * partition);
    for (int i = 0; i < segmentCount; ++i)
    {
        float* spectrum = irSpectra.getData() + i * floats;
        zero (buffer);
        const int n = std::min (partition, length - i * partition);
        std::memcpy (buffer.getData(), part + i * partition, sizeof (float) * static_cast<std::size_t> (n));
        fft.forwardUpperHalfZero (buffer.getData(), spectrum, spectrum + partition);
        for (int k = 0; k < floats; ++k)
            spectrum[k] *= scale;
    }
    for (auto* a : { &collecting, &pending, &playing, &next, &overlap })
        zeroResize (*a, partition);
}

// Adds finished output and stores new input at the same position. There is no check for an empty
// part, whose buffers have size zero, so the caller must test getSegmentCount() first. The chunk
// must not run past the short block's end, or a step would be missed.
void LatePartitionConvolver::play (const float* input, float* output, int n) noexcept
{
    const float* out = playing.getData() + fill;
    juce::FloatVectorOperations::add (output, out, n);
    std::memcpy (collecting.getData() + fill, input, sizeof (float) * static_cast<std::size_t> (n));
    fill += n;
}

// Input collected during one partition is processed here during the next and played during the one
// after, which makes the delay two partitions.
void LatePartitionConvolver::runDueStep() noexcept
{
    if (segmentCount == 0 || !isAtShortBlockEnd())
        return;

    const int step = fill / shortBlock - 1;
    const int floats = spectrumFloats();
    // The pending block's spectrum must be in the ring before any products are formed, so the
    // first step transforms it.
    if (step == 0)
    {
        float* newest = inputSpectra.getData() + currentSegment * floats;
        fft.forwardUpperHalfZero (pending.getData(), newest, newest + partition);
    }

    // This step's share of the bins, over every segment.
    FastRealFFTProducts p;
    p.acc = products.getData();
    p.a = irSpectra.getData();
    p.aStride = floats;
    p.b = inputSpectra.getData();
    p.bStride = floats;
    p.firstSlot = currentSegment;
    p.slotCount = segmentCount;
    p.count = segmentCount;
    p.imaginaryOffset = partition;
    // Each share ends where the next begins, so no bin is skipped or done twice. With partition
    // 2048 and short block 64 there are 32 steps; fill 128 means step 1, which covers bins 64 to
    // 127.
    p.firstBin = step * partition / steps;
    p.bins = (step + 1) * partition / steps - p.firstBin;
    fft.multiplyAccumulate (p);

    if (step == steps - 1)
    {
        float* time = buffer.getData();
        fft.inverse (products.getData(), products.getData() + partition, time);
        float* made = next.getData();
        float* tail = overlap.getData();
        // The old tail has to be added before the second half of this result replaces it.
        juce::FloatVectorOperations::add (made, time, tail, partition);
        std::memcpy (tail, time + partition, sizeof (float) * static_cast<std::size_t> (partition));
        currentSegment = currentSegment == 0 ? segmentCount - 1 : currentSegment - 1;
    }

    if (fill == partition)
    {
        // Swapping exchanges the buffers' roles without copying samples. The old contents of
        // collecting and next are overwritten during the coming partition.
        std::swap (playing, next);
        std::swap (collecting, pending);
        fill = 0;
    }
}

// Silences the time-domain blocks and restarts at the first step, but keeps the input spectra,
// which clearState() also clears.
void LatePartitionConvolver::reset() noexcept
{
    for (auto* a : { &collecting, &pending, &playing, &next, &overlap })
        zero (*a);
    fill = 0;
}

void LatePartitionConvolver::clearState() noexcept
{
    reset();
    zero (inputSpectra);
}

//==============================================================================
template <typename T, int V> FFTConvolverDualBlock<T, V>::FFTConvolverDualBlock() : inputCopy (64)
{
    std::vector<T> unit (64, T (0));
    unit[0] = T (1);
    setImpulseResponse (64, 2048, unit.data(), 64);
}

template <typename T, int V>
FFTConvolverDualBlock<T, V>::FFTConvolverDualBlock (const FFTConvolverDualBlock& other)
    : impulseResponse (other.impulseResponse)
    , head (other.head)
    , secondTail (other.secondTail)
    , headBlockSize (other.headBlockSize)
    , tailBlockSize (other.tailBlockSize)
    , headLength (other.headLength)
    , firstTailLength (other.firstTailLength)
    , secondTailLength (other.secondTailLength)
    , inputCopy (other.inputCopy)
{
}

template <typename T, int V>
FFTConvolverDualBlock<T, V>& FFTConvolverDualBlock<T, V>::operator= (const FFTConvolverDualBlock& other)
{
    if (this != &other)
    {
        impulseResponse = other.impulseResponse;
        head = other.head;
        secondTail = other.secondTail;
        headBlockSize = other.headBlockSize;
        tailBlockSize = other.tailBlockSize;
        headLength = other.headLength;
        firstTailLength = other.firstTailLength;
        secondTailLength = other.secondTailLength;
        inputCopy = other.inputCopy;
    }
    return *this;
}

template <typename T, int V> FFTConvolverDualBlock<T, V>::~FFTConvolverDualBlock() = default;

template <typename T, int V> void FFTConvolverDualBlock<T, V>::reset() noexcept
{
    head.reset();
    secondTail.reset();
}

template <typename T, int V> void FFTConvolverDualBlock<T, V>::clearState() noexcept
{
    reset();
    head.clearState();
    secondTail.clearState();
}

template <typename T, int V>
void FFTConvolverDualBlock<T, V>::setImpulseResponse (int headSize, int tailSize, const T* ir, int length)
{
    reset();
    // A zero size leaves the previous response in place, with its tails already reset.
    if (headSize == 0 || tailSize == 0)
        return;

    length = ir != nullptr ? std::max (length, 0) : 0;
    const int a = headSize >= 2 ? headSize : 1;
    // The smaller size goes to the head whichever way round the two are given. Both become powers
    // of two, so the head block divides the tail block as setUp() needs.
    headBlockSize = nextPowerOfTwo (std::min (a, tailSize));
    tailBlockSize = nextPowerOfTwo (std::max (a, tailSize));
    const int t = tailBlockSize;
    headLength = std::min (length, t);
    firstTailLength = length > t ? std::min (length - t, t) : 0;
    secondTailLength = length > 2 * t ? length - 2 * t : 0;
    impulseResponse.assign (ir, ir + length);

    // The head (with the first tail) runs at H, the second tail at T.
    head.setBlockSize (headBlockSize, false);
    // The head covers up to 2 * t samples, which fills the time until the late part can sound.
    // With t = 2048 and 10000 samples, the head gets 4096 and the second tail 5904.
    head.setImpulseResponse (ir, std::min (length, 2 * t));
    secondTail.setUp (ir + std::min (length, 2 * t), secondTailLength, t, headBlockSize);

    if (inputCopy.size() < std::max (headBlockSize, tailBlockSize))
        inputCopy.resize (std::max (headBlockSize, tailBlockSize));
}

template <typename T, int V> void FFTConvolverDualBlock<T, V>::process (const T* input, T* output, int length) noexcept
{
    if (length < 1)
        return;
    length = std::min (length, inputCopy.size());
    // The head writes to output before the second tail reads its input, so the copy keeps the
    // input intact when both pointers name the same buffer.
    std::memcpy (inputCopy.getData(), input, sizeof (T) * static_cast<std::size_t> (length));
    head.process (inputCopy.getData(), output, length);

    if (secondTail.getSegmentCount() == 0)
        return;

    for (int p = 0; p < length;)
    {
        // Stops at each short block end so that a due step runs before more samples are played.
        const int n = std::min (length - p, secondTail.samplesToShortBlockEnd());
        secondTail.play (inputCopy.getData() + p, output + p, n);
        if (secondTail.isAtShortBlockEnd())
        {
            // Runs after play() because the step is chosen from the fill position, which play()
            // advances.
            waitForTailProcessing();
            startTailProcessing();
        }
        p += n;
    }
}

template <typename T, int V> void FFTConvolverDualBlock<T, V>::startTailProcessing() noexcept
{
    secondTail.runDueStep();
}

// Nothing to wait for, since startTailProcessing() finishes its step on the calling thread.
template <typename T, int V> void FFTConvolverDualBlock<T, V>::waitForTailProcessing() noexcept { }

// The template bodies live in this source file, so other sources can link only against the
// instantiations named here.
template class FFTConvolver<float, 1>;
template class FFTConvolverDualBlock<float, 1>;

} // namespace Ferrox
