/*
 * Exercises the database storage on real files: creation, replacement of unreadable files, repair
 * of a table, waiting on locks, absent or competing SQLite libraries, the retry helper and
 * transactions. Most tests open a storage on the fixture's one path and look at the outcome
 * through an Access and SQL, so a second open in a test meets what the first left on disk. Cases
 * that depend on what a process has loaded run separate programs and judge them by exit status and
 * printed text. Where log text matters, a CapturedOutput has to exist before the open that is
 * examined.
 */
#include "online/services/storage/DatabaseRetries.h"
#include "online/services/storage/ReportTable.h"
#include "tests/online/services/AccountTestSupport.h"
#include "tests/online/services/StoreTestSupport.h"
#include "tests/support/AtOnce.h"
#include "tests/support/ProgramRun.h"

#include <fcntl.h>
#include <fstream>
#include <random>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
using namespace FerroxTest;
namespace fs = std::filesystem;

// GoogleTest takes ownership of the environment. The constant is there so that the registration
// happens during static initialisation, before the tests run.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new AccountEnvironment());

// GoogleTest builds a new fixture for every test, so each starts with its own temporary folder and
// no database. The store folder is not made here: a test that puts something at the path itself
// has to create the folder first, while a plain open is expected to make it.
class Database : public ::testing::Test
{
protected:
    // An exception from open() leaves through here, so the tests of a failing open call create()
    // and open() themselves.
    std::shared_ptr<DbStorage> openStorage (DbStorage::Options options = {})
    {
        auto storage = DbStorage::create (path.string(), std::move (options));
        storage->open();
        return storage;
    }

