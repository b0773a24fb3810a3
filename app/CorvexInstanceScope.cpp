#include "app/CorvexInstanceScope.h"

#include "ui/controls/SkinImages.h"

#include <atomic>

#if defined(__GLIBC__)
    #include <malloc.h>
#endif

namespace
{
std::atomic<int> instances { 0 };
} // namespace

int CorvexInstanceScope::getNumInstances() noexcept
{
    return instances.load();
}

CorvexInstanceScope::CorvexInstanceScope() noexcept
{
    instances.fetch_add (1);
}

CorvexInstanceScope::~CorvexInstanceScope()
{
    if (instances.fetch_sub (1) != 1)
        return;
    releaseSkinImages();
#if defined(__GLIBC__)
    // Freed blocks stay with the heap (and its arenas) until trimmed.
    malloc_trim (0);
#endif
}
