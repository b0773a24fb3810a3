/*
 * Turns WAV or AIFF bytes, from a path or from memory, into planar floats. Both load functions set
 * file and fileSize and pass on to readOpenFile, which picks a parser by the first four bytes and
 * closes the stream afterwards. A parser finds its chunks, fills a Header, leaves the stream at
 * the first wanted frame and calls decode, which reads from that position. decode swaps in the new
 * samples only after the raw bytes have been read, and the atomics loaded and inUse settle with a
 * reading thread when the old ones may be freed.
 */
#include "dsp/utilities/AudioFile.h"

#include "core/File.h"
#include "core/platform/FileSystem.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <thread>
#include <unistd.h>

namespace Ferrox
{

namespace
{
enum class Encoding
{
    integer,
    floatingPoint
};

// Builds the value by shifts, so the host's byte order does not matter; bytes is at most 4. For
// the big-endian bytes 12 34 (hex), i = 0 takes 34 and i = 1 takes 12 shifted by 8, which gives
// 0x1234.
std::uint32_t readUnsigned (const unsigned char* b, int bytes, bool bigEndian) noexcept
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= (std::uint32_t) b[bigEndian ? bytes - 1 - i : i] << (8 * i);
    return value;
}

// A short read counts as a failure, so callers never work on partly filled buffers.
bool readBytes (std::FILE* f, void* destination, std::size_t count) noexcept
{
    return std::fread (destination, 1, count, f) == count;
}

bool readInteger (std::FILE* f, int bytes, bool bigEndian, std::uint32_t& value) noexcept
{
    unsigned char b[4];
    if (!readBytes (f, b, (std::size_t) bytes))
        return false;
    value = readUnsigned (b, bytes, bigEndian);
    return true;
}

// Seeking past the end succeeds on a regular file, so a chunk size that points too far only shows
// up when the next read fails.
bool skip (std::FILE* f, std::int64_t bytes) noexcept
{
    return fseeko (f, (off_t) bytes, SEEK_CUR) == 0;
}

/** The 80-bit IEEE extended number of an AIFF COMM chunk. */
double readExtended (const unsigned char* b) noexcept
{
    // The mantissa is a 64-bit integer with its top bit worth 1, taken here as two 32-bit halves.
    // The exponent bias is 16383, so the high half is scaled by 16383 + 31 = 16414 and the low
    // half by 16383 + 63 = 16446. For 44100 the exponent is 16398 and high is 0xAC440000; shifting
    // by 16398 - 16414 = -16 leaves 0xAC44 = 44100.
    const std::uint32_t signAndExponent = readUnsigned (b, 2, true);
    const std::uint32_t high = readUnsigned (b + 2, 4, true);
    const std::uint32_t low = readUnsigned (b + 6, 4, true);
    const int exponent = (int) (signAndExponent & 0x7FFF);

    double value;
    // This exponent marks infinity and not-a-number alike; both become infinity, which
    // roundedSampleRate turns into 0 and readAiff then rejects.
    if (exponent == 0x7FFF)
        value = std::numeric_limits<double>::infinity();
    else
        value = std::ldexp ((double) high, exponent - 16414) + std::ldexp ((double) low, exponent - 16446);
    return (signAndExponent & 0x8000) != 0 ? -value : value;
}

/** The rate rounded to whole hertz; 0 when that is not a positive 32-bit
    number (infinite, not a number, negative or too large). */
int roundedSampleRate (double rate) noexcept
{
    const double rounded = rate + 0.5;
    // The test is written as a negated range because a NaN fails both comparisons and so returns
    // 0. It must come before the cast, since converting an out-of-range double to int is
    // undefined.
    if (!(rounded >= 1.0 && rounded < 2147483648.0))
        return 0;
    return (int) rounded;
}

float convertSample (const unsigned char* b, int width, Encoding encoding, bool bigEndian) noexcept
{
    if (encoding == Encoding::floatingPoint)
    {
        // Floats take four bytes whatever width says; memcpy reinterprets the bits without
        // breaking the aliasing rules.
        const std::uint32_t bits = readUnsigned (b, 4, bigEndian);
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    switch (width)
    {
    case 1:
        // WAVE 8-bit samples are unsigned, AIFF ones signed.
        if (bigEndian)
            return (float) (std::int8_t) b[0] * 0.0078125f;
        // Unsigned bytes are centred on 128: 0 gives -1, 128 gives 0 and 255 gives 127/128.
        return (float) ((int) b[0] - 128) * 0.0078125f;
    case 2:
        // The cast to a signed 16-bit value restores the sign: 0x8000 becomes -32768 and then -1.
        return (float) (std::int16_t) readUnsigned (b, 2, bigEndian) * (1.0f / 32768.0f);
    case 3:
    {
        // No 24-bit integer type exists to cast to, so bit 23 is copied into the top byte by hand.
        // 0xFFFFFF becomes 0xFFFFFFFF, which is -1, and scales to -1/8388608.
        std::uint32_t u = readUnsigned (b, 3, bigEndian);
        if ((u & 0x800000u) != 0)
            u |= 0xFF000000u;
        return (float) (std::int32_t) u * (1.0f / 8388608.0f);
    }
    default:
        return (float) (std::int32_t) readUnsigned (b, 4, bigEndian) * (1.0f / 2147483648.0f);
    }
}

/** Planar floats from interleaved samples of one fixed layout. */
template <int width, Encoding encoding, bool bigEndian>
void convertSamples (const unsigned char* raw, float* samples, std::size_t frames, std::size_t channels) noexcept
{
    // Mono little-endian floats are already the planar samples, bit for bit.
    if constexpr (encoding == Encoding::floatingPoint && width == 4 && !bigEndian
        && std::endian::native == std::endian::little)
        if (channels == 1)
        {
            std::memcpy (samples, raw, frames * sizeof (float));
            return;
        }
    // Input runs frame by frame, output channel by channel. With 3 frames of 2 channels, frame 1
    // of channel 1 is read as sample 1 * 2 + 1 = 3 and written to index 1 * 3 + 1 = 4.
    for (std::size_t k = 0; k < frames; ++k)
        for (std::size_t c = 0; c < channels; ++c)
            samples[c * frames + k]
                = convertSample (raw + (k * channels + c) * (std::size_t) width, width, encoding, bigEndian);
}

using SampleConverter = void (*) (const unsigned char*, float*, std::size_t, std::size_t) noexcept;

/** Bytes in memory read as a regular file is: a seek may go past the end,
    where reads give nothing. */
struct MemoryStream
{
    // Borrowed: the bytes must stay valid for as long as the stream is open.
    const char* data;
    std::int64_t size;
    std::int64_t position;
};

ssize_t readMemory (void* cookie, char* destination, std::size_t count)
{
    auto& stream = *static_cast<MemoryStream*> (cookie);
    // Returning 0 signals end of file. The test also keeps the subtraction below positive when a
    // seek has gone past the end.
    if (stream.position >= stream.size)
        return 0;
    const auto n = (std::size_t) std::min<std::int64_t> ((std::int64_t) count, stream.size - stream.position);
    std::memcpy (destination, stream.data + stream.position, n);
    stream.position += (std::int64_t) n;
    return (ssize_t) n;
}

int seekMemory (void* cookie, off64_t* offset, int whence)
{
    auto& stream = *static_cast<MemoryStream*> (cookie);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
    {
        errno = EINVAL;
        return -1;
    }
    // The base is never negative, because position starts at 0 and a seek below 0 is refused.
    const std::int64_t base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? stream.position : stream.size);
    const std::int64_t target = (std::int64_t) *offset;
    // The first half rules out overflow before base + target is computed; the second refuses a
    // position before the start. A refused seek leaves position as it was.
    if (target > std::numeric_limits<std::int64_t>::max() - base || base + target < 0)
    {
        errno = EINVAL;
        return -1;
    }
    // The stream library expects the new absolute position back through offset.
    stream.position = base + target;
    *offset = (off64_t) stream.position;
    return 0;
}

/** A read-only stream over bytes that outlive it; closing it frees nothing. */
std::FILE* openMemoryStream (MemoryStream& stream) noexcept
{
    // The stream object itself is the cookie, so it too must outlive the FILE, not just the bytes
    // it points to.
    return ::fopencookie (&stream, "rb", cookie_io_functions_t { readMemory, nullptr, seekMemory, nullptr });
}

// Chooses the conversion once per load, so the per-sample loop runs with its layout fixed at
// compile time. The default case stands for 4 bytes, as decode refuses wider containers before it
// calls this.
template <bool bigEndian> SampleConverter sampleConverter (int width, Encoding encoding) noexcept
{
    if (encoding == Encoding::floatingPoint)
        return convertSamples<4, Encoding::floatingPoint, bigEndian>;
    switch (width)
    {
    case 1:
        return convertSamples<1, Encoding::integer, bigEndian>;
    case 2:
        return convertSamples<2, Encoding::integer, bigEndian>;
    case 3:
        return convertSamples<3, Encoding::integer, bigEndian>;
    default:
        return convertSamples<4, Encoding::integer, bigEndian>;
    }
}
} // namespace

