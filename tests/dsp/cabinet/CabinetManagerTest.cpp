/*
 * Runs CorvexCabinetManager on temporary folders filled with small archives and checks how it
 * lists, loads and steps through them. The folder is scanned when the manager is constructed, so a
 * test prepares its files first and may then delete or replace them to see what a later load does.
 * Loading moves a reference from notLoaded to loaded, invalidContent or unreadable, and a failure
 * is remembered for the life of the manager. Tests that need a fresh look at changed files
 * therefore make a new manager. The last test counts the threads of the process while archives are
 * read ahead.
 */
#include "dsp/cabinet/CorvexCabinetManager.h"
#include "tests/dsp/cabinet/CabinetFixtures.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/ThreadCount.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using Ferrox::String;

namespace
{
void writeArchive (const fs::path& path, const FerroxTest::ZipBuilder& zip)
{
    FerroxTest::writeFile (path, zip.build());
}

// The archive itself can be opened and its JSON parses, but the root is an array where an object
// is needed. The failure is thus one of content, not of reading.
void writeCorrupt (const fs::path& path)
{
    FerroxTest::ZipBuilder zip;
    zip.addStored ("Config.json", FerroxTest::bytesOf ("[]"));
    writeArchive (path, zip);
}

// Returns the new object directly, so the manager is built in the caller's variable and is neither
// copied nor moved.
CorvexCabinetManager makeManager (const fs::path& folder)
{
    return CorvexCabinetManager (Ferrox::File (folder.string().c_str()), "zvk");
}
} // namespace

TEST (CorvexCabinetManager, ListsArchivesOfTheExactExtensionInByteOrder)
{
    FerroxTest::TemporaryFolder folder;
    const auto& p = folder.getPath();
    // Three of these count. Y.ZVK has the extension in the wrong case and Cab.zvk.bak only
    // contains it.
    for (const char* name : { "b.zvk", "A.zvk", "C.zvk", "Y.ZVK", "Cab.zvk.bak" })
        writeArchive (p / name, FerroxTest::completeGridArchive());
    // A folder whose name matches must not be listed either.
    fs::create_directory (p / "X.zvk");

    CorvexCabinetManager manager (Ferrox::File (p.string().c_str()), "zvk");
    EXPECT_TRUE (manager.getScanStatus().wasOk());
    ASSERT_EQ (manager.getNumCabinets(), 3);
    EXPECT_EQ (manager.getReference (0).name, String ("A"));
    EXPECT_EQ (manager.getReference (1).name, String ("C"));
    // In byte order capitals come before small letters, so b follows C. An order that ignored case
    // would put it second.
    EXPECT_EQ (manager.getReference (2).name, String ("b"));
    EXPECT_EQ (manager.getReference (0).text, String ("TBA"));
    // Listing reads no cabinet: the state stays notLoaded until a load is asked for.
    EXPECT_EQ (manager.getReference (0).loadState, CorvexCabinetManager::notLoaded);

    EXPECT_TRUE (manager.hasCabinet ("C"));
    EXPECT_FALSE (manager.hasCabinet ("c"));
    EXPECT_EQ (manager.getCabinetIndex ("b"), 2);
    // Y.ZVK was not listed, and an unknown name gives -1, which callers have to check before using
    // it as an index.
    EXPECT_EQ (manager.getCabinetIndex ("Y"), -1);

    // An extension configured with its dot matches the same files.
    CorvexCabinetManager dotted (Ferrox::File (p.string().c_str()), ".zvk");
    EXPECT_EQ (dotted.getNumCabinets(), 3);
}

