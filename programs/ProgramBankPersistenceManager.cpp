#include "programs/ProgramBankPersistenceManager.h"

#include "core/FileInputStream.h"
#include "core/JSON.h"

#include <cstdio>

namespace Ferrox
{

Result ProgramBankPersistenceManager::canLoad (const File&, const Program&, ProgramBackwardCompatibilityHandler*)
{
    return Result (true, String ("OK"), 0);
}

Result JSONProgramBankPersistenceManager::load (
    const File& file, ProgramBank& bank, ProgramBackwardCompatibilityHandler* handler)
{
    FileInputStream in (file, JSON::maximumFileSize);
    const String text = in.readEntireStreamAsString();
    in.close();
    // A missing file reads as empty text; any other failure says why.
    if (in.getStatus().failed() && file.exists())
        return in.getStatus();

    Variant json (Variant::Type::Object);
    const Result parsed = JSON::parse (text, json);
    if (!parsed.wasOk())
        return parsed;
    return bank.readFromVariant (json, handler);
}

Result JSONProgramBankPersistenceManager::save (const File& file, ProgramBank& bank)
{
    Variant json (Variant::Type::Object);
    bank.writeToVariant (json);
    const Result written = file.replaceWithText (JSON::toString (json));
    if (!written.wasOk())
        return Result (false, String ("Error writing file"), 0);
    return Result (true, String ("OK"), 0);
}

Result JSONProgramBankPersistenceManager::saveInFolder (const File& folder, ProgramBank& bank)
{
    const File file = getBankFile (folder, bank.getName());
    if (!(file.getParentDirectory() == folder))
        return Result (false, String ("Error writing file"), 0);
    return save (file, bank);
}

File JSONProgramBankPersistenceManager::getBankFile (
    const File& folder, const String& bankName, const String& extension)
{
    std::string encoded;
    if (const char* text = bankName.toCString())
        for (const char* p = text; *p != 0; ++p)
        {
            const auto byte = (unsigned char) *p;
            if (byte < 0x20 || byte == 0x7f || byte == '/' || byte == '\\')
            {
                char escape[4];
                std::snprintf (escape, sizeof (escape), "%%%02X", byte);
                encoded += escape;
            }
            else
            {
                encoded += (char) byte;
            }
        }

    const String fileName = String (encoded) + extension;
    const File file (folder.withTrailingSeparator() + fileName);

    if (!file.exists() && folder.isDirectory())
    {
        auto it = folder.getDirectoryIterator();
        while (it.hasNext())
        {
            const File entry = it.next();
            if (!entry.isDotOrDotDot() && entry.existsAsFile() && entry.getFileName (true).equalsIgnoreCase (fileName))
                return entry;
        }
    }
    return file;
}

} // namespace Ferrox
