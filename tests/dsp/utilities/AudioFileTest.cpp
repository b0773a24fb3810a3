/*
 * Checks AudioFile against files built byte by byte: the decoded samples, the frame windows, the
 * result code of each failure, and what a thread holding the samples sees while another one loads.
 * Each test gets its own temporary folder and one AudioFile that serves many loads in turn. A
 * failed load is expected to leave the earlier samples in place, so the result code has to be
 * checked before the samples mean anything. With true as second argument, getChannelData holds the
 * samples against loading until a later call releases them. Loads from memory are compared with
 * loads of the same bytes from disk.
 */
#include "dsp/utilities/AudioFile.h"

#include "tests/dsp/utilities/AudioFileFixtures.h"
#include "tests/support/NoFileWrites.h"
#include "tests/support/TemporaryFolder.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using Ferrox::AudioFile;
using namespace FerroxTest;

namespace
{
class AudioFileTest : public ::testing::Test
{
protected:
    // The counter gives each file a new name, so earlier paths stay loadable within a test. WAV
    // and AIFF get the same ending, which leaves a loader only the contents to tell them apart.
    std::string write (const std::vector<unsigned char>& bytes)
    {
        return writeFile (folder.getPath() / ("file" + std::to_string (counter++) + ".bin"), bytes);
    }

    /** Writes the bytes to a new file and loads it. */
    int load (const std::vector<unsigned char>& bytes, unsigned first = 0, unsigned max = 0, int flags = 0)
    {
        return file.load (write (bytes).c_str(), first, max, flags);
    }

    // Passing false also releases a hold, so this must not be called while a test means to keep
    // the samples held. An absent channel and a load without samples both give an empty vector.
    std::vector<float> channel (unsigned c)
    {
        const float* data = file.getChannelData (c, false);
        if (data == nullptr)
            return {};
        return std::vector<float> (data, data + file.getNumSamples());
    }

    TemporaryFolder folder;
    AudioFile file;
    int counter = 0;
};

// The casts keep the two's complement bits: -16384 becomes 0xC000, stored as 00 C0, or as C0 00
// for AIFF.
std::vector<unsigned char> samples16 (std::initializer_list<int> values, bool bigEndian = false)
{
    Bytes b;
    for (const int v : values)
        bigEndian ? b.be ((std::uint64_t) (std::uint16_t) v, 2) : b.le ((std::uint64_t) (std::uint16_t) v, 2);
    return b.data;
}

// Going through the bit pattern lets le and be fix the byte order whatever the host uses: 0.5f is
// 0x3F000000, stored as 00 00 00 3F in a WAV file.
std::vector<unsigned char> floatSamples (std::initializer_list<float> values, bool bigEndian = false)
{
    Bytes b;
    for (const float v : values)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &v, 4);
        bigEndian ? b.be (bits, 4) : b.le (bits, 4);
    }
    return b.data;
}
} // namespace

