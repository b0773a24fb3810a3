#pragma once

#include <benchmark/benchmark.h>
#include <cstdint>

namespace FerroxBench
{
constexpr double sampleRate = 48000.0;

/** Sets the "rtf" counter: seconds of audio (at 48 kHz) per second of CPU. */
inline void setRealTimeFactor (benchmark::State& state, std::int64_t samplesPerIteration)
{
    state.counters["rtf"] = benchmark::Counter (
        (double) samplesPerIteration * (double) state.iterations() / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace FerroxBench