TEST (CorvexCabinetManager, MissingOrEmptyFolderHasNoCabinets)
{
    FerroxTest::TemporaryFolder folder;
    CorvexCabinetManager missing (Ferrox::File ((folder.getPath() / "none").string().c_str()), "zvk");
    EXPECT_FALSE (missing.getScanStatus().wasOk());
    EXPECT_EQ (missing.getScanStatus().getMessage(), String ("Cabinet folder does not exist"));
    EXPECT_EQ (missing.getNumCabinets(), 0);
    EXPECT_FALSE (missing.hasCabinet ("A"));

    // An empty folder is no error, unlike a missing one. Stepping then has nowhere to go and gives
    // -1, even with loading allowed.
    CorvexCabinetManager empty (Ferrox::File (folder.getPath().string().c_str()), "zvk");
    EXPECT_TRUE (empty.getScanStatus().wasOk());
    EXPECT_EQ (empty.getNextCabinetIndex (-1, true), -1);
    EXPECT_EQ (empty.getPreviousCabinetIndex (-1, true), -1);
    EXPECT_EQ (&empty.getDefaultCabinet(), &CorvexCabinet::getTransparentCabinet());
}

TEST (CorvexCabinetManager, LoadsOnceAndNeverRetriesAFailure)
{
    FerroxTest::TemporaryFolder folder;
    const auto& p = folder.getPath();
    writeArchive (p / "Good.zvk", FerroxTest::completeGridArchive());
    writeCorrupt (p / "Bad.zvk");
    writeArchive (p / "Gone.zvk", FerroxTest::completeGridArchive());
    auto manager = makeManager (p);
    // Deleted after the scan, so the manager still lists it and the failure appears only on
    // loading.
    fs::remove (p / "Gone.zvk");

    const int good = manager.getCabinetIndex ("Good");
    const auto first = manager.loadCabinet (good);
    EXPECT_TRUE (first.wasOk());
    EXPECT_EQ (first.getMessage(), String ("Not initialized")); // the cabinet's own status
    EXPECT_EQ (manager.getReference (good).loadState, CorvexCabinetManager::loaded);
    // Only the first load passes on the cabinet's own status. A repeated one answers with a plain
    // OK, as nothing is read again.
    EXPECT_EQ (manager.loadCabinet (good).getMessage(), String ("OK"));
    auto& cabinet = manager.getCabinet (good);
    EXPECT_NE (&cabinet, &CorvexCabinet::getTransparentCabinet());
    EXPECT_TRUE (cabinet.getIRHandler()->isPlayable());

    const int bad = manager.getCabinetIndex ("Bad");
    // The first failure gives the reason; later calls answer KO. Whoever wants to show the reason
    // has to keep it from the first call.
    EXPECT_EQ (manager.loadCabinet (bad).getMessage(), String ("Error parsing Cabinet config file"));
    EXPECT_EQ (manager.getReference (bad).loadState, CorvexCabinetManager::invalidContent);
    // Mending the file changes nothing: the archive is not read again.
    writeArchive (p / "Bad.zvk", FerroxTest::completeGridArchive());
    EXPECT_EQ (manager.loadCabinet (bad).getMessage(), String ("KO"));
    // A cabinet that failed to load is replaced by the transparent one, so the caller still gets a
    // usable reference.
    EXPECT_EQ (&manager.getCabinet (bad), &CorvexCabinet::getTransparentCabinet());

    const int gone = manager.getCabinetIndex ("Gone");
    // There was no content to judge, so even the first attempt answers KO. The state tells this
    // case apart from a bad archive.
    EXPECT_EQ (manager.loadCabinet (gone).getMessage(), String ("KO"));
    EXPECT_EQ (manager.getReference (gone).loadState, CorvexCabinetManager::unreadable);
}