// Integers are divided by 2^(bits - 1), so the lowest value gives exactly -1 and the highest stays
// just below 1. The expected values are all exact in float, hence the comparison without a
// tolerance.
TEST_F (AudioFileTest, ConvertsEveryEncodingToFloat)
{
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        std::vector<float> expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // 8-bit WAV is unsigned around 0x80, so 0x00 gives (0 - 128) / 128 = -1, while 8-bit AIFF is
    // signed and gives -1 for 0x80. The 20-bit sample fills the top of its 3 bytes: 0xC00000 is
    // -0x400000, and divided by 0x800000 that is -0.5. Floats must pass unclamped, hence -1.5, -2
    // and infinity.
    const Case cases[] = {
        { "WAV 8-bit", makeWav ({ .bits = 8 }, { 0x80, 0x00, 0xFF }), { 0.0f, -1.0f, 127.0f / 128.0f } },
        { "WAV 16-bit", makeWav ({ .bits = 16 }, samples16 ({ 0x7FFF, -32768, 0, 1 })),
            { 32767.0f / 32768.0f, -1.0f, 0.0f, 1.0f / 32768.0f } },
        { "WAV 24-bit", makeWav ({ .bits = 24 }, { 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00 }),
            { -1.0f, 8388607.0f / 8388608.0f, 1.0f / 8388608.0f } },
        { "WAV 20-bit in 3 bytes", makeWav ({ .bits = 20 }, { 0x00, 0x00, 0xC0 }), { -0.5f } },
        { "WAV 32-bit", makeWav ({ .bits = 32 }, { 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40 }), { -1.0f, 0.5f } },
        { "WAV float", makeWav ({ .format = 3, .bits = 32 }, floatSamples ({ 0.25f, -1.5f, inf })),
            { 0.25f, -1.5f, inf } },
        { "WAV extensible float", makeWav ({ .format = 3, .bits = 32, .extensible = true }, floatSamples ({ -0.125f })),
            { -0.125f } },
        { "WAV extensible 24-bit", makeWav ({ .format = 1, .bits = 24, .extensible = true }, { 0x00, 0x00, 0x40 }),
            { 0.5f } },
        { "AIFF 8-bit", makeAiff ({ .bits = 8 }, { 0x80, 0x7F, 0x00 }), { -1.0f, 127.0f / 128.0f, 0.0f } },
        { "AIFF 16-bit", makeAiff ({ .bits = 16 }, samples16 ({ 0x7FFF, -16384 }, true)),
            { 32767.0f / 32768.0f, -0.5f } },
        { "AIFF 24-bit", makeAiff ({ .bits = 24 }, { 0x80, 0x00, 0x00, 0x00, 0x00, 0x01 }),
            { -1.0f, 1.0f / 8388608.0f } },
        { "AIFF 32-bit", makeAiff ({ .bits = 32 }, { 0xC0, 0x00, 0x00, 0x00 }), { -0.5f } },
        { "AIFC NONE", makeAiff ({ .aifc = true, .compression = "NONE", .bits = 16 }, samples16 ({ 0x4000 }, true)),
            { 0.5f } },
        { "AIFC fl32", makeAiff ({ .aifc = true, .compression = "fl32", .bits = 32 }, floatSamples ({ 0.75f }, true)),
            { 0.75f } },
        { "AIFC FL32", makeAiff ({ .aifc = true, .compression = "FL32", .bits = 32 }, floatSamples ({ -2.0f }, true)),
            { -2.0f } },
    };
    for (const auto& c : cases)
    {
        // Stops at a failure, since the object would still hold the samples of the case before.
        ASSERT_EQ (load (c.bytes), 0) << c.name;
        EXPECT_EQ (file.getNumChannels(), 1) << c.name;
        EXPECT_EQ (file.getSampleRate(), 44100) << c.name;
        EXPECT_EQ (channel (0), c.expected) << c.name;
    }
}

// The file holds the frames 1 2 3 and 4 5 6; in memory they become 1 4, 2 5, 3 6 in one block, so
// channel c starts at c * frames.
TEST_F (AudioFileTest, DeinterleavesChannelsOneAfterTheOther)
{
    ASSERT_EQ (load (makeWav ({ .channels = 3, .sampleRate = 48000 }, samples16 ({ 1, 2, 3, 4, 5, 6 }))), 0);
    EXPECT_EQ (file.getNumChannels(), 3);
    EXPECT_EQ (file.getNumSamples(), 2);
    EXPECT_EQ (file.getSampleRate(), 48000);
    const float* first = file.getChannelData (0, false);
    const float* second = file.getChannelData (1, false);
    ASSERT_NE (second, nullptr);
    // Two frames per channel put the second channel 2 floats after the first.
    EXPECT_EQ (second, first + 2);
    const float unit = 1.0f / 32768.0f;
    EXPECT_EQ (channel (0), (std::vector<float> { 1 * unit, 4 * unit }));
    EXPECT_EQ (channel (1), (std::vector<float> { 2 * unit, 5 * unit }));
    EXPECT_EQ (channel (2), (std::vector<float> { 3 * unit, 6 * unit }));
    EXPECT_EQ (file.getChannelData (3, false), nullptr);

    // Floats too (mono ones are taken as they are).
    ASSERT_EQ (
        load (makeWav ({ .format = 3, .channels = 2, .bits = 32 }, floatSamples ({ 0.5f, -1.0f, 0.25f, 2.0f }))), 0);
    EXPECT_EQ (channel (0), (std::vector<float> { 0.5f, 0.25f }));
    EXPECT_EQ (channel (1), (std::vector<float> { -1.0f, 2.0f }));
}

