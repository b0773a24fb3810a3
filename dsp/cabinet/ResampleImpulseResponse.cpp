#include "dsp/cabinet/ResampleImpulseResponse.h"

#include <algorithm>
#include <cmath>
#include <soxr.h>
#include <vector>

namespace Ferrox
{

void resampleImpulseResponse (
    const float* in, int inLength, float* out, int outLength, float sourceRate, float targetRate)
{
    if (out == nullptr || outLength <= 0)
        return;
    std::fill (out, out + outLength, 0.0f);
    if (in == nullptr || inLength <= 0 || !(sourceRate > 0.0f) || !(targetRate > 0.0f))
        return;

    // Enough silence after the response for the whole requested output; the
    // sizes are formed in double precision and bounded before they become
    // counts.
    const double ratio = static_cast<double> (targetRate) / static_cast<double> (sourceRate);
    constexpr double largestBuffer = 1 << 27;
    const double needed = std::max (std::ceil (outLength / ratio) + 64.0, static_cast<double> (inLength));
    if (!(ratio > 0.0) || !(needed <= largestBuffer) || !(std::ceil (needed * ratio) + 64.0 <= largestBuffer))
        return;
    std::vector<double> input (static_cast<std::size_t> (needed), 0.0);
    std::copy (in, in + inLength, input.begin());
    // The one-shot conversion wants room for everything the input makes.
    std::vector<double> output (
        std::max (static_cast<std::size_t> (std::ceil (static_cast<double> (input.size()) * ratio)) + 64,
            static_cast<std::size_t> (outLength)),
        0.0);

    const soxr_io_spec_t io = soxr_io_spec (SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec (SOXR_VHQ | SOXR_LINEAR_PHASE, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec (1);
    std::size_t used = 0, produced = 0;
    const soxr_error_t error = soxr_oneshot (static_cast<double> (sourceRate), static_cast<double> (targetRate), 1,
        input.data(), input.size(), &used, output.data(), output.size(), &produced, &io, &quality, &runtime);
    if (error != nullptr)
        return;

    // A response that starts at sample 0 loses the part of the converter's
    // ringing that would lie before it; the DC gain is restored by scaling,
    // unless the response has (next to) no DC to speak of.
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
}

} // namespace Ferrox
