#pragma once

#include "core/CriticalSection.h"
#include "core/Runnable.h"
#include "core/String.h"

#include <atomic>
#include <cstdint>

namespace Ferrox
{

/** A named holder of a task, with the bookkeeping to stop a system thread
    that runs it. It starts no thread of its own: run() runs the task on the
    calling thread, and a thread object that holds no running thread stops
    and is destroyed at once. */
class Thread
{
public:
    /** Keeps the task without owning it. */
    Thread (const String& name, Runnable* task);

    /** Waits, without a time-out, for a running thread to end. */
    virtual ~Thread();

    Thread (const Thread&) = delete;
    Thread& operator= (const Thread&) = delete;

    /** Runs the task on the calling thread. */
    virtual void run();

    bool isThreadRunning() const;

    /** Asks a running thread to exit and waits up to timeOutMilliseconds for
        it. True when no thread was running or it ended in time; false when it
        is still running (it is never terminated by force). */
    bool stopThread (std::int32_t timeOutMilliseconds);

    /** True when no thread runs or it ended within the time-out (a negative
        time-out waits without limit); false on time-out. */
    bool waitForThreadToExit (std::int64_t timeOutMilliseconds) const;

    const String& getName() const { return name; }

private:
    String name;
    // Set while a system thread runs the task; nothing in this class sets it.
    std::atomic<bool> handleHeld { false };
    CriticalSection stopLock;
    std::atomic<bool> shouldExit { false };
    Runnable* task;
};

} // namespace Ferrox