// With the data first, its position has to be kept until the format is known. The odd chunk
// declares 3 bytes but takes 4, so a reader that adds just the declared size lands on the pad byte
// and misses what follows.
TEST_F (AudioFileTest, FindsChunksInAnyOrderPastOddSizedOnes)
{
    const auto bytes = samples16 ({ 100, 200, 300 });
    for (const auto& spec : { WavSpec { .dataBeforeFormat = true }, WavSpec { .oddChunkFirst = true },
             WavSpec { .dataBeforeFormat = true, .oddChunkFirst = true } })
    {
        ASSERT_EQ (load (makeWav (spec, bytes)), 0);
        EXPECT_EQ (channel (0), (std::vector<float> { 100 / 32768.0f, 200 / 32768.0f, 300 / 32768.0f }));
    }
    // An odd-length AIFF sample chunk after a sound offset.
    ASSERT_EQ (load (makeAiff ({ .bits = 8, .soundOffset = 3 }, { 0x40 })), 0);
    // Past the 3 filler bytes, 0x40 is 64 / 128 = 0.5; a filler byte 0xEE would have read as -18 /
    // 128.
    EXPECT_EQ (channel (0), (std::vector<float> { 0.5f }));
}

// The numbers passed to load are the first frame and the most frames to take, where 0 sets no
// limit.
TEST_F (AudioFileTest, SelectsFramesAndReadsHeadersAlone)
{
    Bytes b;
    // Sample i holds i - 15000, so a value tells which frame it came from, and the whole ramp fits
    // in 16 bits.
    for (int i = 0; i < 30000; ++i)
        b.le ((std::uint64_t) (std::uint16_t) (i - 15000), 2);
    const auto path = write (makeWav ({}, b.data));

    ASSERT_EQ (file.load (path.c_str(), 0, 20000, 0), 0);
    EXPECT_EQ (file.getNumSamples(), 20000);

    ASSERT_EQ (file.load (path.c_str(), 100, 0, 0), 0);
    EXPECT_EQ (file.getNumSamples(), 29900);
    // Frame 100 holds 100 - 15000 = -14900.
    EXPECT_EQ (file.getChannelData (0, false)[0], -14900 / 32768.0f);

    // The limit of 20000 is cut to the 10 frames left after 29990.
    ASSERT_EQ (file.load (path.c_str(), 29990, 20000, 0), 0);
    EXPECT_EQ (file.getNumSamples(), 10);

    // Starting exactly at the end succeeds with zero frames, and then there is no channel pointer
    // to hand out.
    ASSERT_EQ (file.load (path.c_str(), 30000, 0, 0), 0);
    EXPECT_EQ (file.getNumSamples(), 0);
    EXPECT_EQ (file.getChannelData (0, false), nullptr);

    // The frame count follows the window even when no samples are read: 20000 out of 30000.
    ASSERT_EQ (file.load (path.c_str(), 0, 20000, AudioFile::headerOnly), 0);
    EXPECT_EQ (file.getNumSamples(), 20000);
    EXPECT_EQ (file.getNumChannels(), 1);
    EXPECT_EQ (file.getSampleRate(), 44100);
    EXPECT_EQ (file.getChannelData (0, false), nullptr);

    // An AIFF header alone, and a sound chunk that is not needed without frames.
    ASSERT_EQ (load (makeAiff ({ .channels = 2, .sampleRate = 96000.0 }, samples16 ({ 1, 2, 3, 4 }, true)), 0, 0,
                   AudioFile::headerOnly),
        0);
    EXPECT_EQ (file.getNumSamples(), 2);
    EXPECT_EQ (file.getNumChannels(), 2);
    EXPECT_EQ (file.getSampleRate(), 96000);
    // A missing sound chunk is accepted because the header declares 0 frames. With 2 frames
    // declared, the same file is refused with -2, as ReportsEachFailureWithItsCode checks.
    ASSERT_EQ (load (makeAiff ({ .frameCountOverride = 0, .withSound = false }, {})), 0);
    EXPECT_EQ (file.getNumSamples(), 0);
}

