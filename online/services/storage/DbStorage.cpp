/*
 * Opens, checks and guards one keyed SQLite connection. open() leads to prepareDatabase, which
 * under the lock file connects, brings the tables to the layout in getTables, checks integrity and
 * only then publishes the connection; a file that fails these steps is deleted and built anew.
 * Afterwards work goes through Access, which holds the recursive connection mutex, or through
 * ExclusiveTransaction, which holds an Access for its whole life. Where both mutexes are needed,
 * openMutex is taken before connectionMutex, so a thread must not call open() while it holds an
 * Access.
 */
#include "online/services/storage/DbStorage.h"

#include "online/services/account/AutoLoginManager.h"
#include "online/services/files/PrivateFiles.h"
#include "online/services/storage/DatabaseRetries.h"
#include "online/services/support/OnlineTime.h"
#include "online/services/support/ProcessExit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
struct Column
{
    const char* name;
    const char* type;
    // 0 for a column outside the primary key, otherwise its place within the key counted from 1,
    // as table_info reports it.
    int primaryKeyPosition;
};

// The create statement and the columns describe the same table twice and must be changed together:
// if they disagree, the table never matches and is dropped and created again at every open.
struct Table
{
    const char* name;
    const char* tableInfo;
    const char* create;
    const char* drop;
    std::vector<Column> columns;
};

const std::vector<Table>& getTables()
{
    // Never destroyed: an open at the process's exit may still need it.
    static const auto* const tables = new std::vector<Table> {
        { "config_namespaces", "PRAGMA table_info(\"config_namespaces\")",
            "CREATE TABLE \"config_namespaces\" (\"mNamespace\" TEXT NOT NULL, \"mItems\" TEXT NOT NULL, "
            "\"mUserId\" TEXT NOT NULL, \"mDirty\" INTEGER NOT NULL, PRIMARY KEY(\"mUserId\", \"mNamespace\"))",
            "DROP TABLE \"config_namespaces\"",
            { { "mNamespace", "TEXT", 2 }, { "mItems", "TEXT", 0 }, { "mUserId", "TEXT", 1 },
                { "mDirty", "INTEGER", 0 } } },
        { "report", "PRAGMA table_info(\"report\")",
            "CREATE TABLE \"report\" (\"mPrimaryId\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
            "\"mUserEmail\" TEXT NOT NULL, \"mPackName\" TEXT NOT NULL, \"mTotalUsec\" INTEGER NOT NULL, "
            "\"mSamplerate\" INTEGER NOT NULL, \"mTotalNumSamples\" INTEGER NOT NULL, "
            "\"mPluginInstanceId\" INTEGER NOT NULL, \"mInitialTstamp\" INTEGER NOT NULL, "
            "\"mLastCallTstamp\" INTEGER NOT NULL, \"mEntryState\" INTEGER NOT NULL)",
            "DROP TABLE \"report\"",
            { { "mPrimaryId", "INTEGER", 1 }, { "mUserEmail", "TEXT", 0 }, { "mPackName", "TEXT", 0 },
                { "mTotalUsec", "INTEGER", 0 }, { "mSamplerate", "INTEGER", 0 }, { "mTotalNumSamples", "INTEGER", 0 },
                { "mPluginInstanceId", "INTEGER", 0 }, { "mInitialTstamp", "INTEGER", 0 },
                { "mLastCallTstamp", "INTEGER", 0 }, { "mEntryState", "INTEGER", 0 } } },
        { "report_claim", "PRAGMA table_info(\"report_claim\")",
            "CREATE TABLE \"report_claim\" (\"mPrimaryId\" INTEGER PRIMARY KEY NOT NULL, "
            "\"mClaimTstamp\" INTEGER NOT NULL)",
            "DROP TABLE \"report_claim\"", { { "mPrimaryId", "INTEGER", 1 }, { "mClaimTstamp", "INTEGER", 0 } } },
    };
    return *tables;
}

