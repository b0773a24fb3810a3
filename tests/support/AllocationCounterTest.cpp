// The allocation counter sees every heap allocation of the calling thread:
// operator new and the malloc family, directly and through the containers
// that use them, and none of another thread's.
#include "tests/support/AllocationCounter.h"

#include "core/DependencyAllocations.h"
#include "core/HeapBlock.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <malloc.h>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <utility>

using FerroxTest::ScopedAllocationCounter;

namespace
{
/** Keeps the compiler from eliding a pair of allocation and release. */
void* volatile sink = nullptr;

// One way of allocating, with the totals that a single run of it must add on the calling thread.
struct Case
{
    const char* name;
    std::function<void()> allocateAndRelease;
    int allocations;
    int deallocations;
};
} // namespace

TEST (AllocationCounter, CountsOperatorNewAndTheMallocFamily)
{
    ASSERT_TRUE (ScopedAllocationCounter::countsMallocFamily());
    // The expected allocations of the aligned C functions. Their releases stay at 1 in either
    // case, because releases are counted even where aligned allocations are not.
    const int aligned = ScopedAllocationCounter::countsAlignedMallocFamily() ? 1 : 0;
    const Case cases[] = {
        { "new",
            []
            {
                sink = new int (1);
                delete static_cast<int*> (sink);
            },
            1, 1 },
        { "aligned new",
            []
            {
                // An alignment of 64 is above that of std::max_align_t on common platforms, so
                // make_unique picks the aligned operator new. The block is released when the
                // lambda returns.
                struct alignas (64) Wide
                {
                    float lanes[16];
                };
                auto wide = std::make_unique<Wide>();
                sink = wide.get();
            },
            1, 1 },
        { "malloc",
            []
            {
                sink = std::malloc (16);
                std::free (sink);
            },
            1, 1 },
        { "calloc",
            []
            {
                sink = std::calloc (4, 16);
                std::free (sink);
            },
            1, 1 },
        { "realloc",
            []
            {
                sink = std::malloc (16);
                // The resize adds one release and one allocation to those of malloc and free,
                // hence 2 and 2.
                sink = std::realloc (sink, 4096);
                std::free (sink);
            },
            2, 2 },
        { "realloc of null",
            []
            {
                sink = std::realloc (nullptr, 16);
                std::free (sink);
            },
            1, 1 },
        { "aligned_alloc",
            []
            {
                sink = std::aligned_alloc (64, 256);
                std::free (sink);
            },
            aligned, 1 },
        { "posix_memalign",
            []
            {
                // Starts as null because posix_memalign leaves it alone on failure; free(p) is
                // then harmless.
                void* p = nullptr;
                if (posix_memalign (&p, 64, 256) == 0)
                    sink = p;
                std::free (p);
            },
            aligned, 1 },
        { "memalign",
            []
            {
                sink = memalign (64, 256);
                std::free (sink);
            },
            aligned, 1 },
        { "free of null", [] { std::free (nullptr); }, 0, 0 },
        { "Ferrox::HeapBlock",
            []
            {
                Ferrox::HeapBlock<float> block (64);
                sink = block.getData();
            },
            1, 1 },
        { "juce::HeapBlock",
            []
            {
                juce::HeapBlock<float> block (64);
                sink = block.get();
            },
            1, 1 },
        { "juce::String",
            []
            {
                juce::String text ("a text too long to be stored in place");
                sink = &text;
            },
            1, 1 },
    };
    for (const auto& c : cases)
    {
        // Set before the counter is built, so that memory taken for the trace message stays out of
        // the totals. The std::function objects were likewise built with the table.
        SCOPED_TRACE (c.name);
        const ScopedAllocationCounter counter;
        c.allocateAndRelease();
        EXPECT_EQ (counter.getNumAllocations(), c.allocations);
        EXPECT_EQ (counter.getNumDeallocations(), c.deallocations);
    }
}