TEST_F (AudioFileTest, ReadsExtendedSampleRates)
{
    // The loader rounds to the nearest integer, halves upwards: 44100.4 gives 44100 and 22049.5
    // gives 22050.
    for (const double rate : { 44100.0, 48000.0, 8000.0, 192000.0, 44100.4, 22049.5 })
    {
        ASSERT_EQ (load (makeAiff ({ .sampleRate = rate }, samples16 ({ 1 }, true))), 0);
        EXPECT_EQ (file.getSampleRate(), (int) (rate + 0.5)) << rate;
    }

    // The 80-bit pattern of 44100 itself: exponent 0x400E, mantissa 0xAC44 << 48.
    auto bytes = makeAiff ({ .sampleRate = 1.0 }, samples16 ({ 1 }, true));
    // Written out by hand, so that an error shared by Bytes::extended and the loader cannot cancel
    // itself out.
    const unsigned char rate44100[10] = { 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0 };
    // The rate sits at offset 28: 12 bytes of container header, 8 of chunk header, then channels
    // (2), frames (4) and bits (2).
    std::memcpy (bytes.data() + 12 + 8 + 2 + 4 + 2, rate44100, 10);
    ASSERT_EQ (load (bytes), 0);
    EXPECT_EQ (file.getSampleRate(), 44100);
}

TEST_F (AudioFileTest, FloatSamplesAreFourBytesWhateverTheDeclaredSize)
{
    // An AIFC float file whose header declares 16-bit samples: frames, the
    // skipped window and the frame limit all count 4-byte floats.
    const auto bytes
        = makeAiff ({ .aifc = true, .compression = "fl32", .bits = 16 }, floatSamples ({ 0.25f, 0.5f, 0.75f }, true));
    // Skipping one frame must skip 4 bytes; going by the declared 16 bits, it would skip 2 and
    // start in the middle of 0.25f.
    ASSERT_EQ (load (bytes, 1, 0), 0);
    EXPECT_EQ (channel (0), (std::vector<float> { 0.5f, 0.75f }));
    ASSERT_EQ (load (bytes, 0, 0, AudioFile::headerOnly), 0);
    // The 12 sample bytes are 3 floats; counted as 16-bit samples they would be 6.
    EXPECT_EQ (file.getNumSamples(), 3);
    ASSERT_EQ (load (bytes, 2, 5), 0);
    EXPECT_EQ (channel (0), (std::vector<float> { 0.75f }));
}

