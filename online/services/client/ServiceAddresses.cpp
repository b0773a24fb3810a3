#include "online/services/client/ServiceAddresses.h"

#include "core/platform/SpecialFolders.h"
#include "online/services/files/FileHelpers.h"
#include "online/services/files/PrivateFiles.h"

#include <optional>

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
juce::File productDocumentsFile (const char* name)
{
    const auto documents = Ferrox::Platform::getSpecialFolderPath (Ferrox::Platform::SpecialFolder::documents);
    if (documents.empty())
        return {};
    return juce::File (juce::String::fromUTF8 (documents.c_str()))
        .getChildFile ("Varro/Mirelle/Oskel Varden")
        .getChildFile (name);
}

/** Nothing without a file; else its trimmed text when it is a permitted web
    address, or an empty text. */
std::optional<juce::String> readOverrideAddress (const juce::File& overrideFile)
{
    if (overrideFile == juce::File() || !overrideFile.existsAsFile())
        return std::nullopt;
    juce::MemoryBlock content;
    readFileToMemoryBlock (overrideFile, content, 4096);
    const auto text = memoryBlockToString (content).trim();
    if (juce::URL::isProbablyAWebsiteURL (text) && isPermittedServiceAddress (text))
        return text;
    return juce::String();
}
} // namespace

juce::File getSharelaneAddressOverrideFile()
{
    return productDocumentsFile ("sharelane_service_url.txt");
}

juce::File getAccountServiceAddressOverrideFile()
{
    return productDocumentsFile ("account_service_url.txt");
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
