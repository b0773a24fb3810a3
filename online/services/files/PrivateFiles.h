#pragma once

#include "core/AES128.h"

#include <array>
#include <juce_core/juce_core.h>
#include <mutex>
#include <optional>
#include <string>

/** The user's own folder of the online services, "<user application
    data>/Varro/Mirelle/Oskel Varden": the key file, the account and session
    files, the database and the picture cache live there. */
juce::File getPrivateProductFolder();

/** Makes the folder and its missing parents with mode 0700 and gives an
    existing one that mode; refuses a symbolic link or a folder of another
    user. */
juce::Result preparePrivateFolder (const juce::File& folder);

/** A per-user random secret, kept in a key file of mode 0600 that is created
    once (exclusively, so that two processes agree on one secret), from
    which the keys of the encrypted files are derived. Moving a file changes
    its key, as the path takes part. The secret is never logged or shown. */
class OnlineSecret
{
public:
    static constexpr size_t secretSize = 32;

    explicit OnlineSecret (const juce::File& keyFile);
    ~OnlineSecret();

    /** The process's secret, in the private folder (file ".key"). */
    static OnlineSecret& getDefault();

    const juce::File& getKeyFile() const noexcept { return keyFile; }

    /** The AES-128 key of the file: the first 16 bytes of SHA-256 of the
        secret followed by the file's full path. With create, a missing key
        file is made first. False when there is no secret. */
    bool getFileKey (const juce::File& file, bool create, Ferrox::AES128::Bytes& key);

    /** The database passphrase of the file: SHA-256 of the secret and the
        path as 64 lower-case hexadecimal characters. */
    bool getDatabasePassphrase (const juce::File& database, bool create, std::string& passphrase);

private:
    bool digest (const juce::File& file, bool create, juce::uint8 (&out)[32]);
    bool load (bool create);

    juce::File keyFile;
    std::mutex lock;
    // Plain bytes, not a MemoryBlock: a process-long static would outlive
    // the debug build's count of live blocks and read as a leak at exit.
    std::array<juce::uint8, secretSize> secret {};
    bool loaded = false;
};

/** Writes the fields joined by "|", encrypted under the file's key, as the
    file's whole new content. A field that holds "|" makes the escaped form
    ("~2|" and each field with "%" and "|" escaped as "%25" and "%7C"); else
    the plain form is written. */
juce::Result writeEncryptedFields (const juce::File& file, const juce::StringArray& fields, OnlineSecret& secret);

/** Reads what writeEncryptedFields wrote, and files in the plain form. Absent
    (nullopt) when the file is missing, has no key, does not decrypt with
    valid padding, is not UTF-8 or holds no "|". */
std::optional<juce::StringArray> readEncryptedFields (const juce::File& file, OnlineSecret& secret);
