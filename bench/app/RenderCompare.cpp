// Renders fixed inputs through the second amplifier in the oversampled slot
// and through the whole audio callback (the default program in each routing),
// and compares two such renders: a check that a change to the processing
// moves its output by rounding only. Not a test: the reference render comes
// from another build.
//
//   ferrox_render_compare render <file> [narrow|wide|fused] [nudged]
//     (nudged: every input sample one unit in the last place larger, the
//     floor against which a change that moves output by rounding compares)
//   ferrox_render_compare compare <reference> <file>
//   ferrox_render_compare profile <part of a render's name>   (renders it only)
#include "app/CorvexAudioApplication.h"
#include "bench/support/StagedEnvironment.h"
#include "dsp/cabinet/ImpulseResponseRenderer.h"
#include "dsp/toolkit/solvers/LaneVector.h"
#include "framework/ProcessorDispatch.h"
#include "models/nightmare/DriftwoodPurpleNightmare.h"
#include "models/pedals/overdrive/MaxonApex.h"
#include "tests/dsp/utilities/TestSignals.h"
#include "tests/models/pedals/PedalRigs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <juce_events/juce_events.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Ferrox;

namespace
{
constexpr int blockSize = 64;
constexpr float hostRate = 48000.0f;

using Renders = std::map<std::string, std::vector<double>>;

/** Renders whose name holds this run; all when empty. */
std::string only;
/** Inputs one unit in the last place larger. */
bool nudged = false;

bool wanted (const std::string& name)
{
    return name.find (only) != std::string::npos;
}

/** Plucks of four notes, half a second each, at the given peak. */
std::vector<double> plucks (float rate, double peak, int notesOffset = 0)
{
    const double notes[] = { 110.0, 165.0, 110.0, 220.0, 82.4, 330.0 };
    const int period = static_cast<int> (rate / 2.0f);
    std::vector<double> x;
    for (int k = 0; k < 4; ++k)
    {
        const auto one = FerroxTest::pluckedString (notes[(k + notesOffset) % 6], rate, period);
        x.insert (x.end(), one.begin(), one.end());
    }
    const double top
        = *std::max_element (x.begin(), x.end(), [] (double a, double b) { return std::fabs (a) < std::fabs (b); });
    const double nudge = nudged ? 1.0 + std::ldexp (1.0, -52) : 1.0;
    for (auto& v : x)
        v *= peak / std::fabs (top) * nudge;
    return x;
}

struct Voicing
{
    const char* name;
    float channel, leadMode, boost;
};

const Voicing voicings[] = {
    { "lead1-boost", 1.0f, 1.0f, 1.0f },
    { "lead1", 1.0f, 1.0f, 0.0f },
    { "lead0-boost", 1.0f, 0.0f, 1.0f },
    { "lead0", 1.0f, 0.0f, 0.0f },
    { "clean", 0.0f, 1.0f, 0.0f },
    { "clean-boost", 0.0f, 1.0f, 1.0f },
};

std::unique_ptr<DriftwoodPurpleNightmare> makeAmp (const Voicing& v, float rate)
{
    auto amp = std::make_unique<DriftwoodPurpleNightmare> (String ("Driftwood Purple Nightmare"), 44100.0f);
    amp->setSampleRate (rate);
    amp->setParameterValue (1, v.channel);
    amp->setParameterValue (12, v.leadMode);
    amp->setParameterValue (2, v.boost);
    amp->setParameterValue (3, 0.7f);
    amp->reset();
    return amp;
}

/** The amplifier in the four-times slot, mono or as a stereo pair; in the
    second half the lead gain and the boost drive move every block. */
void renderSlot (Renders& renders, const Voicing& v, double peak, bool stereo)
{
    const std::string name
        = std::string ("slot ") + v.name + (peak < 0.1 ? " pickup" : " half") + (stereo ? " stereo" : "");
    if (!wanted (name))
        return;
    PolyphaseIIROversamplerWrapper<double, 1> slot (FerroxTest::oversamplerPrototypes(), hostRate);
    DriftwoodPurpleNightmare* amps[2] = {};
    for (int channel = 0; channel < 2; ++channel)
    {
        auto amp = makeAmp (v, hostRate * 4.0f);
        amps[channel] = amp.get();
        slot.processors.add (amp.release());
    }
    slot.setOversamplingFactor (4);
    slot.setBlockSize (blockSize);

    const auto left = plucks (hostRate, peak);
    const auto right = plucks (hostRate, peak * 0.5, 1);
    std::vector<double> outLeft (left.size()), outRight (left.size());
    const int n = static_cast<int> (left.size());
    for (int start = 0; start + blockSize <= n; start += blockSize)
    {
        if (start > n / 2)
        {
            const float t = static_cast<float> (start % 9600) / 9600.0f;
            for (auto* amp : amps)
            {
                amp->setParameterValue (13, 0.3f + 0.6f * t);
                amp->setParameterValue (3, 0.2f + 0.7f * t);
            }
        }
        const std::size_t at = static_cast<std::size_t> (start);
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

Renders renderAll()
{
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

bool write (const Renders& renders, const char* path)
{
    std::ofstream out (path, std::ios::binary);
    for (const auto& [name, samples] : renders)
    {
        const std::uint32_t nameLength = static_cast<std::uint32_t> (name.size());
        const std::uint64_t count = samples.size();
        out.write (reinterpret_cast<const char*> (&nameLength), sizeof nameLength);
        out.write (name.data(), nameLength);
        out.write (reinterpret_cast<const char*> (&count), sizeof count);
        out.write (
            reinterpret_cast<const char*> (samples.data()), static_cast<std::streamsize> (count * sizeof (double)));
    }
    return static_cast<bool> (out);
}

bool read (Renders& renders, const char* path)
{
    std::ifstream in (path, std::ios::binary);
    if (!in)
        return false;
    for (;;)
    {
        std::uint32_t nameLength = 0;
        if (!in.read (reinterpret_cast<char*> (&nameLength), sizeof nameLength))
            return true;
        std::string name (nameLength, ' ');
        std::uint64_t count = 0;
        in.read (name.data(), nameLength);
        in.read (reinterpret_cast<char*> (&count), sizeof count);
        std::vector<double> samples (count);
        if (!in.read (reinterpret_cast<char*> (samples.data()), static_cast<std::streamsize> (count * sizeof (double))))
            return false;
        renders[name] = std::move (samples);
    }
}

int compare (const char* referencePath, const char* path)
{
    Renders reference, other;
    if (!read (reference, referencePath) || !read (other, path))
    {
        std::fprintf (stderr, "cannot read the renders\n");
        return 2;
    }
    double worst = -400.0;
    std::printf ("%-34s %12s %12s %12s %10s\n", "render", "rms", "max diff", "dB re rms", "differing");
    for (const auto& [name, a] : reference)
    {
        const auto found = other.find (name);
        if (found == other.end() || found->second.size() != a.size())
        {
            std::printf ("%-34s missing or of another length\n", name.c_str());
            worst = 0.0;
            continue;
        }
        const auto& b = found->second;
        double sum = 0.0, maxDiff = 0.0;
        std::size_t differing = 0;
        bool finite = true;
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            sum += a[i] * a[i];
            finite = finite && std::isfinite (b[i]);
            const double d = std::fabs (a[i] - b[i]);
            differing += std::memcmp (&a[i], &b[i], sizeof (double)) != 0 ? 1 : 0;
            maxDiff = std::max (maxDiff, d);
        }
        const double rms = std::sqrt (sum / static_cast<double> (std::max<std::size_t> (1, a.size())));
        const double db = maxDiff > 0.0 ? 20.0 * std::log10 (maxDiff / rms) : -400.0;
        worst = std::max (worst, finite ? db : 0.0);
        std::printf ("%-34s %12.4g %12.4g %12.1f %10zu%s\n", name.c_str(), rms, maxDiff, db, differing,
            finite ? "" : " NOT FINITE");
    }
    std::printf ("worst: %.1f dB re rms\n", worst);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc >= 3 && std::strcmp (argv[1], "render") == 0)
    {
        nudged = argc == 5 && std::strcmp (argv[4], "nudged") == 0;
        if (argc >= 4)
            Lanes::limitKernels (std::strcmp (argv[3], "narrow") == 0 ? Lanes::Kernels::narrow
                    : std::strcmp (argv[3], "wide") == 0              ? Lanes::Kernels::wide
                                                                      : Lanes::Kernels::fused);
        FerroxBench::stagedEnvironment (FERROX_STAGED_DATA_DIR);
        const auto renders = renderAll();
        return write (renders, argv[2]) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp (argv[1], "profile") == 0)
    {
        only = argv[2];
        FerroxBench::stagedEnvironment (FERROX_STAGED_DATA_DIR);
        return renderAll().empty() ? 1 : 0;
    }
    if (argc == 4 && std::strcmp (argv[1], "compare") == 0)
        return compare (argv[2], argv[3]);
    std::fprintf (stderr,
        "usage: %s render <file> [narrow|wide|fused [nudged]] | compare <reference> <file> | profile <name>\n",
        argv[0]);
    return 2;
}
