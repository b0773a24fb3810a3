#pragma once

#include "tests/core/ZipBuilder.h"
#include "tests/dsp/utilities/AudioFileFixtures.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace FerroxTest
{

/** A mono 32-bit float WAV file of the samples. */
inline std::vector<std::uint8_t> floatWav (const std::vector<float>& samples, int sampleRate = 48000, int channels = 1)
{
    WavSpec spec;
    spec.format = 3;
    spec.bits = 32;
    spec.channels = channels;
    spec.sampleRate = sampleRate;
    std::vector<unsigned char> raw (samples.size() * sizeof (float));
    if (!raw.empty())
        std::memcpy (raw.data(), samples.data(), raw.size());
    return makeWav (spec, raw);
}

inline std::vector<std::uint8_t> bytesOf (const std::string& text)
{
    return std::vector<std::uint8_t> (text.begin(), text.end());
}

/** The name of a grid point's entry: distance digits at 3-4, angular letter
    at 7, radial digits at 8-9, angle digits at 12-13. */
inline std::string irName (int radial, char angularLetter, int distance, int angle)
{
    char name[32];
    std::snprintf (name, sizeof (name), "PZZ%02dXY%c%02dWA%02dx.wav", distance, angularLetter, radial, angle);
    return name;
}

inline std::string configJson (
    const std::string& irs, const std::string& load = "{\"R0\":1}", const std::string& render = "{\"sdd\":false}")
{
    return "{\"IRs\":" + irs + ",\"Load\":" + load + ",\"Render\":" + render + "}";
}

/** Adds the entries of a complete 2 x 2 x 2 x 2 grid (the last one left out
    when asked); each response starts with a value naming its point:
    1 + radial + 2 angular + 4 distance + 8 angle. */
inline void addGridEntries (ZipBuilder& zip, int length = 8, bool withLastPoint = true)
{
    for (int c = 0; c < 2; ++c)
        for (int a = 0; a < (c == 0 ? 1 : 2); ++a)
            for (int d = 0; d < 2; ++d)
                for (int w = 0; w < 2; ++w)
                {
                    if (!withLastPoint && c == 1 && a == 1 && d == 1 && w == 1)
                        continue;
                    std::vector<float> ir ((std::size_t) length, 0.0f);
                    ir[0] = (float) (1 + c + 2 * a + 4 * d + 8 * w);
                    zip.addDeflated (irName (c, a == 0 ? 'R' : 'L', d, w), floatWav (ir));
                }
}

inline std::string gridConfig (int length = 8, int rate = 48000)
{
    return configJson ("{\"nc\":2,\"na\":2,\"nd\":2,\"nr\":2,\"ns\":" + std::to_string (length)
        + ",\"sr\":" + std::to_string (rate) + "}");
}

/** A small valid cabinet archive. */
inline ZipBuilder completeGridArchive (int length = 8)
{
    ZipBuilder zip;
    zip.addStored ("Config.json", bytesOf (gridConfig (length)));
    addGridEntries (zip, length);
    return zip;
}

} // namespace FerroxTest
