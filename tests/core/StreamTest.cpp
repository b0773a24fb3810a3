/*
 * Tests the file and memory streams against real files in a temporary folder and against blocks in
 * memory. Output is checked by reading back the file or block, often while the stream is still
 * open, which shows what is buffered and what has gone out. Input is checked through its position,
 * which reads advance and which setPosition moves. Failures are read from getStatus, whose texts
 * come from the system's error numbers or from the stream's own checks on the file.
 */
#include "core/FileInputStream.h"
#include "core/FileOutputStream.h"
#include "core/MemoryOutputStream.h"
#include "core/platform/SystemError.h"
#include "tests/support/FileContent.h"
#include "tests/support/ScopedFifo.h"
#include "tests/support/TemporaryFolder.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <vector>

using Ferrox::File;
using Ferrox::String;
using Bytes = Ferrox::HeapBlock<std::uint8_t>;

namespace
{
// The capacity is taken as the content, so a memory stream has to keep its block exactly as long
// as what was written.
std::string contentOf (const Bytes& block)
{
    return std::string (reinterpret_cast<const char*> (block.getData()), static_cast<size_t> (block.getCapacity()));
}

// Gives each test a folder of its own. The helpers take bare names and resolve them there, and
// read and write bypass the streams under test.
class StreamTest : public ::testing::Test
{
protected:
    std::filesystem::path path (const char* name) const { return temp.getPath() / name; }
    File file (const char* name) const { return File (String (path (name).string())); }

    std::string read (const char* name) const { return FerroxTest::readFile (path (name)); }
    void write (const char* name, const std::string& content) const { FerroxTest::writeFile (path (name), content); }

    FerroxTest::TemporaryFolder temp;
};
} // namespace

TEST_F (StreamTest, AFileStreamAppendsUnlessCleared)
{
    write ("ten", "0123456789");
    {
        // An existing file is kept and writing starts at its end, here at 10.
        Ferrox::FileOutputStream out (file ("ten"));
        EXPECT_EQ (out.getPosition(), 10);
        EXPECT_TRUE (out.write ("ab", 2));
    }
    EXPECT_EQ (read ("ten"), "0123456789ab");

    {
        Ferrox::FileOutputStream out (file ("ten"));
        // Clearing empties the file and moves the position back to 0, so the ten digits and "ab"
        // are gone before "cd" is written.
        const auto cleared = out.clear();
        EXPECT_TRUE (cleared.wasOk());
        EXPECT_EQ (cleared.getMessage().toStdString(), "OK");
        EXPECT_EQ (out.getPosition(), 0);
        EXPECT_TRUE (out.write ("cd", 2));
        out.close();
        EXPECT_TRUE (out.getStatus().wasOk());
    }
    EXPECT_EQ (read ("ten"), "cd");

    Ferrox::FileOutputStream created (file ("fresh"), 8);
    EXPECT_EQ (created.getPosition(), 0);
    created.close();
    EXPECT_TRUE (std::filesystem::exists (path ("fresh")));
}

// With a buffer of 8, seven bytes stay in memory and the file is still empty. The eighth would
// fill the buffer, so the seven are written out first and the "8" waits in their place. The 19
// bytes are too many for the buffer: the waiting "8" goes out, then they follow directly.
// getPosition counts buffered bytes throughout.
TEST_F (StreamTest, AFileStreamBuffersBelowItsBufferSize)
{
    Ferrox::FileOutputStream out (file ("buffered"), 8);
    EXPECT_TRUE (out.write ("1234567", 7));
    EXPECT_EQ (out.getPosition(), 7);
    EXPECT_EQ (std::filesystem::file_size (path ("buffered")), 0u);

    EXPECT_TRUE (out.write ("8", 1));
    EXPECT_EQ (out.getPosition(), 8);
    EXPECT_EQ (read ("buffered"), "1234567");

    EXPECT_TRUE (out.write ("a long run of bytes", 19)); // goes straight out
    EXPECT_EQ (read ("buffered"), "12345678a long run of bytes");

    EXPECT_TRUE (out.setPosition (2));
    EXPECT_TRUE (out.write ("XY", 2));
    out.flush();
    EXPECT_EQ (read ("buffered"), "12XY5678a long run of bytes");
    EXPECT_EQ (out.getPosition(), 4);
}

