#pragma once

#include "online/services/storage/Sqlite.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class AutoLoginManager;

/** The local encrypted database of the online services: the tables
    "config_namespaces" and "report" (and "report_claim", the uploads in
    progress). One connection per instance, keyed with the user's own
    passphrase, with a busy timeout, used by one thread at a time.

    Building an instance opens nothing: open() runs the open procedure
    (folder, lock file, schema, integrity, replacement of a damaged or
    foreign file) on the thread that first needs the database, so no
    processor waits for it. */
class DbStorage
{
public:
    /** Fills the 64-character passphrase of the database file; false when
        there is none. */
    using PassphraseSource = std::function<bool (const std::string& path, std::string& passphrase)>;

    struct Options
    {
        /** Default: derived from the user's secret and the path. */
        PassphraseSource passphrase;
        int busyTimeoutMs = 10000;
        int lockTimeoutMs = 20000;
        /** Opening gives up after that many rounds of replacing or waiting. */
        int maxOpenRounds = 3;
    };

    /** The process-wide instance; a new one on the path of the manager's
        client settings when no one holds it. */
    static std::shared_ptr<DbStorage> getInstance (AutoLoginManager& manager);

    /** An instance of its own on the path (a second connection). */
    static std::shared_ptr<DbStorage> create (std::string path, Options options);
    static std::shared_ptr<DbStorage> create (std::string path);

    ~DbStorage();

    const std::string& getPath() const noexcept { return path; }

    /** Runs the open procedure unless the database is open; throws when it
        could not be opened (a later call tries again). Under a
        DatabaseWaitLimit every wait of it (another thread's open, the lock
        file, a busy file) ends when the limit passes. */
    void open();
    bool isOpen() const noexcept { return opened.load (std::memory_order_acquire); }

    /** Closes the connection for good, once its current user is done (at the
        process's exit, see ProcessExit): later uses fail as for a database
        that is not open, and open() throws. */
    void closeForExit();

    /** The connection, held for the caller's thread while alive; throws
        std::runtime_error when the database is not open, or when another
        thread holds the connection past the thread's DatabaseWaitLimit. */
    class Access
    {
    public:
        explicit Access (DbStorage& storage);
        Sqlite::Connection& operator*() const noexcept { return *connection; }
        Sqlite::Connection* operator->() const noexcept { return connection; }

    private:
        std::unique_lock<std::recursive_mutex> lock;
        Sqlite::Connection* connection = nullptr;
    };

    /** SQLite's integrity check: true for exactly one row "ok"; otherwise
        the rows are written to standard output. */
    bool checkIntegrity();

    /** Commits the transaction open on the connection, if any; a failure is
        written to standard output and goes no further. */
    void closeTransactionIfOpen() noexcept;

    /** An exclusive transaction for the scope, begun with retries. It is
        committed when the scope ends normally and rolled back when an
        exception leaves it. The connection stays with this thread. */
    class ExclusiveTransaction
    {
    public:
        explicit ExclusiveTransaction (DbStorage& storage);
        ~ExclusiveTransaction();

        ExclusiveTransaction (const ExclusiveTransaction&) = delete;
        ExclusiveTransaction& operator= (const ExclusiveTransaction&) = delete;

        Sqlite::Connection& getConnection() const noexcept { return *access; }

        bool mStarted = false;

    private:
        DbStorage& mDbStorage;
        Access access;
        int exceptionsAtStart;
    };

protected:
    DbStorage (std::string path, Options options);

private:
    std::unique_ptr<Sqlite::Connection> connect();
    void prepareDatabase();
    void removeDatabaseFiles();

    const std::string path;
    Options options;
    std::mutex openMutex;
    std::recursive_mutex connectionMutex;
    std::unique_ptr<Sqlite::Connection> connection;
    std::atomic<bool> opened { false };
    bool closedForExit = false;
};

class DbStorageMakeSharedEnabler : public DbStorage
{
public:
    DbStorageMakeSharedEnabler (std::string path, Options options) : DbStorage (std::move (path), std::move (options))
    {
    }
};

/** Runs an integrity check on the connection, writing the rows of a failed
    check to standard output. */
bool checkDatabaseIntegrity (Sqlite::Connection& connection);
