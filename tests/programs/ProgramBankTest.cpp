/*
 * Tests banks of uniquely named programs and an aggregator that holds uniquely named banks in the
 * same manner. Both keep an index of the current entry that has to stay meaningful while entries
 * are added, replaced, removed or sorted, and that is -1 when nothing is left. A bank also stamps
 * its name and version on its programs, so most tests change the bank and then read the programs.
 * The helpers build small banks whose programs differ only in name.
 */
#include "programs/ProgramBank.h"

#include "programs/PluginProperties.h"
#include "programs/ProgramBankAggregator.h"

#include <gtest/gtest.h>

using namespace Ferrox;

namespace
{
const AudioApplicationDescriptor* product()
{
    // The address of the shared instance is handed out as its base class, so the banks of a test
    // all refer to the same descriptor.
    return &PluginProperties::getInstance();
}

Program named (const char* name)
{
    Program p (String (name), 1);
    return p;
}

/** A bank holding exactly the named programs, the first current. */
ProgramBank bankOf (std::initializer_list<const char*> names, const char* bankName = "Bank")
{
    // The first name is given as the template program, which makes it program 0 and the current
    // one; the others are added without becoming current. The list must not be empty, since its
    // first element is read unconditionally, and names that differ only in case would replace one
    // another.
    ProgramBank bank (String (bankName), named (*names.begin()), product());
    for (auto it = names.begin() + 1; it != names.end(); ++it)
        bank.addProgram (named (*it), false);
    return bank;
}
} // namespace

TEST (ProgramBank, NewBankHoldsAStampedTemplateCopy)
{
    ProgramBank bank (String ("User"), product());
    // Nothing in this test sets a version, so 1220 comes with the descriptor, and the program
    // carries the same number.
    EXPECT_EQ (bank.getVersion(), 1220);
    ASSERT_EQ (bank.getNumPrograms(), 1);
    EXPECT_EQ (bank.getCurrentProgramIndex(), 0);
    EXPECT_EQ (bank.getProgram (0).getNumParameters(), 193);
    EXPECT_STREQ (bank.getProgram (0).getModel().toCString(), "Varro Mirelle - Oskel Varden");
    EXPECT_STREQ (bank.getProgram (0).getBankName().toCString(), "User");
    EXPECT_EQ (bank.getProgram (0).getVersion(), 1220);
}

TEST (ProgramBank, AddingReplacesEqualNamesInPlace)
{
    ProgramBank bank = bankOf ({ "lead", "clean" });
    // "Lead" equals "lead" when case is ignored, so it takes over index 0 and brings its own
    // spelling.
    bank.addProgram (named ("Lead"), false);
    ASSERT_EQ (bank.getNumPrograms(), 2);
    EXPECT_STREQ (bank.getProgram (0).getName().toCString(), "Lead");
    EXPECT_EQ (bank.getCurrentProgramIndex(), 0);

    bank.addProgram (named ("Crunch"), true);
    EXPECT_EQ (bank.getCurrentProgramIndex(), 2);
    EXPECT_STREQ (bank.getProgram (2).getBankName().toCString(), "Bank");
    // A replaced program can become current as well: the index goes back from 2 to 1, where
    // "clean" was, instead of to a new last entry.
    bank.addProgram (named ("CLEAN"), true);
    EXPECT_EQ (bank.getCurrentProgramIndex(), 1);

    Program empty (String (""), 0);
    bank.addProgram (empty, false);
    // A null name finds no program.
    EXPECT_EQ (bank.getProgramIndex (String()), -1);
    EXPECT_FALSE (bank.containsProgram (String()));
    EXPECT_TRUE (bank.containsProgram (String ("crunch")));
}

