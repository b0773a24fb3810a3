/*
 * Puts the system's file calls behind plain functions that report failure through their answer and
 * errno, or through a Result when a file is opened for reading. A caller opens a file, hands the
 * descriptor to the read, write and seek functions, and closes it itself. Replacing a file's
 * content runs the same steps in a fixed order on a hidden neighbour file, which is renamed over
 * the target at the end. The opening helper, readSome and writeAll try again when a signal
 * interrupts them.
 */
#include "core/platform/FileSystem.h"

#include "core/platform/SpecialFolders.h"
#include "core/platform/SystemError.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ferrox::Platform
{

EntryInfo getEntryInfo (const char* path)
{
    EntryInfo info;
    struct stat status
    {
    };
    // A symbolic link whose target is gone fails here too, so it is reported as not existing.
    if (path == nullptr || *path == 0 || ::stat (path, &status) != 0)
        return info;

    info.exists = true;
    info.isDirectory = S_ISDIR (status.st_mode);
    info.size = static_cast<std::int64_t> (status.st_size);
    return info;
}

int makeDirectory (const char* path)
{
    // The process's umask takes bits away from 0777, and the parent folder has to exist already.
    return ::mkdir (path, 0777);
}

int removeDirectory (const char* path)
{
    return ::rmdir (path);
}

int removeFile (const char* path)
{
    return ::unlink (path);
}

// A folder that can't be opened is not reported here: the handle stays null and next() answers
// false at once, just as for an exhausted listing.
DirectoryReader::DirectoryReader (const char* folder)
    : directory (folder != nullptr && *folder != 0 ? ::opendir (folder) : nullptr)
{
}

DirectoryReader::~DirectoryReader()
{
    if (directory != nullptr)
        ::closedir (static_cast<DIR*> (directory));
}

bool DirectoryReader::next (std::string& name)
{
    if (directory == nullptr)
        return false;

    if (const dirent* entry = ::readdir (static_cast<DIR*> (directory)); entry != nullptr)
    {
        // The name is copied because the entry belongs to the directory stream and may be
        // overwritten by the next read.
        name = entry->d_name;
        return true;
    }
    return false;
}

namespace
{
/** open(2), tried again when a signal interrupts it. */
int openRetrying (const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open (path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}
} // namespace

OpenedFile openRegularFileForReading (const char* path, std::int64_t maxBytes)
{
    OpenedFile opened;
    if (path == nullptr || *path == 0)
    {
        opened.status = resultFromErrno (ENOENT);
        return opened;
    }

    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int fd = openRetrying (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        opened.status = resultFromLastError();
        return opened;
    }

    struct stat status
    {
    };
    // The checks ask the open descriptor, not the path, so they describe the very file that will
    // be read even if the path is renamed meanwhile. With maxBytes 100, a file of 100 bytes passes
    // and one of 101 is refused. The last step clears O_NONBLOCK and keeps the other flags.
    Result refusal;
    if (::fstat (fd, &status) != 0)
        refusal = resultFromLastError();
    else if (S_ISDIR (status.st_mode))
        refusal = resultFromErrno (EISDIR);
    else if (!S_ISREG (status.st_mode))
        refusal = Result::failure ("Not a regular file");
    else if (maxBytes >= 0 && static_cast<std::int64_t> (status.st_size) > maxBytes)
        refusal = resultFromErrno (EFBIG);
    else if (const int flags = ::fcntl (fd, F_GETFL); flags < 0 || ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        refusal = resultFromLastError();

    // The reason was taken from errno before this point, so closing the descriptor can't replace
    // it.
    if (refusal.failed())
    {
        ::close (fd);
        opened.status = refusal;
        return opened;
    }

    ::posix_fadvise (fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    opened.descriptor = fd;
    opened.size = static_cast<std::int64_t> (status.st_size);
    return opened;
}

int openForWriting (const char* path)
{
    return openRetrying (path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

std::int64_t readSome (int fd, void* buffer, std::int64_t count)
{
    for (;;)
    {
        // A short count is a normal answer, so a caller that wants all its bytes has to call again
        // until it gets 0.
        const auto done = ::read (fd, buffer, static_cast<std::size_t> (count));
        if (done >= 0 || errno != EINTR)
            return static_cast<std::int64_t> (done);
    }
}

std::int64_t writeAll (int fd, const void* data, std::int64_t count)
{
    const auto* bytes = static_cast<const char*> (data);
    std::int64_t written = 0;
    // A write may take fewer bytes than offered: of 10000 bytes, 4096 may go first, and the next
    // turn offers the remaining 5904 from offset 4096.
    while (written < count)
    {
        const auto done = ::write (fd, bytes + written, static_cast<std::size_t> (count - written));
        if (done < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        // No progress and no error would loop for ever; errno is set by hand because the system
        // gave no reason.
        if (done == 0)
        {
            errno = EIO;
            break;
        }
        written += done;
    }
    return written;
}

std::int64_t seek (int fd, std::int64_t offset, int whence)
{
    return static_cast<std::int64_t> (::lseek (fd, static_cast<off_t> (offset), whence));
}

int truncateAt (int fd, std::int64_t length)
{
    return ::ftruncate (fd, static_cast<off_t> (length));
}

int syncToDisk (int fd)
{
    return ::fsync (fd);
}

int closeDescriptor (int fd)
{
    // Linux releases the descriptor even when close reports EINTR.
    return ::close (fd);
}

std::FILE* openAnonymousTemporaryFile()
{
    std::string folder = getSpecialFolderPath (SpecialFolder::temp);
    if (folder.empty())
        folder = "/tmp";

    int fd = ::open (folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        // File systems without O_TMPFILE: a named file, unlinked at once.
        std::string pattern = folder + "/ferrox-XXXXXX";
        // mkostemp writes the name it chose into the pattern, which is why the same string is then
        // unlinked.
        fd = ::mkostemp (pattern.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink (pattern.c_str());
    }
    if (fd < 0)
        return std::tmpfile();

    // From here the stream owns the descriptor, and closing the stream closes it. When no stream
    // can be made, the descriptor is still ours to close.
    if (std::FILE* file = ::fdopen (fd, "w+b"); file != nullptr)
        return file;

    ::close (fd);
    return nullptr;
}

namespace
{
int failWith (int error)
{
    errno = error;
    return -1;
}
} // namespace

int replaceFileContent (const char* path, const void* data, std::size_t size, int mode)
{
    // An absolute path guarantees that the search for the last slash below finds one.
    if (path == nullptr || *path != '/')
        return failWith (EINVAL);

    // A symbolic link stays a link: the file it points at is replaced.
    std::string target (path);
    struct stat link
    {
    };
    // lstat looks at the link itself, where stat would follow it. A link that points at nothing
    // makes realpath fail, and nothing is written.
    if (::lstat (path, &link) == 0 && S_ISLNK (link.st_mode))
    {
        char* resolved = ::realpath (path, nullptr);
        if (resolved == nullptr)
            return -1;
        target = resolved;
        std::free (resolved);
    }

    // "/etc/app.conf" splits into "/etc" and "app.conf", and "/app.conf" into "/" and "app.conf".
    // A trailing slash leaves no name and is refused as a folder.
    const auto slash = target.find_last_of ('/');
    const std::string folder = slash == 0 ? std::string ("/") : target.substr (0, slash);
    const std::string name = target.substr (slash + 1);
    if (name.empty())
        return failWith (EISDIR);

    struct stat existing
    {
    };
    const bool exists = ::stat (target.c_str(), &existing) == 0;
    if (exists && S_ISDIR (existing.st_mode))
        return failWith (EISDIR);

    // Process number and counter together keep concurrent writers apart: process 812 may use
    // "/etc/.app.conf.812.0.tmp", then "/etc/.app.conf.812.1.tmp". The file lies beside the target
    // because a rename can't cross file systems.
    static std::atomic<unsigned> counter { 0 };
    std::string temporary;
    int fd = -1;
    // O_EXCL refuses a name left over from an earlier run, and the next attempt takes the next
    // number.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        char suffix[48];
        std::snprintf (suffix, sizeof (suffix), ".%ld.%u.tmp", static_cast<long> (::getpid()), counter++);
        temporary = (folder == "/" ? std::string() : folder) + "/." + name + suffix;
        // A given mode applies from the start: nobody else can open the new
        // file before its bits are set.
        fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode >= 0 ? mode : 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR)
            return -1;
    }
    if (fd < 0)
        return -1;

    const auto giveUp = [&] (bool descriptorOpen)
    {
        // Closing and unlinking may change errno, so the first error is kept for the caller.
        const int error = errno;
        if (descriptorOpen)
            ::close (fd);
        ::unlink (temporary.c_str());
        errno = error;
        return -1;
    };

    // The umask may have removed bits at the open, so they are set again here. The mask 07777
    // drops the file type from st_mode and keeps the permission, set-id and sticky bits. A new
    // file without a given mode keeps what the umask left.
    if (mode >= 0 ? ::fchmod (fd, static_cast<mode_t> (mode)) != 0
                  : exists && ::fchmod (fd, existing.st_mode & 07777) != 0)
        return giveUp (true);
    if (writeAll (fd, data, static_cast<std::int64_t> (size)) != static_cast<std::int64_t> (size))
        return giveUp (true);
    // The content has to reach the disk before the rename, or a crash could leave the target's
    // name on incomplete data.
    if (::fsync (fd) != 0)
        return giveUp (true);
    // The descriptor is gone even when close fails; closing it again could hit one that another
    // thread has just opened.
    if (::close (fd) != 0)
        return giveUp (false);
    if (::rename (temporary.c_str(), target.c_str()) != 0)
        return giveUp (false);

    // Makes the new name itself durable; a failure here no longer concerns
    // the content, which is complete under either name.
    if (const int folderFd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0)
    {
        ::fsync (folderFd);
        ::close (folderFd);
    }
    return 0;
}

} // namespace Ferrox::Platform
