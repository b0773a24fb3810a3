// Cabinet archives and the user's impulse-response files (the first byte
// chooses: an archive, a WAV or an AIFF file). Either the reader refuses, or
// the cabinet it gives plays a half-scale tone finite and bounded: what an
// archive gives stays within the level range the archive check allows, a
// file's response is normalised to a sum of magnitudes of 4.
#include "dsp/cabinet/CorvexCabinet.h"
#include "dsp/cabinet/RadialIR4DCabinetProcessor.h"
#include "dsp/cabinet/ResampleImpulseResponse.h"
#include "dsp/cabinet/Zenit.h"
#include "tests/dsp/cabinet/CabinetFixtures.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

using namespace FerroxFuzz;

namespace
{
constexpr float rate = 48000.0f;
constexpr int blockSize = 256;
constexpr int numSamples = 8192;

enum Kind
{
    archiveKind = 0,
    wavKind,
    aiffKind,
    numKinds
};

/** The peak of a half-scale 1 kHz tone through the processor; -1 when an
    output sample is not finite. */
template <typename Processor> float playTone (Processor& processor)
{
    static std::vector<float> input, output;
    input.resize (numSamples);
    output.resize (numSamples);
    for (int i = 0; i < numSamples; ++i)
        input[(std::size_t) i] = 0.5f * std::sin (2.0f * 3.14159265f * 1000.0f * (float) i / rate);
    float peak = 0.0f;
    for (int done = 0; done < numSamples; done += blockSize)
    {
        processor.dispatchMode0Float (input.data() + done, output.data() + done, blockSize);
        for (int i = done; i < done + blockSize; ++i)
        {
            if (!std::isfinite (output[(std::size_t) i]))
                return -1.0f;
            peak = std::max (peak, std::abs (output[(std::size_t) i]));
        }
    }
    return peak;
}

double sumOfMagnitudes (const float* samples, int length)
{
    double sum = 0.0;
    for (int i = 0; i < length; ++i)
    {
        FUZZ_CHECK (std::isfinite (samples[i]));
        sum += std::abs ((double) samples[i]);
    }
    return sum;
}

void checkArchive (const std::uint8_t* data, std::size_t size)
{
    Ferrox::HeapBlock<std::uint8_t> bytes (static_cast<std::int64_t> (size));
    if (size > 0)
        std::memcpy (bytes.getData(), data, size);
    Ferrox::ZipFile archive (bytes);
    const CorvexCabinet cabinet (archive);
    if (cabinet.getStatus().failed())
    {
        FUZZ_CHECK (!cabinet.getStatus().getMessage().isNullOrEmpty());
        return;
    }
    const auto* handler = cabinet.getIRHandler();
    FUZZ_CHECK (handler != nullptr && handler->isPlayable());
    const float irRate = handler->getIRSampleRate();
    FUZZ_CHECK (irRate >= Ferrox::minimumImpulseResponseRate && irRate <= Ferrox::maximumImpulseResponseRate);

    // As a cabinet slot takes it: from the transparent cabinet, so that its
    // render settings are read.
    Ferrox::RadialIR4DCabinetProcessor radial (
        CorvexCabinet::getTransparentCabinet().getIRHandler(), rate, 400.0f, 0.0f, 0.0f);
    radial.setBlockSize (blockSize);
    FUZZ_CHECK (radial.setIRHandler (handler));
    // The pad's centre, then its edge at the farthest distance and angle;
    // a new response fades in from the one before.
    double bound = 1.0;
    for (const float point : { 200.0f, 400.0f })
    {
        radial.setMicrophonePoint (point, 200.0f);
        radial.setZ (point == 400.0f ? 1.0f : 0.0f);
        radial.setW (point == 400.0f ? 1.0f : 0.0f);
        radial.updateMicPosition();
        const int length = radial.getRenderedLength();
        FUZZ_CHECK (length > 0 && length <= 10 * (int) rate);
        // Every response of the archive has an energy of at most 1e4 (+40 dB
        // over a unit impulse); a blend keeps it, a conversion to a rate up
        // to 16 times lower keeps the sum, which raises the energy as much.
        double energy = 0.0;
        for (int i = 0; i < length; ++i)
            energy += (double) radial.getRenderedResponse()[i] * radial.getRenderedResponse()[i];
        FUZZ_CHECK (energy <= 2.0 * 16.0 * 1e4);
        bound = std::max (bound, 0.5 * sumOfMagnitudes (radial.getRenderedResponse(), length) + 1e-3);
        const float peak = playTone (radial);
        FUZZ_CHECK (peak >= 0.0f);
        // The cabinet's filters and resonance overshoot a little.
        FUZZ_CHECK (peak <= bound * 1.25);
    }
}

void checkFile (int kind, const std::uint8_t* data, std::size_t size)
{
    const auto path = scratchFolder() / (kind == wavKind ? "response.wav" : "response.aiff");
    std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (data), (std::streamsize) size);
    using Player = Ferrox::Zenit<float, 1, 1>;
    const auto ir = Player::loadImpulseResponse (Ferrox::String (path.string()), rate);
    if (ir.empty())
        return;
    FUZZ_CHECK (ir.size() <= (std::size_t) (Player::maxSeconds * rate) + 1);
    const double sum = sumOfMagnitudes (ir.data(), (int) ir.size());
    // Normalised to 4, or the unit impulse when there was nothing to normalise.
    FUZZ_CHECK (std::abs (sum - 4.0) < 1e-3 || (sum == 1.0 && ir[0] == 1.0f));

