#pragma once

#include <benchmark/benchmark.h>
#include <cstdint>

namespace FerroxBench
{

/** Sets the "rtf" counter: seconds of audio at the given rate per second of
    CPU, for a benchmark that processes samplesPerIteration samples per pass. */
inline void setRealTimeFactor (benchmark::State& state, std::int64_t samplesPerIteration, double sampleRate)
{
    state.counters["rtf"] = benchmark::Counter (
        static_cast<double> (samplesPerIteration) * static_cast<double> (state.iterations()) / sampleRate,
        benchmark::Counter::kIsRate);
}

} // namespace FerroxBench
