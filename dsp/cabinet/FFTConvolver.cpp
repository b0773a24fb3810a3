#include "dsp/cabinet/FFTConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <xmmintrin.h>

namespace Ferrox
{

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

void SplitComplexBuffer::clear() noexcept
{
    if (count > 0)
    {
        std::memset (real.getData(), 0, sizeof (float) * static_cast<std::size_t> (count));
        std::memset (imaginary.getData(), 0, sizeof (float) * static_cast<std::size_t> (count));
    }
}

namespace
{
/** acc += a x b, bin by bin, four bins at a time. */
void multiplyAccumulate (
    SplitComplexBuffer& acc, const SplitComplexBuffer& a, const SplitComplexBuffer& b, int n) noexcept
{
    float* accRe = acc.real.getData();
    float* accIm = acc.imaginary.getData();
    const float* aRe = a.real.getData();
    const float* aIm = a.imaginary.getData();
    const float* bRe = b.real.getData();
    const float* bIm = b.imaginary.getData();

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 ar = _mm_load_ps (aRe + i);
        const __m128 ai = _mm_load_ps (aIm + i);
        const __m128 br = _mm_load_ps (bRe + i);
        const __m128 bi = _mm_load_ps (bIm + i);
        const __m128 re = _mm_sub_ps (_mm_mul_ps (ar, br), _mm_mul_ps (ai, bi));
        const __m128 im = _mm_add_ps (_mm_mul_ps (ar, bi), _mm_mul_ps (ai, br));
        _mm_store_ps (accRe + i, _mm_add_ps (_mm_load_ps (accRe + i), re));
        _mm_store_ps (accIm + i, _mm_add_ps (_mm_load_ps (accIm + i), im));
    }
    for (; i < n; ++i)
    {
        accRe[i] += aRe[i] * bRe[i] - aIm[i] * bIm[i];
        accIm[i] += aRe[i] * bIm[i] + aIm[i] * bRe[i];
    }
}

void copySpectrum (SplitComplexBuffer& to, const SplitComplexBuffer& from, int n) noexcept
{
    std::memcpy (to.real.getData(), from.real.getData(), sizeof (float) * static_cast<std::size_t> (n));
    std::memcpy (to.imaginary.getData(), from.imaginary.getData(), sizeof (float) * static_cast<std::size_t> (n));
}

void zero (AlignedArray& a) noexcept
{
    if (a.size() > 0)
        std::memset (a.getData(), 0, sizeof (float) * static_cast<std::size_t> (a.size()));
}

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
        const float limit = std::fabs (threshold);
        while (length > 64 && limit > std::fabs (source[length - 1]))
            --length;
    }
    copyImpulseResponse (source, source != nullptr ? std::max (length, 0) : 0);
    prepareSegments();
}

template <typename T, int V> FFTConvolver<T, V>::FFTConvolver (const FFTConvolver& other)
{
    setBlockSize (other.blockSize, false);
    copyImpulseResponse (other.ir.data(), other.irLength);
    prepareSegments();
}

