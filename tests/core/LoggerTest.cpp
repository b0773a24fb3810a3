/*
 * Compares the exact bytes that Logger and ConsoleLogger put out, tags and line ends included.
 * Logger writes through a MemoryOutputStream into a block owned by the test, so block, stream and
 * logger are declared in that order and destroyed in reverse. The console tests use captured
 * standard output, and one uses a pseudo-terminal, since the form of the tag depends on whether
 * the output is a terminal.
 */
#include "core/Logger.h"

#include "core/ConsoleOutputStream.h"
#include "core/MemoryOutputStream.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <iostream>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Ferrox::String;
using Bytes = Ferrox::HeapBlock<std::uint8_t>;

namespace
{
// Takes the capacity of the block as the length of its content, so bytes reserved but not written
// would show up in the comparison.
std::string contentOf (const Bytes& block)
{
    return std::string (reinterpret_cast<const char*> (block.getData()), static_cast<size_t> (block.getCapacity()));
}
} // namespace

TEST (Logger, WritesOneTaggedLinePerMessage)
{
    Bytes block;
    Ferrox::MemoryOutputStream out (block);
    // With 1 as the lowest level, the message at level 0 leaves no trace. Level 7 has no tag, but
    // the space that follows a tag is still written. Text given as bytes with a length keeps its
    // "\n", while a String gets "\r\n" for it.
    Ferrox::Logger logger (&out, 1, true);

    logger.log (1, String ("hello"));
    logger.log (0, String ("dropped"));
    logger.log (7, String ("untagged"));
    logger.log (4, "raw\nbytes", 9);
    logger.log (3, String ("two\nlines"));
    EXPECT_EQ (contentOf (block),
        "[INFO ] hello\r\n"
        " untagged\r\n"
        "[FATAL] raw\nbytes\r\n"
        "[ERROR] two\r\nlines\r\n");

    Bytes plain;
    Ferrox::MemoryOutputStream plainOut (plain);
    Ferrox::Logger withoutTags (&plainOut, 0, false);
    withoutTags.log (2, String ("message"));
    EXPECT_EQ (contentOf (plain), "message\r\n");

    const char* tags[] = { "[DEBUG]", "[INFO ]", "[WARN ]", "[ERROR]", "[FATAL]", "" };
    for (int level = 0; level <= 5; ++level)
        EXPECT_STREQ (Ferrox::Logger::getLevelTag (level), tags[level]);
}

TEST (LoggerStress, LinesFromSeveralThreadsNeverInterleave)
{
    Bytes block;
    Ferrox::MemoryOutputStream out (block);
    Ferrox::Logger logger (&out, 0, true);

    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while the threads run. Each
    // thread repeats one letter, so a mixed line would show.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back (
            [&logger, t]
            {
                const String message (std::string (40, static_cast<char> ('a' + t)));
                for (int i = 0; i < 500; ++i)
                    logger.log (t % 5, message);
            });
    // The block may only be read once no thread writes to it any more.
    for (auto& thread : threads)
        thread.join();

    const std::string all = contentOf (block);
    size_t lines = 0;
    for (size_t start = 0; start < all.size(); ++lines)
    {
        // A missing line end has to stop the test, since the steps below compute with end.
        const auto end = all.find ("\r\n", start);
        ASSERT_NE (end, std::string::npos);
        const std::string line = all.substr (start, end - start);
        // Seven characters of tag, one space and 40 letters make 48, so the message starts at
        // index 8.
        ASSERT_EQ (line.size(), 48u) << line;
        const char letter = line[8];
        EXPECT_EQ (line.substr (8), std::string (40, letter));
        start = end + 2;
    }
    EXPECT_EQ (lines, 2000u);
}

// Insertion follows std::cout here: true is 1 and a million is 1e+06, where the memory stream in
// StreamTest gives true and six decimals. The unsigned char goes out as one raw byte, the char16_t
// as UTF-8. Only writeText turns "\n" into "\r\n". The position stays 0 whatever was written, and
// setPosition reports success.
TEST (ConsoleOutputStream, WritesTheStandardStreamsDefaultForms)
{
    auto& console = Ferrox::ConsoleOutputStream::getInstance();
    testing::internal::CaptureStdout();
    console << true << "|" << 0.5 << "|" << 1000000.0 << "|" << std::int32_t (-3) << "|" << 'x' << "|"
            << static_cast<unsigned char> (0xe9) << "|" << String ("a\nb") << "|" << char16_t (0x20ac);
    console.writeText (String ("c\nd"), false, false);
    console.flush();
    EXPECT_EQ (testing::internal::GetCapturedStdout(),
        "1|0.5|1e+06|-3|x|\xe9|a\nb|\xe2\x82\xac"
        "c\r\nd");
    EXPECT_TRUE (console.getStatus().wasOk());
    EXPECT_EQ (console.getPosition(), 0);
    EXPECT_TRUE (console.setPosition (10));
}

// Unlike Logger, the console logger leaves a "\n" inside a String alone; only the end of the line
// is "\r\n".
TEST (ConsoleLogger, WritesPlainTagsWhenTheOutputIsNoTerminal)
{
    testing::internal::CaptureStdout();
    auto& logger = Ferrox::ConsoleLogger::getInstance();
    logger.log (1, String ("hello\nthere"));
    logger.log (9, String ("no tag"));
    logger.log (0, "ab", 2);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "[INFO ] hello\nthere\r\n no tag\r\n[DEBUG] ab\r\n");
}

TEST (ConsoleLogger, ColoursTheTagOnATerminal)
{
    // The logger runs in a child whose standard output is a pseudo-terminal.
    std::cout.flush();
    // Output still buffered at the fork would be copied into the child and appear on the
    // pseudo-terminal ahead of the log lines.
    std::fflush (stdout);
    int master = -1;
    const pid_t child = ::forkpty (&master, nullptr, nullptr, nullptr);
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        auto& logger = Ferrox::ConsoleLogger::getInstance();
        logger.log (1, String ("green"));
        logger.log (4, String ("alarm"));
        logger.log (6, String ("none"));
        // _exit does not flush buffers, so this has to happen first. _exit also keeps the child
        // from running the exit handlers and remaining tests of the parent.
        std::cout.flush();
        ::_exit (0);
    }

    std::string output;
    char buffer[256];
    // Once the child has gone, read returns 0 or an error, and either ends the loop. Reading comes
    // before waitpid so that the child cannot get stuck on a full terminal buffer.
    for (ssize_t got; (got = ::read (master, buffer, sizeof (buffer))) > 0;)
        output.append (buffer, static_cast<size_t> (got));
    int status = 0;
    ::waitpid (child, &status, 0);
    ::close (master);

    // The terminal turns each "\n" into "\r\n".
    EXPECT_EQ (output,
        "\x1b[92m[INFO ] \x1b[0mgreen\r\r\n"
        "\x1b[97;101m[FATAL] \x1b[0malarm\r\r\n"
        " \x1b[0mnone\r\r\n");
}
