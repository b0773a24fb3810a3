#include "programs/ProgramBankPersistenceManager.h"

#include "core/FileInputStream.h"
#include "core/JSON.h"

namespace Ferrox
{

Result ProgramBankPersistenceManager::canLoad (const File&, const Program&, ProgramBackwardCompatibilityHandler*)
{
    return Result::success();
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
    if (written.wasOk())
        return written;
    // The file could not be opened (a folder in its place, no folder to hold
    // it): the system's reason. Any other failure is one of writing.
    if (file.isDirectory() || !file.getParentDirectory().isDirectory())
        return written;
    return Result::failure ("Error writing file");
}

Result JSONProgramBankPersistenceManager::saveInFolder (const File& folder, ProgramBank& bank)
{
    const File file = getBankFile (folder, bank.getName());
    if (!(file.getParentDirectory() == folder))
        return Result::failure ("Error writing file");
    return save (file, bank);
}

File JSONProgramBankPersistenceManager::getBankFile (
    const File& folder, const String& bankName, const String& extension)
{
    return folder.getChildFileIgnoringCase (File::escapePathComponent (bankName) + extension);
}

} // namespace Ferrox
