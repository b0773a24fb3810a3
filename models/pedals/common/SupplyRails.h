#pragma once

#include <algorithm>
#include <cmath>

namespace Ferrox
{

/** How far a pedal's output stage (op-amps on their supply, or a digital
    effect's converters) can swing. A sample up to the knee, +18 dBFS, passes
    unchanged, so no setting a player uses sounds any different; louder ones
    bend smoothly (the slope runs on from 1) towards the rail, +24 dBFS, which
    they never pass. Not-a-number passes on, for the chain's guard to find. */
struct SupplyRails
{
    static constexpr double knee = 7.9432823472428150; // +18 dBFS
    static constexpr double rail = 15.848931924611133; // +24 dBFS

    static double limit (double x) noexcept
    {
        const double magnitude = std::abs (x);
        if (!(magnitude > knee))
            return x;
        constexpr double room = rail - knee;
        return std::copysign (std::min (knee + room * std::tanh ((magnitude - knee) / room), rail), x);
    }

    static void limit (double* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = limit (samples[i]);
    }
};

} // namespace Ferrox
