/*
 * Measures what a graph of ten processors costs when the processors do nothing but copy, so the
 * figure mostly reflects the graph's own handling. A rig builds the graph, fills its ten places
 * and supplies two constant sample buffers. The three benchmarks drive it as mono, mono to stereo
 * and stereo through the matching dispatch call. Input and output share the buffers, and because
 * the samples pass unchanged the signal neither grows nor fades over the iterations.
 */
#include "bench/support/RealTimeFactor.h"
#include "framework/ProgrammableSpecializedAudioProcessorGraph.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace
{
constexpr float audioRate = 48000.0f;
constexpr int blockSize = 64;
constexpr int numProcessors = 10;

/** Passes its input through in every channel mode. */
class PassThrough : public Ferrox::ProgrammableSpecializedAudioProcessor<double>
{
public:
    PassThrough() : Ferrox::ProgrammableSpecializedAudioProcessor<double> (2, 2, audioRate, "Pass", 1) { }

    void processMono (const double* in, double* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = in[i];
    }
    void processMonoToStereo (const double* in, double* o1, double* o2, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            // Reading the sample once, before either write, lets either output be the input
            // buffer, as the benchmark below does with o1.
            const double x = in[i];
            o1[i] = x;
            o2[i] = x;
        }
    }
    void processStereo (const double* i1, const double* i2, double* o1, double* o2, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            // Works in place when o1 is i1 and o2 is i2. Passing i2 as o1 would overwrite the
            // second channel before it is read.
            o1[i] = i1[i];
            o2[i] = i2[i];
        }
    }
    using ProgrammableSpecializedAudioProcessor<double>::processMono;
    using ProgrammableSpecializedAudioProcessor<double>::processMonoToStereo;
    using ProgrammableSpecializedAudioProcessor<double>::processStereo;
};

// Holds all that one benchmark run needs. The graph receives plain pointers to the processors,
// which stay owned by the vector.
struct Rig
{
    Rig (int numInputs, int numOutputs) : graph (numInputs, numOutputs, audioRate)
    {
        graph.setBlockSize (blockSize);
        for (int i = 0; i < numProcessors; ++i)
        {
            processors.push_back (std::make_unique<PassThrough>());
            // The vector may reallocate as it grows, but that moves only the owning pointers; the
            // address given to the graph stays valid.
            graph.setProcessor (i, processors.back().get());
        }
    }

    // Declared before the graph so that it is destroyed after it; swapping the two would leave the
    // graph with dangling pointers during its destruction.
    std::vector<std::unique_ptr<PassThrough>> processors;
    Ferrox::ProgrammableSpecializedAudioProcessorGraph<double> graph;
    std::vector<double> left = std::vector<double> (blockSize, 0.25);
    std::vector<double> right = std::vector<double> (blockSize, -0.25);
};

void setRealTimeFactor (benchmark::State& state)
{
    FerroxBench::setRealTimeFactor (state, blockSize, audioRate);
}

void BM_GraphOfTenMono (benchmark::State& state)
{
    Rig rig (1, 1);
    for (auto _ : state)
    {
        rig.graph.dispatchMode0Double (rig.left.data(), rig.left.data(), blockSize);
        benchmark::DoNotOptimize (rig.left.data());
        benchmark::ClobberMemory();
    }
    setRealTimeFactor (state);
}

void BM_GraphOfTenMonoToStereo (benchmark::State& state)
{
    Rig rig (1, 2);
    for (auto _ : state)
    {
        // The left buffer is both input and first output. The right buffer starts at -0.25 and
        // takes the left channel's 0.25 on the first pass.
        rig.graph.dispatchMode2Double (rig.left.data(), rig.left.data(), rig.right.data(), blockSize);
        benchmark::DoNotOptimize (rig.right.data());
        benchmark::ClobberMemory();
    }
    setRealTimeFactor (state);
}

void BM_GraphOfTenStereo (benchmark::State& state)
{
    Rig rig (2, 2);
    for (auto _ : state)
    {
        rig.graph.dispatchMode3Double (rig.left.data(), rig.right.data(), rig.left.data(), rig.right.data(), blockSize);
        benchmark::DoNotOptimize (rig.right.data());
        benchmark::ClobberMemory();
    }
    setRealTimeFactor (state);
}
} // namespace

BENCHMARK (BM_GraphOfTenMono);
BENCHMARK (BM_GraphOfTenMonoToStereo);
BENCHMARK (BM_GraphOfTenStereo);
