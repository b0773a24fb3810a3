#pragma once

#include "core/File.h"
#include "core/Result.h"
#include "core/String.h"
#include "programs/Program.h"
#include "programs/ProgramBank.h"

namespace Ferrox
{

class ProgramBackwardCompatibilityHandler;

/** Loads and saves bank files. */
class ProgramBankPersistenceManager
{
public:
    virtual ~ProgramBankPersistenceManager() = default;

    virtual Result canLoad (
        const File& file, const Program& templateProgram, ProgramBackwardCompatibilityHandler* handler);
    virtual Result load (const File& file, ProgramBank& bank, ProgramBackwardCompatibilityHandler* handler) = 0;
    virtual Result save (const File& file, ProgramBank& bank) = 0;
};

/** Bank files as JSON text. Saving replaces a file as one step: a failed save
    leaves the old file as it was. */
class JSONProgramBankPersistenceManager : public ProgramBankPersistenceManager
{
public:
    Result load (const File& file, ProgramBank& bank, ProgramBackwardCompatibilityHandler* handler) override;
    /** A file that can't be opened (a folder in its place, its folder
        missing) gives the system's reason; a failed write gives "Error
        writing file". */
    Result save (const File& file, ProgramBank& bank) override;

    /** Saves the bank into its file in the folder (see getBankFile). */
    Result saveInFolder (const File& folder, ProgramBank& bank);

    /** The file of a bank in a folder: the bank's name followed by the
        extension. Characters that would leave the folder or that file names
        can't hold ('/', '\\', control characters) are written as %XX, so the
        file always lies directly inside the folder; other names are kept as
        they are. An existing file whose name matches without regard to case
        is reused, as bank names are unique without regard to case. */
    static File getBankFile (const File& folder, const String& bankName, const String& extension = String (".bank"));
};

} // namespace Ferrox