// The stream does not create the folder, so opening fails, and that error stays the answer to
// later calls. A write must be refused even when it would only have reached the buffer, or the
// loss would go unnoticed until close.
TEST_F (StreamTest, AStreamWithoutAFileFailsEveryWrite)
{
    Ferrox::FileOutputStream out (file ("missing-folder/x.bank"), 16384);
    EXPECT_FALSE (out.getStatus().wasOk());
    EXPECT_EQ (out.getStatus().getMessage().toStdString(), Ferrox::Platform::getErrorText (ENOENT));
    EXPECT_EQ (out.getStatus().getCode(), 0);

    EXPECT_FALSE (out.write ("ab", 2)); // would fit into the buffer
    EXPECT_FALSE (out.writeString (String ("text")));
    EXPECT_FALSE (out.write (std::int32_t (1)));
    EXPECT_FALSE (out.clear().wasOk());
    EXPECT_EQ (out.clear().getMessage().toStdString(), Ferrox::Platform::getErrorText (ENOENT));
    out.close();
    EXPECT_FALSE (std::filesystem::exists (path ("missing-folder")));
}

TEST_F (StreamTest, AFailedFileWriteIsReported)
{
    // A buffer size of 0 sends the text to the file at once, while the limit is in force.
    Ferrox::FileOutputStream out (file ("big"), 0);
    bool wrote = true;
    {
        const FerroxTest::ScopedFileSizeLimit limit (64);
        ASSERT_TRUE (limit.isActive());
        // 100 bytes cannot fit under the limit of 64. The result is kept and checked after the
        // block, when the limit no longer applies to this process.
        wrote = out.writeString (String (std::string (100, 'x')));
    }

    EXPECT_FALSE (wrote);
    EXPECT_FALSE (out.getStatus().wasOk());
    EXPECT_EQ (out.getStatus().getMessage().toStdString(), Ferrox::Platform::getErrorText (EFBIG));
}

// Only a "\n" without a "\r" before it is changed, so "\r\n" does not grow to "\r\r\n", and a lone
// "\r" stays.
TEST_F (StreamTest, TextWritesTurnLoneLineFeedsIntoCarriageReturnLineFeed)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        { "a\nb", "a\r\nb" },
        { "a\r\nb", "a\r\nb" },
        { "a\rb", "a\rb" },
        { "\n\n", "\r\n\r\n" },
        { "", "" },
    };
    for (const auto& c : cases)
    {
        Bytes block;
        Ferrox::MemoryOutputStream out (block);
        EXPECT_TRUE (out.writeString (String (c.in)));
        EXPECT_EQ (contentOf (block), c.out) << c.in;
    }

    Bytes block;
    Ferrox::MemoryOutputStream out (block);
    EXPECT_TRUE (out.writeText (String ("\xc3\xa9\n\xf0\x9f\x98\x80"), true, true));
    // The byte order mark FF FE comes first, then é as E9 00, the line end as 0D 00 0A 00, and
    // U+1F600 as the surrogates D83D DE00, low byte first: 2 + 2 + 4 + 4 = 12 bytes. The length is
    // given because the text contains zero bytes.
    EXPECT_EQ (contentOf (block), std::string ("\xff\xfe\xe9\x00\x0d\x00\x0a\x00\x3d\xd8\x00\xde", 12));

    Ferrox::FileOutputStream fileOut (file ("text"));
    // Without a length, write treats its argument as text and converts the line feed; with one, it
    // writes the bytes as they are.
    EXPECT_TRUE (fileOut.write ("x\ny"));
    fileOut.close();
    EXPECT_EQ (read ("text"), "x\r\ny");
}

TEST_F (StreamTest, AMemoryStreamWritesAtItsPosition)
{
    Bytes block;
    Ferrox::MemoryOutputStream out (block);
    EXPECT_TRUE (out.write ("ab", 2));
    EXPECT_TRUE (out.write ("cd", 2));
    EXPECT_EQ (contentOf (block), "abcd");
    EXPECT_EQ (out.getPosition(), 4);

    EXPECT_TRUE (out.setPosition (1));
    EXPECT_TRUE (out.write ("X", 1));
    EXPECT_EQ (contentOf (block), "aXcd");

    // A refused position leaves the old one, 2, the place after the X.
    EXPECT_FALSE (out.setPosition (-1));
    EXPECT_EQ (out.getPosition(), 2);

    // Position 6 lies past the four bytes written so far. The next write extends the block to 7;
    // what bytes 4 and 5 hold is not checked.
    EXPECT_TRUE (out.setPosition (6));
    EXPECT_TRUE (out.write ("Z", 1));
    EXPECT_EQ (block.getCapacity(), 7);
    EXPECT_EQ (block[6], 'Z');
    EXPECT_TRUE (out.getStatus().wasOk());
}

