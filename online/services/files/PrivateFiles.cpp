/*
 * Keeps small files of text fields encrypted on disk, each under a key derived from one random
 * secret and the file's own path. writeEncryptedFields joins the fields into one text, asks
 * OnlineSecret for the key and writes the cipher; readEncryptedFields goes the same way back and
 * gives nullopt wherever a step fails. The secret is loaded on first need under a mutex and stays
 * in memory until the object ends. Writing may create the key file, and its folder through
 * preparePrivateFolder, while reading never does.
 */
#include "online/services/files/PrivateFiles.h"

#include "core/Utf8.h"
#include "core/platform/FileSystem.h"
#include "core/platform/SpecialFolders.h"
#include "online/services/files/FileHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <juce_cryptography/juce_cryptography.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Ends in the separator itself, so an escaped text holds a "|" even with a single field and passes
// the reader's check for one: the lone field "a|b" is stored as "~2|a%7Cb".
const char* const escapedFormMarker = "~2|";

// Reads errno, so it has to follow the failed call before another one can change it.
juce::Result systemFailure (const juce::String& what)
{
    return juce::Result::fail (what + ": " + juce::String (std::strerror (errno)));
}

bool fillRandom (void* buffer, size_t size)
{
    auto* bytes = static_cast<char*> (buffer);
    while (size > 0)
    {
        // getrandom may deliver fewer bytes than asked, so the loop moves on by what came and asks
        // for the rest; an interrupted call is simply repeated.
        const auto n = ::getrandom (bytes, size, 0);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += n;
        size -= (size_t) n;
    }
    return true;
}

// Keeps empty fields and gives at least one: "a||b" becomes "a", "", "b", and an empty text
// becomes one empty field.
juce::StringArray splitFields (const juce::String& text)
{
    juce::StringArray fields;
    int start = 0;
    for (;;)
    {
        const int bar = text.indexOfChar (start, '|');
        if (bar < 0)
        {
            fields.add (text.substring (start));
            return fields;
        }
        fields.add (text.substring (start, bar));
        start = bar + 1;
    }
}

juce::String escapeField (const juce::String& field)
{
    // The percent sign goes first. "a|b%" turns into "a%7Cb%25"; with the bar first, its "%7C"
    // would be escaped again to "%257C".
    return field.replace ("%", "%25").replace ("|", "%7C");
}

juce::String unescapeField (const juce::String& field)
{
    // The reverse order of escapeField. A literal "%7C" was stored as "%257C", which holds no
    // "%7C" and so comes back whole; undoing "%25" first would turn it into a bar.
    return field.replace ("%7C", "|").replace ("%25", "%");
}
} // namespace

juce::File getPrivateProductFolder()
{
    const auto root = Ferrox::Platform::getSpecialFolderPath (Ferrox::Platform::SpecialFolder::userApplicationData);
    juce::String path;
    if (root.empty() || !Ferrox::Utf8::toJuceString (root, path))
        return {};
    return juce::File (path).getChildFile ("Varro/Mirelle/Oskel Varden");
}

// Calls itself for a missing parent, so folders are made from the top down; parents that already
// exist are neither checked nor changed.
juce::Result preparePrivateFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();
    if (path.empty() || path.front() != '/')
        return juce::Result::fail ("No private folder");

    struct stat status
    {
    };
    // lstat does not follow a symbolic link, so a link in the folder's place fails the folder test
    // below instead of passing for its target.
    if (::lstat (path.c_str(), &status) != 0)
    {
        if (errno != ENOENT)
            return systemFailure (folder.getFullPathName());
        if (const auto parent = folder.getParentDirectory(); parent != folder && !parent.isDirectory())
            if (auto made = preparePrivateFolder (parent); made.failed())
                return made;
        // EEXIST means that another process made the folder in between. The second lstat then
        // reads what is really there, and the checks below judge it like any existing folder.
        if (::mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
            return systemFailure (folder.getFullPathName());
        if (::lstat (path.c_str(), &status) != 0)
            return systemFailure (folder.getFullPathName());
    }
    if (!S_ISDIR (status.st_mode) || status.st_uid != ::geteuid())
        return juce::Result::fail (folder.getFullPathName() + " is not a folder of this user");
    // The mask takes in the set-id and sticky bits, so a folder that inherited set-group-id from
    // its parent (02700) is set back to 0700 as well.
    if ((status.st_mode & 07777) != 0700 && ::chmod (path.c_str(), 0700) != 0)
        return systemFailure (folder.getFullPathName());
    return juce::Result::ok();
}

