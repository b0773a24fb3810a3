#pragma once

#include <cstdint>

namespace FerroxTest
{

/** Counts heap allocations and releases made through the global operator
    new/delete on the calling thread while it is alive. Linked into a test
    program with ferrox_add_test(... ALLOCATION_COUNTER), which replaces the
    global operators for that program. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    std::int64_t getNumAllocations() const noexcept;
    std::int64_t getNumDeallocations() const noexcept;

private:
    std::int64_t allocationsAtStart;
    std::int64_t deallocationsAtStart;
    bool wasCounting;
};

} // namespace FerroxTest