TEST_F (StreamTest, TypedWritesAreLittleEndianBytes)
{
    Bytes block;
    Ferrox::MemoryOutputStream out (block);
    out.write (std::int32_t (0x01020304));
    out.write (std::uint16_t (0xa1b2));
    out.write (1.0);
    out.write (true);
    out.write (char16_t (0x20ac));
    // 4 bytes of int32, 2 of uint16, 8 of double (1.0 is 3FF0 followed by zeros), 1 of bool and 2
    // of char16_t make 17.
    EXPECT_EQ (contentOf (block), std::string ("\x04\x03\x02\x01\xb2\xa1\0\0\0\0\0\0\xf0\x3f\x01\xac\x20", 17));
}

// Unlike write, insertion produces text. The unsigned char 233 is taken as the character é, but a
// char16_t is written as its number, 65. As in the JSON writer, zero is a bare 0 and other
// floating-point values have six decimals. The String passes through the line feed conversion.
TEST_F (StreamTest, InsertionWritesNumbersAsText)
{
    Bytes block;
    Ferrox::MemoryOutputStream out (block);
    out << true << "|" << 0.5 << "|" << static_cast<unsigned char> (233) << "|" << std::int32_t (-5) << "|"
        << std::uint64_t (18446744073709551615ull) << "|" << std::int64_t (-9000000000) << "|" << char16_t (65) << "|"
        << 0.0 << "|" << 0.25f << "|" << String ("s\n");
    EXPECT_EQ (contentOf (block), "true|0.500000|\xc3\xa9|-5|18446744073709551615|-9000000000|65|0|0.250000|s\r\n");
}

// A failed open is not fatal to the caller: length, text and read all answer as for an empty file,
// and only the status tells the difference.
TEST_F (StreamTest, AMissingFileReadsNothing)
{
    Ferrox::FileInputStream in (file ("missing"));
    EXPECT_FALSE (in.getStatus().wasOk());
    EXPECT_EQ (in.getStatus().getMessage().toStdString(), "No such file or directory");
    EXPECT_EQ (in.getTotalLength(), 0);
    EXPECT_EQ (in.readEntireStreamAsString().toStdString(), "");
    char buffer[4];
    EXPECT_EQ (in.read (buffer, 4), 0);
}

TEST_F (StreamTest, AFileStreamOpensOnlyRegularFilesWithinItsLimit)
{
    FerroxTest::ScopedFifo fifo (path ("pipe"));
    ASSERT_TRUE (fifo.wasCreated());
    write ("five", "12345");
    std::filesystem::create_directory (path ("folder"));

    struct Case
    {
        const char* name;
        std::int64_t limit;
        const char* status; // null: opens
    };
    // A file exactly as long as the limit still opens, one byte more does not, and -1 sets no
    // limit. Opening a FIFO for reading normally waits for a writer, so the pipe has to be refused
    // without getting stuck.
    const Case cases[] = {
        { "pipe", -1, "Not a regular file" },
        { "folder", -1, "Is a directory" },
        { "five", 4, "File too large" },
        { "five", 5, nullptr },
        { "five", -1, nullptr },
    };
    for (const auto& c : cases)
    {
        Ferrox::FileInputStream in (file (c.name), c.limit);
        const auto text = in.readEntireStreamAsString().toStdString();
        if (c.status == nullptr)
        {
            EXPECT_TRUE (in.getStatus().wasOk()) << c.name << " " << c.limit;
            EXPECT_EQ (text, "12345");
        }
        else
        {
            EXPECT_EQ (in.getStatus().getMessage().toStdString(), c.status) << c.name << " " << c.limit;
            EXPECT_EQ (text, "");
        }
    }
    Ferrox::FileInputStream device (File ("/dev/zero"));
    EXPECT_EQ (device.getStatus().getMessage().toStdString(), "Not a regular file");
    EXPECT_FALSE (fifo.releasedAReader());

    // A file that grows after it was opened is still read only up to the limit.
    Ferrox::FileInputStream growing (file ("five"), 5);
    write ("five", "1234567890");
    EXPECT_EQ (growing.getTotalLength(), 5);
    EXPECT_EQ (growing.readEntireStreamAsString().toStdString(), "12345");
}

