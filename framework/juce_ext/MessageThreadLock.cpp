#include "framework/juce_ext/MessageThreadLock.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace Ferrox::juce_ext
{
namespace
{
using Clock = std::chrono::steady_clock;

/** The message loop of a Linux plug-in's own message thread sleeps 1 ms
    whenever its queue is empty, so that a lock asked for on another thread
    waits up to that long. While it is kept responsive, a message of ours
    waits on a condition in place of that sleep, and a lock asked for here
    ends the wait at once. It waits a short slice at a time and is queued
    again after the others: what is posted meanwhile (JUCE's own locks, whose
    holders often lock again at once) waits no longer than the slice. Any
    other thread that runs the message loop (the host's, the standalone
    program's) lets the message go at once. */
class Responsiveness
{
public:
    static constexpr auto slice = std::chrono::microseconds (100);
    static constexpr const char* ownThreadName = "JUCE Plugin Message Thread";

    static Responsiveness& get()
    {
        // Never destroyed: a queued message may outlive the statics.
        static Responsiveness* const shared = new Responsiveness();
        return *shared;
    }

    void keepFor (Clock::duration span)
    {
        bool post = false;
        {
            const std::lock_guard<std::mutex> guard (mutex);
            until = std::max (until, Clock::now() + span);
            post = !queued;
            queued = true;
        }
        if (post)
            queueWait();
    }

    /** Whether the thread is kept responsive; if so, it is woken for the
        lock about to be asked for. */
    bool beginAsking()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            if (!queued || Clock::now() >= until)
                return false;
            ++asking;
        }
        wake.notify_all();
        return true;
    }

    /** The lock is had: the thread goes back to its own sleeps. */
    void endAsking()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        --asking;
        until = Clock::now();
    }

    bool isKept()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return queued;
    }

private:
    void queueWait()
    {
        bool posted = false;
        try
        {
            posted = juce::MessageManager::callAsync ([this] { waitOnMessageThread(); });
        }
        catch (const std::exception&)
        {
            // No memory for the message: the loop sleeps as it would.
        }
        if (!posted)
        {
            const std::lock_guard<std::mutex> guard (mutex);
            queued = false;
        }
    }

    void waitOnMessageThread()
    {
        auto* thread = juce::Thread::getCurrentThread();
        const bool own = thread != nullptr && !thread->threadShouldExit() && thread->getThreadName() == ownThreadName;
        std::unique_lock<std::mutex> lock (mutex);
        if (own && asking == 0 && Clock::now() < until)
            wake.wait_for (lock, slice, [this] { return asking > 0; });
        const bool lockAskedFor = asking > 0;
        if (!own || (!lockAskedFor && Clock::now() >= until))
        {
            queued = false;
            return;
        }
        lock.unlock();
        // The lock's own message is queued next, if it is not yet.
        if (lockAskedFor)
            std::this_thread::yield();
        queueWait();
    }

    std::mutex mutex;
    std::condition_variable wake;
    Clock::time_point until {};
    int asking = 0;
    bool queued = false;
};

constexpr auto keptAtMost = std::chrono::milliseconds (20);
} // namespace

MessageThreadLock::MessageThreadLock()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr || manager->currentThreadHasLockedMessageManager())
        return;
    // Once the lock is had (or cannot be), the thread goes back to its sleeps.
    struct Asking
    {
        const bool woken = Responsiveness::get().beginAsking();
        ~Asking()
        {
            if (woken)
                Responsiveness::get().endAsking();
        }
    } asking;
    lock.emplace();
}

void MessageThreadLock::keepMessageThreadResponsive()
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        Responsiveness::get().keepFor (keptAtMost);
}

bool MessageThreadLock::isMessageThreadKeptResponsive()
{
    return Responsiveness::get().isKept();
}

} // namespace Ferrox::juce_ext