    static std::vector<std::string> tableNames (DbStorage& storage)
    {
        const DbStorage::Access access (storage);
        // The NOT LIKE filter drops SQLite's internal tables, such as the sqlite_sequence it keeps
        // for AUTOINCREMENT, and the order by name makes the list comparable with allTables.
        Sqlite::Statement statement (
            *access, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
        std::vector<std::string> names;
        while (statement.step())
            names.push_back (statement.getText (0));
        return names;
    }

    // Gives a key other than the one the default options lead to, so a file made with these
    // options cannot be read by a plain openStorage().
    static DbStorage::Options otherKey()
    {
        DbStorage::Options options;
        options.passphrase = [] (const std::string&, std::string& passphrase)
        {
            passphrase.assign (64, 'a');
            return true;
        };
        return options;
    }

    // Members are initialised in the order of declaration: folder needs temp, and path needs
    // folder, so the three must stay in this order.
    TemporaryFolder temp;
    fs::path folder = temp.getPath() / "private" / "store";
    fs::path path = folder / ".dbsl";
};

// Compared as a whole with the result of tableNames(), so a table added to the schema must be
// added here too, at its place in the alphabet.
const std::vector<std::string> allTables { "config_namespaces", "report", "report_claim" };

TEST_F (Database, ANewFileIsMadeEncryptedAndPrivateWithBothTables)
{
    // Making a file where there was none is the normal case and has to be silent, unlike the
    // replacement of a foreign file.
    CapturedOutput output;
    auto storage = openStorage();
    EXPECT_EQ (output.take(), "");

    EXPECT_EQ (tableNames (*storage), allTables);
    EXPECT_EQ (modeOf (toJuceFile (folder)), 0700);
    EXPECT_EQ (modeOf (toJuceFile (path)), 0600);
    {
        const DbStorage::Access access (*storage);
        Sqlite::Statement version (*access, "PRAGMA cipher_version");
        ASSERT_TRUE (version.step());
        EXPECT_FALSE (version.getText (0).empty());
    }
    // An unencrypted SQLite file begins with these 15 characters and a zero byte. The size is
    // checked first, since an empty file would also differ from the header.
    const auto bytes = readBytes (path);
    ASSERT_GE (bytes.size(), 16u);
    EXPECT_NE (bytes.substr (0, 15), "SQLite format 3");
}

// On Linux, /proc/self/maps names each file mapped into the process, so it shows which shared
// libraries the open brought in. The storage is released at once, yet the library is expected to
// be still mapped when the list is read.
TEST_F (Database, OnlyTheCipherLibraryIsLoaded)
{
    openStorage();
    const auto maps = readBytes ("/proc/self/maps");
    EXPECT_EQ (maps.find ("libsqlite3.so"), std::string::npos);
    EXPECT_EQ (maps.find ("libsqlcipher"), std::string::npos);
    EXPECT_NE (maps.find ("/libferrox-database.so"), std::string::npos);
}

// Each case leaves something at the path that a default open cannot accept. The open must then
// succeed all the same, log the deletion and end with the full set of tables and no rows in the
// two that are counted.
TEST_F (Database, ForeignFilesAreReplacedByAnEmptyDatabase)
{
    struct Case
    {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Case> cases {
        { "random bytes",
            [&]
            {
                // The fixed seed gives the same bytes in every run, so a failure can be repeated.
                std::mt19937 random (7);
                std::string bytes (8192, '\0');
                for (auto& b : bytes)
                    b = (char) random();
                writeBytes (path, bytes);
            } },
        { "plain file",
            [&]
            {
                // A valid database without a key. It has a report table with one row, so the count
                // of 0 afterwards shows that nothing was carried over.
                Sqlite::Connection plain (path.string());
                plain.execute ("CREATE TABLE report (x INTEGER); INSERT INTO report VALUES (1)");
            } },
        { "another key",
            [&]
            {
                auto other = openStorage (otherKey());
                const DbStorage::Access access (*other);
                access->execute ("INSERT INTO config_namespaces VALUES ('n', '[]', 'u', 0)");
            } },
        { "failed integrity check",
            [&]
            {
                // Our key, so it decrypts; an index dropped from the schema
                // behind SQLite's back leaves pages that nothing uses.
                auto damaged = openStorage();
                const DbStorage::Access access (*damaged);
                // The recursion counts i from 1 to 200, and each row holds 200 random bytes, so
                // the index has at least 40,000 bytes to store and spans many pages. Random data
                // also keeps the file from being trivially repetitive. Deleting the schema row
                // does not free those pages, which is what the integrity check reports.
                access->execute ("INSERT INTO config_namespaces VALUES ('n', '{}', 'u', 0);"
                                 "CREATE TABLE junk (x BLOB); CREATE INDEX junk_x ON junk (x);"
                                 "WITH RECURSIVE n (i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                                 "INSERT INTO junk SELECT randomblob (200) FROM n;"
                                 "PRAGMA writable_schema = ON; DELETE FROM sqlite_master WHERE name = 'junk_x';"
                                 "PRAGMA writable_schema = OFF");
            } },
    };
    for (const auto& c : cases)
    {
        // The first case writes its file directly, before any storage has made the folder. In
        // later rounds the folder exists, which create_directories accepts.
        fs::create_directories (folder);
        c.make();
        // Capturing begins after the case has made its file, because two of the cases open a
        // storage for that and their messages must not count.
        CapturedOutput output;
        auto storage = openStorage();
        const auto text = output.take();
        EXPECT_NE (text.find (" - Trying to delete database file"), std::string::npos) << c.what << text;
        if (std::string (c.what) == "failed integrity check")
        {
            EXPECT_NE (text.find ("Integrity check results: "), std::string::npos) << text;
        }
        EXPECT_EQ (tableNames (*storage), allTables) << c.what;
        EXPECT_EQ (queryInteger (*storage, "SELECT COUNT(*) FROM config_namespaces"), 0) << c.what;
        EXPECT_EQ (queryInteger (*storage, "SELECT COUNT(*) FROM report"), 0) << c.what;
        // The storage goes before its file does, so the next case begins with neither an open
        // connection nor an old file.
        storage.reset();
        fs::remove (path);
    }
}

// A wrong shape in one table must cost that table alone, not the whole file. The inner block
// closes the first storage, so the second open is the one that finds the two-column report table.
TEST_F (Database, ATableOfAnotherShapeIsMadeAnewAndTheOtherKept)
{
    {
        auto storage = openStorage();
        const DbStorage::Access access (*storage);
        access->execute ("INSERT INTO config_namespaces VALUES ('n', '[]', 'u', 1)");
        access->execute ("DROP TABLE report");
        access->execute ("CREATE TABLE report (mPrimaryId INTEGER PRIMARY KEY, mUserEmail TEXT)");
        access->execute ("INSERT INTO report VALUES (1, 'x')");
    }
    auto storage = openStorage();
    EXPECT_EQ (queryInteger (*storage, "SELECT COUNT(*) FROM report"), 0);
    const DbStorage::Access access (*storage);
    Sqlite::Statement columns (*access, "PRAGMA table_info(report)");
    int count = 0;
    while (columns.step())
        ++count;
    EXPECT_EQ (count, 10);
    // The row written before the reopening is still there, so the file itself was not replaced.
    EXPECT_EQ (queryInteger (*storage, "SELECT COUNT(*) FROM config_namespaces"), 1);
}

TEST_F (Database, AFileKeptBusyByAnotherConnectionIsWaitedForNotDeleted)
{
    auto first = openStorage();
    {
        const DbStorage::Access access (*first);
        access->execute ("INSERT INTO config_namespaces VALUES ('n', '[]', 'u', 1)");
    }
    // Set once the exclusive transaction has begun. Without waiting for it, the second open could
    // get in before the lock and would have nothing to wait for.
    std::atomic<bool> locked { false };
    std::thread holder (
        [&]
        {
            const DbStorage::Access access (*first);
            access->execute ("BEGIN EXCLUSIVE TRANSACTION");
            locked = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (1500));
            access->execute ("COMMIT");
        });
    while (!locked)
        std::this_thread::yield();

    CapturedOutput output;
    const auto start = std::chrono::steady_clock::now();
    auto second = openStorage();
    // The lock is held for 1500 ms, but the clock starts a little after that. If this thread
    // notices the flag 200 ms late, 1300 ms of waiting remain, still above the bound of 1000.
    EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (1000));
    holder.join();
    // A busy file must not be taken for a damaged one. The row count below confirms that the
    // second storage sees the first one's data.
    EXPECT_EQ (output.take().find ("Trying to delete"), std::string::npos);
    EXPECT_EQ (queryInteger (*second, "SELECT COUNT(*) FROM config_namespaces"), 1);
}

