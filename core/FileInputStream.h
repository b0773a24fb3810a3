#pragma once

#include "core/File.h"
#include "core/InputStream.h"
#include "core/Result.h"
#include "core/Uncopyable.h"

namespace Ferrox
{

/** Reads a regular file. A file that does not open reads no bytes, and the
    status then carries the reason. A FIFO, a device or a socket is refused
    without waiting, as is a file above the size limit (see
    Platform::openRegularFileForReading). */
class FileInputStream : public InputStream, private Uncopyable
{
public:
    /** maxBytes limits the file's size (any size when negative); the stream
        never reports or reads more than that, even when the file grows. */
    explicit FileInputStream (const File& file, std::int64_t maxBytes = -1);
    ~FileInputStream() override;

    std::int32_t read (void* buffer, std::int32_t numBytes) override;
    std::int64_t getPosition() override;

    /** Clamps to [0, total length]; always true. The file is not asked
        until the next read. */
    bool setPosition (std::int64_t newPosition) override;

    /** The size the file system reports now (not cached), at most the
        size limit. */
    std::int64_t getTotalLength() override;
    void close() override;

    const Result& getStatus() const { return status; }

private:
    File file;
    std::int64_t maxBytes;
    int fd = -1;
    std::int64_t position = 0;
    bool seekPending = true;
    Result status;
};

} // namespace Ferrox
