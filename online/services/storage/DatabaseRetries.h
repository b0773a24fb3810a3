#pragma once

#include "online/services/support/OnlineTime.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

/** An end to the waiting of the database work of the threads that run under
    it (a worker that must stop within a time). Once it has passed, waits for
    the lock file, for a busy database, for the connection of another thread
    and the pauses between retries end at once, and the work fails as it
    does when it waited in vain. Set from any thread. */
class DatabaseWaitLimit
{
public:
    /** From that time on, waits end at once. */
    void endWaitsAt (OnlineTime::Clock::time_point when) noexcept;
    bool hasPassed() const noexcept;

    /** While alive, the database work of the thread that made it obeys the
        limit, which must outlive it. */
    class Scope
    {
    public:
        explicit Scope (const DatabaseWaitLimit& limit) noexcept;
        ~Scope();
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        const DatabaseWaitLimit* previous;
    };

    /** The calling thread's limit, or null. */
    static const DatabaseWaitLimit* ofThisThread() noexcept;
    /** True when the calling thread runs under a limit that has passed. */
    static bool hasPassedForThisThread() noexcept;

private:
    std::atomic<OnlineTime::Clock::rep> deadline { OnlineTime::Clock::time_point::max().time_since_epoch().count() };
};

/** A pause of the database work: with a limit on the thread it ends early
    once the limit has passed (false); otherwise it sleeps the whole time. */
bool pauseDatabaseWork (OnlineTime::Milliseconds duration);

/** Runs the operation until one attempt returns without an exception
    derived from std::exception, at most maxAttempts times (-1: no limit).
    Each failure is written to standard output with the tag and followed by
    a sleep of delayMs. After the last attempt, or once the thread's
    DatabaseWaitLimit has passed, it throws std::runtime_error
    "runWithRetriesAndExceptionHandling (<tag>) failed". Exceptions of other
    types leave at once. */
void runWithRetriesAndExceptionHandling (
    std::function<void()> operation, int delayMs, int maxAttempts, std::string tag);

/** An exclusive lock on a file beside the database, shared by every process
    of the machine (flock: a lock of another open file, in this process or
    another, conflicts). The file itself may stay after the lock is gone;
    the lock ends with its holder, however the holder ends. */
class FileLock
{
public:
    explicit FileLock (std::string lockFilePath);
    ~FileLock();

    FileLock (const FileLock&) = delete;
    FileLock& operator= (const FileLock&) = delete;

    /** Tries at once and then every 100 ms until the time-out (or the
        thread's DatabaseWaitLimit) has passed. */
    bool tryLock (int timeoutMs);
    bool isLocked() const noexcept { return mLocked; }

private:
    int mHandle = -1;
    std::string mLockFilePath;
    bool mLocked = false;
};

/** The lock of the database's lock file (its path followed by
    ".varrolock"); throws std::runtime_error "Failed to acquire file lock"
    when it was not taken within the time-out. */
std::unique_ptr<FileLock> acquireFileLock (const std::string& databasePath, int timeoutMs);
