/*
 * Assembles WAV and AIFF files in memory from a spec and raw sample bytes, so a test can change
 * one header field and leave the rest consistent. Bytes appends fields in either byte order and
 * returns itself, so a chunk reads as one chain; makeWav and makeAiff build the chunks and wrap
 * them in a container whose size is the real body length. The overrides change what the header
 * claims, not the bytes after it. Samples are copied unconverted, so the caller supplies them in
 * the byte order of the format.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace FerroxTest
{

/** Builds the bytes of WAV and AIFF files in the tests. */
class Bytes
{
public:
    Bytes& id (const char* fourCC)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back ((unsigned char) fourCC[i]);
        return *this;
    }
    Bytes& le (std::uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            data.push_back ((unsigned char) (value >> (8 * i)));
        return *this;
    }
    Bytes& be (std::uint64_t value, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            data.push_back ((unsigned char) (value >> (8 * i)));
        return *this;
    }
    Bytes& append (const std::vector<unsigned char>& more)
    {
        for (const unsigned char b : more)
            data.push_back (b);
        return *this;
    }
    /** An IEEE 754 80-bit extended number, big-endian. */
    Bytes& extended (double value)
    {
        // 44100 is 0.6729 * 2^16. The format counts its mantissa as 1.x with the leading one
        // stored, so the exponent field is 16 - 1 + 16383 = 0x400E. No sign bit is written, so the
        // value must not be negative; 0 gets a zero mantissa.
        int exponent = 0;
        const double fraction = std::frexp (value, &exponent); // value = fraction * 2^exponent, 0.5 <= fraction < 1
        const auto mantissa = (std::uint64_t) std::ldexp (fraction, 64);
        be ((std::uint64_t) (exponent - 1 + 16383), 2);
        return be (mantissa, 8);
    }

    std::vector<unsigned char> data;
};

struct WavSpec
{
    int format = 1; // 1 PCM, 3 float
    int channels = 1;
    int sampleRate = 44100;
    int bits = 16;
    bool extensible = false;
    bool dataBeforeFormat = false;
    bool oddChunkFirst = false;
    bool withFormat = true;
    bool withData = true;
    // Negative means derived from width and channels; 0 is a real override.
    int blockAlignOverride = -1;
    std::int64_t dataSizeOverride = -1;
};

inline std::vector<unsigned char> makeWav (const WavSpec& spec, const std::vector<unsigned char>& samples)
{
    // Rounds up to whole bytes: 20 bits give 19 / 8 + 1 = 3. For 0 bits, -1 / 8 truncates to 0 and
    // the width is 1.
    const int width = (spec.bits - 1) / 8 + 1;
    Bytes fmt;
    fmt.id ("fmt ").le (spec.extensible ? 40 : 16, 4);
    fmt.le (spec.extensible ? 0xFFFE : (std::uint64_t) spec.format, 2).le ((std::uint64_t) spec.channels, 2);
    fmt.le ((std::uint64_t) spec.sampleRate, 4)
        .le ((std::uint64_t) spec.sampleRate * (std::uint64_t) (width * spec.channels), 4);
    fmt.le ((std::uint64_t) (spec.blockAlignOverride >= 0 ? spec.blockAlignOverride : width * spec.channels), 2);
    fmt.le ((std::uint64_t) spec.bits, 2);
    if (spec.extensible)
    {
        // The 16 basic bytes, this 2-byte size and the 22 it announces (2 + 4 + 16 for the GUID)
        // make the 40 declared above.
        fmt.le (22, 2).le ((std::uint64_t) spec.bits, 2).le (0x3, 4);
        // Sub-format GUID: the format tag, then the fixed tail.
        fmt.le ((std::uint64_t) spec.format, 2)
            .append ({ 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 });
    }

    Bytes data;
    data.id ("data").le (spec.dataSizeOverride >= 0 ? (std::uint64_t) spec.dataSizeOverride : samples.size(), 4);
    data.append (samples);
    // Chunks start at even offsets; the pad byte is not counted in the chunk size.
    if (samples.size() % 2 != 0)
        data.le (0, 1);

    Bytes body;
    body.id ("WAVE");
    if (spec.oddChunkFirst)
        body.id ("junk").le (3, 4).append ({ 1, 2, 3, 0 });
    if (spec.dataBeforeFormat)
    {
        if (spec.withData)
            body.append (data.data);
        if (spec.withFormat)
            body.append (fmt.data);
    }
    else
    {
        if (spec.withFormat)
            body.append (fmt.data);
        if (spec.withData)
            body.append (data.data);
    }

    Bytes file;
    file.id ("RIFF").le (body.data.size(), 4).append (body.data);
    return file.data;
}

struct AiffSpec
{
    bool aifc = false;
    const char* compression = "NONE";
    int channels = 1;
    std::int64_t frameCountOverride = -1;
    int bits = 16;
    double sampleRate = 44100.0;
    bool withSound = true;
    std::uint32_t soundOffset = 0;
};

inline std::vector<unsigned char> makeAiff (const AiffSpec& spec, const std::vector<unsigned char>& samples)
{
    // 32-bit float samples take 4 bytes even if spec.bits says 16.
    const int width
        = spec.aifc && (std::strcmp (spec.compression, "fl32") == 0 || std::strcmp (spec.compression, "FL32") == 0)
        ? 4
        : (spec.bits - 1) / 8 + 1;
    // With 0 channels the division would be by zero, so such a spec must override the count.
    const auto frames = spec.frameCountOverride >= 0 ? (std::uint64_t) spec.frameCountOverride
                                                     : samples.size() / (std::size_t) (width * spec.channels);
    Bytes comm;
    comm.id ("COMM").be (spec.aifc ? 24 : 18, 4).be ((std::uint64_t) spec.channels, 2).be (frames, 4);
    comm.be ((std::uint64_t) spec.bits, 2).extended (spec.sampleRate);
    if (spec.aifc)
        comm.id (spec.compression).be (0, 2);

    Bytes body;
    body.id (spec.aifc ? "AIFC" : "AIFF").append (comm.data);
    if (spec.withSound)
    {
        // The size counts the offset and block size fields (8 bytes) and the filler too. The
        // filler is non-zero, so samples read without skipping it come out wrong.
        body.id ("SSND").be (8 + spec.soundOffset + samples.size(), 4).be (spec.soundOffset, 4).be (0, 4);
        for (std::uint32_t i = 0; i < spec.soundOffset; ++i)
            body.le (0xEE, 1);
        body.append (samples);
        if (samples.size() % 2 != 0)
            body.le (0, 1);
    }

    Bytes file;
    file.id ("FORM").be (body.data.size(), 4).append (body.data);
    return file.data;
}

inline std::string writeFile (const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    // The stream is flushed and closed on return, before the caller can open the path.
    std::ofstream out (path, std::ios::binary);
    out.write ((const char*) bytes.data(), (std::streamsize) bytes.size());
    return path.string();
}

} // namespace FerroxTest
