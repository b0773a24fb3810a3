#pragma once

#include "online/services/client/SharelaneClient.h"

#include <juce_core/juce_core.h>

/** The built-in service addresses, set when the product is built
    (FERROX_SHARELANE_ADDRESS, FERROX_SHARELANE_SECOND_ADDRESS,
    FERROX_ACCOUNT_SERVICE_ADDRESS, FERROX_WEB_SITE_ADDRESS); empty unless
    given, and then every request fails at once with the connection
    message. */
namespace ServiceAddresses
{
juce::String getSharelaneAddress();
juce::String getSecondSharelaneAddress();
juce::String getAccountServiceAddress();
juce::String getWebSiteAddress();
} // namespace ServiceAddresses

/** The override of the sharing service's base address, in the user's
    private folder (getPrivateProductFolder):
    "<user application data>/Varro/Mirelle/Oskel Varden/sharelane_service_url.txt".
    The addresses receive tokens and passwords, so an override is read only
    from a regular file of this user's that neither the group nor others may
    write, in a folder of this user's that they may not write either. */
juce::File getSharelaneAddressOverrideFile();

/** The sharing service's base address. Without an override file (a folder
    of that name does not count) the default address; with one, its text
    with white space trimmed from both ends when it looks like a web address
    and is https, or http to 127.0.0.1 or [::1]; otherwise the second
    address (an unreadable file, or one that is not private as above, reads
    as empty). The override redirects every request and its token, hence
    the rules. */
juce::String chooseSharelaneBaseAddress (
    const juce::File& overrideFile, const juce::String& defaultAddress, const juce::String& secondAddress);

/** The override of the account service's address, beside the sharing
    service's and held to the same rules:
    "<user application data>/Varro/Mirelle/Oskel Varden/account_service_url.txt". */
juce::File getAccountServiceAddressOverrideFile();

/** The account service's address: the override file's text, trimmed, when
    it passes the same test as the sharing service's override (the account
    service receives the password); otherwise the built-in address. */
juce::String chooseAccountServiceAddress (const juce::File& overrideFile, const juce::String& builtInAddress);

/** The product's client settings: its type identifier, name and version,
    the base address chosen as above from the built-in addresses, and its
    files in the private folder (".sl", ".dbsl", "img_cache"). */
SharelaneClient::Settings makeProductClientSettings (const juce::String& productVersion);