// What a parser hands to decode. It describes the samples but not where they are: the stream must
// already stand at the first frame to decode.
struct AudioFile::Header
{
    std::uint16_t channels = 0;
    int sampleRate = 0;
    /** Frames to decode. */
    std::uint32_t frames = 0;
    /** Container bytes per sample. */
    int width = 0;
    Encoding encoding = Encoding::integer;
    bool bigEndian = false;
};

AudioFile::~AudioFile()
{
    // Unlike releaseSampleData this does not wait for inUse, so no thread may still be using a
    // channel pointer when the object is destroyed.
    delete[] sampleData.load();
}

void AudioFile::releaseSampleData()
{
    // loaded is cleared before inUse is checked, while getChannelData sets inUse before it checks
    // loaded. With sequentially consistent atomics at least one side sees the other: either this
    // loop waits for the reader, or the reader gets null. A hold that is not given up keeps the
    // load waiting here.
    loaded = false;
    while (inUse.load())
        std::this_thread::yield();
    delete[] sampleData.exchange (nullptr);
}

// With keepInUse the caller holds the samples until a later call without it. A call without it
// ends the hold and still returns the pointer if samples are loaded, but a later load may then
// free them. Asking for a channel that does not exist ends the hold too.
float* AudioFile::getChannelData (unsigned channel, bool keepInUse)
{
    if (channel >= getNumChannels())
    {
        inUse = false;
        return nullptr;
    }
    // A reader that already holds the data skips the loaded check: a load may have cleared the
    // flag, but it is still waiting and the samples are still there.
    if (!keepInUse || !inUse.load())
    {
        inUse = keepInUse;
        if (!loaded.load())
        {
            inUse = false;
            return nullptr;
        }
    }
    return sampleData.load() + (std::size_t) channel * (std::size_t) getNumSamples();
}

