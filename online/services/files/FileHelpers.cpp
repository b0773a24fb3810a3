#include "online/services/files/FileHelpers.h"

#include "core/Utf8.h"
#include "core/platform/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int privateFileMode = 0600;

juce::Result systemFailure()
{
    return juce::Result::fail (std::strerror (errno));
}
} // namespace

juce::Result writeMemoryBlockToFile (const juce::File& file, const juce::MemoryBlock& data, bool replace)
{
    const auto path = file.getFullPathName().toStdString();
    if (replace)
    {
        if (Ferrox::Platform::replaceFileContent (path.c_str(), data.getData(), data.getSize(), privateFileMode) != 0)
            return errno == EIO || errno == ENOSPC || errno == EDQUOT || errno == EFBIG
                ? juce::Result::fail ("Error writing file: " + file.getFullPathName())
                : systemFailure();
        return juce::Result::ok();
    }

    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, privateFileMode);
    if (fd < 0)
        return systemFailure();
    const auto size = (std::int64_t) data.getSize();
    const bool written = Ferrox::Platform::writeAll (fd, data.getData(), size) == size && ::fsync (fd) == 0;
    const bool closed = ::close (fd) == 0;
    if (!written || !closed)
        return juce::Result::fail ("Error writing file: " + file.getFullPathName());
    return juce::Result::ok();
}

void readFileToMemoryBlock (const juce::File& file, juce::MemoryBlock& destination, juce::int64 maxBytes)
{
    destination.reset();
    const auto path = file.getFullPathName().toStdString();
    auto opened = Ferrox::Platform::openRegularFileForReading (path.c_str(), maxBytes);
    if (opened.descriptor < 0)
        return;

    juce::MemoryBlock content ((size_t) opened.size);
    std::int64_t total = 0;
    while (total < opened.size)
    {
        const auto n = Ferrox::Platform::readSome (
            opened.descriptor, static_cast<char*> (content.getData()) + total, opened.size - total);
        if (n <= 0)
            break;
        total += n;
    }
    Ferrox::Platform::closeDescriptor (opened.descriptor);
    content.setSize ((size_t) total);
    destination = std::move (content);
}

juce::String memoryBlockToString (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto* end = data == nullptr ? nullptr : static_cast<const char*> (std::memchr (data, 0, bytes.getSize()));
    const auto length = end != nullptr ? (size_t) (end - data) : bytes.getSize();
    // Text that is not valid UTF-8 reads as none.
    juce::String text;
    Ferrox::Utf8::toJuceString (data, length, text);
    return text;
}

void stringToMemoryBlock (const juce::String& text, juce::MemoryBlock& destination)
{
    const auto utf8 = text.toUTF8();
    destination.replaceAll (utf8.getAddress(), text.getNumBytesAsUTF8());
}