TEST (CorvexCabinetManager, ArchivesThatAreNoRegularFilesAreUnreadable)
{
    FerroxTest::TemporaryFolder folder;
    const auto& p = folder.getPath();
    // Has to be a regular file during the scan in order to be listed. The pipe then takes over its
    // name.
    writeArchive (p / "Pipe.zvk", FerroxTest::completeGridArchive());
    auto manager = makeManager (p);
    fs::remove (p / "Pipe.zvk");
    // The mode lets the owner read and write, so missing permission is not what makes the load
    // fail. With no writer at the other end, an ordinary open for reading would wait for ever.
    ASSERT_EQ (::mkfifo ((p / "Pipe.zvk").c_str(), 0600), 0);

    // Opening a FIFO must neither block nor read it.
    EXPECT_EQ (manager.loadCabinet (0).getMessage(), String ("KO"));
    EXPECT_EQ (manager.getReference (0).loadState, CorvexCabinetManager::unreadable);
}

TEST (CorvexCabinetManager, SteppingWrapsAndSkipsFailedCabinets)
{
    FerroxTest::TemporaryFolder folder;
    const auto& p = folder.getPath();
    writeArchive (p / "A.zvk", FerroxTest::completeGridArchive());
    writeArchive (p / "B.zvk", FerroxTest::completeGridArchive());
    writeArchive (p / "C.zvk", FerroxTest::completeGridArchive());

    {
        auto manager = makeManager (p);
        // An index of -1 means no current cabinet: the next one is then the first and the previous
        // one is the last.
        EXPECT_EQ (manager.getNextCabinetIndex (-1, true), 0);
        EXPECT_EQ (manager.getPreviousCabinetIndex (-1, true), 2);
        EXPECT_EQ (manager.getNextCabinetIndex (2, false), 0);
        EXPECT_EQ (manager.getPreviousCabinetIndex (0, false), 2);
        EXPECT_EQ (manager.getNextCabinetIndex (0, false), 1);
    }

    writeCorrupt (p / "B.zvk");
    writeCorrupt (p / "C.zvk");
    {
        // A new manager, because the one above was built before B and C were overwritten and this
        // block should start with no cabinet tried.
        auto manager = makeManager (p);
        // Without loading, cabinets not tried yet count as usable.
        EXPECT_EQ (manager.getNextCabinetIndex (0, false), 1);
        // Tries B and C, finds both faulty, wraps round and ends at A, the starting point itself.
        // The call after it goes the other way and reaches the same result.
        EXPECT_EQ (manager.getNextCabinetIndex (0, true), 0);
        EXPECT_EQ (manager.getPreviousCabinetIndex (0, true), 0);
    }

    writeCorrupt (p / "A.zvk");
    {
        auto manager = makeManager (p);
        // With all three faulty the search ends after one round with -1 rather than going on or
        // returning the start.
        EXPECT_EQ (manager.getNextCabinetIndex (0, true), -1);
        EXPECT_EQ (manager.getPreviousCabinetIndex (1, true), -1);
    }
}

// No thread can start while a library loads: once the manager's readers
// run, loading the archive library and reading ahead start none.
TEST (CorvexCabinetManager, OnceItsReadersRunReadingAheadStartsNoThread)
{
    FerroxTest::TemporaryFolder folder;
    const auto& p = folder.getPath();
    writeArchive (p / "One.zvk", FerroxTest::completeGridArchive());
    writeArchive (p / "Two.zvk", FerroxTest::completeGridArchive());
    auto manager = makeManager (p);
    manager.startReaders();
    // Counted after startReaders, so the readers are part of the baseline and a thread added later
    // would raise the number.
    const int before = FerroxTest::threadsOfTheProcess();
    manager.loadArchiveLibraryAhead();
    const String names[] = { "One", "Two" };
    manager.readAhead (names, 2);
    EXPECT_EQ (FerroxTest::threadsOfTheProcess(), before);
    // Both cabinets must be in the loaded state as soon as this returns, since the states are
    // checked straight away without waiting.
    manager.loadCabinets (names, 2);
    for (const auto& name : names)
        EXPECT_EQ (manager.getReference (manager.getCabinetIndex (name)).loadState, CorvexCabinetManager::loaded);
    EXPECT_EQ (FerroxTest::threadsOfTheProcess(), before);
}
