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

    // Enough silence after the response for the whole requested output.
    const double ratio = static_cast<double> (targetRate) / static_cast<double> (sourceRate);
    const auto needed = static_cast<std::size_t> (std::ceil (outLength / ratio)) + 64;
    std::vector<double> input (std::max (needed, static_cast<std::size_t> (inLength)), 0.0);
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

    for (std::size_t i = 0; i < produced && i < static_cast<std::size_t> (outLength); ++i)
        out[i] = static_cast<float> (output[i]);
}

} // namespace Ferrox
