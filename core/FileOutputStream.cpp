/*
 * Appends to a file through a memory buffer, using one descriptor that stays open from
 * construction to close(). The position callers see already counts the buffered bytes, so the
 * descriptor's own offset lags behind it by bytesWaiting. Anything that moves, cuts or closes the
 * file therefore writes the buffer out first. An fd of -1 marks a stream that failed to open or
 * has been closed.
 */
#include "core/FileOutputStream.h"

#include "core/platform/FileSystem.h"
#include "core/platform/SystemError.h"

#include <cerrno>
#include <cstring>

namespace Ferrox
{

FileOutputStream::FileOutputStream (const File& fileToWrite, std::int64_t size) : file (fileToWrite), bufferSize (size)
{
    if (bufferSize > 0)
        buffer.setCapacity (bufferSize);

    const char* path = file.getFullPathName().toCString();
    if (path == nullptr || *path == 0)
    {
        status = Platform::resultFromErrno (ENOENT);
        return;
    }

    fd = Platform::openForWriting (path);
    if (fd < 0)
    {
        failWithLastError();
        return;
    }

    const auto end = Platform::seek (fd, 0, SEEK_END);
    if (end < 0)
    {
        // The error is recorded before closing, because the close could replace it.
        failWithLastError();
        Platform::closeDescriptor (fd);
        fd = -1;
        return;
    }
    position = end;
}

FileOutputStream::~FileOutputStream()
{
    close();
}

void FileOutputStream::failWithLastError()
{
    status = Platform::resultFromLastError();
}

Result FileOutputStream::clear()
{
    setPosition (0);
    return truncate();
}

Result FileOutputStream::truncate()
{
    if (fd < 0)
        return status;

    // Bytes still waiting belong before the cut; written afterwards, they would make the file
    // longer again.
    flush();
    if (Platform::truncateAt (fd, position) != 0)
        return Platform::resultFromLastError();
    return Result::success();
}

bool FileOutputStream::write (const char* text)
{
    return writeString (String (text));
}

bool FileOutputStream::writeOutBuffer()
{
    if (bytesWaiting <= 0)
        return true;

    const auto waiting = bytesWaiting;
    // Emptied before the attempt, so bytes that fail to go out are not tried again by a later
    // flush or close.
    bytesWaiting = 0;
    if (fd < 0)
        return false;

    const auto written = Platform::writeAll (fd, buffer.getData(), waiting);
    // With 100 bytes waiting at position 500 and only 60 written, the position drops to 460.
    if (written != waiting)
    {
        failWithLastError();
        // The unwritten bytes are gone: the position follows the file.
        position += written - waiting;
        return false;
    }
    return true;
}

bool FileOutputStream::write (const void* data, std::int64_t numBytes)
{
    if (fd < 0)
    {
        bytesWaiting = 0;
        return false;
    }
    if (numBytes <= 0)
        return numBytes == 0;

    // The strict comparison means the buffer never fills completely: with 16000 of 16384 bytes
    // waiting, 384 more sends the 16000 out and then starts the buffer afresh. With a bufferSize
    // of 0 it never holds, so data goes straight to the file.
    if (numBytes + bytesWaiting < bufferSize)
    {
        std::memcpy (buffer.getData() + bytesWaiting, data, static_cast<std::size_t> (numBytes));
        bytesWaiting += numBytes;
        position += numBytes;
        return true;
    }

    if (!writeOutBuffer())
        return false;

    if (numBytes >= bufferSize)
    {
        const auto written = Platform::writeAll (fd, data, numBytes);
        position += written;
        if (written != numBytes)
        {
            failWithLastError();
            return false;
        }
        return true;
    }

    std::memcpy (buffer.getData(), data, static_cast<std::size_t> (numBytes));
    bytesWaiting = numBytes;
    position += numBytes;
    return true;
}

void FileOutputStream::flush()
{
    writeOutBuffer();
    if (fd >= 0 && Platform::syncToDisk (fd) != 0)
        failWithLastError();
}

std::int64_t FileOutputStream::getPosition()
{
    return position;
}

bool FileOutputStream::setPosition (std::int64_t newPosition)
{
    // Buffered bytes may stay waiting here, since the position already includes them.
    if (newPosition == position)
        return true;

    writeOutBuffer();
    if (fd < 0)
        return false;

    const auto reached = Platform::seek (fd, newPosition, SEEK_SET);
    if (reached < 0)
    {
        failWithLastError();
        return false;
    }
    position = reached;
    return position == newPosition;
}

void FileOutputStream::close()
{
    if (fd < 0)
    {
        bytesWaiting = 0;
        return;
    }

    flush();
    if (Platform::closeDescriptor (fd) != 0)
        failWithLastError();
    // Makes a second close(), such as the destructor's, do nothing to the descriptor.
    fd = -1;
}

} // namespace Ferrox
