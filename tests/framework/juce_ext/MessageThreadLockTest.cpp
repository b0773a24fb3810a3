// The lock a host's thread takes on the message thread, against a message
// thread like a Linux plug-in's own, whose loop sleeps 1 ms whenever its
// queue is empty.
#include "framework/juce_ext/MessageThreadLock.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <thread>
#include <vector>

namespace juce
{
// The loop's own step (as the plug-in client's message thread calls it).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

using Ferrox::juce_ext::MessageThreadLock;

namespace
{
/** The plug-in client's message thread: its name and its loop, counting the
    sleeps it finishes. */
class PluginMessageThread final : public juce::Thread
{
public:
    PluginMessageThread() : juce::Thread ("JUCE Plugin Message Thread")
    {
        startThread();
        started.wait (10000);
    }

    ~PluginMessageThread() override { stopThread (-1); }

    int getSleeps() const { return sleeps.load(); }

    /** Kept responsive meanwhile, until its count stays the same over a few
        of its sleeps' lengths. */
    bool keepUntilItStopsSleeping() const
    {
        for (int tries = 0; tries < 400; ++tries)
        {
            MessageThreadLock::keepMessageThreadResponsive();
            const int before = getSleeps();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            if (getSleeps() == before)
                return true;
        }
        return false;
    }

    /** Until it sleeps again. */
    bool waitUntilItSleeps() const
    {
        const int before = getSleeps();
        for (int tries = 0; tries < 400; ++tries)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            if (getSleeps() > before + 2)
                return true;
        }
        return false;
    }

private:
    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();
        while (!threadShouldExit())
            if (!juce::dispatchNextMessageOnSystemQueue (true))
            {
                juce::Thread::sleep (1);
                sleeps.fetch_add (1);
            }
    }

    juce::WaitableEvent started;
    std::atomic<int> sleeps { 0 };
};
} // namespace

// Kept responsive, the thread waits where the lock wakes it: it never sleeps
// while kept, nor while the lock is asked for and had; once the lock is had
// it goes back to its sleeps. Without a lock it is kept for 20 ms at most.
TEST (MessageThreadLock, KeptResponsiveThePluginsMessageThreadIsLockedWithoutSleeping)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    PluginMessageThread thread;
    ASSERT_TRUE (thread.waitUntilItSleeps());

    for (int round = 0; round < 3; ++round)
    {
        // Its wait is dispatched at its next wake-up, then queued again and again.
        ASSERT_TRUE (thread.keepUntilItStopsSleeping()) << round;
        EXPECT_TRUE (MessageThreadLock::isMessageThreadKeptResponsive());
        MessageThreadLock::keepMessageThreadResponsive();
        const int before = thread.getSleeps();
        {
            const MessageThreadLock lock;
            EXPECT_TRUE (juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager());
        }
        EXPECT_EQ (thread.getSleeps(), before) << round;
        EXPECT_TRUE (thread.waitUntilItSleeps()) << round;
        EXPECT_FALSE (MessageThreadLock::isMessageThreadKeptResponsive()) << round;
    }

    ASSERT_TRUE (thread.keepUntilItStopsSleeping());
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    EXPECT_FALSE (MessageThreadLock::isMessageThreadKeptResponsive());
    EXPECT_TRUE (thread.waitUntilItSleeps());

    // A lock that was not kept for waits as before, and is had.
    const MessageThreadLock lock;
    EXPECT_TRUE (juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager());
}

// Any other thread that runs the message loop (the host's, the standalone
// program's) lets the wait go at once, and it is not queued again.
TEST (MessageThreadLock, AnyOtherMessageLoopLetsTheWaitGoAtOnce)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    MessageThreadLock::keepMessageThreadResponsive();
    EXPECT_TRUE (MessageThreadLock::isMessageThreadKeptResponsive());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_FALSE (MessageThreadLock::isMessageThreadKeptResponsive());

    // On the message thread itself, nothing is locked or kept.
    const MessageThreadLock lock;
    EXPECT_FALSE (MessageThreadLock::isMessageThreadKeptResponsive());
}

// A thread that checks itself gives up waiting once it is asked to stop,
// without the lock; one that is not asked to stop has it.
TEST (MessageThreadLock, AThreadAskedToStopGivesUpWaiting)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    struct Asker final : juce::Thread
    {
        Asker() : juce::Thread ("Asker") { }
        ~Asker() override { stopThread (-1); }
        void run() override
        {
            const MessageThreadLock lock (this);
            gained = lock.lockWasGained() ? 1 : 0;
            held = juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
        }
        std::atomic<int> gained { -1 };
        std::atomic<bool> held { false };
    };

    // This thread, the message thread, runs no message meanwhile.
    Asker stopped;
    ASSERT_TRUE (stopped.startThread());
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_TRUE (stopped.isThreadRunning());
    stopped.signalThreadShouldExit();
    ASSERT_TRUE (stopped.waitForThreadToExit (10000));
    EXPECT_EQ (stopped.gained.load(), 0);
    EXPECT_FALSE (stopped.held.load());

    Asker waited;
    ASSERT_TRUE (waited.startThread());
    for (int i = 0; i < 1000 && waited.isThreadRunning(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (waited.gained.load(), 1);
    EXPECT_TRUE (waited.held.load());
}

// Threads lock and keep the thread responsive at once while it runs messages
// of its own: the lock still holds the thread still (ThreadSanitizer sees
// the count written on both sides), and every lock is had.
TEST (MessageThreadLockStress, LocksAndWaitsFromManyThreadsStillExcludeTheMessageThread)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    PluginMessageThread thread;
    int shared = 0; // written under the lock and on the message thread
    std::atomic<int> fromMessageThread { 0 };
    std::vector<std::thread> lockers;
    constexpr int threads = 4, rounds = 150;
    for (int t = 0; t < threads; ++t)
        lockers.emplace_back (
            [&shared, &fromMessageThread, t]
            {
                for (int i = 0; i < rounds; ++i)
                {
                    if ((i + t) % 3 != 0)
                        MessageThreadLock::keepMessageThreadResponsive();
                    juce::MessageManager::callAsync (
                        [&shared, &fromMessageThread]
                        {
                            ++shared;
                            fromMessageThread.fetch_add (1);
                        });
                    const MessageThreadLock lock;
                    ++shared;
                }
            });
    for (auto& locker : lockers)
        locker.join();
    // The messages posted last run before this lock is had.
    juce::WaitableEvent done;
    juce::MessageManager::callAsync ([&done] { done.signal(); });
    ASSERT_TRUE (done.wait (10000));
    const MessageThreadLock lock;
    EXPECT_EQ (fromMessageThread.load(), threads * rounds);
    EXPECT_EQ (shared, 2 * threads * rounds);
}
