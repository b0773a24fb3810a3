#pragma once

namespace Ferrox
{

/** Marks, while it lives, the allocations made on the calling thread inside
    a dependency that does not survive a failed one (it writes through the
    null block). The caller makes sure of the memory they need before it
    enters the scope; the test builds' allocation-failure hook leaves these
    allocations alone, as no caller could survive their failure. */
class ScopedDependencyAllocations
{
public:
    ScopedDependencyAllocations() noexcept { ++depth; }
    ~ScopedDependencyAllocations() { --depth; }

    ScopedDependencyAllocations (const ScopedDependencyAllocations&) = delete;
    ScopedDependencyAllocations& operator= (const ScopedDependencyAllocations&) = delete;

    static bool isActive() noexcept { return depth > 0; }

private:
    static inline constinit thread_local int depth = 0;
};

} // namespace Ferrox
