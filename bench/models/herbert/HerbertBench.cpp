// The three-channel amplifier in the four-times oversampled amplifier slot at
// 48 kHz (mono, 64-sample blocks, a plucked string, channel 3), and each
// channel circuit alone at the slot's rate with its mean Newton iterations.
#include "bench/support/KernelChoice.h"
#include "bench/support/LoopedBlocks.h"
#include "models/herbert/DiezelHerbert.h"
#include "tests/dsp/utilities/TestSignals.h"
#include "tests/models/pedals/PedalRigs.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace Ferrox;
using Amp = DiezelHerbert;

namespace
{
constexpr int blockSize = 64;
constexpr float hostRate = 48000.0f;
constexpr float slotRate = hostRate * 4.0f;

/** A fresh pluck every half second. */
std::vector<double> plucks (float rate)
{
    // At 48 kHz a pluck is 24000 samples and at 192 kHz it is 96000, so the four copies last two
    // seconds at either rate.
    const int period = static_cast<int> (rate / 2.0f);
    const auto one = FerroxTest::pluckedString (110.0, rate, period);
    std::vector<double> x;
    for (int i = 0; i < 4; ++i)
        x.insert (x.end(), one.begin(), one.end());
    return x;
}

// Runs the whole amplifier inside the oversampling slot. The channel parameter takes 0.0, 0.5 and
// 1.0 for channels 1, 2 and 3.
void runAmp (benchmark::State& state, float channel)
{
    PolyphaseIIROversamplerWrapper<double, 1> slot (FerroxTest::oversamplerPrototypes(), hostRate);
    auto owned = std::make_unique<Amp> (String ("Zudod-Edovez"), 44100.0f);
    // The reference is taken before release() empties the owning pointer. It stays usable for as
    // long as the slot keeps the amplifier, and the parameter and counter calls below depend on
    // it.
    Amp& amp = *owned;
    // The amplifier runs inside the slot, so it needs the inner rate of 192 kHz in place of the
    // 44.1 kHz it was constructed with.
    amp.setSampleRate (slotRate);
    slot.processors.add (owned.release());
    slot.setOversamplingFactor (4);
    slot.setBlockSize (blockSize);
    amp.setParameterValue (Amp::channel, channel);
    amp.setParameterValue (Amp::circuitMode, 0.0f);

    auto& circuit = amp.getPreamp().getChannel3Circuit();
    // The circuit's counter is cumulative, so the starting value is subtracted to leave only the
    // iterations of the measured blocks.
    const auto before = circuit.getIterationCount();
    FerroxBench::processLoopedBlocks (state, slot, plucks (hostRate), blockSize, hostRate);
    // The circuit sees four samples for each host sample: 1000 benchmark iterations make 1000 x 64
    // x 4 = 256000 samples.
    const double samples = static_cast<double> (state.iterations()) * blockSize * 4.0;
    // The count is read from channel 3's circuit, so it describes the run only when that channel
    // is selected. The exact comparison works because the caller passes the literal 1.0f.
    if (channel == 1.0f)
        state.counters["iterations"] = static_cast<double> (circuit.getIterationCount() - before) / samples;
}

/** One circuit alone on the plucked string (through the input network), at
    the slot's rate. */
template <typename Circuit> void runCircuit (benchmark::State& state)
{
    auto circuit = std::make_unique<Circuit>();
    circuit->prepare (slotRate);
    DiezelHerbertInputFilter input (DiezelHerbertPreamp::inputSourceResistance, slotRate);
    auto x = plucks (slotRate);
    // The input network is applied to the entire signal before the timed loop, so its cost stays
    // out of the circuit's figure.
    for (auto& v : x)
        v = input.processSample (v);

    std::size_t position = 0;
    long long samples = 0;
    const auto before = circuit->getIterationCount();
    for (auto _ : state)
    {
        double sum = 0.0;
        // Adding up the outputs makes each result count, so the compiler cannot discard the calls.
        for (int i = 0; i < blockSize; ++i)
            sum += circuit->processSample (x[position + static_cast<std::size_t> (i)]);
        benchmark::DoNotOptimize (sum);
        position += blockSize;
        // The two seconds hold 384000 samples, exactly 6000 blocks, so the whole input is used
        // before it starts again.
        if (position + blockSize > x.size())
            position = 0;
        samples += blockSize;
    }
    FerroxBench::setRealTimeFactor (state, blockSize, slotRate);
    // Mean solver iterations per sample. The lower bound of 1 avoids a division by zero if no
    // block was run.
    state.counters["iterations"]
        = static_cast<double> (circuit->getIterationCount() - before) / static_cast<double> (std::max (1LL, samples));
}
} // namespace

static void HerbertWholeAmpChannel3 (benchmark::State& state)
{
    runAmp (state, 1.0f);
}
BENCHMARK (HerbertWholeAmpChannel3);

static void HerbertChannel1Circuit (benchmark::State& state)
{
    runCircuit<DiezelHerbertChannel1Circuit> (state);
}
BENCHMARK (HerbertChannel1Circuit);

static void HerbertChannel2Circuit (benchmark::State& state)
{
    runCircuit<DiezelHerbertChannel2Circuit> (state);
}
BENCHMARK (HerbertChannel2Circuit);

static void HerbertChannel3Circuit (benchmark::State& state)
{
    runCircuit<DiezelHerbertChannel3Circuit> (state);
}
BENCHMARK (HerbertChannel3Circuit);
