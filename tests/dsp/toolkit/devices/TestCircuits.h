#pragma once

#include <cmath>
#include <complex>

namespace FerroxTest
{

inline double toDecibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** Steady-state amplitude of a sine of frequency f through a sample-by-sample
    process: runs settle seconds, then measures the peak over whole periods. */
template <typename Process>
double measureSineGain (Process&& process, double frequency, double sampleRate, double amplitude, double settle = 0.5)
{
    const double twoPi = 6.283185307179586;
    const auto settleSamples = static_cast<long> (settle * sampleRate);
    const auto measureSamples = static_cast<long> (std::ceil (4.0 * sampleRate / frequency));
    double peak = 0.0;
    for (long n = 0; n < settleSamples + measureSamples; ++n)
    {
        const double y = process (amplitude * std::sin (twoPi * frequency * static_cast<double> (n) / sampleRate));
        if (n >= settleSamples)
            peak = std::fmax (peak, std::fabs (y));
    }
    return peak / amplitude;
}

} // namespace FerroxTest
