#pragma once

#include "core/File.h"
#include "core/HeapBlock.h"
#include "core/OutputStream.h"
#include "core/Uncopyable.h"

namespace Ferrox
{

/** Writes a file through a write buffer. The file is opened (created empty
    when missing) at construction and written from its end, so a new stream
    appends; clear() empties it first. Without an open file every write
    fails. Whole-file saves use File::replaceWithText, which never leaves a
    half-written file. */
class FileOutputStream : public OutputStream, private Uncopyable
{
public:
    /** A buffer size of 0 or less writes straight to the file. */
    FileOutputStream (const File& file, std::int64_t bufferSize = 16384);
    ~FileOutputStream() override;

    /** setPosition (0), then truncate(). */
    Result clear();

    /** Flushes, then ends the file at the current position. Without an open
        file: the status. */
    Result truncate();

    using OutputStream::write;
    /** writeString of the text (line ends converted). */
    bool write (const char* text) override;
    bool write (const void* data, std::int64_t numBytes) override;

    /** Writes the buffered bytes out and flushes the system's buffers to disk. */
    void flush() override;
    std::int64_t getPosition() override;
    bool setPosition (std::int64_t newPosition) override;

    /** Writes the buffered bytes out, flushes and closes the file; later
        writes fail. */
    void close() override;

private:
    bool writeOutBuffer();
    void failWithLastError();

    File file;
    int fd = -1;
    HeapBlock<std::uint8_t> buffer;
    std::int64_t bufferSize;
    std::int64_t position = 0;
    std::int64_t bytesWaiting = 0;
};

} // namespace Ferrox
