// Renders fixed inputs through the amplifier in the four-times oversampled
// slot (the Hot Mod switches, pickup and hot levels, mono and as a stereo
// pair, with gain and volume moving in the second half; a steady case
// without moves for profiles), for comparing two builds
// (bench/support/RenderFiles.h). Not run by CI.
#include "bench/support/RenderFiles.h"
#include "framework/ProcessorDispatch.h"
#include "models/jcm800/MarshallJCM800HotModV2.h"
#include "tests/dsp/utilities/TestSignals.h"
#include "tests/models/pedals/PedalRigs.h"

#include <memory>

using namespace Ferrox;
using Amp = MarshallJCM800HotModV2;

namespace
{
constexpr int blockSize = 64;
constexpr float hostRate = 48000.0f;

/** Plucks of four notes, half a second each, at the given peak. */
std::vector<double> plucks (double peak, int notesOffset)
{
    const double notes[] = { 110.0, 165.0, 110.0, 220.0, 82.4, 330.0 };
    const int period = static_cast<int> (hostRate / 2.0f);
    std::vector<double> x;
    for (int k = 0; k < 4; ++k)
    {
        const auto one = FerroxTest::pluckedString (notes[(k + notesOffset) % 6], hostRate, period);
        x.insert (x.end(), one.begin(), one.end());
    }
    double top = 0.0;
    for (double v : x)
        top = std::max (top, std::fabs (v));
    for (auto& v : x)
        v *= peak / top * FerroxBench::inputNudge();
    return x;
}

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

void renderSlot (FerroxBench::Renders& renders, const std::string& wanted, const Voicing& v, double peak,
    const char* level, bool stereo, bool moving = true)
{
    const std::string name = std::string (v.name) + " " + level + (stereo ? " stereo" : "");
    if (!wanted.empty() && wanted != name)
        return;
    PolyphaseIIROversamplerWrapper<double, 1> slot (FerroxTest::oversamplerPrototypes(), hostRate);
    Amp* amps[2] = {};
    for (auto*& amp : amps)
    {
        auto owned = std::make_unique<Amp> (String ("Zara Zoraver"), 44100.0f);
        owned->setSampleRate (hostRate * 4.0f);
        owned->setParameterValue (Amp::gain, 0.6f);
        owned->setParameterValue (Amp::volume, 0.25f);
        owned->setParameterValue (Amp::hotModGain, v.hotModGain);
        owned->setParameterValue (Amp::hotModDeep, v.hotModDeep);
        owned->setParameterValue (Amp::circuitMode, v.circuitMode);
        owned->reset();
        amp = owned.get();
        slot.processors.add (owned.release());
    }
    slot.setOversamplingFactor (4);
    slot.setBlockSize (blockSize);

    // The steady case plays its notes three times.
    auto left = plucks (peak, 0);
    if (!moving)
        for (const auto once = left; left.size() < 3 * once.size();)
            left.insert (left.end(), once.begin(), once.end());
    auto right = plucks (peak * 0.5, 1);
    right.resize (left.size());
    std::vector<double> outLeft (left.size()), outRight (left.size());
    const int n = static_cast<int> (left.size());
    for (int start = 0; start + blockSize <= n; start += blockSize)
    {
        if (moving && start > n / 2)
        {
            const float t = static_cast<float> (start % 9600) / 9600.0f;
            for (auto* amp : amps)
            {
                amp->setParameterValue (Amp::gain, 0.2f + 0.75f * t);
                amp->setParameterValue (Amp::volume, 0.9f - 0.6f * t);
            }
        }
        const auto at = static_cast<std::size_t> (start);
        if (stereo)
            ProcessorDispatch::run<double> (slot, ChannelMode::Stereo, left.data() + at, right.data() + at,
                outLeft.data() + at, outRight.data() + at, blockSize);
        else
            ProcessorDispatch::run<double> (
                slot, ChannelMode::Mono, left.data() + at, nullptr, outLeft.data() + at, nullptr, blockSize);
    }
    renders[name + (stereo ? " L" : "")] = outLeft;
    if (stereo)
        renders[name + " R"] = outRight;
}

FerroxBench::Renders renderAll (const std::string& wanted)
{
    FerroxBench::Renders renders;
    for (const auto& v : voicings)
    {
        renderSlot (renders, wanted, v, 0.02, "pickup", false);
        renderSlot (renders, wanted, v, 0.5, "half", false);
        renderSlot (renders, wanted, v, 8.0, "hot", false);
        renderSlot (renders, wanted, v, 0.5, "half", true);
        renderSlot (renders, wanted, v, 0.3, "steady", false, false);
    }
    return renders;
}
} // namespace

int main (int argc, char** argv)
{
    return FerroxBench::renderToolMain (argc, argv, renderAll);
}