template <typename T, int V> FFTConvolver<T, V>& FFTConvolver<T, V>::operator= (const FFTConvolver& other)
{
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
    segmentCount = static_cast<int> (std::ceil (static_cast<float> (irLength) / static_cast<float> (blockSize)));
    complexSize = blockSize + 1;

    inputSpectra.assign (static_cast<std::size_t> (segmentCount), SplitComplexBuffer());
    for (auto& spectrum : inputSpectra)
        spectrum.resize (complexSize);

    fft.setSize (static_cast<std::uint64_t> (segmentSize));
    zeroResize (fftBuffer, segmentSize);

    irSpectra.assign (static_cast<std::size_t> (segmentCount), SplitComplexBuffer());
    for (int i = 0; i < segmentCount; ++i)
    {
        auto& spectrum = irSpectra[static_cast<std::size_t> (i)];
        spectrum.resize (complexSize);
        zero (fftBuffer);
        const int n = std::min (blockSize, irLength - i * blockSize);
        std::memcpy (fftBuffer.getData(), ir.data() + i * blockSize, sizeof (T) * static_cast<std::size_t> (n));
        fft.forwardTransform (fftBuffer.getData(), spectrum.real.getData(), spectrum.imaginary.getData());
    }

    convolutionSum.resize (complexSize);
    preMultiplied.resize (complexSize);
    currentSegment = 0;
    inputFill = 0;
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
    for (int processed = 0; processed < length;)
    {
        const int n = std::min (length - processed, blockSize - inputFill);
        std::memcpy (inputBuffer.getData() + inputFill, input + processed, sizeof (T) * static_cast<std::size_t> (n));

        std::memcpy (buffer, inputBuffer.getData(), sizeof (T) * static_cast<std::size_t> (blockSize));
        std::memset (buffer + blockSize, 0, sizeof (T) * static_cast<std::size_t> (blockSize));
        auto& newest = inputSpectra[static_cast<std::size_t> (currentSegment)];
        fft.forwardTransform (buffer, newest.real.getData(), newest.imaginary.getData());

        if (inputFill == 0)
        {
            preMultiplied.clear();
            for (int i = 1; i < segmentCount; ++i)
                multiplyAccumulate (preMultiplied, irSpectra[static_cast<std::size_t> (i)],
                    inputSpectra[static_cast<std::size_t> ((currentSegment + i) % segmentCount)], complexSize);
        }

        copySpectrum (convolutionSum, preMultiplied, complexSize);
        multiplyAccumulate (convolutionSum, newest, irSpectra[0], complexSize);
        fft.inverseTransform (buffer, convolutionSum.real.getData(), convolutionSum.imaginary.getData());

        const float* tail = overlap.getData();
        for (int k = 0; k < n; ++k)
            output[processed + k] = buffer[inputFill + k] + tail[inputFill + k];

        inputFill += n;
        if (inputFill == blockSize)
        {
            zero (inputBuffer);
            inputFill = 0;
            std::memcpy (overlap.getData(), buffer + blockSize, sizeof (T) * static_cast<std::size_t> (blockSize));
            currentSegment = currentSegment == 0 ? segmentCount - 1 : currentSegment - 1;
        }
        processed += n;
    }
}

template <typename T, int V> void FFTConvolver<T, V>::reset() noexcept
{
    zero (overlap);
}

