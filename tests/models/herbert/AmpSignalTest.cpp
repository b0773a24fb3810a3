// The amplifier as the chain runs it, in the four-times oversampler, with the
// module's defaults: sines and a plucked string on each channel at three host
// rates, and every knob swept without clicks.
#include "models/herbert/DiezelHerbert.h"
#include "tests/models/common/AmpKnobSweep.h"
#include "tests/models/pedals/PlayedSignals.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace Ferrox;
using namespace FerroxTest;
using Amp = DiezelHerbert;

namespace
{
// The sines-and-pluck test hands this block size to its check; the knob sweeps don't use it.
constexpr int blockSize = 64;

/** The module's defaults, on channel 1, 2 or 3. */
std::unique_ptr<Amp> makeAmp (float rate, int channel)
{
    // Built at 44.1 kHz and then moved to the wanted rate, so each test also goes through the rate
    // change.
    auto amp = std::make_unique<Amp> (String ("Zudod-Edovez"), 44100.0f);
    amp->setSampleRate (rate);
    const std::pair<int, float> defaults[] = { { Amp::ch2Mode, 1.0f }, { Amp::midCutSwitch, 0.0f },
        { Amp::midCutIntensity, 0.0f }, { Amp::masterSelect, 0.0f }, { Amp::master1, 0.25f }, { Amp::master2, 0.25f } };
    for (const auto& [index, value] : defaults)
        amp->setParameterValue (index, value);
    // Channels 1, 2 and 3 become 0, 0.5 and 1 on the selector. A channel outside 1 to 3 would
    // leave the 0 to 1 range.
    amp->setParameterValue (Amp::channel, 0.5f * static_cast<float> (channel - 1));
    return amp;
}

PedalModel ampModel (int channel)
{
    // The factory captures the channel by value because it is called after this function has
    // returned. It widens the amp to the processor base class that the shared pedal checks work
    // on.
    return { "Zudod-Edovez", false, true,
        [channel] (float rate)
        { return std::unique_ptr<ProgrammableSpecializedAudioProcessor<double>> (makeAmp (rate, channel)); },
        { Amp::status, Amp::channel, Amp::ch2Mode, Amp::midCutSwitch, Amp::masterSelect, Amp::circuitMode } };
}

} // namespace

TEST (HerbertSignals, SinesAndPluckOnEveryChannelAtEveryRate)
{
    for (int channel : { 1, 2, 3 })
        for (float rate : { 44100.0f, 48000.0f, 96000.0f })
        {
            // A quarter of a second of samples at each rate: 11025, 12000 and 24000.
            const int n = static_cast<int> (rate / 4.0f);
            SCOPED_TRACE (testing::Message() << rate << " on channel " << channel);
            expectSinesAndPluckWithinLevels (ampModel (channel), rate, n, blockSize);
        }
}

//==============================================================================
/** A knob with the switches set before it is swept. */
struct Knob
{
    int parameter;
    int channel;
    std::vector<std::pair<int, float>> switches;
};

class HerbertKnobSweep : public testing::TestWithParam<std::tuple<Knob, float>>
{
};

TEST_P (HerbertKnobSweep, DoesNotClick)
{
    // Named, not bound: a lambda cannot capture a structured binding in every compiler.
    const Knob& knob = std::get<0> (GetParam());
    const float rate = std::get<1> (GetParam());
    // The callback builds a fresh amp at whatever rate it is given, so no sweep inherits state
    // from another knob's test.
    expectKnobSweepsQuiet (
        [&] (float r)
        {
            // The switches go in after the defaults and so override them. Master 2, for example,
            // needs the select at 1, while makeAmp leaves it at 0.
            auto amp = makeAmp (r, knob.channel);
            for (const auto& [index, value] : knob.switches)
                amp->setParameterValue (index, value);
            return amp;
        },
        knob.parameter, rate, "channel " + std::to_string (knob.channel));
}

// Twenty knobs, each at every slot rate. The mid-cut level is swept with its switch on because it
// has no effect with the switch off. The masters, presence and deep run on channel 3.
INSTANTIATE_TEST_SUITE_P (Knobs, HerbertKnobSweep,
    testing::Combine (testing::Values (Knob { Amp::ch1Volume, 1, {} }, Knob { Amp::ch1Bass, 1, {} },
                          Knob { Amp::ch1Mid, 1, {} }, Knob { Amp::ch1Treble, 1, {} }, Knob { Amp::ch2Gain, 2, {} },
                          Knob { Amp::ch2Bass, 2, {} }, Knob { Amp::ch2Mid, 2, {} }, Knob { Amp::ch2Treble, 2, {} },
                          Knob { Amp::ch2Volume, 2, {} }, Knob { Amp::ch3Gain, 3, {} }, Knob { Amp::ch3Bass, 3, {} },
                          Knob { Amp::ch3Mid, 3, {} }, Knob { Amp::ch3Treble, 3, {} }, Knob { Amp::ch3Volume, 3, {} },
                          Knob { Amp::midCutIntensity, 3, { { Amp::midCutSwitch, 1.0f } } },
                          Knob { Amp::midCutLevel, 3, { { Amp::midCutSwitch, 1.0f } } }, Knob { Amp::master1, 3, {} },
                          Knob { Amp::master2, 3, { { Amp::masterSelect, 1.0f } } }, Knob { Amp::presence, 3, {} },
                          Knob { Amp::deep, 3, {} }),
        testing::ValuesIn (ampSlotRates)),
    [] (const testing::TestParamInfo<std::tuple<Knob, float>>& info)
    {
        // GoogleTest wants unique names made of letters, digits and underscores, so the name joins
        // the parameter index to the rate as a whole number, as in "23_at_44100". Listing the same
        // knob twice would clash.
        return std::to_string (std::get<0> (info.param).parameter) + "_at_"
            + std::to_string (static_cast<int> (std::get<1> (info.param)));
    });