/** The file cannot take the schema: it is replaced. */
struct UnfitDatabase : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Compares the rows of table_info with the expected columns, in order. A missing table yields no
// rows, so exists stays false; a surplus column clears same, and a missing one leaves index short
// of the column count.
bool matches (Sqlite::Connection& connection, const Table& table, bool& exists)
{
    Sqlite::Statement info (connection, table.tableInfo);
    size_t index = 0;
    bool same = true;
    exists = false;
    while (info.step())
    {
        exists = true;
        if (index >= table.columns.size())
        {
            same = false;
            continue;
        }
        const auto& column = table.columns[index++];
        // Result columns 1, 2, 3 and 5 are the name, the declared type, the NOT NULL flag and the
        // primary key position. Each expected column must be NOT NULL, so a nullable one counts as
        // a mismatch.
        same = same && info.getText (1) == column.name && info.getText (2) == column.type && info.getInteger (3) == 1
            && info.getInteger (5) == column.primaryKeyPosition;
    }
    return same && index == table.columns.size();
}

// A table of another layout is dropped with its rows; nothing is migrated. Changing a column in
// getTables therefore empties that table in existing databases at their next open.
void synchroniseSchema (Sqlite::Connection& connection)
{
    for (const auto& table : getTables())
    {
        try
        {
            bool exists = false;
            if (matches (connection, table, exists))
                continue;
            if (exists)
                connection.execute (table.drop);
            connection.execute (table.create);
        }
        catch (const std::system_error& e)
        {
            // Locks and failures of the file itself say nothing of the schema.
            const int code = Sqlite::primaryCode (e);
            // These codes mean that the file's contents resist the schema, so prepareDatabase
            // replaces the file. Others pass through unchanged, so that it can tell a busy file
            // from a damaged one.
            if (code == SQLITE_ERROR || code == SQLITE_SCHEMA || code == SQLITE_CONSTRAINT || code == SQLITE_MISMATCH)
                throw UnfitDatabase (e.what());
            throw;
        }
    }
}

void wipe (std::string& secret) noexcept
{
    // Unlike a plain memset before the string's end of life, explicit_bzero is not optimised away.
    // It must come before clear(), which sets the size to 0.
    if (!secret.empty())
        ::explicit_bzero (secret.data(), secret.size());
    secret.clear();
}

/** Locks the mutex, waiting no longer than the thread's wait limit allows
    (by polling: the thread checker does not follow the timed locks). */