template <typename T, int V> void FFTConvolver<T, V>::clearState() noexcept
{
    zero (overlap);
    zero (inputBuffer);
    for (auto& spectrum : inputSpectra)
        spectrum.clear();
    inputFill = 0;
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
    : head (other.head)
    , secondTail (other.secondTail)
    , tailInput (other.tailInput)
    , secondTailOutput (other.secondTailOutput)
    , secondTailPrecomputed (other.secondTailPrecomputed)
    , backgroundInput (other.backgroundInput)
    , headBlockSize (other.headBlockSize)
    , tailBlockSize (other.tailBlockSize)
    , headLength (other.headLength)
    , firstTailLength (other.firstTailLength)
    , secondTailLength (other.secondTailLength)
    , tailInputFill (other.tailInputFill)
    , precomputedPosition (other.precomputedPosition)
    , inputCopy (other.inputCopy)
{
}

template <typename T, int V>
FFTConvolverDualBlock<T, V>& FFTConvolverDualBlock<T, V>::operator= (const FFTConvolverDualBlock& other)
{
    if (this != &other)
    {
        head = other.head;
        secondTail = other.secondTail;
        tailInput = other.tailInput;
        secondTailOutput = other.secondTailOutput;
        secondTailPrecomputed = other.secondTailPrecomputed;
        backgroundInput = other.backgroundInput;
        headBlockSize = other.headBlockSize;
        tailBlockSize = other.tailBlockSize;
        headLength = other.headLength;
        firstTailLength = other.firstTailLength;
        secondTailLength = other.secondTailLength;
        tailInputFill = other.tailInputFill;
        precomputedPosition = other.precomputedPosition;
        inputCopy = other.inputCopy;
    }
    return *this;
}

template <typename T, int V> FFTConvolverDualBlock<T, V>::~FFTConvolverDualBlock() = default;

template <typename T, int V> void FFTConvolverDualBlock<T, V>::reset() noexcept
{
    head.reset();
    secondTail.reset();
    for (auto* a : { &tailInput, &secondTailOutput, &secondTailPrecomputed, &backgroundInput })
        zero (*a);
    tailInputFill = 0;
    precomputedPosition = 0;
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
    if (headSize == 0 || tailSize == 0)
        return;

    length = ir != nullptr ? std::max (length, 0) : 0;
    const int a = headSize >= 2 ? headSize : 1;
    headBlockSize = nextPowerOfTwo (std::min (a, tailSize));
    tailBlockSize = nextPowerOfTwo (std::max (a, tailSize));
    const int t = tailBlockSize;

    headLength = std::min (length, t);
    // The first tail runs at the head's block on the same input blocks: the
    // head convolver plays it too, which spares a pair of transforms per
    // block. Its results come out at the same times as the precomputed form's.
    head.setBlockSize (headBlockSize, false);
    head.setImpulseResponse (ir, std::min (length, 2 * t));

    if (inputCopy.size() < std::max (headBlockSize, tailBlockSize))
        inputCopy.resize (std::max (headBlockSize, tailBlockSize));

    firstTailLength = 0;
    secondTailLength = 0;
    for (auto* absent : { &secondTailOutput, &secondTailPrecomputed, &backgroundInput, &tailInput })
        absent->resize (0);

    if (length > t)
    {
        firstTailLength = std::min (length - t, t);
        if (length > 2 * t)
        {
            secondTailLength = length - 2 * t;
            secondTail.setBlockSize (t, false);
            secondTail.setImpulseResponse (ir + 2 * t, secondTailLength);
            secondTailOutput.resize (t);
            secondTailPrecomputed.resize (t);
            backgroundInput.resize (t);
        }
    }

    if (secondTailPrecomputed.size() > 0)
        tailInput.resize (t);

    tailInputFill = 0;
    precomputedPosition = 0;
}

template <typename T, int V> void FFTConvolverDualBlock<T, V>::process (const T* input, T* output, int length) noexcept
{
    if (length < 1)
        return;
    length = std::min (length, inputCopy.size());
    std::memcpy (inputCopy.getData(), input, sizeof (T) * static_cast<std::size_t> (length));
    head.process (inputCopy.getData(), output, length);

    if (tailInput.size() == 0)
        return;

    const int t = tailBlockSize;
    for (int p = 0; p < length;)
    {
        const int n = std::min (length - p, t - tailInputFill);

        if (secondTailPrecomputed.size() > 0)
            for (int k = 0; k < n; ++k)
                output[p + k] += secondTailPrecomputed[precomputedPosition + k];
        precomputedPosition += n;

        std::memcpy (
            tailInput.getData() + tailInputFill, inputCopy.getData() + p, sizeof (T) * static_cast<std::size_t> (n));
        tailInputFill += n;

        if (secondTailPrecomputed.size() > 0 && tailInputFill == t && backgroundInput.size() == t
            && secondTailOutput.size() == t)
        {
            waitForTailProcessing();
            std::swap (secondTailPrecomputed, secondTailOutput);
            std::memcpy (backgroundInput.getData(), tailInput.getData(), sizeof (T) * static_cast<std::size_t> (t));
            startTailProcessing();
        }

        if (tailInputFill == t)
        {
            tailInputFill = 0;
            precomputedPosition = 0;
        }
        p += n;
    }
}

template <typename T, int V> void FFTConvolverDualBlock<T, V>::startTailProcessing() noexcept
{
    secondTail.process (backgroundInput.getData(), secondTailOutput.getData(), tailBlockSize);
}

template <typename T, int V> void FFTConvolverDualBlock<T, V>::waitForTailProcessing() noexcept { }

template <typename T, int V> std::vector<T> FFTConvolverDualBlock<T, V>::getImpulseResponse() const
{
    // The head convolver holds the head and the first tail.
    std::vector<T> joined (head.getImpulseResponse(), head.getImpulseResponse() + head.getImpulseResponseLength());
    if (secondTailLength > 0)
        joined.insert (
            joined.end(), secondTail.getImpulseResponse(), secondTail.getImpulseResponse() + secondTailLength);
    return joined;
}

template class FFTConvolver<float, 1>;
template class FFTConvolverDualBlock<float, 1>;

} // namespace Ferrox
