#include "core/FileInputStream.h"

#include "core/platform/FileSystem.h"
#include "core/platform/SystemError.h"

#include <algorithm>

namespace Ferrox
{

FileInputStream::FileInputStream (const File& fileToRead, std::int64_t sizeLimit)
    : file (fileToRead), maxBytes (sizeLimit)
{
    const auto opened = Platform::openRegularFileForReading (file.getFullPathName().toCString(), maxBytes);
    fd = opened.descriptor;
    status = opened.status;
}

FileInputStream::~FileInputStream()
{
    close();
}

std::int32_t FileInputStream::read (void* buffer, std::int32_t numBytes)
{
    if (fd < 0 || numBytes <= 0)
        return 0;

    if (seekPending)
    {
        if (Platform::seek (fd, position, SEEK_SET) < 0)
        {
            status = Platform::resultFromLastError();
            return 0;
        }
        seekPending = false;
    }

    std::int64_t done = 0;
    while (done < numBytes)
    {
        const auto got = Platform::readSome (fd, static_cast<char*> (buffer) + done, numBytes - done);
        if (got < 0)
        {
            status = Platform::resultFromLastError();
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    position += done;
    return static_cast<std::int32_t> (done);
}

std::int64_t FileInputStream::getPosition()
{
    return position;
}

bool FileInputStream::setPosition (std::int64_t newPosition)
{
    newPosition = std::clamp<std::int64_t> (newPosition, 0, std::max<std::int64_t> (getTotalLength(), 0));
    if (newPosition != position)
    {
        position = newPosition;
        seekPending = true;
    }
    return true;
}

std::int64_t FileInputStream::getTotalLength()
{
    const std::int64_t size = file.getSize();
    return maxBytes >= 0 ? std::min (size, maxBytes) : size;
}

void FileInputStream::close()
{
    if (fd >= 0)
        Platform::closeDescriptor (fd);
    fd = -1;
}

} // namespace Ferrox
