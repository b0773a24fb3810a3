#pragma once

#include <mutex>

namespace Ferrox
{

/** A lock that the thread holding it may enter again. */
class CriticalSection
{
public:
    CriticalSection() = default;
    ~CriticalSection() = default;

    CriticalSection (const CriticalSection&) = delete;
    CriticalSection& operator= (const CriticalSection&) = delete;

    void enter() { mutex.lock(); }
    bool tryEnter() { return mutex.try_lock(); }
    void leave() { mutex.unlock(); }

    // The standard lockable names, so std::lock_guard and std::scoped_lock work.
    void lock() { enter(); }
    bool try_lock() { return tryEnter(); }
    void unlock() { leave(); }

private:
    std::recursive_mutex mutex;
};

} // namespace Ferrox
