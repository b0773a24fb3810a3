#include "core/HeapPrefault.h"

#include "tests/support/HeapInUse.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <vector>

namespace
{
// The sanitizers bring an allocator of their own.
constexpr bool heapOfTheCLibrary = !FerroxTest::sanitizedBuild;

constexpr std::size_t megabytes = 4;
constexpr std::size_t bytes = megabytes << 20;
constexpr long pages = static_cast<long> (bytes / 4096);

long threadPageFaults()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

/** The calling thread's page faults while it allocates and writes the bytes
    in pieces the size of a host's parameter records; all freed again, the
    first first, so that the heap can shrink back. */
long faultsWhileAllocating (std::size_t total)
{
    constexpr std::size_t piece = 800;
    std::vector<void*> pieces;
    pieces.reserve (total / piece);
    const long before = threadPageFaults();
    for (std::size_t n = 0; n + piece <= total; n += piece)
    {
        void* p = std::malloc (piece);
        if (p == nullptr)
            break;
        std::memset (p, 1, piece);
        pieces.push_back (p);
    }
    const long faults = threadPageFaults() - before;
    for (void* p : pieces)
        std::free (p);
    return faults;
}

TEST (HeapPrefault, TheThreadsNextAllocationsFindTheirPagesFaultedIn)
{
    if (!heapOfTheCLibrary)
        GTEST_SKIP() << "not the C library's heap";
    using Toucher = Ferrox::HeapPrefault::Toucher;
    for (const Toucher by : { Toucher::ownThread, Toucher::callingThread })
    {
        SCOPED_TRACE (by == Toucher::ownThread ? "its own thread" : "the calling thread");
        const long cold = faultsWhileAllocating (bytes);
        long prefaulted = 0;
        {
            Ferrox::HeapPrefault prefault (bytes, by);
            prefault.wait();
            prefaulted = faultsWhileAllocating (bytes);
        }
        const long coldAgain = faultsWhileAllocating (bytes);
        // Without it every fresh page is the allocating thread's fault.
        EXPECT_GT (cold, pages / 2);
        EXPECT_GT (coldAgain, pages / 2) << "the heap was not given back";
        EXPECT_LT (prefaulted, pages / 20);
    }
}

TEST (HeapPrefault, WhateverItReachedTheHeapIsAsBeforeOnceItGoes)
{
    if (!heapOfTheCLibrary)
        GTEST_SKIP() << "not the C library's heap";
    enum class End
    {
        destroyed,
        stopped,
        waitedFor
    };
    for (const End end : { End::destroyed, End::stopped, End::waitedFor })
    {
        SCOPED_TRACE (static_cast<int> (end));
        const auto before = mallinfo2();
        {
            Ferrox::HeapPrefault prefault (bytes);
            if (end == End::stopped)
                prefault.stop();
            if (end == End::waitedFor)
                prefault.wait();
            // Its blocks are given back while it lives; the heap stays grown.
            const auto during = mallinfo2();
            if (end == End::waitedFor)
            {
                EXPECT_LT (during.uordblks, before.uordblks + (64u << 10));
            }
            EXPECT_GE (during.arena, before.arena + bytes / 2);
        }
        const auto after = mallinfo2();
        EXPECT_LT (after.uordblks, before.uordblks + (64u << 10));
        // Trimmed back to the heap's usual slack.
        EXPECT_LT (after.arena, before.arena + (512u << 10));
    }
}
} // namespace
