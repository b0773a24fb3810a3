#pragma once

#include "models/pedals/reverb/BaseCombFilter.h"

namespace Ferrox
{

/** The Schroeder all-pass (g + z^-D) / (1 + g z^-D) on its delay line, with a
    gain on the delayed path. */
class AllPassFilter final : public BaseCombFilter
{
public:
    AllPassFilter (float rate, double durationMs, double coefficientToUse, double gainToUse, double delayedGainToUse)
        : BaseCombFilter (rate, durationMs, coefficientToUse, gainToUse), delayedGain (delayedGainToUse)
    {
    }

    /** in and out may be the same array. */
    virtual void processBlock (const double* in, double* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = processSample (in[i]);
    }

    virtual double processSample (double x) noexcept
    {
        const double v = x - coefficient * line.getOutput();
        line.write (v);
        const double z = line.getOutput(); // after the write: v itself for a delay of 0
        line.advance();
        return coefficient * v + delayedGain * z;
    }

    double getDelayedGain() const noexcept { return delayedGain; }

private:
    double delayedGain;
};

} // namespace Ferrox
