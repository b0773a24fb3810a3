#include "online/services/client/ServiceAddresses.h"

#include "core/platform/FileSystem.h"
#include "online/services/files/FileHelpers.h"
#include "online/services/files/PrivateFiles.h"

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#ifndef FERROX_SHARELANE_ADDRESS
#define FERROX_SHARELANE_ADDRESS ""
#endif
#ifndef FERROX_SHARELANE_SECOND_ADDRESS
#define FERROX_SHARELANE_SECOND_ADDRESS ""
#endif
#ifndef FERROX_ACCOUNT_SERVICE_ADDRESS
#define FERROX_ACCOUNT_SERVICE_ADDRESS ""
#endif
#ifndef FERROX_WEB_SITE_ADDRESS
#define FERROX_WEB_SITE_ADDRESS ""
#endif

namespace ServiceAddresses
{
juce::String getSharelaneAddress()
{
    return FERROX_SHARELANE_ADDRESS;
}

juce::String getSecondSharelaneAddress()
{
    return FERROX_SHARELANE_SECOND_ADDRESS;
}

juce::String getAccountServiceAddress()
{
    return FERROX_ACCOUNT_SERVICE_ADDRESS;
}

juce::String getWebSiteAddress()
{
    return FERROX_WEB_SITE_ADDRESS;
}
} // namespace ServiceAddresses

namespace
{
/** The file's bytes when it is a regular file of this user's that no one
    else may write, in a folder of this user's that no one else may write;
    nothing otherwise. Read from the descriptor that was checked, without
    following a symbolic link or waiting on a pipe; a file of more than 4096
    bytes reads as empty. */
std::optional<juce::MemoryBlock> readPrivateFile (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    const auto folderPath = file.getParentDirectory().getFullPathName().toStdString();
    const auto ownedAndClosed = [] (const struct stat& status)
    { return status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0; };

    struct stat folder
    {
    };
    if (::lstat (folderPath.c_str(), &folder) != 0 || !S_ISDIR (folder.st_mode) || !ownedAndClosed (folder))
        return std::nullopt;

    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<juce::MemoryBlock> content;
    struct stat status
    {
    };
    constexpr off_t limit = 4096;
    if (::fstat (fd, &status) == 0 && S_ISREG (status.st_mode) && ownedAndClosed (status))
    {
        juce::MemoryBlock bytes;
        if (status.st_size <= limit)
        {
            bytes.setSize ((size_t) status.st_size);
            std::int64_t total = 0;
            while (total < (std::int64_t) status.st_size)
            {
                const auto n = Ferrox::Platform::readSome (
                    fd, static_cast<char*> (bytes.getData()) + total, (std::int64_t) status.st_size - total);
                if (n <= 0)
                    break;
                total += n;
            }
            bytes.setSize ((size_t) total);
        }
        content = std::move (bytes);
    }
    ::close (fd);
    return content;
}

/** Nothing without a file (a folder of that name does not count); else its
    trimmed text when it is a permitted web address, or an empty text (also
    for a file that is not a private one, or not readable). */
std::optional<juce::String> readOverrideAddress (const juce::File& overrideFile)
{
    const auto path = overrideFile.getFullPathName().toStdString();
    struct stat entry
    {
    };
    if (overrideFile == juce::File() || ::lstat (path.c_str(), &entry) != 0 || S_ISDIR (entry.st_mode))
        return std::nullopt;
    const auto content = readPrivateFile (overrideFile);
    if (!content.has_value())
        return juce::String();
    const auto text = memoryBlockToString (*content).trim();
    if (juce::URL::isProbablyAWebsiteURL (text) && isPermittedServiceAddress (text))
        return text;
    return juce::String();
}
} // namespace

juce::File getSharelaneAddressOverrideFile()
{
    const auto folder = getPrivateProductFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("sharelane_service_url.txt");
}

juce::File getAccountServiceAddressOverrideFile()
{
    const auto folder = getPrivateProductFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("account_service_url.txt");
}

juce::String chooseSharelaneBaseAddress (
    const juce::File& overrideFile, const juce::String& defaultAddress, const juce::String& secondAddress)
{
    const auto chosen = readOverrideAddress (overrideFile);
    if (!chosen.has_value())
        return defaultAddress;
    return chosen->isNotEmpty() ? *chosen : secondAddress;
}

juce::String chooseAccountServiceAddress (const juce::File& overrideFile, const juce::String& builtInAddress)
{
    const auto chosen = readOverrideAddress (overrideFile);
    return chosen.has_value() && chosen->isNotEmpty() ? *chosen : builtInAddress;
}

SharelaneClient::Settings makeProductClientSettings (const juce::String& productVersion)
{
    const auto folder = getPrivateProductFolder();
    const auto base = chooseSharelaneBaseAddress (getSharelaneAddressOverrideFile(),
        ServiceAddresses::getSharelaneAddress(), ServiceAddresses::getSecondSharelaneAddress());
    return SharelaneClient::Settings ("mirelle_oskel_varden", base, "Varro Mirelle - Oskel Varden", productVersion,
        productVersion, folder.getChildFile (".sl"), folder.getChildFile (".dbsl"), folder.getChildFile ("img_cache"));
}