//==============================================================================
OnlineSecret::OnlineSecret (const juce::File& file) : keyFile (file) { }

OnlineSecret::~OnlineSecret()
{
    ::explicit_bzero (secret.data(), secret.size());
}

OnlineSecret& OnlineSecret::getDefault()
{
    static OnlineSecret secret (getPrivateProductFolder().getChildFile (".key"));
    return secret;
}

// Needs the caller to hold the lock, as digest does. Tries the existing key file first and makes a
// new one only with create; once it has succeeded, later calls don't touch the disk.
bool OnlineSecret::load (bool create)
{
    if (loaded)
        return true;
    // Taken over, and the copy it came in wiped.
    const auto keep = [this] (juce::MemoryBlock& bytes)
    {
        std::memcpy (secret.data(), bytes.getData(), secretSize);
        ::explicit_bzero (bytes.getData(), bytes.getSize());
        loaded = true;
    };

    const auto path = keyFile.getFullPathName().toStdString();
    const auto readExisting = [&]() -> bool
    {
        struct stat status
        {
        };
        if (::lstat (path.c_str(), &status) != 0 || !S_ISREG (status.st_mode) || status.st_uid != ::geteuid())
            return false;
        juce::MemoryBlock bytes;
        readFileToMemoryBlock (keyFile, bytes, 4096);
        // Only a file of exactly 32 bytes counts as a key; a shorter or longer one is treated like
        // a missing one and, with create, replaced further down.
        if (bytes.getSize() != secretSize)
            return false;
        if ((status.st_mode & 077) != 0)
            ::chmod (path.c_str(), 0600);
        keep (bytes);
        return true;
    };

    if (readExisting() || !create)
        return loaded;
    if (preparePrivateFolder (keyFile.getParentDirectory()).failed())
        return false;

    juce::MemoryBlock fresh (secretSize);
    if (!fillRandom (fresh.getData(), secretSize))
        return false;

    // Written whole under a name of its own and then linked into place, so
    // the key file never exists half written and an existing one wins.
    std::string temporary = path + ".new.XXXXXX";
    const int fd = ::mkostemp (temporary.data(), O_CLOEXEC); // exclusive, mode 0600
    if (fd < 0)
        return false;
    // The data is synced before the file gets its final name, so a crash can't leave that name on
    // content that never reached the disk.
    const bool written = Ferrox::Platform::writeAll (fd, fresh.getData(), secretSize) == (std::int64_t) secretSize
        && ::fsync (fd) == 0;
    // close stands first in the condition so that the descriptor is closed after a failed write
    // too.
    if (::close (fd) != 0 || !written)
    {
        ::unlink (temporary.c_str());
        return false;
    }
    // link fails when the name exists, where rename would replace it. Of two processes starting
    // together, one links its secret and the other gets EEXIST.
    if (::link (temporary.c_str(), path.c_str()) == 0)
    {
        ::unlink (temporary.c_str());
        keep (fresh);
        return true;
    }
    // The other process's secret is taken and the fresh one discarded. If the existing file is not
    // usable, or link failed for another reason, control falls through to the rename.
    if (errno == EEXIST && readExisting())
    {
        ::unlink (temporary.c_str());
        return true;
    }
    // A damaged key file is replaced; what it protected is lost either way.
    if (::rename (temporary.c_str(), path.c_str()) == 0)
    {
        keep (fresh);
        return true;
    }
    ::unlink (temporary.c_str());
    return false;
}

bool OnlineSecret::digest (const juce::File& file, bool create, juce::uint8 (&out)[32])
{
    const std::lock_guard<std::mutex> guard (lock);
    if (!load (create))
        return false;
    // The secret has a fixed length, so the path always begins at byte 32 of the input. The path
    // is hashed as it is written: the same file reached by two paths gets two keys.
    juce::MemoryBlock input (secret.data(), secretSize);
    const auto path = file.getFullPathName();
    input.append (path.toRawUTF8(), path.getNumBytesAsUTF8());
    const auto hash = juce::SHA256 (input).getRawData();
    input.fillWith (0);
    std::memcpy (out, hash.getData(), sizeof (out));
    return true;
}

