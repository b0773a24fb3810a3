// The amplifier as the chain runs it, in the four-times oversampler, with the
// module's defaults: sines and a plucked string at three host rates, and
// every knob swept without clicks.
#include "models/jcm800/MarshallJCM800HotModV2.h"
#include "tests/dsp/utilities/TestSignals.h"
#include "tests/models/pedals/PedalRigs.h"
#include "tests/support/KnobSweep.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace Ferrox;
using namespace FerroxTest;
using Amp = MarshallJCM800HotModV2;

namespace
{
constexpr int blockSize = 64;

PedalModel ampModel (bool hotMod)
{
    return { "Zara Zoraver", false, true,
        [hotMod] (float rate)
        {
            auto amp = std::make_unique<Amp> (String ("Zara Zoraver"), 44100.0f);
            amp->setSampleRate (rate);
            // The module's defaults.
            amp->setParameterValue (Amp::gain, 0.6f);
            amp->setParameterValue (Amp::volume, 0.25f);
            amp->setParameterValue (Amp::hotModGain, hotMod ? 1.0f : 0.0f);
            amp->setParameterValue (Amp::hotModDeep, hotMod ? 1.0f : 0.0f);
            return std::unique_ptr<ProgrammableSpecializedAudioProcessor<double>> (std::move (amp));
        },
        { Amp::status, Amp::hotModGain, Amp::hotModDeep, Amp::circuitMode } };
}

std::vector<double> halfScaleSine (double hz, float rate, int n)
{
    auto x = sine (static_cast<std::size_t> (n), hz / rate);
    for (auto& v : x)
        v *= 0.5;
    return x;
}

std::vector<double> play (PedalRig& rig, std::vector<double> x)
{
    std::vector<double> right (x.size());
    for (std::size_t start = 0; start < x.size(); start += blockSize)
        rig.process (x.data() + start, right.data() + start,
            static_cast<int> (std::min<std::size_t> (blockSize, x.size() - start)));
    return x;
}
} // namespace

TEST (JCM800Signals, SinesAndPluckAtEveryRateWithAndWithoutHotMod)
{
    for (bool hotMod : { false, true })
        for (float rate : { 44100.0f, 48000.0f, 96000.0f })
        {
            const int n = static_cast<int> (rate / 4.0f);
            const struct
            {
                const char* name;
                std::vector<double> samples;
            } signals[] = { { "1 kHz", halfScaleSine (1000.0, rate, n) }, { "110 Hz", halfScaleSine (110.0, rate, n) },
                { "pluck", pluckedString (110.0, rate, n) } };
            for (const auto& signal : signals)
            {
                SCOPED_TRACE (testing::Message() << signal.name << " at " << rate << ", Hot Mod " << hotMod);
                auto rig = makeRig (ampModel (hotMod), rate, blockSize);
                const auto y = play (rig, signal.samples);
                double peak = 0.0, energy = 0.0;
                for (double v : y)
                {
                    ASSERT_TRUE (std::isfinite (v));
                    peak = std::max (peak, std::abs (v));
                    energy += v * v;
                }
                EXPECT_LT (20.0 * std::log10 (peak), 20.0);
                EXPECT_GT (10.0 * std::log10 (energy / static_cast<double> (y.size())), -60.0);
            }
        }
}

// Swept at the model's own rate of 44.1 kHz, outside the oversampler, which
// would only smooth a click.
TEST (JCM800Signals, KnobSweepsDoNotClick)
{
    const float rate = 44100.0f;
    const int hold = static_cast<int> (rate / 10.0f);
    const auto input = halfScaleSine (220.0, rate, hold);
    const auto model = ampModel (false);
    for (int knob : { Amp::gain, Amp::bass, Amp::middle, Amp::treble, Amp::volume, Amp::presence })
    {
        auto amp = model.make (rate);
        amp->setBlockSize (blockSize);
        // The amp first settles on the tone (its coupling capacitors charge
        // within the first milliseconds of a loud note).
        const auto jumps = sweepKnob ([&] (float value) { amp->setParameterValue (knob, value); },
            [&] (double* samples, int n) { amp->dispatchMode0Double (samples, samples, n); }, input, blockSize, 3);
        EXPECT_LT (jumps.worst, 4.0 * jumps.steady) << amp->getParameter (knob).name.toStdString();
    }
}