//==============================================================================
int AudioFile::load (const char* path, unsigned firstFrame, unsigned maxFrames, int flags)
{
    if (path == nullptr || path[0] == 0)
        return -1;

    // A FIFO or a device is refused without waiting for it.
    const auto opened = Platform::openRegularFileForReading (path, -1);
    if (opened.descriptor < 0)
        return -1;

    // On success the stream owns the descriptor and fclose closes it too; on failure it is still
    // ours and must be closed by hand.
    file = ::fdopen (opened.descriptor, "rb");
    if (file == nullptr)
    {
        Platform::closeDescriptor (opened.descriptor);
        return -1;
    }
    fileSize = opened.size;
    return readOpenFile (firstFrame, maxFrames, flags);
}

int AudioFile::loadFromMemory (const char* data, unsigned size, unsigned firstFrame, unsigned maxFrames, int flags)
{
    if (data == nullptr || size == 0 || data[0] == 0)
        return -1;

    // A local is enough here, because readOpenFile closes the stream before this function returns.
    MemoryStream bytes { data, (std::int64_t) size, 0 };
    file = openMemoryStream (bytes);
    if (file == nullptr)
        return -1;
    fileSize = (std::int64_t) size;
    return readOpenFile (firstFrame, maxFrames, flags);
}

int AudioFile::readOpenFile (unsigned firstFrame, unsigned maxFrames, int flags)
{
    // Stays -6 for input shorter than four bytes or with any other signature. The parsers can
    // return at any point, since the stream is closed here and not by them.
    int result = -6;
    char magic[4];
    if (readBytes (file, magic, 4))
    {
        if (std::memcmp (magic, "RIFF", 4) == 0)
            result = readWave (firstFrame, maxFrames, flags);
        else if (std::memcmp (magic, "FORM", 4) == 0)
            result = readAiff (firstFrame, maxFrames, flags);
    }
    std::fclose (file);
    file = nullptr;
    return result;
}

