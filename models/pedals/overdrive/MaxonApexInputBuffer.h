#pragma once

#include "dsp/toolkit/filters/IIRFilter.h"

#include <cmath>

namespace Ferrox
{

/** The overdrive's input network: a fixed third-order high-pass (corners at
    0.31 Hz and 15.9 Hz), run in direct form I.

    A non-finite output clears both histories and yields 0, so one bad input
    sample does not silence the pedal until the next reset. */
class MaxonApexInputBuffer final : public IIRFilter<double, 3, DFI>
{
public:
    explicit MaxonApexInputBuffer (float sampleRate);

    double processSample (double x) noexcept override
    {
        const double y = IIRFilter::processSample (x);
        if (std::isfinite (y))
            return y;
        reset();
        return 0.0;
    }

    /** The same rule over a block; output must not be input. */
    void processBlock (const double* input, double* output, int numSamples) noexcept override
    {
        IIRFilter::processBlock (input, output, numSamples);
        for (int i = 0; i < numSamples; ++i)
            if (!std::isfinite (output[i]))
            {
                reset();
                output[i] = 0.0;
                IIRFilter::processBlock (input + i + 1, output + i + 1, numSamples - i - 1);
            }
    }
};

} // namespace Ferrox
