// The allocation counter sees every heap allocation of the calling thread:
// operator new and the malloc family, directly and through the containers
// that use them, and none of another thread's.
#include "tests/support/AllocationCounter.h"

#include "core/HeapBlock.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <malloc.h>
#include <memory>
#include <thread>

using FerroxTest::ScopedAllocationCounter;

namespace
{
/** Keeps the compiler from eliding a pair of allocation and release. */
void* volatile sink = nullptr;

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
    std::thread other ([] { std::free (std::malloc (8)); });
    const std::int64_t started = counter.getNumAllocations();
    other.join();
    EXPECT_EQ (counter.getNumAllocations(), started);
}
