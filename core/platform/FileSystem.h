#pragma once

#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Ferrox::Platform
{

/** Calls that fail answer -1 (or false, or null) and leave the reason in
    errno; answers of 0 mean success unless said otherwise. */

struct EntryInfo
{
    bool exists = false;
    bool isDirectory = false;
    std::int64_t size = 0;
};

/** What the path names, following symbolic links. */
EntryInfo getEntryInfo (const char* path);

int makeDirectory (const char* path);
int removeDirectory (const char* path);
int removeFile (const char* path);

/** Lists one folder's entries in the file system's order, "." and ".."
    included. */
class DirectoryReader
{
public:
    explicit DirectoryReader (const char* folder);
    ~DirectoryReader();

    DirectoryReader (const DirectoryReader&) = delete;
    DirectoryReader& operator= (const DirectoryReader&) = delete;

    /** The next entry's name; false when there is none left. */
    bool next (std::string& name);

private:
    void* directory = nullptr;
};

/** What openRegularFileForReading answers. */
struct OpenedFile
{
    /** Open for reading, in blocking mode; -1 when refused. The caller
        closes it. */
    int descriptor = -1;
    /** The file's size when it was opened. */
    std::int64_t size = 0;
    /** "OK", or why the file was refused. */
    Result status;
};

/** Opens a file for reading only when it is a regular file of at most
    maxBytes bytes (any size when maxBytes is negative). The open itself
    never waits: a FIFO, a device or a socket is refused at once ("Not a
    regular file"), a folder with the system's "Is a directory", a larger
    file before anything is read with the system's "File too large"; other
    failures carry the system's reason. Readers of files that come from
    users or other machines open them this way. */
OpenedFile openRegularFileForReading (const char* path, std::int64_t maxBytes);

/** File descriptors. */
/** Opens for writing, creating the file when it does not exist; the file is
    not truncated. */
int openForWriting (const char* path);
/** Reads up to count bytes; answers the number read (0 at the end), or -1. */
std::int64_t readSome (int fd, void* buffer, std::int64_t count);
/** Writes all count bytes unless an error stops it; answers the number
    written (less than count only on error, errno then tells why). */
std::int64_t writeAll (int fd, const void* data, std::int64_t count);
/** Moves the file offset; answers the new offset or -1. whence is SEEK_SET,
    SEEK_CUR or SEEK_END. */
std::int64_t seek (int fd, std::int64_t offset, int whence);
int truncateAt (int fd, std::int64_t length);
int syncToDisk (int fd);
int closeDescriptor (int fd);

/** An open file that nobody else can reach by name and that disappears when
    it is closed, in the temporary folder; null when none can be made. */
std::FILE* openAnonymousTemporaryFile();

/** Replaces a file's content as one step: the bytes go to a new file in the
    same folder, which is written, flushed to disk and closed, and only then
    renamed over the target. On failure the target is left as it was, the
    new file is removed, and the answer is -1 with errno telling why. An
    existing target keeps its permission bits, unless mode (0600, say) gives
    the bits the new content gets whatever was there; when the path is a
    symbolic link, the file it points at is replaced and the link stays. */
int replaceFileContent (const char* path, const void* data, std::size_t size, int mode = -1);

} // namespace Ferrox::Platform
