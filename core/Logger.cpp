/*
 * Each message goes out as tag, content and line ending. Both log overloads drop it if it is below
 * the minimum level or there is no stream, then hold the lock across writeTag, the content and
 * endLine. Those two steps are virtual, so the console logger adds colours and skips the flush
 * without changing that sequence.
 */
#include "core/Logger.h"

#include <mutex>
#include <unistd.h>

namespace Ferrox
{
namespace
{
// Indexed by level, so the order here and in levelColours must follow Level, from debug at 0 to
// fatal at 4.
constexpr const char* levelTags[] = { "[DEBUG]", "[INFO ]", "[WARN ]", "[ERROR]", "[FATAL]" };

// Bright cyan, bright green, bright yellow, bright red, bright white on
// bright red; the tag is followed by the normal colours.
constexpr const char* levelColours[] = { "\x1b[96m", "\x1b[92m", "\x1b[93m", "\x1b[91m", "\x1b[97;101m" };
constexpr const char* normalColours = "\x1b[0m";
} // namespace

Logger::Logger (OutputStream* outputStream, std::int32_t minimum, bool showTag)
    : output (outputStream), minimumLevel (minimum), showLevelTag (showTag)
{
}

Logger::~Logger() = default;

const char* Logger::getLevelTag (std::int32_t level)
{
    // A level outside 0 to 4 gets an empty tag instead of an index past the table; level 7 is
    // still logged, its line starting with the space.
    return level >= 0 && level <= fatal ? levelTags[level] : "";
}

void Logger::log (std::int32_t level, const String& message)
{
    if (level < minimumLevel || output == nullptr)
        return;

    std::lock_guard<CriticalSection> guard (lock);
    writeTag (level);
    *output << message;
    endLine();
}

void Logger::log (std::int32_t level, const void* data, std::int64_t numBytes)
{
    if (level < minimumLevel || output == nullptr)
        return;

    std::lock_guard<CriticalSection> guard (lock);
    writeTag (level);
    output->write (data, numBytes);
    endLine();
}

void Logger::writeTag (std::int32_t level)
{
    if (showLevelTag)
        *output << getLevelTag (level) << " ";
}

void Logger::endLine()
{
    *output << "\r\n";
    output->flush();
}

//==============================================================================
ConsoleLogger::ConsoleLogger (std::int32_t minimum, bool showTag)
    : Logger (&ConsoleOutputStream::getInstance(), minimum, showTag)
{
}

void ConsoleLogger::writeTag (std::int32_t level)
{
    if (!showLevelTag)
        return;

    // Colours only for a terminal, asked anew as standard output may change.
    const bool useColours = ::isatty (STDOUT_FILENO) == 1;
    if (useColours && level >= 0 && level <= fatal)
        *output << levelColours[level];
    *output << getLevelTag (level) << " ";
    // Sent after the tag's space, so the red background of a fatal tag covers that space too.
    if (useColours)
        *output << normalColours;
}

void ConsoleLogger::endLine()
{
    *output << "\r\n";
}

void logError (const char* prefix, const String& name, const char* suffix) noexcept
{
    // Joining the strings happens inside the try as well, since an exception leaving a noexcept
    // function would end the process.
    try
    {
        ConsoleLogger::getInstance().log (Logger::error, String (prefix) + name + String (suffix));
    }
    catch (...)
    {
        // Nothing more can be said without memory.
    }
}

} // namespace Ferrox
