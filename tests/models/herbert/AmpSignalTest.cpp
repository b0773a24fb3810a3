// The amplifier as the chain runs it, in the four-times oversampler, with the
// module's defaults: sines and a plucked string on each channel at three host
// rates, and every knob swept without clicks.
#include "models/herbert/DiezelHerbert.h"
#include "tests/models/pedals/PlayedSignals.h"
#include "tests/support/KnobSweep.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

using namespace Ferrox;
using namespace FerroxTest;
using Amp = DiezelHerbert;

namespace
{
constexpr int blockSize = 64;

/** The module's defaults, on channel 1, 2 or 3. */
std::unique_ptr<Amp> makeAmp (float rate, int channel)
{
    auto amp = std::make_unique<Amp> (String ("Zudod-Edovez"), 44100.0f);
    amp->setSampleRate (rate);
    const std::pair<int, float> defaults[] = { { Amp::ch2Mode, 1.0f }, { Amp::midCutSwitch, 0.0f },
        { Amp::midCutIntensity, 0.0f }, { Amp::masterSelect, 0.0f }, { Amp::master1, 0.25f }, { Amp::master2, 0.25f } };
    for (const auto& [index, value] : defaults)
        amp->setParameterValue (index, value);
    amp->setParameterValue (Amp::channel, 0.5f * static_cast<float> (channel - 1));
    return amp;
}

PedalModel ampModel (int channel)
{
    return { "Zudod-Edovez", false, true,
        [channel] (float rate)
        { return std::unique_ptr<ProgrammableSpecializedAudioProcessor<double>> (makeAmp (rate, channel)); },
        { Amp::status, Amp::channel, Amp::ch2Mode, Amp::midCutSwitch, Amp::masterSelect, Amp::circuitMode } };
}

/** Sweeps each knob at the model's own rate of 44.1 kHz, outside the
    oversampler, which would only smooth a click; the switches set first. */
void expectNoClicks (
    int channel, std::initializer_list<std::pair<int, float>> switches, std::initializer_list<int> knobs)
{
    const float rate = 44100.0f;
    const auto input = halfScaleSine (220.0, rate, static_cast<int> (rate / 10.0f));
    for (int knob : knobs)
    {
        auto amp = makeAmp (rate, channel);
        for (const auto& [index, value] : switches)
            amp->setParameterValue (index, value);
        amp->setBlockSize (blockSize);
        // The amp first settles on the tone (its coupling capacitors charge
        // within the first milliseconds of a loud note).
        const auto jumps = sweepKnob ([&] (float value) { amp->setParameterValue (knob, value); },
            [&] (double* samples, int n) { amp->dispatchMode0Double (samples, samples, n); }, input, blockSize, 3);
        EXPECT_LT (jumps.worst, 4.0 * jumps.steady)
            << "channel " << channel << ", " << amp->getParameter (knob).name.toStdString();
    }
}
} // namespace

TEST (HerbertSignals, SinesAndPluckOnEveryChannelAtEveryRate)
{
    for (int channel : { 1, 2, 3 })
        for (float rate : { 44100.0f, 48000.0f, 96000.0f })
        {
            const int n = static_cast<int> (rate / 4.0f);
            SCOPED_TRACE (testing::Message() << rate << " on channel " << channel);
            expectSinesAndPluckWithinLevels (ampModel (channel), rate, n, blockSize);
        }
}

TEST (HerbertSignals, ChannelOneKnobsDoNotClick)
{
    expectNoClicks (1, {}, { Amp::ch1Volume, Amp::ch1Bass, Amp::ch1Mid, Amp::ch1Treble });
}

TEST (HerbertSignals, ChannelTwoKnobsDoNotClick)
{
    expectNoClicks (2, {}, { Amp::ch2Gain, Amp::ch2Bass, Amp::ch2Mid, Amp::ch2Treble, Amp::ch2Volume });
}

TEST (HerbertSignals, ChannelThreeKnobsDoNotClick)
{
    expectNoClicks (3, {}, { Amp::ch3Gain, Amp::ch3Bass, Amp::ch3Mid, Amp::ch3Treble, Amp::ch3Volume });
}

TEST (HerbertSignals, MidCutMastersAndPowerStageKnobsDoNotClick)
{
    expectNoClicks (3, { { Amp::midCutSwitch, 1.0f } }, { Amp::midCutIntensity, Amp::midCutLevel });
    expectNoClicks (3, {}, { Amp::master1, Amp::presence, Amp::deep });
    expectNoClicks (3, { { Amp::masterSelect, 1.0f } }, { Amp::master2 });
}
