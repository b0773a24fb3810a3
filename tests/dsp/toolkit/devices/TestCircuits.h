#pragma once

#include "dsp/toolkit/devices/PentodeStage.h"

#include <cmath>
#include <complex>

namespace FerroxTest
{

// Output-stage circuits of the three amplifiers.
inline constexpr Ferrox::PentodeStageCircuit herbertCircuit { 470.0, 465.0, 2200.0, 2200.0, 2500.0, 1.0, 1e50, 1e50,
    0.0 };
inline constexpr Ferrox::PentodeStageCircuit nightmareCircuit { 504.0, 502.0, 3300.0, 1000.0, 2500.0, 1.0, 1e50, 1e50,
    0.0 };
inline constexpr Ferrox::PentodeStageCircuit jcm800Circuit { 468.0, 467.0, 5600.0, 1000.0, 2500.0, 1.0, 1e50, 1e50,
    0.0 };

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