TEST_F (Database, AFailedOpenThrowsAndALaterOneSucceeds)
{
    // A directory in the database's place makes the open fail whatever rights the user has.
    fs::create_directories (path);
    auto storage = DbStorage::create (path.string(), {});
    EXPECT_ANY_THROW (storage->open());
    EXPECT_FALSE (storage->isOpen());
    EXPECT_THROW (DbStorage::Access { *storage }, std::runtime_error);
    // remove() deletes a directory only when it is empty. The same storage object is then opened
    // again, so a failed open must not leave it unusable.
    fs::remove (path);
    storage->open();
    EXPECT_TRUE (storage->isOpen());
}

// Returns the program's exit status and its output. The folder selects where the database library
// comes from: empty for the normal one, or a folder with a substitute. The names in loadedFirst
// become the program's further arguments, which it loads globally before it opens the file.
std::pair<int, std::string> runOpenProgram (
    const fs::path& database, const fs::path& folder, const std::vector<std::string>& loadedFirst = {})
{
    std::vector<std::string> arguments { FERROX_DATABASE_OPEN_PROGRAM, database.string() };
    arguments.insert (arguments.end(), loadedFirst.begin(), loadedFirst.end());
    return runProgram (arguments, folder);
}

// Must give the same passphrase as the two separate programs. With another, a file they wrote
// would count as foreign here and be replaced by an empty one.
DbStorage::Options programKey()
{
    DbStorage::Options key;
    key.passphrase = [] (const std::string&, std::string& passphrase)
    {
        passphrase.assign (64, 'k');
        return true;
    };
    return key;
}