// In these cases -1 means a source that cannot be read as a file, -6 an unknown container, -7 an
// encoding that is not supported, and -2 a header that lacks something or holds an impossible
// value. Each input is loaded in full and as a header alone. The two results differ for 64-bit
// float and 40-bit AIFF, where the header alone is accepted.
TEST_F (AudioFileTest, ReportsEachFailureWithItsCode)
{
    // WavSpec keeps the rate in an int, which cannot hold 0x80000000, so the field is patched in
    // the finished bytes. Offset 24 is 12 of container header, 8 of chunk header, 2 of format tag
    // and 2 of channels, which requires the format chunk to come first.
    const auto withWaveRate = [] (std::vector<unsigned char> bytes, std::uint32_t rate)
    {
        Bytes le;
        le.le (rate, 4);
        std::memcpy (bytes.data() + 12 + 8 + 2 + 2, le.data.data(), 4);
        return bytes;
    };
    auto negativeRate = makeAiff ({}, samples16 ({ 1 }, true));
    negativeRate[12 + 8 + 2 + 4 + 2] |= 0x80; // the sign bit of the extended rate
    // Infinity has all exponent bits set and just the leading mantissa bit. It is patched in
    // because frexp leaves the exponent of an infinity unspecified, so makeAiff cannot be given
    // one.
    const unsigned char infiniteRate[10] = { 0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0 };
    const auto withAiffRate = [] (std::vector<unsigned char> bytes, const unsigned char (&rate)[10])
    {
        std::memcpy (bytes.data() + 12 + 8 + 2 + 4 + 2, rate, 10);
        return bytes;
    };

    const auto pcm = samples16 ({ 1, 2 });
    auto notWave = makeWav ({}, pcm);
    // Offset 8 is the form type, after the id and the size; everything else in the file stays well
    // formed.
    std::memcpy (notWave.data() + 8, "AVI ", 4);
    auto notAiff = makeAiff ({}, samples16 ({ 1 }, true));
    std::memcpy (notAiff.data() + 8, "8SVX", 4);

    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        int expected;
        int expectedHeaderOnly;
    };
    // Two 16-bit channels need 4 bytes a frame, so a declared block align of 2 is refused. The
    // AIFF file without channels carries a frame count because makeAiff would otherwise divide by
    // its frame size of 0. 4294967296 is 2^32, beyond int, and 0.25 rounds to a rate of 0.
    const Case cases[] = {
        { "not RIFF or FORM", { 'O', 'g', 'g', 'S', 0, 0, 0, 0 }, -6, -6 },
        { "three bytes", { 'R', 'I', 'F' }, -6, -6 },
        { "RIFF but not WAVE", notWave, -6, -6 },
        { "FORM but not AIFF", notAiff, -6, -6 },
        { "ADPCM", makeWav ({ .format = 2 }, pcm), -7, -7 },
        { "extensible ADPCM", makeWav ({ .format = 2, .extensible = true }, pcm), -7, -7 },
        { "block align", makeWav ({ .channels = 2, .blockAlignOverride = 2 }, pcm), -7, -7 },
        { "no channels", makeWav ({ .channels = 0, .blockAlignOverride = 0 }, pcm), -2, -2 },
        { "no bits", makeWav ({ .bits = 0, .blockAlignOverride = 0 }, pcm), -2, -2 },
        { "no data chunk", makeWav ({ .withData = false }, pcm), -2, -2 },
        { "no format chunk", makeWav ({ .withFormat = false }, pcm), -2, -2 },
        { "64-bit float", makeWav ({ .format = 3, .bits = 64 }, std::vector<unsigned char> (16, 0)), -7, 0 },
        { "AIFC little-endian integers", makeAiff ({ .aifc = true, .compression = "sowt" }, pcm), -7, -7 },
        { "AIFF without sound chunk", makeAiff ({ .frameCountOverride = 2, .withSound = false }, {}), -2, -2 },
        { "AIFF without channels", makeAiff ({ .channels = 0, .frameCountOverride = 1 }, pcm), -2, -2 },
        { "AIFF 40-bit", makeAiff ({ .bits = 40 }, std::vector<unsigned char> (5, 0)), -7, 0 },
        { "16-bit float", makeWav ({ .format = 3, .bits = 16 }, pcm), -7, -7 },
        { "24-bit float", makeWav ({ .format = 3, .bits = 24 }, std::vector<unsigned char> (6, 0)), -7, -7 },
        { "extensible 24-bit float", makeWav ({ .format = 3, .bits = 24, .extensible = true }, { 0, 0, 0x40 }), -7,
            -7 },
        { "rate 0", makeWav ({ .sampleRate = 0 }, pcm), -2, -2 },
        { "rate above INT_MAX", withWaveRate (makeWav ({}, pcm), 0x80000000u), -2, -2 },
        { "AIFF rate 0", makeAiff ({ .sampleRate = 0.0 }, samples16 ({ 1 }, true)), -2, -2 },
        { "AIFF rate rounding to 0", makeAiff ({ .sampleRate = 0.25 }, samples16 ({ 1 }, true)), -2, -2 },
        { "AIFF negative rate", negativeRate, -2, -2 },
        { "AIFF rate above INT_MAX", makeAiff ({ .sampleRate = 4294967296.0 }, samples16 ({ 1 }, true)), -2, -2 },
        { "AIFF infinite rate", withAiffRate (makeAiff ({}, samples16 ({ 1 }, true)), infiniteRate), -2, -2 },
    };
    for (const auto& c : cases)
    {
        // Goes on after a mismatch, so one wrong code does not hide the rest; a case does not
        // depend on what the one before left loaded.
        EXPECT_EQ (load (c.bytes), c.expected) << c.name;
        EXPECT_EQ (load (c.bytes, 0, 0, AudioFile::headerOnly), c.expectedHeaderOnly) << c.name;
    }

    EXPECT_EQ (file.load (nullptr, 0, 0, 0), -1);
    EXPECT_EQ (file.load ("", 0, 0, 0), -1);
    EXPECT_EQ (file.load ((folder.getPath() / "missing.wav").c_str(), 0, 0, 0), -1);
    // The folder itself exists, but as a directory it gets the same code as a missing file.
    EXPECT_EQ (file.load (folder.getPath().c_str(), 0, 0, 0), -1);
}

// No process opens the other end of the pipe, so a plain blocking open would hang the whole test
// run instead of failing.
TEST_F (AudioFileTest, RefusesAFifoWithoutBlocking)
{
    const auto fifo = folder.getPath() / "pipe.wav";
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading would wait for a writer forever.
    EXPECT_EQ (file.load (fifo.c_str(), 0, 0, 0), -1);
    // A device that opens at once but never reaches an end, so reading it until the end would not
    // finish either.
    EXPECT_EQ (file.load ("/dev/zero", 0, 0, 0), -1);
}

