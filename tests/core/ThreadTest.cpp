/*
 * Checks a Thread that is never started, then the lock and the singleton under real std::threads.
 * Worker threads write their findings into locals of the test, which reads them only after join,
 * so the results themselves need no lock. The singleton test counts constructions for the whole
 * process and relies on nothing else asking for that instance.
 */
#include "core/Thread.h"

#include "core/CriticalSection.h"
#include "core/Singleton.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
struct CountingTask : Ferrox::Runnable
{
    std::thread::id ranOn;
    int runs = 0;
    void run() override
    {
        ranOn = std::this_thread::get_id();
        ++runs;
    }
};

std::atomic<int> constructions { 0 };

class SlowToBuild : public Ferrox::Singleton<SlowToBuild>
{
public:
    SlowToBuild()
    {
        ++constructions;
        // The pause holds the constructor open so that other threads arrive while it runs. As
        // ready is set last, a thread given the instance too early would see false.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        ready = true;
    }
    bool ready = false;
};
} // namespace

TEST (Thread, WithoutARunningThreadStopsAndWaitsAtOnce)
{
    CountingTask task;
    // Taken outside the block so that the destructor is timed as well. The one-second limit tells
    // an immediate return from a wait of 5000 ms.
    const auto start = std::chrono::steady_clock::now();
    {
        Ferrox::Thread thread (Ferrox::String ("Cabinet Loading Thread 0"), &task);
        EXPECT_FALSE (thread.isThreadRunning());
        EXPECT_TRUE (thread.stopThread (5000));
        EXPECT_TRUE (thread.stopThread (0));
        EXPECT_TRUE (thread.waitForThreadToExit (5000));
        EXPECT_TRUE (thread.waitForThreadToExit (-1));
        EXPECT_EQ (thread.getName(), Ferrox::String ("Cabinet Loading Thread 0"));
    }
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (1));
    EXPECT_EQ (task.runs, 0);
}

TEST (Thread, RunCallsTheTaskOnTheCallingThread)
{
    CountingTask task;
    Ferrox::Thread thread (Ferrox::String ("t"), &task);
    thread.run();
    EXPECT_EQ (task.runs, 1);
    EXPECT_EQ (task.ranOn, std::this_thread::get_id());
    EXPECT_FALSE (thread.isThreadRunning());
}

TEST (CriticalSection, IsReentrantForItsHolderAndExcludesOthers)
{
    Ferrox::CriticalSection lock;
    lock.enter();
    ASSERT_TRUE (lock.tryEnter());

    bool otherGotIt = true;
    // The attempt needs a second thread, since the holder itself would get in again. Two enters
    // need two leaves before others can.
    std::thread other ([&] { otherGotIt = lock.tryEnter(); });
    other.join();
    EXPECT_FALSE (otherGotIt);

    lock.leave();
    lock.leave();
    std::thread again (
        [&]
        {
            otherGotIt = lock.tryEnter();
            if (otherGotIt)
                lock.leave();
        });
    again.join();
    EXPECT_TRUE (otherGotIt);
}

TEST (SingletonStress, ConcurrentFirstRequestsBuildOneInstance)
{
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    std::vector<SlowToBuild*> seen (8, nullptr);
    // Holds int, not bool: std::vector<bool> packs its elements into shared bits, so threads
    // writing neighbouring entries would race.
    std::vector<int> sawReady (8, 0);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back (
            [&, i]
            {
                // Threads that start early wait here, so that the first requests come close
                // together.
                while (!go.load())
                    std::this_thread::yield();
                auto& instance = SlowToBuild::getInstance();
                seen[static_cast<size_t> (i)] = &instance;
                sawReady[static_cast<size_t> (i)] = instance.ready ? 1 : 0;
            });
    go.store (true);
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (constructions.load(), 1);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (seen[static_cast<size_t> (i)], seen[0]);
        EXPECT_EQ (sawReady[static_cast<size_t> (i)], 1);
    }
}

TEST (CriticalSectionStress, SerialisesUpdatesFromSeveralThreads)
{
    Ferrox::CriticalSection lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back (
            [&]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    std::lock_guard<Ferrox::CriticalSection> outer (lock);
                    // Locks again while already holding the lock; when inner is released, outer
                    // still protects the counter, which is a plain long.
                    std::lock_guard<Ferrox::CriticalSection> inner (lock);
                    ++counter;
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (counter, 80000);
}