int AudioFile::findChunk (const char* id, bool bigEndian)
{
    // Starts after the 12 bytes of signature, size and form type. Each search rescans from there,
    // so chunks may come in any order. On success the stream stands just after the identifier, at
    // the size field, which the caller reads or skips itself.
    if (fseeko (file, 12, SEEK_SET) != 0)
        return -2;
    for (;;)
    {
        char chunk[4];
        if (!readBytes (file, chunk, 4))
            return -2;
        if (std::memcmp (chunk, id, 4) == 0)
            return 0;
        // Widened to 64 bits before rounding, so 0xFFFFFFFF becomes 0x100000000 instead of
        // wrapping to 0. A size of 5 skips 6 bytes, a size of 4 skips 4. The loop ends when a read
        // meets the end of the file.
        std::uint32_t size;
        if (!readInteger (file, 4, bigEndian, size))
            return -2;
        // Chunks are padded to an even length.
        if (!skip (file, (std::int64_t) (((std::uint64_t) size + 1) & ~std::uint64_t (1))))
            return -2;
    }
}

namespace
{
/** Frames to decode after seeking past firstFrame; total is already limited to the file. */
bool selectFrames (std::FILE* f, std::uint64_t total, std::uint64_t frameBytes, unsigned firstFrame, unsigned maxFrames,
    std::uint32_t& frames)
{
    // A firstFrame at or past the end is not an error: it yields 0 frames without seeking.
    std::uint64_t available = 0;
    if (firstFrame < total)
    {
        if (!skip (f, (std::int64_t) ((std::uint64_t) firstFrame * frameBytes)))
            return false;
        available = total - firstFrame;
    }
    // Of 1000 frames with firstFrame 900, 100 are available; a maxFrames of 500 leaves them at 100
    // and one of 50 cuts them to 50.
    if (maxFrames != 0 && available >= maxFrames)
        available = maxFrames;
    // The frame count is kept in 32 signed bits.
    frames = (std::uint32_t) std::min<std::uint64_t> (available, (std::uint64_t) std::numeric_limits<int>::max());
    return true;
}
} // namespace

