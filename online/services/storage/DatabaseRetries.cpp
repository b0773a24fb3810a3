/*
 * Bounds how long database work may wait, both between retries and while polling for the lock file
 * that processes share. A thread-local pointer names the limit of the running thread; Scope sets
 * and restores it, and pauseDatabaseWork consults it, so the retry loop and FileLock both stop
 * through that one function. The deadline is atomic, so another thread can move it while a pause
 * is running.
 */
#include "online/services/storage/DatabaseRetries.h"

#include "online/services/support/OnlineTime.h"

#include <algorithm>
#include <exception>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace
{
// Not owned; null means that pauses on this thread run their full length.
thread_local const DatabaseWaitLimit* threadLimit = nullptr;

/** Pauses under a limit are cut into steps, so that a limit set meanwhile
    ends them. */
constexpr OnlineTime::Milliseconds limitedPauseStep { 10 };
} // namespace

void DatabaseWaitLimit::endWaitsAt (OnlineTime::Clock::time_point when) noexcept
{
    deadline.store (when.time_since_epoch().count(), std::memory_order_release);
}

bool DatabaseWaitLimit::hasPassed() const noexcept
{
    // The clock's maximum means that no end was set, and the clock is not read then.
    const auto end = deadline.load (std::memory_order_acquire);
    return end != OnlineTime::Clock::time_point::max().time_since_epoch().count()
        && OnlineTime::now().time_since_epoch().count() >= end;
}

// Keeping the previous limit lets scopes nest, provided they end in reverse order on the thread
// that made them.
DatabaseWaitLimit::Scope::Scope (const DatabaseWaitLimit& limit) noexcept : previous (threadLimit)
{
    threadLimit = &limit;
}

DatabaseWaitLimit::Scope::~Scope()
{
    threadLimit = previous;
}

const DatabaseWaitLimit* DatabaseWaitLimit::ofThisThread() noexcept
{
    return threadLimit;
}

bool DatabaseWaitLimit::hasPassedForThisThread() noexcept
{
    return threadLimit != nullptr && threadLimit->hasPassed();
}

bool pauseDatabaseWork (OnlineTime::Milliseconds duration)
{
    const auto* limit = threadLimit;
    if (limit == nullptr)
    {
        OnlineTime::sleepFor (duration);
        return true;
    }
    // A pause of 25 ms sleeps 10, 10 and 5 ms, with the limit checked before each step and once
    // more at the end.
    for (auto left = duration; left.count() > 0; left -= limitedPauseStep)
    {
        if (limit->hasPassed())
            return false;
        OnlineTime::sleepFor (std::min (left, limitedPauseStep));
    }
    return !limit->hasPassed();
}

void runWithRetriesAndExceptionHandling (std::function<void()> operation, int delayMs, int maxAttempts, std::string tag)
{
    for (int attempt = 0;; ++attempt)
    {
        // With maxAttempts 5 this throws in the sixth round, after the fifth pause; with 0 it
        // throws before the operation has run.
        if (maxAttempts != -1 && attempt >= maxAttempts)
            throw std::runtime_error ("runWithRetriesAndExceptionHandling (" + tag + ") failed");
        try
        {
            operation();
            return;
        }
        catch (const std::exception& e)
        {
            printDiagnosticLine ("Exception in runWithRetriesAndExceptionHandling (" + tag + "): " + e.what());
        }
        if (!pauseDatabaseWork (OnlineTime::Milliseconds (delayMs)))
            throw std::runtime_error ("runWithRetriesAndExceptionHandling (" + tag + ") failed");
    }
}

//==============================================================================
FileLock::FileLock (std::string path) : mLockFilePath (std::move (path)) { }

FileLock::~FileLock()
{
    // Closing the descriptor ends the flock. The file is not unlinked: another process could then
    // lock a new file of that name while the old one is still locked.
    if (mLocked && mHandle >= 0)
        ::close (mHandle);
    mHandle = -1;
    mLocked = false;
}

bool FileLock::tryLock (int timeoutMs)
{
    if (mLocked)
        return true;
    const auto start = OnlineTime::now();
    for (;;)
    {
        const int fd = ::open (mLockFilePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
        {
            if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            {
                mHandle = fd;
                mLocked = true;
                return true;
            }
            ::close (fd);
        }
        // Checked after the attempt, so a time-out of 0 still tries once. A failed open is retried
        // like a lock held elsewhere.
        const auto elapsed = std::chrono::duration_cast<OnlineTime::Milliseconds> (OnlineTime::now() - start).count();
        if (elapsed >= timeoutMs || !pauseDatabaseWork (OnlineTime::Milliseconds (100)))
            return false;
    }
}

std::unique_ptr<FileLock> acquireFileLock (const std::string& databasePath, int timeoutMs)
{
    auto lock = std::make_unique<FileLock> (databasePath + ".varrolock");
    if (!lock->tryLock (timeoutMs))
        throw std::runtime_error ("Failed to acquire file lock");
    return lock;
}
