#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace Ferrox
{

/** Reads an uncompressed WAV (RIFF/WAVE: integer PCM of 8 to 32 bits, 32-bit
    float, extensible) or AIFF/AIFC (integer, 32-bit float) file, or the same
    bytes in memory, into de-interleaved single-precision samples in [-1,
   1).

    Loads return 0 or a negative code:
     -1  no path, the path is not a regular file or does not open; memory
         image null, empty or starting with 0; no temporary file
     -2  a chunk cannot be skipped or is missing; no channels, no sample
         size or a sample rate outside 1..INT_MAX; a sample read falls short
     -6  not a RIFF/WAVE or FORM/AIFF/AIFC file
     -7  unsupported encoding (WAVE format, block align, WAVE float samples
         neither 4 nor 8 bytes wide, AIFC compression; decoding: containers
         wider than 4 bytes)
     -10 the raw sample buffer cannot be allocated
     -11 the float sample buffer cannot be allocated (previous data gone)

    The frame count a header claims is limited to the sample bytes actually
    present in the file.

    The sample data may be read from another thread: getChannelData with
    keepInUse marks it in use and a later load waits (yielding) until a call
    without keepInUse releases it. */
class AudioFile
{
public:
    /** Bit 0 of the flags: read the header only. */
    static constexpr int headerOnly = 1;

    AudioFile() = default;
    ~AudioFile();

    AudioFile (const AudioFile&) = delete;
    AudioFile& operator= (const AudioFile&) = delete;

    /** path is UTF-8. firstFrame frames are skipped, at most maxFrames (0: all)
        decoded. */
    int load (const char* path, unsigned firstFrame, unsigned maxFrames, int flags);

    /** The same over size bytes in memory, read where they are. */
    int loadFromMemory (const char* data, unsigned size, unsigned firstFrame, unsigned maxFrames, int flags);

    /** Channel channel's getNumSamples() samples, or null when nothing is
        loaded or the channel does not exist. */
    float* getChannelData (unsigned channel, bool keepInUse);

    /** Frames per channel: decoded, or for a header-only load the frames that
        would be decoded. Also the distance between two channels' samples. */
    int getNumSamples() const noexcept { return numFrames.load (std::memory_order_relaxed); }
    int getSampleRate() const noexcept { return sampleRate; }
    std::uint16_t getNumChannels() const noexcept { return numChannels.load (std::memory_order_relaxed); }

private:
    struct Header;

    /** Reads the open file, then closes it. */
    int readOpenFile (unsigned firstFrame, unsigned maxFrames, int flags);
    int readWave (unsigned firstFrame, unsigned maxFrames, int flags);
    int readAiff (unsigned firstFrame, unsigned maxFrames, int flags);
    int findChunk (const char* id, bool bigEndian);
    int decode (const Header& header, bool onlyHeader);
    void releaseSampleData();

    std::FILE* file = nullptr;
    std::int64_t fileSize = 0;
    /** Channel-major: channel c at [c F, (c + 1) F). */
    std::atomic<float*> sampleData { nullptr };
    std::atomic<bool> loaded { false };
    std::atomic<bool> inUse { false };
    // Read by getChannelData on the reading thread.
    std::atomic<int> numFrames { 0 };
    int sampleRate = 0;
    std::atomic<std::uint16_t> numChannels { 0 };
};

} // namespace Ferrox
