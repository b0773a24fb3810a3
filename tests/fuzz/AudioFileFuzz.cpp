// The audio file reader from memory and from a file: both paths agree; a
// window of frames is the same part of the whole; a header-only load agrees
// with the full one; a loaded file has channels, a usable sample rate and no
// more frames than its bytes hold.
#include "dsp/utilities/AudioFile.h"
#include "tests/dsp/utilities/AudioFileFixtures.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/FileContent.h"

#include <cstring>

using Ferrox::AudioFile;
using namespace FerroxFuzz;

namespace
{
struct Loaded
{
    int result = 0;
    int frames = 0, sampleRate = 0, channels = 0;
    std::vector<std::uint32_t> bits; // channel-major, compared bit for bit
};

Loaded capture (AudioFile& file, int result)
{
    Loaded loaded;
    loaded.result = result;
    if (result != 0)
        return loaded;
    loaded.frames = file.getNumSamples();
    loaded.sampleRate = file.getSampleRate();
    loaded.channels = file.getNumChannels();
    for (int c = 0; c < loaded.channels; ++c)
        if (const float* samples = file.getChannelData ((unsigned) c, false))
            for (int k = 0; k < loaded.frames; ++k)
            {
                std::uint32_t word;
                std::memcpy (&word, samples + k, 4);
                loaded.bits.push_back (word);
            }
    return loaded;
}

Loaded fromMemory (const std::uint8_t* data, std::size_t size, unsigned first, unsigned max, int flags)
{
    AudioFile file;
    return capture (file, file.loadFromMemory ((const char*) data, (unsigned) size, first, max, flags));
}

/** Sample k of channel c. */
std::uint32_t sample (const Loaded& l, int c, int k)
{
    return l.bits[(std::size_t) c * (std::size_t) l.frames + (std::size_t) k];
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A memory image that starts with a zero byte is refused before it is read.
    if (size == 0 || data[0] == 0 || size > 1 << 20)
        return 0;

    const Loaded whole = fromMemory (data, size, 0, 0, 0);

    static const auto path = scratchFolder() / "input.audio";
    FerroxTest::writeFile (path, std::string ((const char*) data, size));
    AudioFile onDisk;
    const Loaded fromFile = capture (onDisk, onDisk.load (path.c_str(), 0, 0, 0));
    FUZZ_CHECK (fromFile.result == whole.result && fromFile.frames == whole.frames
        && fromFile.sampleRate == whole.sampleRate && fromFile.channels == whole.channels
        && fromFile.bits == whole.bits);

    const Loaded header = fromMemory (data, size, 0, 0, AudioFile::headerOnly);
    if (whole.result != 0)
    {
        // Only decoding refuses containers it cannot convert.
        FUZZ_CHECK (header.result == whole.result || whole.result == -7);
        return 0;
    }
    FUZZ_CHECK (header.result == 0 && header.frames == whole.frames && header.sampleRate == whole.sampleRate
        && header.channels == whole.channels);
    FUZZ_CHECK (whole.channels > 0 && whole.sampleRate > 0);
    FUZZ_CHECK ((std::uint64_t) whole.frames * (std::uint64_t) whole.channels <= size);
    FUZZ_CHECK (whole.bits.size() == (std::size_t) whole.frames * (std::size_t) whole.channels);
    if (whole.frames == 0)
        return 0;

    const unsigned skipped = (unsigned) whole.frames / 3 + 1;
    const unsigned limit = (unsigned) whole.frames / 2 + 1;
    const Loaded window = fromMemory (data, size, skipped, limit, 0);
    const int expectedFrames = std::min<int> (whole.frames - (int) skipped, (int) limit);
    FUZZ_CHECK (window.result == 0 && window.frames == std::max (expectedFrames, 0));
    for (int c = 0; c < window.channels; ++c)
        for (int k = 0; k < window.frames; ++k)
            FUZZ_CHECK (sample (window, c, k) == sample (whole, c, k + (int) skipped));
    return 0;
}

void FerroxFuzz::writeSeeds (Seeds& seeds)
{
    using namespace FerroxTest;
    std::vector<unsigned char> ramp;
    for (int i = 0; i < 48; ++i)
        ramp.push_back ((unsigned char) (i * 5));

    seeds.add ("pcm16.wav", makeWav ({}, ramp));
    seeds.add ("pcm8-stereo.wav", makeWav ({ .channels = 2, .bits = 8 }, ramp));
    seeds.add ("pcm24.wav", makeWav ({ .bits = 24 }, ramp));
    seeds.add ("pcm32-extensible.wav", makeWav ({ .bits = 32, .extensible = true }, ramp));
    seeds.add ("float.wav", makeWav ({ .format = 3, .bits = 32 }, ramp));
    seeds.add ("data-first.wav", makeWav ({ .dataBeforeFormat = true, .oddChunkFirst = true }, ramp));
    seeds.add ("pcm16.aiff", makeAiff ({}, ramp));
    seeds.add ("pcm24-stereo.aiff", makeAiff ({ .channels = 2, .bits = 24 }, ramp));
    seeds.add ("float.aifc", makeAiff ({ .aifc = true, .compression = "fl32", .bits = 32 }, ramp));
    seeds.add ("offset.aiff", makeAiff ({ .soundOffset = 6 }, ramp));

    // Reproducers of mended faults: floats declared 16 bits wide, floats in
    // integer widths, unusable sample rates.
    seeds.add ("fault-fl32-16bit.aifc", makeAiff ({ .aifc = true, .compression = "fl32", .bits = 16 }, ramp));
    seeds.add ("fault-float16.wav", makeWav ({ .format = 3, .bits = 16 }, ramp));
    seeds.add ("fault-float24.wav", makeWav ({ .format = 3, .bits = 24 }, ramp));
    seeds.add ("fault-rate0.wav", makeWav ({ .sampleRate = 0 }, ramp));
    seeds.add ("fault-rate0.aiff", makeAiff ({ .sampleRate = 0.0 }, ramp));
}
