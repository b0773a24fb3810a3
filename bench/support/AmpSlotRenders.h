#pragma once

// Fixed inputs for the render tools, and an amplifier played in the
// four-times oversampled slot, mono or as a stereo pair.

#include "bench/support/RenderFiles.h"
#include "framework/ProcessorDispatch.h"
#include "tests/dsp/utilities/TestSignals.h"
#include "tests/models/pedals/PedalRigs.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace FerroxBench
{

/** Plucks of four notes, half a second each, at the given peak (times
    inputNudge()). */
inline std::vector<double> plucks (float rate, double peak, int notesOffset = 0)
{
    const double notes[] = { 110.0, 165.0, 110.0, 220.0, 82.4, 330.0 };
    const int period = static_cast<int> (rate / 2.0f);
    std::vector<double> x;
    for (int k = 0; k < 4; ++k)
    {
        const auto one = FerroxTest::pluckedString (notes[(k + notesOffset) % 6], rate, period);
        x.insert (x.end(), one.begin(), one.end());
    }
    double top = 0.0;
    for (double v : x)
        top = std::max (top, std::fabs (v));
    for (auto& v : x)
        v *= peak / top * inputNudge();
    return x;
}

/** Renders two amplifiers made by make (rate) in the four-times slot at 48
    kHz in 64-sample blocks: mono (the first) or as a stereo pair, the right
    input the other plucks at half the peak. With moving, move (amp, t) runs
    on each before every block of the second half (t going 0 to 1 every 9600
    samples); a steady render plays its notes three times instead. The
    renders are name, or name L and name R. */
template <typename Amp, typename Make, typename Move>
void renderAmpSlot (
    Renders& renders, const std::string& name, Make&& make, Move&& move, double peak, bool stereo, bool moving)
{
    constexpr int blockSize = 64;
    constexpr float hostRate = 48000.0f;
    Ferrox::PolyphaseIIROversamplerWrapper<double, 1> slot (FerroxTest::oversamplerPrototypes(), hostRate);
    Amp* amps[2] = {};
    for (auto*& amp : amps)
    {
        std::unique_ptr<Amp> owned = make (hostRate * 4.0f);
        amp = owned.get();
        slot.processors.add (owned.release());
    }
    slot.setOversamplingFactor (4);
    slot.setBlockSize (blockSize);

    auto left = plucks (hostRate, peak);
    if (!moving)
        for (const auto once = left; left.size() < 3 * once.size();)
            left.insert (left.end(), once.begin(), once.end());
    auto right = plucks (hostRate, peak * 0.5, 1);
    right.resize (left.size());
    std::vector<double> outLeft (left.size()), outRight (left.size());
    const int n = static_cast<int> (left.size());
    for (int start = 0; start + blockSize <= n; start += blockSize)
    {
        if (moving && start > n / 2)
        {
            const float t = static_cast<float> (start % 9600) / 9600.0f;
            for (auto* amp : amps)
                move (*amp, t);
        }
        const auto at = static_cast<std::size_t> (start);
        if (stereo)
            Ferrox::ProcessorDispatch::run<double> (slot, Ferrox::ChannelMode::Stereo, left.data() + at,
                right.data() + at, outLeft.data() + at, outRight.data() + at, blockSize);
        else
            Ferrox::ProcessorDispatch::run<double> (
                slot, Ferrox::ChannelMode::Mono, left.data() + at, nullptr, outLeft.data() + at, nullptr, blockSize);
    }
    renders[name + (stereo ? " L" : "")] = outLeft;
    if (stereo)
        renders[name + " R"] = outRight;
}

/** The renders of one voicing of an amplifier: pickup, half and hot levels
    mono, half as a stereo pair (all with moves) and a steady case without
    them, named "<voicing> <level>[ stereo]"; only the one named wanted when
    that is not empty. render (name, peak, stereo, moving) makes one. */
template <typename Render> void renderLevels (const std::string& wanted, const std::string& voicing, Render&& render)
{
    struct Level
    {
        const char* name;
        double peak;
        bool stereo, moving;
    };
    static constexpr Level levels[] = {
        { "pickup", 0.02, false, true },
        { "half", 0.5, false, true },
        { "hot", 8.0, false, true },
        { "half", 0.5, true, true },
        { "steady", 0.3, false, false },
    };
    for (const auto& level : levels)
    {
        const std::string name = voicing + " " + level.name + (level.stereo ? " stereo" : "");
        if (wanted.empty() || wanted == name)
            render (name, level.peak, level.stereo, level.moving);
    }
}

} // namespace FerroxBench
