#pragma once

#include <cstddef>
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
    /** The most bytes (as the allocator rounds them) allocated on this thread
        since it was built and not yet released at any one time; where
        countsBytes() says so. */
    std::int64_t getPeakBytes() const noexcept;

    /** False where bytes are not counted (only the malloc family replaced on
        glibc counts them). */
    static bool countsBytes() noexcept;

    /** False where only operator new and delete are counted (a platform
        whose malloc family cannot be counted). */
    static bool countsMallocFamily() noexcept;
    /** False where aligned_alloc, posix_memalign and memalign called
        directly are not counted (ThreadSanitizer's runtime does not report
        them); operator new's aligned forms are counted everywhere. */
    static bool countsAlignedMallocFamily() noexcept;

    /** Whether a sanitizer runs along: its shadow memory takes pages at the
        program's first writes to memory, so page faults and resident sizes
        are its own as well. */
    static bool runsUnderSanitizer() noexcept;

private:
    std::int64_t allocationsAtStart;
    std::int64_t deallocationsAtStart;
    std::int64_t bytesAtStart;
    std::int64_t peakBefore;
    bool wasCounting;
};

/** Makes allocations fail on request while it is alive: counting from 1 the
    allocations of at least minimumBytes made after it was built (on every
    thread, or on the building thread alone), the nth and the
    (failures - 1) after it answer "no memory" (null, std::bad_alloc from
    operator new, MAP_FAILED from a mapping); failures below 1 makes every
    one from the nth on fail. It covers what the allocation counter counts,
    and the memory mappings (mmap and mremap) where failsMappings() says so.
    One at a time. */
class ScopedAllocationFailure
{
public:
    explicit ScopedAllocationFailure (
        std::int64_t nth, std::size_t minimumBytes = 0, std::int64_t failures = 1, bool thisThreadOnly = false);
    ~ScopedAllocationFailure();

    ScopedAllocationFailure (const ScopedAllocationFailure&) = delete;
    ScopedAllocationFailure& operator= (const ScopedAllocationFailure&) = delete;

    /** Allocations of the size counted so far, the failed ones included. */
    std::int64_t getNumSeen() const noexcept;
    std::int64_t getNumFailed() const noexcept;

    /** False where only operator new can be made to fail (under a sanitizer). */
    static bool failsMallocFamily() noexcept;
    /** False where mmap and mremap cannot be made to fail (under a sanitizer). */
    static bool failsMappings() noexcept;
};

/** Makes thread starts fail on request while it is alive: counting from 1
    the threads started after it was built (std::thread, JUCE's threads and
    any other start through pthread_create, on every thread), the nth and
    the (failures - 1) after it answer EAGAIN, as at the limit of a user's
    or a container's tasks; failures below 1 makes every one from the nth on
    fail. Where failsThreadStarts() says so. One at a time. */
class ScopedThreadStartFailure
{
public:
    explicit ScopedThreadStartFailure (std::int64_t nth, std::int64_t failures = 1);
    ~ScopedThreadStartFailure();

    ScopedThreadStartFailure (const ScopedThreadStartFailure&) = delete;
    ScopedThreadStartFailure& operator= (const ScopedThreadStartFailure&) = delete;

    /** Thread starts so far, the failed ones included. */
    std::int64_t getNumSeen() const noexcept;
    std::int64_t getNumFailed() const noexcept;

    /** False where thread starts cannot be made to fail (under a sanitizer,
        whose runtime starts threads itself). */
    static bool failsThreadStarts() noexcept;
};

} // namespace FerroxTest
