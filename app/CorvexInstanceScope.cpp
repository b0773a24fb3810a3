/*
 * Keeps one process-wide atomic count of live instances and releases the skin images when it falls
 * to zero.
 */
#include "app/CorvexInstanceScope.h"

#include "ui/controls/SkinImages.h"

#include <atomic>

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
    // fetch_sub returns the count before the subtraction, so 1 means the last.
    if (instances.fetch_sub (1) != 1)
        return;
    releaseSkinImages();
}
