#pragma once

#include <functional>
#include <memory>
#include <string>

/** Runs the operation until one attempt returns without an exception
    derived from std::exception, at most maxAttempts times (-1: no limit).
    Each failure is written to standard output with the tag and followed by
    a sleep of delayMs. After the last attempt it throws std::runtime_error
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

    /** Tries at once and then every 100 ms until the time-out has passed. */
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
