#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace FerroxTest
{

/** A FIFO for tests of readers that must refuse one without waiting. A
    reader that opens it anyway waits for a writer forever; after a grace
    period the FIFO's watchdog opens it for writing and closes it again, so
    that such a reader goes on (reading nothing) and the test fails instead
    of hanging. */
class ScopedFifo
{
public:
    explicit ScopedFifo (std::filesystem::path fifoPath) : path (std::move (fifoPath))
    {
        created = ::mkfifo (path.c_str(), 0600) == 0;
        if (created)
            watchdog = std::thread ([this] { watch(); });
    }

    ~ScopedFifo()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        wake.notify_all();
        if (watchdog.joinable())
            watchdog.join();
        std::error_code ignored;
        std::filesystem::remove (path, ignored);
    }

    ScopedFifo (const ScopedFifo&) = delete;
    ScopedFifo& operator= (const ScopedFifo&) = delete;

    bool wasCreated() const noexcept { return created; }
    const std::filesystem::path& getPath() const noexcept { return path; }

    /** Whether a reader opened the FIFO and had to be let go. */
    bool releasedAReader() const noexcept { return released; }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (wake.wait_for (lock, std::chrono::seconds (2), [this] { return done; }))
            return;
        while (!done)
        {
            // Succeeds only while a reader waits in its open.
            if (const int fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
            {
                released = true;
                ::close (fd);
            }
            wake.wait_for (lock, std::chrono::milliseconds (50), [this] { return done; });
        }
    }

    std::filesystem::path path;
    bool created = false;
    std::atomic<bool> released { false };
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread watchdog;
};

} // namespace FerroxTest
