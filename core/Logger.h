#pragma once

#include "core/ConsoleOutputStream.h"
#include "core/CriticalSection.h"
#include "core/OutputStream.h"
#include "core/Singleton.h"
#include "core/String.h"
#include "core/Uncopyable.h"

#include <cstdint>

namespace Ferrox
{

/** Writes one line per message to an output stream: the level tag and a
    space (when shown), the message, "\r\n". Messages below the minimum level
    are dropped. Lines of one logger never interleave. */
class Logger : private Uncopyable
{
public:
    enum Level
    {
        debug = 0,
        info = 1,
        warning = 2,
        error = 3,
        fatal = 4
    };

    /** The stream is not owned. */
    Logger (OutputStream* output, std::int32_t minimumLevel, bool showLevelTag);
    virtual ~Logger();

    virtual void log (std::int32_t level, const String& message);

    /** The bytes written raw in place of a message. */
    virtual void log (std::int32_t level, const void* data, std::int64_t numBytes);

    /** "[DEBUG]", "[INFO ]", "[WARN ]", "[ERROR]", "[FATAL]"; empty above 4. */
    static const char* getLevelTag (std::int32_t level);

protected:
    /** The level tag and a space, when tags are shown. */
    virtual void writeTag (std::int32_t level);

    /** Ends a message's line and flushes the stream. */
    virtual void endLine();

    OutputStream* output;
    std::int32_t minimumLevel;
    bool showLevelTag;
    CriticalSection lock;
};

/** The diagnostics logger on the console stream, with coloured level tags
    when standard output is a terminal. One instance per process, logging
    from level 0 with the tags shown. */
class ConsoleLogger : public Logger, public Singleton<ConsoleLogger>
{
protected:
    void writeTag (std::int32_t level) override;

    /** Ends the line without flushing. */
    void endLine() override;

private:
    friend class Singleton<ConsoleLogger>;
    explicit ConsoleLogger (std::int32_t minimumLevel = 0, bool showLevelTag = true);
};

/** Logs the error line prefix + name + suffix on the console logger. Never
    throws: a line that cannot be had (no memory left for it) is dropped. */
void logError (const char* prefix, const String& name, const char* suffix) noexcept;

} // namespace Ferrox