// The two refusals differ in kind: ADPCM is refused even for the header alone, 64-bit float just
// when samples are wanted. Neither may replace the rate of 22050 or the sample 16384 / 32768 =
// 0.5.
TEST_F (AudioFileTest, AFailedLoadKeepsThePreviousSamples)
{
    ASSERT_EQ (load (makeWav ({ .sampleRate = 22050 }, samples16 ({ 16384 }))), 0);
    EXPECT_EQ (load (makeWav ({ .format = 2 }, samples16 ({ 1, 2, 3 }))), -7);
    EXPECT_EQ (load (makeWav ({ .format = 3, .bits = 64 }, std::vector<unsigned char> (16, 0))), -7);
    EXPECT_EQ (file.getSampleRate(), 22050);
    EXPECT_EQ (channel (0), (std::vector<float> { 0.5f }));
}

TEST_F (AudioFileTest, LimitsClaimedFramesToTheBytesInTheFile)
{
    // A data chunk that claims 4 GiB in a file of a few dozen bytes.
    const auto pcm = samples16 ({ 1, 2, 3, 4, 5 });
    // The claim of 0xFFFFFFFE bytes would be 2147483647 frames; the 10 bytes present give 5.
    ASSERT_EQ (load (makeWav ({ .dataSizeOverride = 0xFFFFFFFE }, pcm)), 0);
    EXPECT_EQ (file.getNumSamples(), 5);
    EXPECT_EQ (channel (0)[4], 5 / 32768.0f);

    ASSERT_EQ (load (makeWav ({ .dataSizeOverride = 0xFFFFFFFE }, pcm), 0, 0, AudioFile::headerOnly), 0);
    EXPECT_EQ (file.getNumSamples(), 5);

    // Here the claim is the frame count in the COMM chunk, 4294967295, while the size of the sound
    // chunk is true.
    ASSERT_EQ (load (makeAiff ({ .frameCountOverride = 0xFFFFFFFF }, samples16 ({ 7, 8 }, true))), 0);
    EXPECT_EQ (file.getNumSamples(), 2);
    EXPECT_EQ (channel (0), (std::vector<float> { 7 / 32768.0f, 8 / 32768.0f }));
}

// A hold is taken by getChannelData with true and given back by a call with false or with a
// channel that does not exist. Until then a load on another thread has to wait.
TEST_F (AudioFileTest, ALoadWaitsWhileTheSamplesAreInUse)
{
    const auto first = write (makeWav ({}, samples16 ({ 16384 })));
    const auto second = write (makeWav ({}, samples16 ({ -16384, 0 })));
    ASSERT_EQ (file.load (first.c_str(), 0, 0, 0), 0);

    const float* held = file.getChannelData (0, true);
    ASSERT_NE (held, nullptr);
    // While held, the pointer is handed out again without the loaded check.
    EXPECT_EQ (file.getChannelData (0, true), held);

    std::atomic<bool> done { false };
    std::thread loader (
        [&]
        {
            EXPECT_EQ (file.load (second.c_str(), 0, 0, 0), 0);
            done = true;
        });
    // The pause lets the loader reach its wait. The null pointer expected below relies on that,
    // because the data is withdrawn by the waiting loader.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (done.load());
    // The samples behind the held pointer must be neither freed nor overwritten while the loader
    // waits; 16384 / 32768 is 0.5.
    EXPECT_EQ (*held, 0.5f);

    // Releasing: the loader has already withdrawn the data, so no pointer comes back.
    EXPECT_EQ (file.getChannelData (0, false), nullptr);
    // Just after the join is the second file certain to be in place, so its samples are compared
    // from here on.
    loader.join();
    EXPECT_TRUE (done.load());
    EXPECT_EQ (channel (0), (std::vector<float> { -0.5f, 0.0f }));

    // An out-of-range channel releases too.
    ASSERT_NE (file.getChannelData (0, true), nullptr);
    EXPECT_EQ (file.getChannelData (5, true), nullptr);
    // If the hold were still set, this load would never return, as no other thread is left to
    // release it.
    EXPECT_EQ (file.load (first.c_str(), 0, 0, 0), 0);
}