bool OnlineSecret::getFileKey (const juce::File& file, bool create, Ferrox::AES128::Bytes& key)
{
    juce::uint8 hash[32];
    if (!digest (file, create, hash))
        return false;
    key.setCapacity (16);
    std::memcpy (key.getData(), hash, 16);
    std::memset (hash, 0, sizeof (hash));
    return true;
}

// Writes each hash byte as two digits, high half first: 0xa7 at index 3 becomes 'a' at position 6
// and '7' at position 7. On failure the passphrase is left as it was.
bool OnlineSecret::getDatabasePassphrase (const juce::File& database, bool create, std::string& passphrase)
{
    juce::uint8 hash[32];
    if (!digest (database, create, hash))
        return false;
    static const char* const hex = "0123456789abcdef";
    passphrase.assign (64, '0');
    for (size_t i = 0; i < 32; ++i)
    {
        passphrase[2 * i] = hex[hash[i] >> 4];
        passphrase[2 * i + 1] = hex[hash[i] & 15];
    }
    std::memset (hash, 0, sizeof (hash));
    return true;
}

//==============================================================================
juce::Result writeEncryptedFields (const juce::File& file, const juce::StringArray& fields, OnlineSecret& secret)
{
    // The escaped form too when the plain one would read as it: a first
    // field of "~2" followed by others.
    const bool escape
        = std::any_of (fields.begin(), fields.end(), [] (const juce::String& f) { return f.containsChar ('|'); })
        || fields.joinIntoString ("|").startsWith (escapedFormMarker);
    // Fields "~2" and "x" would join to "~2|x" and be read as escaped, so they are stored as
    // "~2|~2|x". In the plain form a "%" stays as it is, since the reader doesn't unescape there.
    juce::String text = escape ? escapedFormMarker : "";
    for (int i = 0; i < fields.size(); ++i)
        text << (i > 0 ? "|" : "") << (escape ? escapeField (fields[i]) : fields[i]);

    Ferrox::AES128::Bytes key;
    if (!secret.getFileKey (file, true, key))
        return juce::Result::fail ("Error writing file: " + file.getFullPathName());

    const auto length = (std::int64_t) text.getNumBytesAsUTF8();
    Ferrox::AES128::Bytes plain (length), cipher;
    if (length > 0)
        std::memcpy (plain.getData(), text.toRawUTF8(), (size_t) length);
    Ferrox::AES128::encryptECB (plain, cipher, key);
    if (length > 0)
        std::memset (plain.getData(), 0, (size_t) length);
    return writeMemoryBlockToFile (file, juce::MemoryBlock (cipher.getData(), (size_t) cipher.getCapacity()), true);
}

std::optional<juce::StringArray> readEncryptedFields (const juce::File& file, OnlineSecret& secret)
{
    if (!file.existsAsFile())
        return std::nullopt;
    juce::MemoryBlock content;
    readFileToMemoryBlock (file, content, 1 << 20);
    Ferrox::AES128::Bytes key;
    // Doesn't create a key: a newly made secret could not decrypt a file that already exists.
    if (content.isEmpty() || !secret.getFileKey (file, false, key))
        return std::nullopt;

    Ferrox::AES128::Bytes cipher ((std::int64_t) content.getSize()), plain;
    std::memcpy (cipher.getData(), content.getData(), content.getSize());
    if (!Ferrox::AES128::decryptECB (cipher, plain, key))
        return std::nullopt;

    const auto* bytes = reinterpret_cast<const char*> (plain.getData());
    const auto size = (size_t) plain.getCapacity();
    juce::String text;
    // The text must be taken out before the decrypted bytes are overwritten below, as the pointer
    // leads straight into them.
    const bool valid = size > 0 && Ferrox::Utf8::toJuceString (bytes, size, text);
    if (size > 0)
        std::memset (plain.getData(), 0, size);
    if (!valid || !text.containsChar ('|'))
        return std::nullopt;

    if (!text.startsWith (escapedFormMarker))
        return splitFields (text);
    // Split first and unescape after, so that a bar inside a field, still "%7C" here, doesn't
    // divide it.
    auto fields = splitFields (text.substring ((int) std::strlen (escapedFormMarker)));
    for (auto& field : fields)
        field = unescapeField (field);
    return fields;
}
