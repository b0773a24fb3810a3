/*
 * Stops a thread by polling: stopThread and the destructor raise shouldExit, then look at
 * handleHeld about every two milliseconds until it clears. Both hold stopLock meanwhile, so a
 * stopThread call from another thread first waits for the earlier one, whatever its own time-out.
 */
#include "core/Thread.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace Ferrox
{
namespace
{
void sleepBriefly()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (2));
}

std::int64_t getMillisecondCounter()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}
} // namespace

Thread::Thread (const String& threadName, Runnable* taskToRun) : name (threadName), task (taskToRun) { }

Thread::~Thread()
{
    std::lock_guard<CriticalSection> guard (stopLock);
    while (handleHeld.load())
    {
        shouldExit.store (true);
        sleepBriefly();
    }
}

void Thread::run()
{
    if (task != nullptr)
        task->run();
}

bool Thread::isThreadRunning() const
{
    return handleHeld.load();
}

bool Thread::stopThread (std::int32_t timeOutMilliseconds)
{
    std::lock_guard<CriticalSection> guard (stopLock);
    if (!handleHeld.load())
        return true;

    shouldExit.store (true);
    // A time-out of 0 makes the request and returns at once with the current state; a negative one
    // waits without limit.
    if (timeOutMilliseconds != 0)
        waitForThreadToExit (timeOutMilliseconds);
    return !handleHeld.load();
}

bool Thread::waitForThreadToExit (std::int64_t timeOutMilliseconds) const
{
    const auto start = getMillisecondCounter();
    if (!handleHeld.load())
        return true;

    if (timeOutMilliseconds < 0)
    {
        while (handleHeld.load())
            sleepBriefly();
        return true;
    }

    for (;;)
    {
        // The clock is checked before the sleep, so a wait can overrun: with a time-out of 5, a
        // check at exactly 5 ms still sleeps 2 ms more.
        if (getMillisecondCounter() > start + timeOutMilliseconds)
            return false;
        sleepBriefly();
        if (!handleHeld.load())
            return true;
    }
}

} // namespace Ferrox