TEST_F (Database, WithoutItsLibraryOpeningFailsAsForAFileThatCannotBeOpenedAndLeavesTheFileAlone)
{
    openStorage (programKey());
    // Shows that the program can open this very file with the proper library, so the failures
    // below come from the library alone. The bytes are read after this run, in case it wrote to
    // the file.
    const auto opened = runOpenProgram (path, {});
    ASSERT_EQ (opened, std::make_pair (0, std::string ("opened\n")));
    const auto before = readBytes (path);

    const auto notALibrary = temp.getPath() / "not-a-library";
    fs::create_directories (notALibrary);
    writeBytes (notALibrary / "libferrox-database.so", "not a library\n");
    struct Case
    {
        fs::path folder;
        std::string reason;
    };
    // The two ways a library can be unusable: a text file that the loader rejects, with its path
    // in the message, and a real library that loads but lacks the functions looked up in it.
    const Case cases[] {
        { notALibrary, "could not be loaded (" + (notALibrary / "libferrox-database.so").string() + ": " },
        { FERROX_LIBRARY_WITHOUT_FUNCTIONS_DIR, "could not be loaded (it has no sqlite3_errstr)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder.string());
        const auto [status, output] = runOpenProgram (path, c.folder);
        EXPECT_EQ (status, 1) << output;
        // SQLITE_CANTOPEN, and the category's texts without the library.
        EXPECT_EQ (output.rfind ("sqlite 14 The database library ", 0), 0u) << output;
        EXPECT_NE (output.find (c.reason), std::string::npos) << output;
        // The text after the bar is the category's message for SQLITE_BUSY. SQLite itself would
        // say "database is locked"; the general "database error" shows that the text was made
        // without it.
        EXPECT_NE (output.find ("): unable to open database file | database error\n"), std::string::npos) << output;
        // A library that cannot be used says nothing about the file, so the file must not be
        // deleted as a foreign one would be.
        EXPECT_EQ (readBytes (path), before);
    }
}

// A host may have loaded a SQLite library of its own, with the same function
// names, before the plug-in: the database library's calls stay inside it.
TEST_F (Database, WithAnotherSqliteLoadedFirstTheDatabaseOpensEncryptedAndStaysReadable)
{
    for (const char* library : { "libsqlite3.so.0", "libsqlcipher.so.0" })
    {
        SCOPED_TRACE (library);
        // Removed so that the file examined is one created while this library was loaded, not the
        // one from the round before.
        fs::remove (path);
        // If the other library cannot be loaded, the program ends with status 4, so the test fails
        // instead of passing without it.
        EXPECT_EQ (runOpenProgram (path, {}, { library }), std::make_pair (0, std::string ("opened\n")));
        ASSERT_TRUE (fs::exists (path));
        EXPECT_NE (readBytes (path).substr (0, 15), "SQLite format 3");
        auto storage = openStorage (programKey());
        EXPECT_EQ (tableNames (*storage), allTables);
    }
}

TEST_F (Database, LoadedAfterTheExitHandlerWasArmedTheDatabaseAndNetworkLibrariesEndAfterTheOnlineLayer)
{
    // Left open by the program for the exit handler to close.
    const auto [status, output] = runProgram ({ FERROX_EXIT_ORDER_PROGRAM, "database", path.string() });
    EXPECT_EQ (status, 0);
    EXPECT_EQ (output, "ended before the TLS library\n");
    // The program stored this row and returned from main without closing the storage, so finding
    // it shows that the work survived the exit.
    auto storage = openStorage (programKey());
    EXPECT_EQ (queryInteger (*storage, "SELECT COUNT(*) FROM config_namespaces WHERE mItems = 'kept'"), 1);

    EXPECT_EQ (runProgram ({ FERROX_EXIT_ORDER_PROGRAM, "request" }),
        std::make_pair (0, std::string ("ended before the TLS library\n")));
}

using DatabaseStress = Database;

TEST_F (DatabaseStress, FirstOpensOnManyThreadsAtOnceShareOneLoadOfTheLibrary)
{
    // Run alone, the process has not loaded the library before.
    constexpr int count = 8;
    // Sized before the threads start, and each thread touches just the slot of its own index, so
    // no lock is needed.
    std::vector<std::shared_ptr<DbStorage>> storages (count);
    std::vector<std::string> failures (count);
    FerroxTest::onThreadsAtOnce (count,
        [&] (int i)
        {
            try
            {
                // A file for each thread keeps them from waiting on one another's file locks,
                // which leaves the loading of the library as what they share.
                storages[(size_t) i] = DbStorage::create ((folder / ("db" + std::to_string (i))).string(), {});
                storages[(size_t) i]->open();
            }
            catch (const std::exception& e)
            {
                // An exception that left a thread would end the process, so its text is kept for
                // the main thread, which checks it before it uses the storage.
                failures[(size_t) i] = e.what();
            }
        });
    for (int i = 0; i < count; ++i)
    {
        ASSERT_EQ (failures[(size_t) i], "") << i;
        EXPECT_EQ (queryInteger (*storages[(size_t) i], "SELECT COUNT(*) FROM report"), 0) << i;
    }
}

TEST_F (Database, RowIdsOfDeletedRowsAreNotGivenAgainAndNamespacesAreKeyedByUser)
{
    auto storage = openStorage();
    const DbStorage::Access access (*storage);
    ReportEntry row;
    row.mUserEmail = "a@b";
    const auto first = ReportTable::insert (*access, row);
    const auto second = ReportTable::insert (*access, row);
    EXPECT_EQ (second, first + 1);
    // Removes the row with the highest id, the one SQLite would hand out again without
    // AUTOINCREMENT. With ids 1 and 2 and the second removed, the next must be 3.
    ReportTable::remove (*access, second);
    EXPECT_EQ (ReportTable::insert (*access, row), second + 1);

    access->execute ("INSERT INTO config_namespaces VALUES ('n', '[]', 'u1', 0)");
    access->execute ("INSERT INTO config_namespaces VALUES ('n', '[]', 'u2', 0)");
    // The same namespace was accepted for u1 and u2; the repeated pair is what the table refuses.
    EXPECT_THROW (access->execute ("INSERT INTO config_namespaces VALUES ('n', '[]', 'u1', 0)"), std::system_error);
}

TEST_F (Database, TheLockFileIsWaitedForUntilItsTimeOut)
{
    FastTime time;
    fs::create_directories (folder);
    const auto lockPath = path.string() + ".varrolock";
    // An flock belongs to the open file description, not to the process, so this descriptor shuts
    // out the storage's own in the same process. The name must be the one the storage locks, or
    // the first open would succeed.
    const int other = ::open (lockPath.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE (other, 0);
    ASSERT_EQ (::flock (other, LOCK_EX), 0);

    DbStorage::Options options;
    options.lockTimeoutMs = 1000;
    auto storage = DbStorage::create (path.string(), options);
    try
    {
        storage->open();
        ADD_FAILURE() << "opened under another holder's lock";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Failed to acquire file lock");
    }

    std::thread release (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            ::close (other);
        });
    options.lockTimeoutMs = 20000;
    const auto start = std::chrono::steady_clock::now();
    DbStorage::create (path.string(), options)->open();
    // Closing the descriptor releases the lock after 300 ms. The clock may start slightly after
    // that thread does, hence the bound of 250.
    EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (250));
    release.join();
}