TEST (AllocationCounter, CountsOnlyItsOwnThread)
{
    const ScopedAllocationCounter counter;
    // Counting is off on the new thread, as the flag is thread-local, so its malloc and free move
    // no total.
    std::thread other ([] { std::free (std::malloc (8)); });
    // Read after the std::thread is built, as its constructor may allocate on this thread. Only
    // what happens from here to the join is compared.
    const std::int64_t started = counter.getNumAllocations();
    other.join();
    EXPECT_EQ (counter.getNumAllocations(), started);
}

TEST (AllocationCounter, CountsTheMostBytesHeldAtOnce)
{
    if (!ScopedAllocationCounter::countsBytes())
        GTEST_SKIP() << "bytes are counted on glibc's malloc family alone";
    const ScopedAllocationCounter counter;
    // Held sizes in order: 1000, then 1000 + 1048576 = 1049576, back to 1000, 300000 after the
    // resize, and 500000 with the array. The peak is therefore the second step.
    void* grown = std::malloc (1000);
    sink = std::malloc (1 << 20);
    std::free (sink);
    grown = std::realloc (grown, 300000);
    sink = new char[200000];
    delete[] static_cast<char*> (sink);
    std::free (grown);
    // The megabyte held with the small block; the later 500 kB never at once with it.
    EXPECT_GE (counter.getPeakBytes(), (1 << 20) + 1000);
    // Less the 1000 bytes of the small block, 7192 bytes remain for the allocator's rounding of
    // both blocks.
    EXPECT_LT (counter.getPeakBytes(), (1 << 20) + 8192);
    {
        // Starts its own peak at the current level, so the megabyte reached earlier does not show
        // in it.
        const ScopedAllocationCounter inner;
        sink = std::malloc (5000);
        std::free (sink);
        EXPECT_GE (inner.getPeakBytes(), 5000);
        EXPECT_LT (inner.getPeakBytes(), 6000);
    }
    // The inner counter's destructor kept the larger peak. Its block of about 5000 bytes was held
    // after the others had been freed, so the outer maximum is unchanged.
    EXPECT_LT (counter.getPeakBytes(), (1 << 20) + 8192);
}

//==============================================================================
// The failure on request: the nth allocation of a size fails (alone, or with
// every later one), for operator new, the malloc family and the mappings.
TEST (AllocationFailure, FailsTheNthAllocationOnRequest)
{
    using FerroxTest::ScopedAllocationFailure;
    // Each of these helpers makes one request, gives back what it got and tells whether the
    // request was refused.
    const auto newFails = []
    {
        try
        {
            sink = new char[100];
            delete[] static_cast<char*> (sink);
            return false;
        }
        catch (const std::bad_alloc&)
        {
            return true;
        }
    };
    const auto mallocFails = []
    {
        sink = std::malloc (100);
        std::free (sink);
        return sink == nullptr;
    };
    const auto mappingFails = []
    {
        // Anonymous, as the replaced mmap does not fail file mappings on request.
        void* p = ::mmap (nullptr, 1 << 16, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED)
            ::munmap (p, 1 << 16);
        return p == MAP_FAILED;
    };
    const struct
    {
        const char* name;
        std::function<bool()> fails;
        bool available;
    } kinds[] = {
        { "new", newFails, true },
        { "malloc", mallocFails, ScopedAllocationFailure::failsMallocFamily() },
        { "mmap", mappingFails, ScopedAllocationFailure::failsMappings() },
    };
    for (const auto& kind : kinds)
    {
        // operator new can be failed in each build; the other kinds need the replaced functions of
        // glibc.
        if (!kind.available)
            continue;
        SCOPED_TRACE (kind.name);
        {
            // Counting starts anew with each object: request 1 passes, 2 fails, 3 passes. The
            // braces end one failure before the next is built, as they share their settings.
            ScopedAllocationFailure failure (2);
            EXPECT_FALSE (kind.fails());
            EXPECT_TRUE (kind.fails());
            EXPECT_FALSE (kind.fails());
            // The number seen may be above 3 for operator new, since throwing std::bad_alloc can
            // itself take memory through malloc.
            EXPECT_EQ (failure.getNumFailed(), 1);
        }
        {
            // 0 failures means no upper end, so the first request and those after it are refused.
            ScopedAllocationFailure failure (1, 0, 0);
            EXPECT_TRUE (kind.fails());
            EXPECT_TRUE (kind.fails());
        }
        // With the object gone, the same request succeeds again.
        EXPECT_FALSE (kind.fails());
        {
            // Smaller allocations are not counted.
            ScopedAllocationFailure failure (1, 1 << 20, 0);
            // The helpers ask for 100 or 65536 bytes, both under the minimum of 1048576.
            EXPECT_FALSE (kind.fails());
        }
        {
            // Nor those of a dependency that could not survive their failure.
            ScopedAllocationFailure failure (1, 0, 0);
            {
                const Ferrox::ScopedDependencyAllocations dependency;
                EXPECT_FALSE (kind.fails());
            }
            // The dependency's request was let through before the count was raised, so the next
            // one is still number 1 and fails.
            EXPECT_EQ (failure.getNumSeen(), 0);
            EXPECT_TRUE (kind.fails());
        }
        {
            // Nor, when asked, those of another thread.
            std::atomic<int> stage { 0 };
            // Starts as true, so the check at the end cannot pass unless the thread has stored its
            // own result.
            bool other = true;
            // Started before the failure is built, so that starting it cannot be hit. It waits at
            // stage 0 until the failure is active, makes its request and reports with stage 2.
            std::thread thread (
                [&]
                {
                    while (stage.load() == 0)
                        std::this_thread::yield();
                    other = kind.fails();
                    stage.store (2);
                });
            ScopedAllocationFailure failure (1, 0, 0, true);
            stage.store (1);
            // Waits for the other thread's request to finish while the failure is still alive;
            // otherwise it could succeed merely because the failure had ended.
            while (stage.load() != 2)
                std::this_thread::yield();
            EXPECT_TRUE (kind.fails());
            thread.join();
            EXPECT_FALSE (other);
        }
    }
}

