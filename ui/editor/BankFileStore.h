#pragma once

#include "core/File.h"
#include "core/Result.h"
#include "core/String.h"
#include "programs/ProgramBackwardCompatibilityHandler.h"
#include "programs/ProgramBank.h"

#include <functional>

/** The bank files of one banks folder, as the editor's bank and preset flows
    change them. Several instances of the product (plug-ins, the standalone
    program) share the folder and keep their banks in memory: a store reads
    the bank's file just before it replaces it, so that what another instance
    stored meanwhile survives, and replaces it as one step (a failed store
    leaves the file as it was). Nothing is locked. Message thread only. */
class BankFileStore
{
public:
    /** What a bank's file holds. */
    enum class FileState
    {
        /** No file, or an empty one: nothing to keep. */
        missing,
        /** A bank of this product, now read. */
        bank,
        /** Something that must not be replaced: a file that can't be read,
            isn't JSON or isn't a bank of this product. */
        unusable
    };

    /** What the change of a store asks for. */
    enum class Change
    {
        write,
        /** Nothing to write, and nothing refused. */
        keepFile,
        /** Refused: nothing is written. */
        abandon
    };

    enum class Outcome
    {
        written,
        keptFile,
        abandoned,
        /** The file is unusable: it was left as it was. */
        unreadable,
        /** Writing failed. */
        failed
    };

    BankFileStore (const Ferrox::File& banksFolder, Ferrox::ProgramBackwardCompatibilityHandler& handler);

    const Ferrox::File& getFolder() const noexcept { return folder; }

    /** The file of a bank of that name, always directly inside the folder. */
    Ferrox::File getBankFile (const Ferrox::String& bankName) const;

    /** Reads the file into the bank (what the reader does not reach stays).
        An unusable file gives the reason, when asked for. */
    static FileState read (const Ferrox::File& file, Ferrox::ProgramBank& into, Ferrox::String* reason = nullptr);

    /** The file holds a bank of that name (letter case ignored); the template
        gives the programs' layout and the product. */
    static bool holdsBank (
        const Ferrox::File& file, const Ferrox::String& bankName, const Ferrox::ProgramBank& templateBank);

    /** The refusal of a bank name that a loaded bank has. */
    static Ferrox::String nameTakenMessage (const Ferrox::String& bankName);

    /** The refusal of a new bank name that no loaded bank has but whose file
        exists, naming the file and why it did not load or which bank it
        holds; empty when the name's file is free, or holds the bank of the
        owner's name (a bank renamed may take its own file's new name). The
        template gives the programs' layout and the product. */
    Ferrox::String refuseNameOfFile (const Ferrox::String& bankName, const Ferrox::ProgramBank& templateBank,
        const Ferrox::String& ownerName = {}) const;

    /** Replaces the file with the bank's JSON text, making the folder when
        it is missing. A failure gives the system's reason and is logged. */
    Ferrox::Result write (const Ferrox::File& file, const Ferrox::ProgramBank& bank) const;

    /** Stores one change of the target bank into its file: the bank as the
        file holds it now (or, without a file, as the target holds it), with
        its current program 0, changed by the function, which may ask for
        nothing to be written. Refuses without writing when the file is
        unusable. The target in memory is upgraded when it had no file, and
        otherwise left alone. What an unusable file or a failed write keeps
        from being saved is logged; getFailureReason says why. */
    Outcome store (Ferrox::ProgramBank& target, const std::function<Change (Ferrox::ProgramBank& stored)>& change);

    /** Why the last store that found the file unusable, or failed to write
        it, saved nothing. */
    const Ferrox::String& getFailureReason() const noexcept { return failureReason; }

    /** After a store that found that bank's file unusable: that the file was
        left as it was, its path and the reason. */
    Ferrox::String describeUnreadableFile (const Ferrox::String& bankName) const;

private:
    /** write without the log line. */
    Ferrox::Result writeFile (const Ferrox::File& file, const Ferrox::ProgramBank& bank) const;

    Ferrox::File folder;
    Ferrox::ProgramBackwardCompatibilityHandler& compatibilityHandler;
    Ferrox::String failureReason;
};
