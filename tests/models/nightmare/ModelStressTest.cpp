#include "models/nightmare/DriftwoodPurpleNightmare.h"
#include "tests/models/common/AmpStress.h"

#include <gtest/gtest.h>

using namespace Ferrox;

// Two control threads, one moving the lead and power-amp knobs (13 to 23),
// one swapping speaker loads and the channel, while the audio thread plays.
TEST (NightmareModelStress, KnobsAndLoadsMoveWhileProcessing)
{
    DriftwoodPurpleNightmare amp (String ("Driftwood Purple Nightmare"), 44100.0f);
    amp.setSampleRate (176400.0f);
    FerroxTest::playWhileControlsMove (
        amp,
        [&] (int n)
        {
            for (int p = 13; p <= 23; ++p)
                amp.setParameterValue (p, static_cast<float> ((n + p) % 21) * 0.05f);
        },
        [&] (int n)
        {
            amp.setSpeakerLoad (SpeakerLoad::mix (SpeakerLoad::typical(), SpeakerLoad::transparent(), (n % 11) * 0.1));
            amp.setParameterValue (1, static_cast<float> ((n / 7) % 2));
            amp.setParameterValue (12, static_cast<float> ((n / 5) % 2));
            amp.setParameterValue (7 + n % 5, static_cast<float> (n % 9) / 8.0f);
        });
}

// MIDI bindings move the recomputing controls ("Channel", the lead tone stack
// and the power-amp controls) on the audio thread between its blocks, while
// a control thread moves them too and another swaps loads: the changes meet
// in the hand-over to whichever thread applies them.
TEST (NightmareModelStress, AudioThreadChangesMeetControlThreads)
{
    DriftwoodPurpleNightmare amp (String ("Driftwood Purple Nightmare"), 44100.0f);
    amp.setSampleRate (176400.0f);
    FerroxTest::playWhileControlsMove (
        amp,
        [&] (int n)
        {
            for (int p = 14; p <= 23; ++p)
                amp.setParameterValue (p, static_cast<float> ((n + p) % 21) * 0.05f);
        },
        [&] (int n)
        {
            amp.setSpeakerLoad (SpeakerLoad::mix (SpeakerLoad::typical(), SpeakerLoad::transparent(), (n % 11) * 0.1));
            amp.setParameterValue (1, static_cast<float> ((n / 3) % 2));
        },
        [&] (int block)
        {
            amp.setParameterValue (1, static_cast<float> ((block / 8) % 2));
            amp.setParameterValue (14 + block % 10, static_cast<float> (block % 9) / 8.0f);
        });
}
