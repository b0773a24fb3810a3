// Renders fixed inputs through the second amplifier in the oversampled slot,
// the overdrive and the whole audio callback (the default program in each
// routing), for comparing two builds (bench/support/RenderFiles.h; profile
// takes a part of a render's name). Not run by CI.
#include "app/CorvexAudioApplication.h"
#include "bench/support/AmpSlotRenders.h"
#include "bench/support/NightmareVoicing.h"
#include "bench/support/StagedEnvironment.h"
#include "dsp/cabinet/ImpulseResponseRenderer.h"
#include "dsp/toolkit/solvers/LaneVector.h"
#include "models/nightmare/DriftwoodPurpleNightmare.h"
#include "models/pedals/overdrive/MaxonApex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <juce_events/juce_events.h>
#include <memory>
#include <string>
#include <vector>

using namespace Ferrox;

namespace
{
constexpr int blockSize = 64;
constexpr float hostRate = 48000.0f;

using FerroxBench::plucks;
using FerroxBench::Renders;

/** Renders whose name holds this run; all when empty. */
std::string only;

bool wanted (const std::string& name)
{
    return name.find (only) != std::string::npos;
}

struct Voicing
{
    const char* name;
    FerroxBench::NightmareVoicing settings;
};

const Voicing voicings[] = {
    { "lead1-boost", { 1.0f, 1.0f, 1.0f } },
    { "lead1", { 1.0f, 1.0f, 0.0f } },
    { "lead0-boost", { 1.0f, 0.0f, 1.0f } },
    { "lead0", { 1.0f, 0.0f, 0.0f } },
    { "clean", { 0.0f, 1.0f, 0.0f } },
    { "clean-boost", { 0.0f, 1.0f, 1.0f } },
};

std::unique_ptr<DriftwoodPurpleNightmare> makeAmp (const Voicing& v, float rate)
{
    return FerroxBench::makeNightmare (v.settings, rate, 0.7f);
}

/** The amplifier in the four-times slot, mono or as a stereo pair; in the
    second half the lead gain and the boost drive move every block. */
void renderSlot (Renders& renders, const Voicing& v, double peak, bool stereo)
{
    const std::string name
        = std::string ("slot ") + v.name + (peak < 0.1 ? " pickup" : " half") + (stereo ? " stereo" : "");
    if (!wanted (name))
        return;
    FerroxBench::renderAmpSlot<DriftwoodPurpleNightmare> (
        renders, name, [&v] (float rate) { return makeAmp (v, rate); },
        [] (DriftwoodPurpleNightmare& amp, float t)
        {
            amp.setParameterValue (13, 0.3f + 0.6f * t);
            amp.setParameterValue (3, 0.2f + 0.7f * t);
        },
        peak, stereo, true);
}

/** The overdrive pedal, whose clipper the boost shares, at the host rate. */
void renderOverdrive (Renders& renders, double peak)
{
    const std::string name = std::string ("overdrive") + (peak < 0.1 ? " pickup" : " half");
    if (!wanted (name))
        return;
    MaxonApex pedal (String ("overdrive"), hostRate);
    pedal.setParameterValue (MaxonApex::overdrive, 0.7f);
    pedal.setBlockSize (blockSize);
    const auto input = plucks (hostRate, peak);
    std::vector<double> output (input.size());
    for (std::size_t start = 0; start + blockSize <= input.size(); start += blockSize)
        ProcessorDispatch::run<double> (
            pedal, ChannelMode::Mono, input.data() + start, nullptr, output.data() + start, nullptr, blockSize);
    renders[name] = output;
}

/** The default program through the host callback, offline (the cabinets'
    renders waited for), in one routing. */
void renderCallback (Renders& renders, const char* routing)
{
    const std::string name = std::string ("callback ") + (routing != nullptr ? routing : "as shipped");
    if (!wanted (name))
        return;
    const juce::ScopedJuceInitialiser_GUI juce;
    auto app = std::make_unique<CorvexAudioApplication>();
    app->setNonRealtime (true);
    app->setPlayConfigDetails (2, 2, hostRate, blockSize);
    app->prepareToPlay (hostRate, blockSize);
    if (routing != nullptr)
        app->setMetadataValue (String ("Routing"), Variant (String (routing)));

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    buffer.clear();
    app->processBlock (buffer, midi);
    ImpulseResponseRenderer::getShared().waitUntilIdle();

    const auto left = plucks (hostRate, 0.3);
    const auto right = plucks (hostRate, 0.15, 1);
    const int n = static_cast<int> (left.size());
    std::vector<double> outLeft, outRight;
    for (int start = 0; start + blockSize <= n; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, static_cast<float> (left[static_cast<std::size_t> (start + i)]));
            buffer.setSample (1, i, static_cast<float> (right[static_cast<std::size_t> (start + i)]));
        }
        app->processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            outLeft.push_back (buffer.getSample (0, i));
            outRight.push_back (buffer.getSample (1, i));
        }
    }
    app.reset();
    renders[name + " L"] = outLeft;
    renders[name + " R"] = outRight;
}

Renders renderAll (const std::string& part)
{
    only = part;
    FerroxBench::stagedEnvironment (FERROX_STAGED_DATA_DIR);
    Renders renders;
    for (const auto& v : voicings)
        for (double peak : { 0.02, 0.5 })
            renderSlot (renders, v, peak, false);
    for (const auto& v : voicings)
        renderSlot (renders, v, 0.5, true);
    for (double peak : { 0.02, 0.5 })
        renderOverdrive (renders, peak);
    for (const char* routing : { static_cast<const char*> (nullptr), "Stereo", "Mono/Stereo" })
        renderCallback (renders, routing);
    return renders;
}

} // namespace

int main (int argc, char** argv)
{
    return FerroxBench::renderToolMain (argc, argv, renderAll);
}