TEST (DatabaseRetries, RepeatsFailuresUpToTheLimitWithTheTagAndDelay)
{
    FastTime time;
    struct Case
    {
        int failures, limit, delay;
        bool succeeds;
    };
    // With 2 failures and limit 5, the third call succeeds after 200 ms of delay. With 9, the
    // fifth failure is the last, 500 ms in all, and it throws. A limit of -1 means no limit: 7
    // failures, 8 calls, 7000 ms. A limit of 0 throws without a single call.
    for (const auto& c :
        std::vector<Case> { { 2, 5, 100, true }, { 9, 5, 100, false }, { 7, -1, 1000, true }, { 0, 0, 100, false } })
    {
        int calls = 0;
        // The counter belongs to the whole test, so it is set back for each case.
        time.sleptMs = 0;
        CapturedOutput output;
        bool thrown = false;
        try
        {
            runWithRetriesAndExceptionHandling (
                [&]
                {
                    // Compares the count before this call, so exactly the first c.failures calls
                    // throw.
                    if (calls++ < c.failures)
                        throw std::runtime_error ("database is locked");
                },
                c.delay, c.limit, "tag-step");
        }
        catch (const std::runtime_error& e)
        {
            thrown = true;
            EXPECT_STREQ (e.what(), "runWithRetriesAndExceptionHandling (tag-step) failed");
        }
        const auto text = output.take();
        const int failed = c.succeeds ? c.failures : std::min (c.failures, c.limit);
        EXPECT_EQ (thrown, !c.succeeds);
        EXPECT_EQ (calls, c.succeeds ? c.failures + 1 : c.limit);
        // The delay follows the last failure too: five failures at 100 ms make 500, not 400.
        EXPECT_EQ (time.sleptMs.load(), (std::int64_t) failed * c.delay);
        size_t lines = 0;
        for (size_t at = 0; (at = text.find ("Exception in runWithRetriesAndExceptionHandling (tag-step): database "
                                             "is locked\n",
                                 at))
             != std::string::npos;
             ++at)
            ++lines;
        EXPECT_EQ (lines, (size_t) failed);
    }

    int calls = 0;
    // Something that is not a std::exception is not repeated: the int comes out unchanged after
    // one call, although the limit would allow five.
    EXPECT_THROW (runWithRetriesAndExceptionHandling (
                      [&]
                      {
                          ++calls;
                          throw 5;
                      },
                      100, 5, "t"),
        int);
    EXPECT_EQ (calls, 1);
}

