#pragma once

#include "bench/support/RealTimeFactor.h"

#include <cstdint>

namespace FerroxBench
{
constexpr double sampleRate = 48000.0;

/** The "rtf" counter at 48 kHz. */
inline void setRealTimeFactor (benchmark::State& state, std::int64_t samplesPerIteration)
{
    setRealTimeFactor (state, samplesPerIteration, sampleRate);
}
} // namespace FerroxBench
