// The amplifier as the chain runs it, in the four-times oversampler, with the
// module's defaults: sines and a plucked string at three host rates, and
// every knob swept without clicks.
#include "models/jcm800/MarshallJCM800HotModV2.h"
#include "tests/models/common/AmpKnobSweep.h"
#include "tests/models/pedals/PlayedSignals.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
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
            // The amp is always built at 44100 Hz, and setSampleRate then moves it to the rate the
            // caller asks for.
            auto amp = std::make_unique<Amp> (String ("Zara Zoraver"), 44100.0f);
            amp->setSampleRate (rate);
            // The module's defaults.
            amp->setParameterValue (Amp::gain, 0.6f);
            amp->setParameterValue (Amp::volume, 0.25f);
            // The two switches flip at 0.5, so 1.0 and 0.0 put them clearly on or clearly off.
            amp->setParameterValue (Amp::hotModGain, hotMod ? 1.0f : 0.0f);
            amp->setParameterValue (Amp::hotModDeep, hotMod ? 1.0f : 0.0f);
            // Naming the base pointer fixes the lambda's return type; returning amp as it stands
            // would make it a pointer to Amp.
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
            // A quarter of a second: 11025, 12000 and 24000 samples at the three rates.
            const int n = static_cast<int> (rate / 4.0f);
            SCOPED_TRACE (testing::Message() << rate << ", Hot Mod " << hotMod);
            expectSinesAndPluckWithinLevels (ampModel (hotMod), rate, n, blockSize);
        }
}

class JCM800KnobSweep : public testing::TestWithParam<std::tuple<int, float>>
{
};

TEST_P (JCM800KnobSweep, DoesNotClick)
{
    const auto& [knob, rate] = GetParam();
    // The temporary model lives until the call returns, so its factory stays valid for the whole
    // sweep. Hot Mod is off throughout.
    expectKnobSweepsQuiet (ampModel (false).make, knob, rate, "JCM800");
}

INSTANTIATE_TEST_SUITE_P (Knobs, JCM800KnobSweep,
    testing::Combine (testing::Values (Amp::gain, Amp::bass, Amp::middle, Amp::treble, Amp::volume, Amp::presence),
        testing::ValuesIn (ampSlotRates)),
    [] (const testing::TestParamInfo<std::tuple<int, float>>& info)
    {
        // Test names may hold only letters, digits and underscores. The cast to int drops the
        // decimal point that to_string would write for a float, so knob 1 at 44100 Hz becomes
        // 1_at_44100.
        return std::to_string (std::get<0> (info.param)) + "_at_"
            + std::to_string (static_cast<int> (std::get<1> (info.param)));
    });
