// The amplifier as the chain runs it, in the four-times oversampler: sines and
// a plucked string at three host rates on both channels and both lead modes,
// with and without the boost, and every knob swept without clicks.
#include "models/nightmare/DriftwoodPurpleNightmare.h"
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
using Amp = DriftwoodPurpleNightmare;

namespace
{
constexpr int blockSize = 64;

// Names without a value continue from the one before, so cleanVolume is 11, leadVolume is 17 and
// rumble is 22. A name inserted in the middle of a run shifts the rest of that run on to other
// parameters.
enum Parameter
{
    boostStatus = 2,
    boostGain = 3,
    boostTone = 4,
    boostVolume = 5,
    cleanGain = 7,
    cleanBass,
    cleanMid,
    cleanTreble,
    cleanVolume,
    leadGain = 13,
    leadBass,
    leadMid,
    leadTreble,
    leadVolume,
    masterSelect = 18,
    master1,
    master2,
    sharp,
    rumble
};

struct Voicing
{
    const char* name;
    float channel, leadMode, boost;
    float masterSelect = 0.0f;
};

// The knob sweeps below pick rows by position: 0 is clean, 4 is lead mode 1 and 5 is the same with
// boost. New rows belong at the end, or those indices must change too.
const Voicing voicings[] = {
    { "clean", 0.0f, 1.0f, 0.0f },
    { "clean boosted", 0.0f, 1.0f, 1.0f },
    { "lead mode 0", 1.0f, 0.0f, 0.0f },
    { "lead mode 0 boosted", 1.0f, 0.0f, 1.0f },
    { "lead mode 1", 1.0f, 1.0f, 0.0f },
    { "lead mode 1 boosted", 1.0f, 1.0f, 1.0f },
};

std::unique_ptr<Amp> makeAmp (const Voicing& v, float rate)
{
    auto amp = std::make_unique<Amp> (String ("Driftwood Purple Nightmare"), 44100.0f);
    // The amplifier is built at 44.1 kHz and then moved to the requested rate, so each test also
    // passes through the rate change before any parameter is set.
    amp->setSampleRate (rate);
    // The module's defaults, then the voicing.
    amp->setParameterValue (6, 1.0f);
    amp->setParameterValue (master1, 0.25f);
    amp->setParameterValue (master2, 0.25f);
    amp->setParameterValue (1, v.channel);
    amp->setParameterValue (12, v.leadMode);
    amp->setParameterValue (boostStatus, v.boost);
    amp->setParameterValue (masterSelect, v.masterSelect);
    return amp;
}

PedalModel ampModel (const Voicing& v)
{
    return { "Driftwood Purple Nightmare", false, true,
        [v] (float rate) { return std::unique_ptr<ProgrammableSpecializedAudioProcessor<double>> (makeAmp (v, rate)); },
        {} };
}

// GoogleTest does not accept spaces in test names, so "lead mode 1" becomes "lead_mode_1".
std::string nameOf (const testing::TestParamInfo<Voicing>& info)
{
    std::string name = info.param.name;
    std::replace (name.begin(), name.end(), ' ', '_');
    return name;
}
} // namespace

class NightmareSignals : public testing::TestWithParam<Voicing>
{
};

TEST_P (NightmareSignals, SinesAndPluckAtEveryRate)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        // An eighth of a second of samples at whichever rate: 5512 at 44.1 kHz, after truncation,
        // and 12000 at 96 kHz.
        const int n = static_cast<int> (rate / 8.0f);
        SCOPED_TRACE (testing::Message() << rate);
        expectSinesAndPluckWithinLevels (ampModel (GetParam()), rate, n, blockSize);
    }
}

INSTANTIATE_TEST_SUITE_P (Voicings, NightmareSignals, testing::ValuesIn (voicings), nameOf);

//==============================================================================
struct Knob
{
    int parameter;
    Voicing voicing;
};

class NightmareKnobSweep : public testing::TestWithParam<std::tuple<Knob, float>>
{
};

TEST_P (NightmareKnobSweep, DoesNotClick)
{
    // Named, not bound: a lambda cannot capture a structured binding in every compiler.
    const Knob& knob = std::get<0> (GetParam());
    const float rate = std::get<1> (GetParam());
    expectKnobSweepsQuiet (
        [&] (float r) { return makeAmp (knob.voicing, r); }, knob.parameter, rate, knob.voicing.name);
}

// Each knob is paired with a voicing that selects its section: the boost knobs need boost at 1,
// the clean knobs channel 0 and the lead knobs channel 1. No row of the table has masterSelect at
// 1, so the master2 case builds its own voicing.
INSTANTIATE_TEST_SUITE_P (Knobs, NightmareKnobSweep,
    testing::Combine (
        testing::Values (Knob { boostGain, voicings[5] }, Knob { boostTone, voicings[5] },
            Knob { boostVolume, voicings[5] }, Knob { cleanGain, voicings[0] }, Knob { cleanBass, voicings[0] },
            Knob { cleanMid, voicings[0] }, Knob { cleanTreble, voicings[0] }, Knob { cleanVolume, voicings[0] },
            Knob { leadGain, voicings[4] }, Knob { leadBass, voicings[4] }, Knob { leadMid, voicings[4] },
            Knob { leadTreble, voicings[4] }, Knob { leadVolume, voicings[4] }, Knob { master1, voicings[4] },
            Knob { master2, { "lead mode 1 on master 2", 1.0f, 1.0f, 0.0f, 1.0f } }, Knob { sharp, voicings[4] },
            Knob { rumble, voicings[4] }),
        testing::ValuesIn (ampSlotRates)),
    [] (const testing::TestParamInfo<std::tuple<Knob, float>>& info)
    {
        // The name joins parameter index and rate, so leadGain at 96 kHz would read 13_at_96000.
        // Listing one parameter twice would give duplicate names, which GoogleTest rejects.
        return std::to_string (std::get<0> (info.param).parameter) + "_at_"
            + std::to_string (static_cast<int> (std::get<1> (info.param)));
    });
