// Renders fixed inputs through the three-channel amplifier in the four-times
// oversampled slot (each channel, pickup and hot levels, mono and as a stereo
// pair, with the channel's gain and volume moving in the second half; a
// steady case without moves for profiles), for comparing two builds
// (bench/support/RenderFiles.h). Not run by CI.
#include "bench/support/AmpSlotRenders.h"
#include "models/herbert/DiezelHerbert.h"

#include <memory>

using namespace Ferrox;
using Amp = DiezelHerbert;

namespace
{
struct Voicing
{
    const char* name;
    float channel, mode;
    int gain, volume;
};

const Voicing voicings[] = {
    { "ch1", 0.0f, 0.0f, Amp::ch1Volume, Amp::ch1Volume },
    { "ch2", 0.5f, 0.0f, Amp::ch2Gain, Amp::ch2Volume },
    { "ch2-mode", 0.5f, 1.0f, Amp::ch2Gain, Amp::ch2Volume },
    { "ch3", 1.0f, 0.0f, Amp::ch3Gain, Amp::ch3Volume },
};

void renderSlot (
    FerroxBench::Renders& renders, const std::string& name, const Voicing& v, double peak, bool stereo, bool moving)
{
    FerroxBench::renderAmpSlot<Amp> (
        renders, name,
        [&v] (float rate)
        {
            auto owned = std::make_unique<Amp> (String ("Zudod-Edovez"), 44100.0f);
            owned->setSampleRate (rate);
            owned->setParameterValue (Amp::channel, v.channel);
            owned->setParameterValue (Amp::ch2Mode, v.mode);
            owned->setParameterValue (Amp::circuitMode, 0.0f);
            owned->reset();
            return owned;
        },
        [&v] (Amp& amp, float t)
        {
            amp.setParameterValue (v.gain, 0.2f + 0.7f * t);
            if (v.volume != v.gain)
                amp.setParameterValue (v.volume, 0.9f - 0.6f * t);
        },
        peak, stereo, moving);
}

FerroxBench::Renders renderAll (const std::string& wanted)
{
    FerroxBench::Renders renders;
    for (const auto& v : voicings)
        FerroxBench::renderLevels (wanted, v.name,
            [&] (const std::string& name, double peak, bool stereo, bool moving)
            { renderSlot (renders, name, v, peak, stereo, moving); });
    return renders;
}
} // namespace

int main (int argc, char** argv)
{
    return FerroxBench::renderToolMain (argc, argv, renderAll);
}
