#pragma once

#include "core/File.h"
#include "core/InputStream.h"
#include "core/Result.h"
#include "core/Uncopyable.h"

namespace Ferrox
{

/** Reads a file. A file that does not open reads no bytes, and the status
    then carries the system's reason. */
class FileInputStream : public InputStream, private Uncopyable
{
public:
    explicit FileInputStream (const File& file);
    ~FileInputStream() override;

    std::int32_t read (void* buffer, std::int32_t numBytes) override;
    std::int64_t getPosition() override;

    /** Clamps to [0, total length]; always true. The file is not asked
        until the next read. */
    bool setPosition (std::int64_t newPosition) override;

    /** The size the file system reports now (not cached). */
    std::int64_t getTotalLength() override;
    void close() override;

    const Result& getStatus() const { return status; }

private:
    File file;
    int fd = -1;
    std::int64_t position = 0;
    bool seekPending = true;
    Result status;
};

} // namespace Ferrox
