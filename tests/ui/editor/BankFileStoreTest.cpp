/*
 * Checks that a change to a preset bank is applied to the bank as its file holds it now, not to
 * the copy in memory, and that a refused, impossible or failed write leaves the file as it was.
 * Each test puts files into a banks folder, calls the store and compares the returned outcome with
 * the presets, bytes or paths found on disk. The store hands a bank to the callback, whose return
 * value decides whether that bank is written.
 */
#include "ui/editor/BankFileStore.h"

#include "tests/ui/editor/FlowTestSupport.h"

using Ferrox::Program;
using Ferrox::ProgramBank;
using Ferrox::String;

namespace FerroxTest
{
namespace
{
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment, so nothing here may delete it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new EditorFlowEnvironment());

class BankFileStoreTest : public BankFolderTest
{
protected:
    /** Stores the preset "Added" into the bank. */
    BankFileStore::Outcome storeAdded (ProgramBank& bank)
    {
        return store.store (bank,
            [this] (ProgramBank& stored)
            {
                // Changes the bank that the store hands in, not the one passed to storeAdded,
                // which the tests expect to stay as it was.
                stored.addProgram (makePreset ("Added", 0.9f), false);
                return BankFileStore::Change::write;
            });
    }

    Ferrox::DummyProgramBackwardCompatibilityHandler handler;
    // Takes the handler, so it has to stay declared after it: members are constructed in order of
    // declaration.
    BankFileStore store { banksFolder, handler };
};

TEST_F (BankFileStoreTest, StoresOneChangeIntoTheBankAsTheFileHoldsItNow)
{
    ProgramBank inMemory = makeBank ("Rock", { { "A", 0.1f }, { "B", 0.2f } });
    // Selects "B" in memory, so that the index 0 expected from the file below shows that the
    // selection is not carried over either.
    inMemory.setCurrentProgramIndex (1);
    writeBankFile (inMemory);
    // Another instance stores "X" meanwhile; this one edits "B" without saving it.
    writeBankFile ("Rock", { { "A", 0.1f }, { "B", 0.2f }, { "X", 0.3f } });
    inMemory.getProgram (1).setParameterValue (0, 0.7f);

    EXPECT_EQ (storeAdded (inMemory), BankFileStore::Outcome::written);

    const ProgramBank stored = readBankFile ("Rock");
    EXPECT_EQ (presetNames (stored), (std::vector<std::string> { "A", "B", "X", "Added" }));
    EXPECT_EQ (stored.getCurrentProgramIndex(), 0);
    // 0.2 is what the other instance wrote; 0.7 would mean that the unsaved edit had reached the
    // file.
    EXPECT_FLOAT_EQ (stored.getProgram (1).getParameterValue (0), 0.2f);
    // The bank in memory is not reloaded.
    EXPECT_EQ (presetNames (inMemory), (std::vector<std::string> { "A", "B" }));
}

TEST_F (BankFileStoreTest, ABankWithoutFileIsWrittenWholeWithTheChange)
{
    ProgramBank inMemory = makeBank ("Fresh", { { "A", 0.1f }, { "B", 0.2f } });
    EXPECT_EQ (storeAdded (inMemory), BankFileStore::Outcome::written);
    EXPECT_EQ (filePresetNames ("Fresh"), (std::vector<std::string> { "A", "B", "Added" }));

    // An empty file holds nothing to keep.
    std::ofstream (bankPath ("Empty")).close();
    ProgramBank empty = makeBank ("Empty", { { "E", 0.5f } });
    EXPECT_EQ (storeAdded (empty), BankFileStore::Outcome::written);
    EXPECT_EQ (filePresetNames ("Empty"), (std::vector<std::string> { "E", "Added" }));
}

TEST_F (BankFileStoreTest, NeverReplacesAFileItCannotReadOrThatIsNoBankOfThisProduct)
{
    Ferrox::AudioApplicationDescriptor otherProduct;
    otherProduct.setName ("Other Product");
    // A well-formed bank file whose descriptor names another product, so it has to be refused for
    // its content, not for its syntax.
    ProgramBank foreign (String ("Rock"), templateProgram, &otherProduct);
    Ferrox::JSONProgramBankPersistenceManager().save (
        Ferrox::File (String ((banksPath / "Foreign.bank").string())), foreign);
    // Breaks off inside an object and cannot be parsed, while the next file is valid JSON with an
    // array where a bank is expected.
    std::ofstream (bankPath ("Garbage")) << "{ \"Name\" : ";
    std::ofstream (bankPath ("Array")) << "[ 1, 2 ]";
    std::filesystem::create_directory (bankPath ("Folder"));

    for (const char* name : { "Foreign", "Garbage", "Array", "Folder" })
    {
        SCOPED_TRACE (name);
        // The folder has no bytes to read; its empty string is not compared, because the check
        // after the store repeats this condition.
        const auto before = std::filesystem::is_regular_file (bankPath (name)) ? fileBytes (name) : std::string();
        ProgramBank bank = makeBank (name, { { "A", 0.1f } });
        bool changed = false;
        const auto outcome = store.store (bank,
            [&changed] (ProgramBank&)
            {
                changed = true;
                return BankFileStore::Change::write;
            });
        EXPECT_EQ (outcome, BankFileStore::Outcome::unreadable);
        // The callback must not run at all on an unreadable file, so a caller's change has no
        // effect when nothing can be stored.
        EXPECT_FALSE (changed);
        if (std::filesystem::is_regular_file (bankPath (name)))
        {
            EXPECT_EQ (fileBytes (name), before);
        }
    }
}

TEST_F (BankFileStoreTest, AWriteThatFailsHalfwayLeavesTheOldFileByteForByte)
{
    ProgramBank bank = makeBank ("Rock", { { "A", 0.1f } });
    writeBankFile (bank);
    const std::string before = fileBytes ("Rock");

    // Declared outside the block so that the checks run once the limit has ended. With an old file
    // of 1000 bytes the limit is 1500, which the old text fits and a new one of about 2000 does
    // not.
    BankFileStore::Outcome outcome;
    {
        // The new text is about twice the old one: the write stops in its middle.
        ScopedFileSizeLimit limit (before.size() + before.size() / 2);
        outcome = storeAdded (bank);
    }
    EXPECT_EQ (outcome, BankFileStore::Outcome::failed);
    EXPECT_EQ (fileBytes ("Rock"), before);
    // No partial file is left beside it.
    EXPECT_EQ (allEntries(), (std::vector<std::string> { "Banks", "Banks/Rock.bank" }));
}

TEST_F (BankFileStoreTest, ARefusedOrEmptyChangeWritesNothing)
{
    ProgramBank bank = makeBank ("Rock", { { "A", 0.1f } });
    writeBankFile (bank);
    // Gives the file a preset that memory lacks, so that writing the bank in memory by mistake
    // would change the bytes compared below.
    writeBankFile ("Rock", { { "A", 0.1f }, { "X", 0.3f } });
    const std::string before = fileBytes ("Rock");
    EXPECT_EQ (store.store (bank, [] (ProgramBank&) { return BankFileStore::Change::abandon; }),
        BankFileStore::Outcome::abandoned);
    EXPECT_EQ (store.store (bank, [] (ProgramBank&) { return BankFileStore::Change::keepFile; }),
        BankFileStore::Outcome::keptFile);
    EXPECT_EQ (fileBytes ("Rock"), before);
}

TEST_F (BankFileStoreTest, BankNamesNeverLeadOutOfTheFolder)
{
    for (const char* name : { "../x", "a/b", "/x/y", "..", "\\x" })
    {
        SCOPED_TRACE (name);
        ProgramBank bank = makeBank (name, { { "A", 0.1f } });
        EXPECT_EQ (storeAdded (bank), BankFileStore::Outcome::written);
        // The file has to lie directly in the banks folder: for "a/b", a file in a subfolder "a"
        // would fail here too.
        EXPECT_TRUE (store.getBankFile (String (name)).getParentDirectory() == banksFolder);
    }
    // Searching backwards from position 0 can match just at the start, so this is a prefix test:
    // an entry beside the banks folder would fail it.
    for (const auto& entry : allEntries())
        EXPECT_EQ (entry.rfind ("Banks", 0), 0u) << entry;
}

TEST_F (BankFileStoreTest, HoldsBankOnlyForAFileOfThatBank)
{
    // The file is called Rock but holds a bank named "Other", so a matching file name alone is not
    // enough.
    writeBankFile (makeBank ("Other", { { "A", 0.1f } }), "Rock");
    writeBankFile (makeBank ("Metal", { { "A", 0.1f } }));
    const ProgramBank layout = makeBank ("Layout", { { "A", 0.1f } });
    EXPECT_FALSE (BankFileStore::holdsBank (store.getBankFile (String ("Rock")), String ("Rock"), layout));
    // "METAL" matches the stored "Metal": letter case does not count when names are compared.
    EXPECT_TRUE (BankFileStore::holdsBank (store.getBankFile (String ("Metal")), String ("METAL"), layout));
    EXPECT_FALSE (BankFileStore::holdsBank (store.getBankFile (String ("Missing")), String ("Missing"), layout));
}

} // namespace
} // namespace FerroxTest