TEST_F (Database, ATransactionCommitsItsWorkAndRollsBackWhenLeftByAnException)
{
    auto storage = openStorage();
    {
        // There is no explicit commit: the transaction ends with its scope, and the work is kept
        // because no exception is under way.
        DbStorage::ExclusiveTransaction transaction (*storage);
        EXPECT_TRUE (transaction.mStarted);
        transaction.getConnection().execute ("INSERT INTO config_namespaces VALUES ('kept', '[]', 'u', 0)");
    }
    try
    {
        DbStorage::ExclusiveTransaction transaction (*storage);
        transaction.getConnection().execute ("INSERT INTO config_namespaces VALUES ('gone', '[]', 'u', 0)");
        // Leaves the scope by unwinding, so the destructor has to roll back the row inserted just
        // before.
        throw std::runtime_error ("half-way");
    }
    catch (const std::runtime_error&)
    {
    }
    CapturedOutput output;
    // Has nothing to close after either transaction, which its silence is to confirm;
    // isAutocommit() below asks SQLite itself the same.
    storage->closeTransactionIfOpen();
    EXPECT_EQ (output.take(), "");
    EXPECT_EQ (queryInteger (*storage, "SELECT COUNT(*) FROM config_namespaces WHERE mNamespace = 'kept'"), 1);
    EXPECT_EQ (queryInteger (*storage, "SELECT COUNT(*) FROM config_namespaces WHERE mNamespace = 'gone'"), 0);
    const DbStorage::Access access (*storage);
    EXPECT_TRUE (access->isAutocommit());
}

} // namespace
