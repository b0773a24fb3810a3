// The amplifier as the chain runs it, in the four-times oversampler, with the
// module's defaults: sines and a plucked string at three host rates, and
// every knob swept without clicks.
#include "models/jcm800/MarshallJCM800HotModV2.h"
#include "tests/models/pedals/PlayedSignals.h"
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

} // namespace

TEST (JCM800Signals, SinesAndPluckAtEveryRateWithAndWithoutHotMod)
{
    for (bool hotMod : { false, true })
        for (float rate : { 44100.0f, 48000.0f, 96000.0f })
        {
            const int n = static_cast<int> (rate / 4.0f);
            SCOPED_TRACE (testing::Message() << rate << ", Hot Mod " << hotMod);
            expectSinesAndPluckWithinLevels (ampModel (hotMod), rate, n, blockSize);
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
