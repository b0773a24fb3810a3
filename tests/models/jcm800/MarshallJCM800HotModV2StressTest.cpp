#include "models/jcm800/MarshallJCM800HotModV2.h"
#include "tests/models/common/AmpStress.h"

#include <gtest/gtest.h>

using namespace Ferrox;
using Amp = MarshallJCM800HotModV2;

// Two control threads, one moving every knob and switch, one swapping
// speaker loads, while the audio thread processes.
TEST (JCM800ModelStress, KnobsAndLoadsMoveWhileProcessing)
{
    Amp amp (String ("Zara Zoraver"), 44100.0f);
    amp.setSampleRate (176400.0f);
    FerroxTest::playWhileControlsMove (
        amp,
        [&] (int n)
        {
            for (int p = Amp::gain; p <= Amp::hotModDeep; ++p)
                amp.setParameterValue (p, static_cast<float> ((n + p) % 21) * 0.05f);
        },
        [&] (int n)
        {
            amp.setSpeakerLoad (SpeakerLoad::mix (SpeakerLoad::typical(), SpeakerLoad::transparent(), (n % 11) * 0.1));
            amp.setParameterValue (Amp::presence, static_cast<float> (n % 3) * 0.5f);
        });
}