TEST (ProgramBank, RemovingMovesTheCurrentIndex)
{
    struct Case
    {
        int current, removed, expected;
    };
    // Removing a program before the current one shifts the index so that it follows the same
    // program (5 becomes 4), and removing one after it changes nothing. If the current program
    // itself goes, its successor moves up into the same index, or, at the end of the list, the
    // previous program takes over.
    const Case cases[] = { { 0, 0, 0 }, { 5, 3, 4 }, { 5, 5, 4 }, { 2, 4, 2 } };
    for (const auto& c : cases)
    {
        ProgramBank bank = bankOf ({ "a", "b", "c", "d", "e", "f" });
        bank.setCurrentProgramIndex (c.current);
        EXPECT_EQ (bank.removeProgram (c.removed), c.expected) << c.current << " " << c.removed;
    }

    ProgramBank single = bankOf ({ "only" });
    EXPECT_EQ (single.removeProgram (0), -1);
    EXPECT_EQ (single.getNumPrograms(), 0);
    // Adding to the emptied bank, even without making it current, gives it a current program again.
    single.addProgram (single.getTemplateProgram(), false);
    // The template outlives the removal of the last program, so it can be used to fill the bank
    // again.
    EXPECT_EQ (single.getCurrentProgramIndex(), 0);

    ProgramBank two = bankOf ({ "a", "b" });
    two.setCurrentProgramIndex (1);
    two.removeCurrentProgram();
    EXPECT_EQ (two.getCurrentProgramIndex(), 0);
    two.removeCurrentProgram();
    EXPECT_EQ (two.getCurrentProgramIndex(), -1);
}

TEST (ProgramBank, SortingKeepsTheCurrentProgram)
{
    ProgramBank bank = bankOf ({ "delta", "Alpha", "charlie", "Bravo" });
    bank.setCurrentProgramIndex (2);
    bank.sortPrograms();
    EXPECT_STREQ (bank.getProgram (0).getName().toCString(), "Alpha");
    EXPECT_STREQ (bank.getProgram (3).getName().toCString(), "delta");
    // The sorted order is Alpha, Bravo, charlie, delta. "charlie" happens to end at index 2 where
    // it started, so the name is checked as well as the index.
    EXPECT_STREQ (bank.getCurrentProgram().getName().toCString(), "charlie");
    EXPECT_EQ (bank.getCurrentProgramIndex(), 2);
}

TEST (ProgramBank, RenamingRestampsUnlessReadOnly)
{
    ProgramBank bank = bankOf ({ "a", "b" });
    // While the bank is read-only, setName and stampVersion do nothing, and they report nothing
    // either.
    bank.setReadOnly (true);
    bank.setName (String ("Other"));
    bank.stampVersion (99);
    EXPECT_STREQ (bank.getName().toCString(), "Bank");
    EXPECT_EQ (bank.getVersion(), 1220);

    bank.setReadOnly (false);
    bank.setName (String ("Other"));
    // The new version is passed on to the programs like the name, so bank and programs keep
    // agreeing.
    bank.stampVersion (1300);
    for (int i = 0; i < bank.getNumPrograms(); ++i)
    {
        EXPECT_STREQ (bank.getProgram (i).getBankName().toCString(), "Other");
        EXPECT_EQ (bank.getProgram (i).getVersion(), 1300);
    }

    ProgramBank copy (bank);
    // The copy has programs of its own, so restamping them leaves those of the original at
    // "Other".
    copy.setName (String ("Copy"));
    EXPECT_STREQ (bank.getProgram (0).getBankName().toCString(), "Other");
}

TEST (ProgramBankAggregator, BanksAreUniqueAndTheFirstBecomesCurrent)
{
    ProgramBankAggregator aggregator (product());
    EXPECT_EQ (aggregator.getCurrentBankIndex(), -1);
    // The first bank becomes current even though false is passed, because a filled aggregator
    // needs a current bank. The second one, added with false, leaves the index alone.
    aggregator.addBank (bankOf ({ "a" }, "Factory"), false);
    EXPECT_EQ (aggregator.getCurrentBankIndex(), 0);
    aggregator.addBank (bankOf ({ "a" }, "User"), false);
    EXPECT_EQ (aggregator.getCurrentBankIndex(), 0);

    // The name equals "Factory" apart from case, so this bank replaces the one at index 0, along
    // with its programs and spelling.
    aggregator.addBank (bankOf ({ "x", "y" }, "factory"), true);
    ASSERT_EQ (aggregator.getNumBanks(), 2);
    EXPECT_STREQ (aggregator.getBank (0).getName().toCString(), "factory");
    EXPECT_EQ (aggregator.getBank (0).getNumPrograms(), 2);
    EXPECT_EQ (aggregator.getBankIndex (String ("USER")), 1);
    EXPECT_FALSE (aggregator.containsBank (String()));

    // With bank 1 current, removing bank 0 moves the index to 0, so the same bank stays current.
    aggregator.setCurrentBankIndex (1);
    aggregator.removeBank (0);
    EXPECT_EQ (aggregator.getCurrentBankIndex(), 0);
    aggregator.removeBank (0);
    EXPECT_EQ (aggregator.getNumBanks(), 0);
    EXPECT_EQ (aggregator.getCurrentBankIndex(), -1);
}
