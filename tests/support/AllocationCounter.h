#pragma once

#include <cstdint>

namespace FerroxTest
{

/** Counts heap allocations and releases made on the calling thread while it
    is alive: operator new and delete and the malloc family (malloc, calloc,
    realloc, free and the aligned allocations), so containers and C code on
    malloc are seen too. Linked into a test program with
    ferrox_add_test(... ALLOCATION_COUNTER), which replaces the global
    operators and, on glibc, the malloc family of that program; under a
    sanitizer, which brings its own allocator, it counts through the
    sanitizer's allocation hooks instead. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    std::int64_t getNumAllocations() const noexcept;
    std::int64_t getNumDeallocations() const noexcept;

    /** False where only operator new and delete are counted (a platform
        whose malloc family cannot be counted). */
    static bool countsMallocFamily() noexcept;
    /** False where aligned_alloc, posix_memalign and memalign called
        directly are not counted (ThreadSanitizer's runtime does not report
        them); operator new's aligned forms are counted everywhere. */
    static bool countsAlignedMallocFamily() noexcept;

private:
    std::int64_t allocationsAtStart;
    std::int64_t deallocationsAtStart;
    bool wasCounting;
};

} // namespace FerroxTest
