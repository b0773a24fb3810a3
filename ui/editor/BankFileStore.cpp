/*
 * Keeps program banks as JSON files in one folder and applies changes to what the file holds, not
 * to the bank in memory. Reading sorts a file into missing, unusable or holding a bank, and both
 * the name check and the storing act on that answer. Storing reads the file, lets the caller
 * change a copy and writes the whole bank back; a file that cannot be read is never overwritten by
 * it. The reason of the last failed store is kept for the message about an unreadable file.
 */
#include "ui/editor/BankFileStore.h"

#include "core/FileInputStream.h"
#include "core/JSON.h"
#include "core/UserNotices.h"
#include "programs/ProgramBankPersistenceManager.h"

using Ferrox::File;
using Ferrox::ProgramBank;
using Ferrox::Result;
using Ferrox::String;
using Ferrox::Variant;

namespace
{
void logUnsaved (const File& file, const char* what, const String& reason, const char* outcome)
{
    Ferrox::UserNotices::log (
        String ("The bank file \"") + file.getFullPathName() + "\" " + what + " (" + reason + "): " + outcome);
}
} // namespace

BankFileStore::BankFileStore (const File& banksFolder, Ferrox::ProgramBackwardCompatibilityHandler& handler)
    : folder (banksFolder), compatibilityHandler (handler)
{
}

File BankFileStore::getBankFile (const String& bankName) const
{
    return Ferrox::JSONProgramBankPersistenceManager::getBankFile (folder, bankName);
}

// The bank passed in changes only when the result is bank, and the reason is set only when it is
// unusable.
BankFileStore::FileState BankFileStore::read (const File& file, ProgramBank& into, String* reason)
{
    if (!file.exists())
        return FileState::missing;

    const auto unusable = [reason] (const Result& why)
    {
        if (reason != nullptr)
            *reason = why.getMessage();
        return FileState::unusable;
    };

    Ferrox::FileInputStream in (file, Ferrox::JSON::maximumFileSize);
    const String text = in.readEntireStreamAsString();
    in.close();
    // Checked before the empty text, so that a failed read counts as unusable and not as missing,
    // which would let store write over the file.
    if (in.getStatus().failed())
        return unusable (in.getStatus());
    if (text.isNullOrEmpty())
        return FileState::missing;

    Variant json;
    if (const Result parsed = Ferrox::JSON::parse (text, json); parsed.failed())
        return unusable (parsed);
    // Read into a copy, so that JSON failing half way leaves the caller's bank untouched.
    ProgramBank readBank (into);
    if (const Result readIn = readBank.readFromVariant (json); readIn.failed())
        return unusable (readIn);
    into = readBank;
    return FileState::bank;
}

bool BankFileStore::holdsBank (const File& file, const String& bankName, const ProgramBank& templateBank)
{
    ProgramBank bank (templateBank);
    return read (file, bank) == FileState::bank && bank.getName().equalsIgnoreCase (bankName);
}

String BankFileStore::nameTakenMessage (const String& bankName)
{
    return String ("A Bank named '") + bankName
        + "' already exists, please remove it and try again or choose another name.";
}

// An empty result means the name can be used. An existing file refuses it even when empty or
// unreadable, since saving under that name would replace the file.
String BankFileStore::refuseNameOfFile (
    const String& bankName, const ProgramBank& templateBank, const String& ownerName) const
{
    const File file = getBankFile (bankName);
    if (!file.exists())
        return {};
    ProgramBank held (templateBank);
    String reason;
    const auto state = read (file, held, &reason);
    // Lets a bank keep its own file, as when "Live" is renamed "LIVE" and both names lead to the
    // same file. Without an owner name there is no such exception.
    if (!ownerName.isNullOrEmpty() && state == FileState::bank && held.getName().equalsIgnoreCase (ownerName))
        return {};

    String which;
    switch (state)
    {
    case FileState::bank:
        which = String ("holds the bank '") + held.getName() + "'";
        break;
    case FileState::unusable:
        which = String ("cannot be read (") + reason + ")";
        break;
    // The file exists, as checked above, so missing can only mean that it has no text.
    case FileState::missing:
        which = String ("is empty");
        break;
    }
    return nameTakenMessage (bankName) + "\n\nThe name is taken by the file \"" + file.getFullPathName() + "\", which "
        + which + ".";
}

Result BankFileStore::writeFile (const File& file, const ProgramBank& bank) const
{
    // Refuses a file outside the bank folder before anything is created on disk.
    if (!(file.getParentDirectory() == folder))
        return Result::failure ("Error writing file");
    if (const Result made = folder.createDirectory(); made.failed())
        return made;
    Variant json (Variant::Type::Object);
    bank.writeToVariant (json);
    return file.replaceWithText (Ferrox::JSON::toString (json));
}

Result BankFileStore::write (const File& file, const ProgramBank& bank) const
{
    const Result written = writeFile (file, bank);
    if (written.failed())
        logUnsaved (
            file, "could not be written", written.getMessage(), "nothing was saved, and the file is left as it was.");
    return written;
}

// The target does not receive the changed bank: on success only the file has it, and the caller
// must update its own copy.
BankFileStore::Outcome BankFileStore::store (ProgramBank& target, const std::function<Change (ProgramBank&)>& change)
{
    const File file = getBankFile (target.getName());

    ProgramBank working (target);
    String unreadable;
    switch (read (file, working, &unreadable))
    {
    case FileState::unusable:
        failureReason = unreadable;
        logUnsaved (file, "cannot be read", unreadable, "nothing was saved into it, and the file is left as it is.");
        return Outcome::unreadable;
    case FileState::missing:
        // The bank gets its file first, so that the change goes to a file
        // holding every preset of the bank even when it is refused.
        compatibilityHandler.upgradeBank (target);
        // Taken after the upgrade, so the change starts from the upgraded bank. This is the one
        // case where store itself alters the target.
        working = target;
        writeFile (file, target);
        break;
    case FileState::bank:
        break;
    }

    ProgramBank stored (working);
    // The change is handed a bank with program 0 current, whichever one was current in the target
    // or the file.
    stored.setCurrentProgramIndex (0);
    compatibilityHandler.upgradeBank (stored);

    // Abandon and keepFile both end without writing the changed copy; a file created above for a
    // missing bank stays.
    switch (change (stored))
    {
    case Change::abandon:
        return Outcome::abandoned;
    case Change::keepFile:
        return Outcome::keptFile;
    case Change::write:
        break;
    }
    if (const Result written = write (file, stored); written.failed())
    {
        failureReason = written.getMessage();
        return Outcome::failed;
    }
    return Outcome::written;
}

// The reason is the one kept by the last failed store, not read from the file anew, so call this
// right after that store.
String BankFileStore::describeUnreadableFile (const String& bankName) const
{
    return String ("The bank file cannot be read and was left unchanged:\n\n")
        + getBankFile (bankName).getFullPathName() + "\n\nReason: " + failureReason;
}
