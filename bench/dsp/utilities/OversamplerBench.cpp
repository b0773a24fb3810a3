/*
 * Times the oversampling wrapper's way up and down by placing processors inside it that only copy
 * samples. Each run builds the wrapper from three filter prototypes, adds the inner processors,
 * then sets factor and block size before the first block goes through. The two benchmark arguments
 * choose the oversampling factor and the number of channels.
 */
#include "bench/dsp/utilities/BenchCommon.h"
#include "dsp/utilities/PolyphaseIIROversamplerWrapper.h"
#include "framework/ProcessorDispatch.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
class PassThrough : public Ferrox::SpecializedAudioProcessor<double>
{
public:
    explicit PassThrough (float rate) : SpecializedAudioProcessor<double> (1, 1, rate) { }

    using SpecializedAudioProcessor<double>::processMono;
    // With equal pointers the output already holds the samples, and memcpy must not be given
    // overlapping ranges, so the in-place case is skipped.
    void processMono (const double* in, double* out, int n) override
    {
        if (in != out)
            std::memcpy (out, in, (std::size_t) n * sizeof (double));
    }
};

// The amplifier slot's round trip: up through two stages, a pass-through
// inner processor at 4 x 48 kHz, back down; mono or stereo (second
// argument: channels), 64-sample blocks.
void BM_OversamplerRoundTrip (benchmark::State& state)
{
    constexpr int blockSize = 64;
    const int factor = (int) state.range (0);
    Ferrox::Array<Ferrox::PolyphaseIIRPrototype<double>> prototypes;
    // Three prototypes match the largest factor registered below: 8 is three doublings, while 4
    // needs two and 2 needs one.
    prototypes.add ({ 0.01, 0.0, 8 });
    prototypes.add ({ 0.025, 0.0, 4 });
    prototypes.add ({ 0.05, 0.0, 2 });

    Ferrox::PolyphaseIIROversamplerWrapper<double, 1> oversampler (prototypes, (float) FerroxBench::sampleRate);
    oversampler.processors.add (new PassThrough ((float) FerroxBench::sampleRate * 8.0f));
    oversampler.processors.add (new PassThrough ((float) FerroxBench::sampleRate * 8.0f));
    oversampler.setOversamplingFactor (factor);
    oversampler.setBlockSize (blockSize);

    const bool stereo = state.range (1) == 2;
    std::vector<double> input (blockSize), output (blockSize), output2 (blockSize);
    // The block spans 63 x 0.05 = 3.15 rad, about half a sine, so repeating it joins near zero
    // without a large jump.
    for (int i = 0; i < blockSize; ++i)
        input[(std::size_t) i] = 0.5 * std::sin (0.05 * i);

    for (auto _ : state)
    {
        if (stereo)
            Ferrox::ProcessorDispatch::run<double> (oversampler, Ferrox::ChannelMode::Stereo, input.data(),
                input.data(), output.data(), output2.data(), blockSize);
        else
            Ferrox::ProcessorDispatch::run<double> (
                oversampler, Ferrox::ChannelMode::Mono, input.data(), nullptr, output.data(), nullptr, blockSize);
        benchmark::DoNotOptimize (output.data());
        // Makes the compiler treat memory as read and written here, so stores to the output
        // buffers cannot be dropped between iterations.
        benchmark::ClobberMemory();
    }
    FerroxBench::setRealTimeFactor (state, blockSize);
}
BENCHMARK (BM_OversamplerRoundTrip)->Args ({ 4, 1 })->Args ({ 2, 1 })->Args ({ 8, 1 })->Args ({ 4, 2 });
} // namespace
