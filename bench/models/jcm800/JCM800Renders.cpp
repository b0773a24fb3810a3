// Renders fixed inputs through the amplifier in the four-times oversampled
// slot (the Hot Mod switches, pickup and hot levels, mono and as a stereo
// pair, with gain and volume moving in the second half; a steady case
// without moves for profiles), for comparing two builds
// (bench/support/RenderFiles.h). Not run by CI.
#include "bench/support/AmpSlotRenders.h"
#include "models/jcm800/MarshallJCM800HotModV2.h"

#include <memory>

using namespace Ferrox;
using Amp = MarshallJCM800HotModV2;

namespace
{
struct Voicing
{
    const char* name;
    float hotModGain, hotModDeep, circuitMode;
};

const Voicing voicings[] = {
    { "plain", 0.0f, 0.0f, 0.0f },
    { "hot-gain", 1.0f, 0.0f, 0.0f },
    { "hot-gain-deep", 1.0f, 1.0f, 0.0f },
    { "deep preamp-only", 0.0f, 1.0f, 0.5f },
};

void renderSlot (
    FerroxBench::Renders& renders, const std::string& name, const Voicing& v, double peak, bool stereo, bool moving)
{
    FerroxBench::renderAmpSlot<Amp> (
        renders, name,
        [&v] (float rate)
        {
            auto owned = std::make_unique<Amp> (String ("Zara Zoraver"), 44100.0f);
            owned->setSampleRate (rate);
            owned->setParameterValue (Amp::gain, 0.6f);
            owned->setParameterValue (Amp::volume, 0.25f);
            owned->setParameterValue (Amp::hotModGain, v.hotModGain);
            owned->setParameterValue (Amp::hotModDeep, v.hotModDeep);
            owned->setParameterValue (Amp::circuitMode, v.circuitMode);
            owned->reset();
            return owned;
        },
        [] (Amp& amp, float t)
        {
            amp.setParameterValue (Amp::gain, 0.2f + 0.75f * t);
            amp.setParameterValue (Amp::volume, 0.9f - 0.6f * t);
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