TEST_F (AudioFileTest, LoadsFromMemoryLikeFromAFile)
{
    const auto wav = makeWav ({ .channels = 2, .sampleRate = 48000 }, samples16 ({ 8192, -8192, 16384, 0 }));
    ASSERT_EQ (file.loadFromMemory ((const char*) wav.data(), (unsigned) wav.size(), 0, 0, 0), 0);
    EXPECT_EQ (file.getNumChannels(), 2);
    EXPECT_EQ (file.getSampleRate(), 48000);
    EXPECT_EQ (channel (0), (std::vector<float> { 0.25f, 0.5f }));
    EXPECT_EQ (channel (1), (std::vector<float> { -0.25f, 0.0f }));

    // A claim of 2^31 - 1 frames combined with a window: skipping one and taking one gives the
    // second sample, 1.
    const auto aiff = makeAiff ({ .frameCountOverride = 0x7FFFFFFF }, samples16 ({ -16384, 1, 2 }, true));
    ASSERT_EQ (file.loadFromMemory ((const char*) aiff.data(), (unsigned) aiff.size(), 1, 1, 0), 0);
    EXPECT_EQ (channel (0), (std::vector<float> { 1 / 32768.0f }));

    // A size shorter than the bytes limits what is read.
    ASSERT_EQ (file.loadFromMemory ((const char*) wav.data(), (unsigned) wav.size() - 4, 0, 0, 0), 0);
    // The 8 sample bytes less 4 leave one stereo frame of 2 * 2 bytes.
    EXPECT_EQ (file.getNumSamples(), 1);

    // A first byte of 0 is answered like an empty source, with -1, although 4 bytes are given;
    // four readable but unknown bytes get -6.
    const char zero[4] = { 0, 'I', 'F', 'F' };
    EXPECT_EQ (file.loadFromMemory (nullptr, 10, 0, 0, 0), -1);
    EXPECT_EQ (file.loadFromMemory ((const char*) wav.data(), 0, 0, 0, 0), -1);
    EXPECT_EQ (file.loadFromMemory (zero, 4, 0, 0, 0), -1);
    EXPECT_EQ (file.loadFromMemory ("JUNK", 4, 0, 0, 0), -6);
    // The failures left the last good load in place.
    EXPECT_EQ (file.getNumSamples(), 1);
}

// Runs each input through each window three times: from disk, from memory, and from memory with
// file writes blocked. All three must agree in everything a caller can observe, failures included.
TEST_F (AudioFileTest, LoadsFromMemoryAsFromAFileWithoutWritingOne)
{
    struct Outcome
    {
        int result;
        int channels, sampleRate, frames;
        std::vector<std::vector<float>> samples;
        bool operator== (const Outcome&) const = default;
    };
    // Copies the whole visible state, since the next load replaces the samples. After a failed
    // load it records what the last good one left, so a failure that altered the object shows up
    // as a difference.
    const auto outcome = [this] (int result)
    {
        Outcome o { result, file.getNumChannels(), file.getSampleRate(), file.getNumSamples(), {} };
        for (unsigned c = 0; c < file.getNumChannels(); ++c)
            o.samples.push_back (channel (c));
        return o;
    };

    // A 20-byte file whose last chunk claims 0x7FFFFFF0 bytes. Its end would be at 20 + 0x7FFFFFF0
    // = 0x80000004, more than a signed 32-bit position can hold.
    Bytes chunkPastTheEnd;
    chunkPastTheEnd.id ("RIFF").le (100, 4).id ("WAVE").id ("JUNK").le (0x7FFFFFF0, 4);
    const std::vector<std::vector<unsigned char>> inputs {
        makeWav ({ .channels = 2 }, samples16 ({ 8192, -8192, 16384, 0, 1, 2 })),
        makeWav ({ .format = 3, .bits = 32, .extensible = true }, floatSamples ({ 0.25f, -1.5f })),
        makeWav ({ .dataBeforeFormat = true, .oddChunkFirst = true }, samples16 ({ 5, 6, 7 })),
        makeWav ({ .dataSizeOverride = 0xFFFFFFFE }, samples16 ({ 1, 2, 3 })),
        makeWav ({ .withData = false }, {}),
        makeWav ({ .blockAlignOverride = 3 }, samples16 ({ 1 })),
        makeAiff ({ .bits = 24 }, { 0x80, 0x00, 0x00, 0x00, 0x00, 0x01 }),
        makeAiff ({ .frameCountOverride = 0x7FFFFFFF }, samples16 ({ -16384, 1, 2 }, true)),
        makeAiff ({ .bits = 8, .soundOffset = 3 }, { 0x40 }),
        chunkPastTheEnd.data,
        { 'R', 'I', 'F', 'F', 1 },
    };
    struct Window
    {
        unsigned first, max;
        int flags;
    };
    // All frames, a single one from the middle, from the third on, a start past the end of every
    // input, and the header alone.
    const Window windows[] = { { 0, 0, 0 }, { 1, 1, 0 }, { 2, 0, 0 }, { 99, 0, 0 }, { 0, 0, AudioFile::headerOnly } };

    for (std::size_t i = 0; i < inputs.size(); ++i)
        for (const auto& w : windows)
        {
            const auto& bytes = inputs[i];
            const Outcome fromFile = outcome (load (bytes, w.first, w.max, w.flags));
            const Outcome fromMemory = outcome (
                file.loadFromMemory ((const char*) bytes.data(), (unsigned) bytes.size(), w.first, w.max, w.flags));
            EXPECT_EQ (fromMemory, fromFile) << "input " << i << ", first " << w.first << ", flags " << w.flags;

            // Where no temporary file could be written, memory still reads.
            const NoFileWrites noFiles;
            // The block on writing starts after the load from disk, which has to write its input
            // first, and ends with this iteration so that the next one can write again.
            const Outcome unwritable = outcome (
                file.loadFromMemory ((const char*) bytes.data(), (unsigned) bytes.size(), w.first, w.max, w.flags));
            EXPECT_EQ (unwritable, fromFile) << "input " << i << ", first " << w.first << ", flags " << w.flags;
        }
}

