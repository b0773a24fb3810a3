#include "online/services/storage/DatabaseRetries.h"

#include "online/services/support/OnlineTime.h"

#include <exception>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

void runWithRetriesAndExceptionHandling (std::function<void()> operation, int delayMs, int maxAttempts, std::string tag)
{
    for (int attempt = 0;; ++attempt)
    {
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
        OnlineTime::sleepFor (OnlineTime::Milliseconds (delayMs));
    }
}

//==============================================================================
FileLock::FileLock (std::string path) : mLockFilePath (std::move (path)) { }

FileLock::~FileLock()
{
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
        const auto elapsed = std::chrono::duration_cast<OnlineTime::Milliseconds> (OnlineTime::now() - start).count();
        if (elapsed >= timeoutMs)
            return false;
        OnlineTime::sleepFor (OnlineTime::Milliseconds (100));
    }
}

std::unique_ptr<FileLock> acquireFileLock (const std::string& databasePath, int timeoutMs)
{
    auto lock = std::make_unique<FileLock> (databasePath + ".varrolock");
    if (!lock->tryLock (timeoutMs))
        throw std::runtime_error ("Failed to acquire file lock");
    return lock;
}