int AudioFile::readWave (unsigned firstFrame, unsigned maxFrames, int flags)
{
    char form[4];
    if (!skip (file, 4) || !readBytes (file, form, 4) || std::memcmp (form, "WAVE", 4) != 0)
        return -6;

    if (const int result = findChunk ("fmt ", false); result != 0)
        return result;

    // The chunk's size field is read along with its 16 fixed bytes, so the offsets below are 4
    // higher than within the chunk body.
    unsigned char fmt[20];
    if (!readBytes (file, fmt, sizeof (fmt)))
        return -2;
    std::uint32_t format = readUnsigned (fmt + 4, 2, false);
    const auto channels = (std::uint16_t) readUnsigned (fmt + 6, 2, false);
    const std::uint32_t rate = readUnsigned (fmt + 8, 4, false);
    const std::uint32_t blockAlign = readUnsigned (fmt + 16, 2, false);
    const std::uint32_t bits = readUnsigned (fmt + 18, 2, false);

    if (format == 0xFFFE)
    {
        // Extension size and valid bits, the channel mask, then the sub-format.
        std::uint32_t channelMask;
        // The mask is read only to get past it. The first two bytes of the sub-format then replace
        // format, so the check below sees 1 (integer) or 3 (float) as in a plain header.
        if (!skip (file, 4) || !readInteger (file, 4, false, channelMask) || !readInteger (file, 2, false, format))
            return -2;
    }

    if (format != 1 && format != 3)
        return -7;
    // Zero channels would make frameBytes 0 and the division by it undefined; zero bits would wrap
    // bits - 1.
    if (channels == 0 || bits == 0 || rate == 0 || rate > (std::uint32_t) std::numeric_limits<int>::max())
        return -2;
    // Rounds up to whole bytes: 12 bits take 11 / 8 + 1 = 2 bytes, 24 bits take 3. The block align
    // must then match tightly packed samples, so 24-bit stereo needs 6.
    const int width = (int) ((bits - 1) / 8 + 1);
    if ((std::uint32_t) width * channels != blockAlign)
        return -7;
    // Floats are 4 or 8 bytes wide; 8-byte ones pass a header-only load and
    // fail decoding.
    if (format == 3 && width != 4 && width != 8)
        return -7;

    if (const int result = findChunk ("data", false); result != 0)
        return result;
    std::uint32_t dataSize;
    if (!readInteger (file, 4, false, dataSize))
        return -2;

    const std::uint64_t frameBytes = (std::uint64_t) width * channels;
    // The clamp to 0 covers a position past the end, which would otherwise turn into a huge
    // unsigned count. If the chunk claims 4000 bytes but 1002 are present, 16-bit stereo gives
    // 1002 / 4 = 250 frames, and the partial one is dropped.
    const std::int64_t present = std::max<std::int64_t> (0, fileSize - (std::int64_t) ftello (file));
    const std::uint64_t total = std::min<std::uint64_t> (dataSize, (std::uint64_t) present) / frameBytes;

    Header header;
    header.channels = channels;
    header.sampleRate = (int) rate;
    header.width = width;
    // Eight-byte floats are deliberately not marked floatingPoint: decode would then read them as
    // 4 bytes per sample instead of refusing their width.
    header.encoding = format == 3 && width == 4 ? Encoding::floatingPoint : Encoding::integer;
    header.bigEndian = false;
    if (!selectFrames (file, total, frameBytes, firstFrame, maxFrames, header.frames))
        return -2;

    return decode (header, (flags & headerOnly) != 0);
}