//==============================================================================
// Thread starts fail on request: the nth start (alone, or with every later
// one) of std::thread and of JUCE's threads, as at a process's task limit.
TEST (ThreadStartFailure, FailsTheNthThreadStartOnRequest)
{
    using FerroxTest::ScopedThreadStartFailure;
    if (!ScopedThreadStartFailure::failsThreadStarts())
        GTEST_SKIP() << "the sanitizer's runtime starts the threads";

    const auto standardFails = []
    {
        try
        {
            std::thread ([] {}).join();
            return false;
        }
        catch (const std::system_error& e)
        {
            // std::thread reports the EAGAIN from pthread_create as this error code.
            EXPECT_EQ (e.code(), std::errc::resource_unavailable_try_again);
            return true;
        }
    };
    const auto juceFails = []
    {
        struct Idle : juce::Thread
        {
            Idle() : juce::Thread ("Idle") { }
            void run() override { }
        } thread;
        // startThread() reports a failed start by its result, not by an exception.
        const bool started = thread.startThread();
        // Waits without a time limit, so that the thread has ended before the local object is
        // destroyed.
        thread.stopThread (-1);
        return !started;
    };
    for (const auto& [name, fails] : { std::pair<const char*, std::function<bool()>> { "std::thread", standardFails },
             std::pair<const char*, std::function<bool()>> { "juce::Thread", juceFails } })
    {
        SCOPED_TRACE (name);
        {
            ScopedThreadStartFailure failure (2);
            EXPECT_FALSE (fails());
            EXPECT_TRUE (fails());
            EXPECT_FALSE (fails());
            // Each call starts exactly one thread, so unlike the allocation test the number seen
            // can be checked: three starts, of which the second was refused.
            EXPECT_EQ (failure.getNumSeen(), 3);
            EXPECT_EQ (failure.getNumFailed(), 1);
        }
        {
            ScopedThreadStartFailure failure (1, 0);
            EXPECT_TRUE (fails());
            EXPECT_TRUE (fails());
        }
        // Starts work again once the failure object is gone.
        EXPECT_FALSE (fails());
    }
}
