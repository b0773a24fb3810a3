/*
 * Times six effects separately, each at the rate it is meant to run at, on a one-second synthetic
 * input. The mono pedals go through a shared helper that sets the block size and loops the input.
 * The delay and the reverb are switched to stereo and use the stereo loop instead, while the
 * ten-band equaliser has a loop of its own because it needs two mono instances. In each case the
 * rate given to the processor has to match the one used for the input and the real-time factor.
 */
#include "bench/support/LoopedBlocks.h"
#include "framework/ProcessorDispatch.h"
#include "models/pedals/booster/AirisEffectsLiverkick.h"
#include "models/pedals/delay/FilteredPingPongDelayEffect.h"
#include "models/pedals/ge7/BossGE7.h"
#include "models/pedals/geq10/OskelVardenGEQ10.h"
#include "models/pedals/overdrive/MaxonApex.h"
#include "models/pedals/reverb/PlateReverb.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace Ferrox;

namespace
{
constexpr int blockSize = 64;

std::vector<double> guitarLikeInput (double rate)
{
    // Two partials and a slow swell, one second long.
    std::vector<double> x (static_cast<std::size_t> (rate));
    // The 110 Hz and 330 Hz partials complete whole cycles in one second, so they join smoothly
    // when the input repeats. The 1.3 Hz swell does not: it ends near 0.048 and restarts at 0, a
    // small step once per loop.
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double> (i) / rate;
        x[i] = 0.3 * std::sin (2.0 * std::numbers::pi * 110.0 * t) + 0.1 * std::sin (2.0 * std::numbers::pi * 330.0 * t)
            + 0.05 * std::sin (2.0 * std::numbers::pi * 1.3 * t);
    }
    return x;
}

/** Runs a mono processor on 64-sample blocks of a looping input. */
void runMono (benchmark::State& state, SpecializedAudioProcessor<double>& processor, double rate)
{
    processor.setBlockSize (blockSize);
    FerroxBench::processLoopedBlocks (state, processor, guitarLikeInput (rate), blockSize, rate);
}
} // namespace

// The overdrive runs in the four-times oversampled slot: 192 kHz at 48 kHz.
static void OverdriveAt192k (benchmark::State& state)
{
    MaxonApex pedal (String ("Overdrive"), 192000.0f);
    // Benchmark arguments are integers, so the setting is given in percent: 0, 50 and 100 become
    // 0.0, 0.5 and 1.0.
    pedal.setParameterValue (MaxonApex::overdrive, static_cast<float> (state.range (0)) / 100.0f);
    runMono (state, pedal, 192000.0);
}
BENCHMARK (OverdriveAt192k)->Arg (0)->Arg (50)->Arg (100);

static void SevenBandAt48k (benchmark::State& state)
{
    BossGE7 pedal (String ("GE-7"), 48000.0f);
    pedal.setParameterValue (1, 0.8f);
    runMono (state, pedal, 48000.0);
}
BENCHMARK (SevenBandAt48k);

static void BoosterAt48k (benchmark::State& state)
{
    AirisEffectsLiverkick pedal (String ("Booster"), 48000.0f);
    pedal.setParameterValue (AirisEffectsLiverkick::treble, 0.9f);
    runMono (state, pedal, 48000.0);
}
BENCHMARK (BoosterAt48k);

// The stereo slot runs one equaliser per channel.
static void TenBandStereoAt48k (benchmark::State& state)
{
    OskelVardenGEQ10 left (String ("Graphic Eq"), 48000.0f), right (String ("Graphic Eq"), 48000.0f);
    // Both channels get identical settings, so neither does different work because of its
    // parameters.
    for (auto* eq : { &left, &right })
    {
        eq->setParameterValue (3, 0.8f);
        eq->setParameterValue (OskelVardenGEQ10::subLows, 0.5f);
        eq->setParameterValue (OskelVardenGEQ10::highNotch, 0.5f);
        eq->setBlockSize (blockSize);
    }
    const auto input = guitarLikeInput (48000.0);
    std::vector<double> outLeft (blockSize), outRight (blockSize);
    std::size_t position = 0;
    for (auto _ : state)
    {
        // Both equalisers read the same input but write to separate buffers, and one iteration
        // covers both calls. The reported time is therefore that of a full stereo block.
        ProcessorDispatch::run<double> (
            left, ChannelMode::Mono, input.data() + position, nullptr, outLeft.data(), nullptr, blockSize);
        ProcessorDispatch::run<double> (
            right, ChannelMode::Mono, input.data() + position, nullptr, outRight.data(), nullptr, blockSize);
        benchmark::DoNotOptimize (outLeft.data());
        benchmark::DoNotOptimize (outRight.data());
        position += blockSize;
        // 48000 samples are exactly 750 blocks, so the wrap comes after the last full block and no
        // samples are skipped.
        if (position + blockSize > input.size())
            position = 0;
    }
    // The block counts as 64 samples, not 128, because the two channels play at the same time.
    FerroxBench::setRealTimeFactor (state, blockSize, 48000.0);
}
BENCHMARK (TenBandStereoAt48k);

static void DelayStereoAt48k (benchmark::State& state)
{
    FilteredPingPongDelayEffect<double, CompactElasticDelayLine> delay (
        String ("Digital Delay"), 1.0, 2000.0, 44100.0f);
    // Replaces the constructor's 44.1 kHz, so that the delay runs at the rate of the input
    // generated below.
    delay.setSampleRate (48000.0f);
    delay.setBlockSize (blockSize);
    // Stereo is selected before the run because the stereo loop supplies two channels.
    delay.setChannelMode (ChannelMode::Stereo);
    delay.setParameterValue (FilteredPingPongDelayEffect<double, CompactElasticDelayLine>::modulationDepth, 0.5f);
    delay.setParameterValue (FilteredPingPongDelayEffect<double, CompactElasticDelayLine>::modulationRate, 0.2f);
    FerroxBench::processLoopedStereoBlocks (state, delay, guitarLikeInput (48000.0), blockSize, 48000.0);
}
BENCHMARK (DelayStereoAt48k);

// Set as the module factory leaves it.
static void PlateReverbStereoAt48k (benchmark::State& state)
{
    PlateReverb reverb (String ("Digital Reverb"), 44100.0f);
    // As with the delay, the rate is changed from the constructor's 44.1 kHz before any audio is
    // processed, to agree with the 48 kHz input.
    reverb.setSampleRate (48000.0f);
    reverb.setBlockSize (blockSize);
    reverb.setChannelMode (ChannelMode::Stereo);
    reverb.setParameterValue (PlateReverb::earlyReflections, 0.05f);
    reverb.setParameterValue (PlateReverb::damping, 0.65f);
    reverb.setParameterValue (PlateReverb::density, 0.25f);
    reverb.setParameterValue (PlateReverb::modulationRate, 0.5f);
    FerroxBench::processLoopedStereoBlocks (state, reverb, guitarLikeInput (48000.0), blockSize, 48000.0);
}
BENCHMARK (PlateReverbStereoAt48k);