// A suite name of its own lets a test filter run or skip the long test apart from the others, with
// the same fixture.
class AudioFileStress : public AudioFileTest
{
};

TEST_F (AudioFileStress, ReaderHoldsConsistentSamplesWhileLoading)
{
    // Two files whose every sample is the same value, of different lengths.
    Bytes a, b;
    // 0x4000 reads as 0.5 over 64 frames and 0xC000 as -0.5 over 100, so the samples of one file
    // paired with the length of the other can be told from a whole load.
    for (int i = 0; i < 64; ++i)
        a.le (0x4000, 2);
    for (int i = 0; i < 100; ++i)
        b.le (0xC000, 2);
    const std::string paths[2] = { write (makeWav ({}, a.data)), write (makeWav ({}, b.data)) };
    ASSERT_EQ (file.load (paths[0].c_str(), 0, 0, 0), 0);

    std::atomic<bool> stop { false };
    std::atomic<int> inconsistent { 0 };
    std::atomic<int> reads[2] = { 0, 0 }; // of each file
    std::thread reader (
        [&]
        {
            while (!stop.load())
            {
                // Null is a normal answer here, given while a load has withdrawn the data; the
                // reader just tries again.
                if (const float* data = file.getChannelData (0, true))
                {
                    // Read while the hold is in force; before it, a load could still change the
                    // count between this call and the samples.
                    const int n = file.getNumSamples();
                    const float value = data[0];
                    const bool expectedLength = (value == 0.5f && n == 64) || (value == -0.5f && n == 100);
                    for (int i = 0; i < n; ++i)
                        if (data[i] != value || !expectedLength)
                            ++inconsistent;
                    // The index matches the order of paths: 0 for the positive file, 1 for the
                    // negative one.
                    ++reads[value < 0.0f ? 1 : 0];
                }
                // Releases on each pass; a hold that was kept would leave the loader waiting
                // forever.
                file.getChannelData (0, false);
            }
        });
    // However late the reader is scheduled on a busy machine, loading goes on
    // until it has held each file's samples a few times.
    const auto readBoth = [&] { return reads[0].load() >= 10 && reads[1].load() >= 10; };
    int loads = 0;
    // Runs at least 300 loads, then up to 100000 until the reader has seen both files. The parity
    // of the count picks the file, so each load replaces the other file's samples.
    for (bool ok = true; ok && (loads < 300 || (!readBoth() && loads < 100000)); ++loads)
    {
        const int result = file.load (paths[loads % 2].c_str(), 0, 0, 0);
        // An ASSERT would return from the test with the reader still running, and destroying a
        // joinable thread ends the process. Hence the flag, which leaves the loop and lets the
        // join below happen.
        EXPECT_EQ (result, 0);
        ok = result == 0;
    }
    // Has to come before the join, as the reader loops until it sees it.
    stop = true;
    reader.join();
    EXPECT_EQ (inconsistent.load(), 0);
    EXPECT_TRUE (readBoth()) << reads[0].load() << " and " << reads[1].load() << " reads in " << loads << " loads";
}
