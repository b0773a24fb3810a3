#include "dsp/cabinet/ResampleImpulseResponse.h"

#include "core/DependencyAllocations.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <soxr.h>

namespace Ferrox
{

namespace
{
/** The lengths of the conversion's two buffers: the input followed by
    enough silence for the whole requested output, and room for everything
    the one-shot conversion makes of it. Formed in double precision and
    bounded before they become counts; none for a conversion refused. */
struct BufferLengths
{
    std::size_t input = 0, output = 0;
};

BufferLengths bufferLengths (int inLength, int outLength, float sourceRate, float targetRate) noexcept
{
    if (inLength <= 0 || outLength <= 0 || !(sourceRate > 0.0f) || !(targetRate > 0.0f))
        return {};
    const double ratio = static_cast<double> (targetRate) / static_cast<double> (sourceRate);
    constexpr double largestBuffer = 1 << 27;
    const double needed = std::max (std::ceil (outLength / ratio) + 64.0, static_cast<double> (inLength));
    if (!(ratio > 0.0) || !(needed <= largestBuffer) || !(std::ceil (needed * ratio) + 64.0 <= largestBuffer))
        return {};
    BufferLengths lengths;
    lengths.input = static_cast<std::size_t> (needed);
    lengths.output = std::max (static_cast<std::size_t> (std::ceil (static_cast<double> (lengths.input) * ratio)) + 64,
        static_cast<std::size_t> (outLength));
    return lengths;
}

/** What the converter allocates for a one-shot conversion at these settings
    (measured over rates of 8 kHz to 768 kHz both ways, 1 to 7.68 million
    samples): under 0.8 MiB of filters and stages, and a double a sample of
    the input and output buffers (its queues). */
constexpr std::size_t converterFixedBytes = std::size_t (1) << 20;
constexpr std::size_t converterBytesPerSample = sizeof (double);

std::size_t headroomFor (const BufferLengths& lengths) noexcept
{
    const std::size_t samples = lengths.input + lengths.output;
    return samples == 0 ? 0 : 2 * (converterFixedBytes + (sizeof (double) + converterBytesPerSample) * samples);
}

/** Whether a block of bytes can be had now: it is taken, left untouched (no
    page of it is made resident) and given back at once. */
bool memoryCanBeHad (std::size_t bytes) noexcept
{
    void* block = ::operator new (bytes, std::nothrow);
    if (block == nullptr)
        return false;
    // Seen as used, so that the pair is not optimised away.
    asm volatile("" : : "r"(block) : "memory");
    ::operator delete (block);
    return true;
}
} // namespace

std::size_t impulseResponseConversionHeadroom (int inLength, int outLength, float sourceRate, float targetRate) noexcept
{
    return headroomFor (bufferLengths (inLength, outLength, sourceRate, targetRate));
}

bool resampleImpulseResponse (
    const float* in, int inLength, float* out, int outLength, float sourceRate, float targetRate) noexcept
{
    if (out == nullptr || outLength <= 0)
        return true;
    std::fill (out, out + outLength, 0.0f);
    if (in == nullptr)
        return true;
    const BufferLengths lengths = bufferLengths (inLength, outLength, sourceRate, targetRate);
    if (lengths.input == 0)
        return true;

    // The converter writes through an allocation that fails: the memory for
    // all of the conversion is made sure of first.
    if (!memoryCanBeHad (headroomFor (lengths)))
        return false;
    const std::unique_ptr<double[]> input (new (std::nothrow) double[lengths.input]);
    const std::unique_ptr<double[]> output (new (std::nothrow) double[lengths.output]);
    if (input == nullptr || output == nullptr)
        return false;
    std::copy (in, in + inLength, input.get());
    std::fill (input.get() + inLength, input.get() + lengths.input, 0.0);
    std::fill (output.get(), output.get() + lengths.output, 0.0);

    const soxr_io_spec_t io = soxr_io_spec (SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec (SOXR_VHQ | SOXR_LINEAR_PHASE, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec (1);
    std::size_t used = 0, produced = 0;
    soxr_error_t error = nullptr;
    {
        const ScopedDependencyAllocations converterAllocations;
        error = soxr_oneshot (static_cast<double> (sourceRate), static_cast<double> (targetRate), 1, input.get(),
            lengths.input, &used, output.get(), lengths.output, &produced, &io, &quality, &runtime);
    }
    // With rates and lengths checked, what it can still fail for is memory.
    if (error != nullptr)
        return false;

    // A response that starts at sample 0 loses the part of the converter's
    // ringing that would lie before it; the DC gain is restored by scaling,
    // unless the response has (next to) no DC to speak of.
    const double ratio = static_cast<double> (targetRate) / static_cast<double> (sourceRate);
    double inSum = 0.0, inMagnitude = 0.0, outSum = 0.0;
    for (int i = 0; i < inLength; ++i)
    {
        inSum += in[i];
        inMagnitude += std::fabs (in[i]);
    }
    const std::size_t count = std::min (produced, static_cast<std::size_t> (outLength));
    for (std::size_t i = 0; i < count; ++i)
        outSum += output[i];
    double scale = 1.0;
    if (std::fabs (inSum) >= 1e-3 * inMagnitude && std::fabs (outSum) > 1e-30)
    {
        const double wanted = inSum * ratio / outSum;
        if (wanted > 0.5 && wanted < 2.0)
            scale = wanted;
    }
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<float> (output[i] * scale);
    return true;
}

} // namespace Ferrox