TEST_F (StreamTest, AFileStreamReadsFromItsPosition)
{
    write ("data", "hello world");
    Ferrox::FileInputStream in (file ("data"));
    EXPECT_TRUE (in.getStatus().wasOk());
    EXPECT_EQ (in.getTotalLength(), 11);

    char buffer[5] = {};
    EXPECT_EQ (in.read (buffer, 5), 5);
    EXPECT_EQ (std::string (buffer, 5), "hello");
    EXPECT_EQ (in.getPosition(), 5);
    // The "entire" stream is what lies after the position, so the five bytes read above are not
    // repeated.
    EXPECT_EQ (in.readEntireStreamAsString().toStdString(), " world");
    EXPECT_TRUE (in.isExhausted());

    EXPECT_TRUE (in.setPosition (6));
    EXPECT_EQ (in.readString (3).toStdString(), "wor");
    EXPECT_EQ (in.readString (10).toStdString(), "ld"); // what could not be read ends the text

    // Positions outside the file are moved to its nearest end and reported as success: 100 becomes
    // 11 and -4 becomes 0. The memory output stream refuses a negative position instead.
    EXPECT_TRUE (in.setPosition (100));
    EXPECT_EQ (in.getPosition(), 11);
    EXPECT_TRUE (in.isExhausted());
    EXPECT_TRUE (in.setPosition (-4));
    EXPECT_EQ (in.getPosition(), 0);

    // The length is asked anew.
    write ("data", "hello world, again");
    EXPECT_EQ (in.getTotalLength(), 18);

    in.close();
    EXPECT_EQ (in.read (buffer, 5), 0);
}

// "\r", "\n", "\r\n" and a zero byte each end a line, and "\r\n" counts once. A break at the very
// end adds no empty line, but a break with nothing before it gives one. The case with the zero
// byte needs an explicit length, or the string would stop at p.
TEST_F (StreamTest, ReadsLines)
{
    const struct
    {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        { "a\rb\nc", { "a", "b", "c" } },
        { "a\r\nb\r\n", { "a", "b" } },
        { "x\r", { "x" } },
        { "\n\nz", { "", "", "z" } },
        { std::string ("p\0q", 3), { "p", "q" } },
    };
    for (const auto& c : cases)
    {
        write ("lines", c.bytes);
        Ferrox::FileInputStream in (file ("lines"));
        std::vector<std::string> lines;
        while (!in.isExhausted())
            lines.push_back (in.readNextLine().toStdString());
        EXPECT_EQ (lines, c.lines);
    }
}

TEST_F (StreamTest, AppendsTheRestToABlock)
{
    write ("ten", "0123456789");
    Ferrox::FileInputStream in (file ("ten"));
    in.setPosition (2);

    Bytes block (2);
    block[0] = '<';
    block[1] = '>';
    // The eight bytes left after position 2 are added behind the two already in the block,
    // although 3 is less than the rest. A second call finds nothing more and still succeeds, while
    // 0 as the second argument fails.
    EXPECT_TRUE (in.readIntoMemoryBlock (block, 3));
    EXPECT_EQ (contentOf (block), "<>23456789");
    EXPECT_TRUE (in.readIntoMemoryBlock (block, 3));
    EXPECT_EQ (block.getCapacity(), 10);
    EXPECT_FALSE (in.readIntoMemoryBlock (block, 0));
}

// The check looks at the form of the sequences more than at their values: the overlong C0 AF and a
// lone surrogate pass, but F4 90 80 80 would be 0x110000 and fails. C3 28 fails because 28 is no
// continuation byte, and a sequence cut off by the end of the file fails too.
TEST_F (StreamTest, TellsWellFormedUtf8)
{
    const struct
    {
        std::string bytes;
        bool valid;
    } cases[] = {
        { "plain", true },
        { "\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb8", true },
        { "\xc3\x28", false },
        { "\xc3", false },
        { "\xc0\xaf", true },          // longer than needed
        { "\xed\xa0\xbd", true },      // a surrogate, as the JSON reader makes of \ud83d
        { "\xf4\x90\x80\x80", false }, // above U+10FFFF
        { "\xf8\x88\x80\x80\x80", false },
        { "\xe2\x82", false },
        { "\x80", false },
        { "", true },
    };
    for (const auto& c : cases)
    {
        write ("utf8", "ab" + c.bytes);
        Ferrox::FileInputStream in (file ("utf8"));
        // The check starts at the position, here after "ab", and has to leave it there, so the
        // text can be read next without seeking back.
        in.setPosition (2);
        EXPECT_EQ (in.isUTF8Text(), c.valid) << c.bytes;
        EXPECT_EQ (in.getPosition(), 2);
    }
}