int AudioFile::readAiff (unsigned firstFrame, unsigned maxFrames, int flags)
{
    char form[4];
    if (!skip (file, 4) || !readBytes (file, form, 4))
        return -6;
    const bool compressed = std::memcmp (form, "AIFC", 4) == 0;
    if (!compressed && std::memcmp (form, "AIFF", 4) != 0)
        return -6;

    if (const int result = findChunk ("COMM", true); result != 0)
        return result;

    // Four bytes of chunk size, then channels, frame count, sample size and the ten-byte rate. In
    // an AIFC file the compression type follows directly, so it can be read next without a seek.
    unsigned char comm[22];
    if (!readBytes (file, comm, sizeof (comm)))
        return -2;
    const auto channels = (std::uint16_t) readUnsigned (comm + 4, 2, true);
    const std::uint32_t frameCount = readUnsigned (comm + 6, 4, true);
    const std::uint32_t sampleBits = readUnsigned (comm + 10, 2, true);
    const double rate = readExtended (comm + 12);

    Encoding encoding = Encoding::integer;
    if (compressed)
    {
        char type[4];
        if (!readBytes (file, type, 4))
            return -2;
        if (std::memcmp (type, "FL32", 4) == 0 || std::memcmp (type, "fl32", 4) == 0)
            encoding = Encoding::floatingPoint;
        else if (std::memcmp (type, "NONE", 4) != 0)
            return -7;
    }

    const int sampleRate = roundedSampleRate (rate);
    if (channels == 0 || sampleBits == 0 || sampleRate == 0)
        return -2;
    // Float samples are 32-bit words whatever sample size the header declares.
    const int width = encoding == Encoding::floatingPoint ? 4 : (int) ((sampleBits - 1) / 8 + 1);
    const std::uint64_t frameBytes = (std::uint64_t) width * channels;

    // A file that declares no frames needs no SSND chunk and loads with 0 frames.
    std::uint64_t total = 0;
    if (frameCount != 0)
    {
        if (const int result = findChunk ("SSND", true); result != 0)
            return result;
        std::uint32_t offset;
        // Skips the chunk size, reads the offset, then skips the block size field and the offset
        // bytes together. The sum is made in 64 bits so that a large offset cannot wrap.
        if (!skip (file, 4) || !readInteger (file, 4, true, offset) || !skip (file, (std::int64_t) offset + 4))
            return -2;
        const std::int64_t present = std::max<std::int64_t> (0, fileSize - (std::int64_t) ftello (file));
        // The header counts frames, not bytes, so the bytes present are divided before the two are
        // compared.
        total = std::min<std::uint64_t> (frameCount, (std::uint64_t) present / frameBytes);
    }

    Header header;
    header.channels = channels;
    header.sampleRate = sampleRate;
    header.width = width;
    header.encoding = encoding;
    // Besides the byte order, this makes convertSample treat 8-bit samples as signed.
    header.bigEndian = true;
    if (!selectFrames (file, total, frameBytes, firstFrame, maxFrames, header.frames))
        return -2;

    return decode (header, (flags & headerOnly) != 0);
}

int AudioFile::decode (const Header& header, bool onlyHeader)
{
    // Samples over all channels; widened first so that the product is formed in std::size_t.
    const std::size_t count = (std::size_t) header.channels * header.frames;

    if (count != 0 && !onlyHeader)
    {
        const int width = header.encoding == Encoding::floatingPoint ? 4 : header.width;
        if (width > 4)
            return -7;

        // The raw bytes are fetched before the old samples are touched, so a load that fails with
        // -7, -10 or -2 leaves the previous samples and counts in place.
        const std::unique_ptr<unsigned char[]> raw (new (std::nothrow) unsigned char[count * (std::size_t) width]);
        if (raw == nullptr)
            return -10;
        if (!readBytes (file, raw.get(), count * (std::size_t) width))
            return -2;

        // May wait for a reader. From here the previous samples are gone, so a failed allocation
        // below also sets the frame count to 0.
        releaseSampleData();
        float* samples = new (std::nothrow) float[count];
        if (samples == nullptr)
        {
            numFrames = 0;
            return -11;
        }

        const auto convert = header.bigEndian ? sampleConverter<true> (width, header.encoding)
                                              : sampleConverter<false> (width, header.encoding);
        convert (raw.get(), samples, header.frames, header.channels);
        sampleData = samples;
    }
    else
    {
        // A header-only load, or one with no frames, also drops the previous samples, so the
        // counts set below never describe old data.
        releaseSampleData();
    }

    numFrames = (int) header.frames;
    numChannels = header.channels;
    sampleRate = header.sampleRate;
    // Set last, once the pointer and counts are stored, because getChannelData takes it as the
    // sign that samples exist. After a header-only load it stays false, so the counts can be read
    // but getChannelData returns null.
    loaded = numFrames != 0 && sampleData.load() != nullptr;
    return 0;
}

} // namespace Ferrox
