#include "framework/juce_ext/MessageThreadLock.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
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

/** JUCE's lock, on the heap, and the message that frees it. The message
    thread grants that lock in a callback that may still be signalling the
    lock's event when the waiting thread has seen the grant, used the lock
    and let it go. This message, queued while that callback runs, is
    dispatched only once it has returned, so the lock lives until the
    message thread is done with it. */
class MessageThreadLock::Hold final : public juce::MessageManager::MessageBase, private juce::Thread::Listener
{
public:
    void messageCallback() override { }

    /** Waits for the lock (as juce::MessageManagerLock does); false when the
        thread to check was asked to stop first. */
    bool enter (juce::Thread* threadToCheck)
    {
        if (threadToCheck != nullptr)
            threadToCheck->addListener (this);
        while (threadToCheck == nullptr || !threadToCheck->threadShouldExit())
            if (lock.tryEnter())
                break;
        if (threadToCheck == nullptr)
            return true;
        threadToCheck->removeListener (this);
        return !threadToCheck->threadShouldExit();
    }

    /** Lets go of the lock (if it was had at all). */
    void exit() { lock.exit(); }

    /** Once the lock is had or given up: it stays until the message thread
        has left the callback that granted it. */
    void keepUntilTheMessageThreadIsDone()
    {
        if (post())
            return;
        // The loop takes no more messages (it is quitting), so nothing can
        // tell when the callback has returned: kept for the process.
        incReferenceCount();
        next = kept.load();
        while (!kept.compare_exchange_weak (next, this))
        {
        }
    }

private:
    void exitSignalSent() override { lock.abort(); }

    juce::MessageManager::Lock lock;
    static inline std::atomic<Hold*> kept { nullptr };
    Hold* next = nullptr;
};

MessageThreadLock::MessageThreadLock() : MessageThreadLock (nullptr) { }

MessageThreadLock::MessageThreadLock (juce::Thread* threadToCheck)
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
    // Without memory for it, tried again (as JUCE's lock tries again
    // without memory for its message).
    while ((hold = new (std::nothrow) Hold()) == nullptr)
    {
        if (threadToCheck != nullptr && threadToCheck->threadShouldExit())
        {
            gained = false;
            return;
        }
        std::this_thread::yield();
    }
    gained = hold->enter (threadToCheck);
    hold->keepUntilTheMessageThreadIsDone();
}

MessageThreadLock::~MessageThreadLock()
{
    // Let go now; the lock itself goes with the hold.
    if (hold != nullptr)
        hold->exit();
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
