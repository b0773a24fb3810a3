#pragma once

#include "bench/support/RealTimeFactor.h"
#include "framework/ProcessorDispatch.h"
#include "framework/SpecializedAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace FerroxBench
{

/** Runs a mono processor over an input in blocks, from the start again when
    the input runs out, and sets the "rtf" counter for its rate. */
inline void processLoopedBlocks (benchmark::State& state, Ferrox::SpecializedAudioProcessor<double>& processor,
    const std::vector<double>& input, int blockSize, double sampleRate)
{
    std::vector<double> output (static_cast<std::size_t> (blockSize));
    std::size_t position = 0;
    for (auto _ : state)
    {
        Ferrox::ProcessorDispatch::run<double> (
            processor, Ferrox::ChannelMode::Mono, input.data() + position, nullptr, output.data(), nullptr, blockSize);
        benchmark::DoNotOptimize (output.data());
        position += static_cast<std::size_t> (blockSize);
        if (position + static_cast<std::size_t> (blockSize) > input.size())
            position = 0;
    }
    setRealTimeFactor (state, blockSize, sampleRate);
}

/** The same for a stereo processor fed the input on both channels. */
inline void processLoopedStereoBlocks (benchmark::State& state, Ferrox::SpecializedAudioProcessor<double>& processor,
    const std::vector<double>& input, int blockSize, double sampleRate)
{
    std::vector<double> left (static_cast<std::size_t> (blockSize)), right (static_cast<std::size_t> (blockSize));
    std::size_t position = 0;
    for (auto _ : state)
    {
        Ferrox::ProcessorDispatch::run<double> (processor, Ferrox::ChannelMode::Stereo, input.data() + position,
            input.data() + position, left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        position += static_cast<std::size_t> (blockSize);
        if (position + static_cast<std::size_t> (blockSize) > input.size())
            position = 0;
    }
    setRealTimeFactor (state, blockSize, sampleRate);
}

} // namespace FerroxBench