    Ferrox::IRCabinetProcessor<float, 1> cabinet (rate);
    cabinet.disableHighPass();
    cabinet.disableLowPass();
    cabinet.setBlockSize (blockSize);
    cabinet.setConvolverFadeTime (0.0f);
    cabinet.setImpulseResponse (ir.data(), (int) ir.size());
    const float peak = playTone (cabinet);
    FUZZ_CHECK (peak >= 0.0f);
    FUZZ_CHECK (peak <= 0.5f * 4.0f * 1.01f);
}

std::string withKind (int kind, const std::vector<std::uint8_t>& bytes)
{
    return std::string (1, static_cast<char> (kind)) + std::string (bytes.begin(), bytes.end());
}

std::vector<unsigned char> pcm16 (const std::vector<float>& samples, bool bigEndian)
{
    std::vector<unsigned char> raw;
    for (const float x : samples)
    {
        const auto v = static_cast<std::uint16_t> (static_cast<std::int16_t> (std::lround (x * 32767.0f)));
        const unsigned char lo = (unsigned char) (v & 0xff), hi = (unsigned char) (v >> 8);
        raw.push_back (bigEndian ? hi : lo);
        raw.push_back (bigEndian ? lo : hi);
    }
    return raw;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int kind = data[0] % numKinds;
    if (kind == archiveKind)
        checkArchive (data + 1, size - 1);
    else
        checkFile (kind, data + 1, size - 1);
    return 0;
}

void FerroxFuzz::writeSeeds (Seeds& seeds)
{
    using namespace FerroxTest;
    seeds.add ("grid.zvk", withKind (archiveKind, completeGridArchive().build()));
    seeds.add ("grid-long.zvk", withKind (archiveKind, completeGridArchive (64).build()));
    for (const int irRate : { 44100, 96000 })
    {
        ZipBuilder zip;
        zip.addStored ("Config.json", bytesOf (gridConfig (8, irRate)));
        addGridEntries (zip);
        seeds.add ("grid-" + std::to_string (irRate) + ".zvk", withKind (archiveKind, zip.build()));
    }
    {
        ZipBuilder zip;
        zip.addStored ("Config.json",
            bytesOf (configJson ("{\"nc\":2,\"na\":2,\"nd\":2,\"nr\":2,\"ns\":8,\"sr\":48000}",
                "{\"R0\":1,\"R1\":2.5,\"R2\":3,\"R3\":4,\"R4\":5,\"RP\":6,\"RX\":0.5,\"C1\":7,\"L1\":8,\"L2\":9,"
                "\"L3\":10}",
                "{\"sdd\":true,\"zmin\":0.02,\"zmax\":1,\"rgl\":2,\"zgl\":12,\"wgl\":3}")));
        addGridEntries (zip);
        seeds.add ("grid-load-render.zvk", withKind (archiveKind, zip.build()));
    }

    std::vector<float> response (200);
    for (std::size_t i = 0; i < response.size(); ++i)
        response[i] = 0.8f * std::exp (-(float) i / 30.0f) * std::cos (0.3f * (float) i);
    seeds.add ("float-48k.wav", withKind (wavKind, floatWav (response)));
    seeds.add ("float-44k.wav", withKind (wavKind, floatWav (response, 44100)));
    seeds.add ("stereo-96k.wav", withKind (wavKind, floatWav (response, 96000, 2)));
    WavSpec spec;
    spec.sampleRate = 48000;
    seeds.add ("pcm16.wav", withKind (wavKind, makeWav (spec, pcm16 (response, false))));
    AiffSpec aiff;
    seeds.add ("pcm16-44k.aiff", withKind (aiffKind, makeAiff (aiff, pcm16 (response, true))));
}
