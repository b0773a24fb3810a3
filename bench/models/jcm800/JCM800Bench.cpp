// The single-channel amplifier in the four-times oversampled amplifier slot
// at 48 kHz: mono, 64-sample blocks, a plucked string, the module's defaults.
#include "bench/support/KernelChoice.h"
#include "bench/support/LoopedBlocks.h"
#include "models/jcm800/MarshallJCM800HotModV2.h"
#include "tests/dsp/utilities/TestSignals.h"
#include "tests/models/pedals/PedalRigs.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace Ferrox;
using Amp = MarshallJCM800HotModV2;

namespace
{
constexpr int blockSize = 64;
constexpr float hostRate = 48000.0f;

/** A fresh pluck every half second. */
std::vector<double> plucks()
{
    // Half a second is 24000 samples, so the four plucks make 96000 samples, or 1500 whole blocks.
    const int period = static_cast<int> (hostRate / 2.0f);
    const auto one = FerroxTest::pluckedString (110.0, hostRate, period);
    std::vector<double> x;
    for (int i = 0; i < 4; ++i)
        x.insert (x.end(), one.begin(), one.end());
    return x;
}

// Builds a fresh amplifier in the slot for each run. Only circuitMode differs between the two
// benchmarks: 0.0 runs the whole amplifier, 0.5 the preamp alone.
void runAmp (benchmark::State& state, float circuitMode)
{
    PolyphaseIIROversamplerWrapper<double, 1> slot (FerroxTest::oversamplerPrototypes(), hostRate);
    auto owned = std::make_unique<Amp> (String ("Zara Zoraver"), 44100.0f);
    // Taken before release() hands the pointer to the slot; the settings and statistics below go
    // through this reference, so the slot must outlive its use.
    Amp& amp = *owned;
    amp.setSampleRate (hostRate * 4.0f);
    slot.processors.add (owned.release());
    slot.setOversamplingFactor (4);
    slot.setBlockSize (blockSize);
    // The module's defaults.
    amp.setParameterValue (Amp::gain, 0.6f);
    amp.setParameterValue (Amp::volume, 0.25f);
    amp.setParameterValue (Amp::hotModGain, 0.0f);
    amp.setParameterValue (Amp::hotModDeep, 0.0f);
    amp.setParameterValue (Amp::circuitMode, circuitMode);

    // Clearing after the parameters are set keeps anything counted during setup out of the mean.
    amp.getPreamp().clearStatistics();
    FerroxBench::processLoopedBlocks (state, slot, plucks(), blockSize, hostRate);
    const auto& preamp = amp.getPreamp();
    // The preamp counts its own samples, so no oversampling factor enters here. The lower bound of
    // 1 prevents a division by zero.
    state.counters["iterations"] = static_cast<double> (preamp.getIterations())
        / static_cast<double> (std::max<std::int64_t> (1, preamp.getSamples()));
}
} // namespace

static void JCM800WholeAmp (benchmark::State& state)
{
    runAmp (state, 0.0f);
}
BENCHMARK (JCM800WholeAmp);

static void JCM800PreampOnly (benchmark::State& state)
{
    runAmp (state, 0.5f);
}
BENCHMARK (JCM800PreampOnly);