template <typename Lock> void lockWithinLimit (Lock& lock)
{
    if (DatabaseWaitLimit::ofThisThread() == nullptr)
    {
        lock.lock();
        return;
    }
    // The lock is tried before the limit is looked at, so a free mutex is taken even when the
    // limit has already passed.
    while (!lock.try_lock())
    {
        if (DatabaseWaitLimit::hasPassedForThisThread())
            throw std::runtime_error ("The database is in use by another thread");
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

bool defaultPassphrase (const std::string& path, std::string& passphrase)
{
    return OnlineSecret::getDefault().getDatabasePassphrase (
        juce::File (juce::String::fromUTF8 (path.c_str())), true, passphrase);
}
} // namespace

bool checkDatabaseIntegrity (Sqlite::Connection& connection)
{
    Sqlite::Statement check (connection, "PRAGMA integrity_check");
    std::vector<std::string> rows;
    while (check.step())
        rows.push_back (check.getText (0));
    if (rows.size() == 1 && rows.front() == "ok")
        return true;
    printDiagnosticLine ("Integrity check results: " + std::to_string (rows.size()));
    for (const auto& row : rows)
        printDiagnosticLine (row);
    return false;
}

//==============================================================================
std::shared_ptr<DbStorage> DbStorage::getInstance (AutoLoginManager& manager)
{
    static std::mutex instanceMutex;
    static std::weak_ptr<DbStorage> weakInstance;

    // Held through the creation as well, so two threads arriving together share one instance.
    // While one is alive, the settings of a later manager are not read.
    const std::lock_guard<std::mutex> guard (instanceMutex);
    if (auto live = weakInstance.lock())
        return live;
    auto created = create (manager.getClient().getSettings().databaseFilePath.toStdString());
    weakInstance = created;
    ProcessExit::endAtExit<DbStorage> (created, &DbStorage::closeForExit, ProcessExit::Stage::storage);
    return created;
}

std::shared_ptr<DbStorage> DbStorage::create (std::string path)
{
    return create (std::move (path), Options());
}

std::shared_ptr<DbStorage> DbStorage::create (std::string path, Options options)
{
    // make_shared needs a public constructor; the derived class supplies one that reaches the
    // protected constructor.
    return std::make_shared<DbStorageMakeSharedEnabler> (std::move (path), std::move (options));
}

DbStorage::DbStorage (std::string pathToUse, Options optionsToUse)
    : path (std::move (pathToUse)), options (std::move (optionsToUse))
{
    if (!options.passphrase)
        options.passphrase = defaultPassphrase;
}

DbStorage::~DbStorage() = default;

void DbStorage::open()
{
    std::unique_lock<std::mutex> guard (openMutex, std::defer_lock);
    // A thread that waited here for another's open finds the database open below and returns
    // without repeating the work.
    lockWithinLimit (guard);
    if (closedForExit)
        throw std::runtime_error ("The database is closed: the process is ending");
    if (isOpen())
        return;
    prepareDatabase();
}

void DbStorage::closeForExit()
{
    const std::lock_guard<std::mutex> guard (openMutex);
    // Waits for the current Access or transaction to end, so the connection is not destroyed under
    // its user.
    const std::lock_guard<std::recursive_mutex> connectionGuard (connectionMutex);
    closedForExit = true;
    // Cleared under the connection mutex: an Access that gets the lock afterwards sees a closed
    // database and throws instead of taking a null connection.
    opened.store (false, std::memory_order_release);
    connection.reset();
}

std::unique_ptr<Sqlite::Connection> DbStorage::connect()
{
    // The file is made private before SQLite opens it; SQLite gives its
    // journal the database file's mode.
    const int fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::system_error (errno, std::generic_category(), "Cannot open the database file");
    struct stat status
    {
    };
    const bool ownRegularFile = ::fstat (fd, &status) == 0 && S_ISREG (status.st_mode) && status.st_uid == ::geteuid();
    // 077 masks the permissions of group and others: mode 0644 gives 044 and is reduced to 0600,
    // while 0600 gives 0 and is left alone.
    if (ownRegularFile && (status.st_mode & 077) != 0)
        ::fchmod (fd, 0600);
    ::close (fd);
    if (!ownRegularFile)
        throw std::runtime_error ("The database path is not a file of this user");

    auto made = std::make_unique<Sqlite::Connection> (path);
    std::string passphrase;
    const bool haveKey = options.passphrase (path, passphrase) && passphrase.size() == 64;
    // SQLCipher needs the key before the first statement that reads the file.
    const int keyed = haveKey ? made->setKey (passphrase) : SQLITE_OK;
    // Comes before both throws below, so the passphrase is cleared on the failing paths too.
    wipe (passphrase);
    if (!haveKey)
        throw std::runtime_error ("No database key");
    if (keyed != SQLITE_OK)
        made->fail (keyed);
    made->setBusyTimeout (options.busyTimeoutMs);
    return made;
}

void DbStorage::removeDatabaseFiles()
{
    // A file that does not exist is no failure, since the aim is only that none is left.
    if (std::remove (path.c_str()) != 0 && errno != ENOENT)
        printDiagnosticLine ("Failed to remove db file: " + path);
    // A journal left beside would be played back into the new file.
    for (const char* suffix : { "-journal", "-wal", "-shm" })
        std::remove ((path + suffix).c_str());
}

void DbStorage::prepareDatabase()
{
    const juce::File file (juce::String::fromUTF8 (path.c_str()));
    if (auto folder = preparePrivateFolder (file.getParentDirectory()); folder.failed())
        throw std::runtime_error (folder.getErrorMessage().toStdString());

    // Held across all rounds until this method returns or throws, so another process using the
    // same lock file does not open a database that is being replaced or half set up.
    const auto lock = acquireFileLock (path, options.lockTimeoutMs);
    for (int round = 1;; ++round)
    {
        std::string reason;
        bool replace = false;
        // Only an unfit file and certain SQLite codes lead to another round. Plain runtime errors,
        // such as a missing key or a path that is not the user's file, leave at once and delete
        // nothing.
        try
        {
            auto made = connect();
            synchroniseSchema (*made);
            if (!checkDatabaseIntegrity (*made))
                throw UnfitDatabase ("Integrity check failed");
            // Autocommit is off while a transaction is open; the connection is handed over without
            // one.
            if (!made->isAutocommit())
                made->execute ("COMMIT");

            // The connection is stored before opened is set, so whoever sees isOpen() true finds a
            // connection behind it.
            const std::lock_guard<std::recursive_mutex> connectionGuard (connectionMutex);
            connection = std::move (made);
            opened.store (true, std::memory_order_release);
            return;
        }
        catch (const UnfitDatabase& e)
        {
            reason = e.what();
            replace = true;
        }
        catch (const std::system_error& e)
        {
            const int code = Sqlite::primaryCode (e);
            reason = e.what();
            // SQLCipher also reports SQLITE_NOTADB for a wrong key, so a file made with another
            // passphrase is replaced as well. Busy and locked files are kept and merely tried
            // again.
            if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
                replace = true;
            else if (code != SQLITE_BUSY && code != SQLITE_LOCKED)
                throw;
        }

        if (replace)
            printDiagnosticLine (reason + " - Trying to delete database file");
        else
            printDiagnosticLine (reason + " - Waiting for the database file");
        // Tested before the removal: with maxOpenRounds 3 a file is deleted after rounds 1 and 2
        // at most, and a third failure throws and leaves it in place.
        if (round >= options.maxOpenRounds)
            throw std::runtime_error ("The database could not be opened: " + reason);
        // The connection made in the try block is already destroyed here, so its files are not
        // removed while it is in use.
        if (replace)
            removeDatabaseFiles();
    }
}

//==============================================================================
DbStorage::Access::Access (DbStorage& storage) : lock (storage.connectionMutex, std::defer_lock)
{
    // The mutex is recursive, so a thread inside a transaction can take a further Access, as
    // checkIntegrity and closeTransactionIfOpen do.
    lockWithinLimit (lock);
    if (!storage.isOpen())
        throw std::runtime_error ("The database is not open");
    connection = storage.connection.get();
}

bool DbStorage::checkIntegrity()
{
    const Access access (*this);
    return checkDatabaseIntegrity (*access);
}

void DbStorage::closeTransactionIfOpen() noexcept
{
    try
    {
        const Access access (*this);
        // COMMIT without an open transaction is an error in SQLite, hence the test.
        if (!access->isAutocommit())
            access->execute ("COMMIT");
    }
    catch (const std::exception& e)
    {
        printDiagnosticLine (std::string ("Exception in closeTransactionIfOpen: ") + e.what());
    }
}

DbStorage::ExclusiveTransaction::ExclusiveTransaction (DbStorage& storage)
    : mDbStorage (storage), access (storage), exceptionsAtStart (std::uncaught_exceptions())
{
    // With the default busy timeout of 10 s, five attempts and five pauses of 1 s can take about
    // 55 s when the thread has no wait limit. If all fail, the constructor throws, the destructor
    // does not run, and the Access member releases the connection.
    runWithRetriesAndExceptionHandling (
        [this]
        {
            access->execute ("BEGIN EXCLUSIVE TRANSACTION");
            mStarted = true;
        },
        1000, 5, "ExclusiveTransaction-begin_exclusive_transaction");
}

DbStorage::ExclusiveTransaction::~ExclusiveTransaction()
{
    // Comparing counts, not testing for zero, keeps a transaction begun during unwinding correct:
    // started at 1 and ended at 1 it commits, ended at 2 it rolls back.
    if (std::uncaught_exceptions() <= exceptionsAtStart)
    {
        mDbStorage.closeTransactionIfOpen();
        return;
    }
    // Left by an exception: nothing of the work stays, so nothing goes twice.
    try
    {
        // SQLite rolls back by itself after some errors, such as a full disk; a second ROLLBACK
        // would then fail.
        if (!access->isAutocommit())
            access->execute ("ROLLBACK");
    }
    catch (const std::exception& e)
    {
        printDiagnosticLine (std::string ("Exception in rollback of a transaction: ") + e.what());
    }
}
