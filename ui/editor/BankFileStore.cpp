#include "ui/editor/BankFileStore.h"

#include "core/FileInputStream.h"
#include "core/JSON.h"
#include "programs/ProgramBankPersistenceManager.h"

using Ferrox::File;
using Ferrox::ProgramBank;
using Ferrox::Result;
using Ferrox::String;
using Ferrox::Variant;

BankFileStore::BankFileStore (const File& banksFolder, Ferrox::ProgramBackwardCompatibilityHandler& handler)
    : folder (banksFolder), compatibilityHandler (handler)
{
}

File BankFileStore::getBankFile (const String& bankName) const
{
    return Ferrox::JSONProgramBankPersistenceManager::getBankFile (folder, bankName);
}

BankFileStore::FileState BankFileStore::read (const File& file, ProgramBank& into)
{
    if (!file.exists())
        return FileState::missing;

    Ferrox::FileInputStream in (file, Ferrox::JSON::maximumFileSize);
    const String text = in.readEntireStreamAsString();
    in.close();
    if (in.getStatus().failed())
        return FileState::unusable;
    if (text.isNullOrEmpty())
        return FileState::missing;

    Variant json;
    if (Ferrox::JSON::parse (text, json).failed())
        return FileState::unusable;
    ProgramBank readBank (into);
    if (readBank.readFromVariant (json).failed())
        return FileState::unusable;
    into = readBank;
    return FileState::bank;
}

bool BankFileStore::holdsBank (const File& file, const String& bankName, const ProgramBank& templateBank)
{
    ProgramBank bank (templateBank);
    return read (file, bank) == FileState::bank && bank.getName().equalsIgnoreCase (bankName);
}

Result BankFileStore::write (const File& file, const ProgramBank& bank) const
{
    if (!(file.getParentDirectory() == folder))
        return Result::failure ("Error writing file");
    folder.createDirectory();
    ProgramBank stored (bank);
    return Ferrox::JSONProgramBankPersistenceManager().save (file, stored);
}

BankFileStore::Outcome BankFileStore::store (ProgramBank& target, const std::function<Change (ProgramBank&)>& change)
{
    const File file = getBankFile (target.getName());

    ProgramBank working (target);
    switch (read (file, working))
    {
    case FileState::unusable:
        return Outcome::unreadable;
    case FileState::missing:
        // The bank gets its file first, so that the change goes to a file
        // holding every preset of the bank even when it is refused.
        compatibilityHandler.upgradeBank (target);
        working = target;
        write (file, target);
        break;
    case FileState::bank:
        break;
    }

    ProgramBank stored (working);
    stored.setCurrentProgramIndex (0);
    compatibilityHandler.upgradeBank (stored);

    switch (change (stored))
    {
    case Change::abandon:
        return Outcome::abandoned;
    case Change::keepFile:
        return Outcome::keptFile;
    case Change::write:
        break;
    }
    return write (file, stored).wasOk() ? Outcome::written : Outcome::failed;
}
