#include "core/HeapPrefault.h"

#include "core/ThreadStart.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <unistd.h>

namespace Ferrox
{
namespace
{
/** Above the sizes that the C library keeps per thread or unmerged: given
    back, the fence merges with its neighbours. */
constexpr std::size_t fenceBytes = 4096;

std::uintptr_t pageBytes() noexcept
{
    static const auto size = static_cast<std::uintptr_t> (::sysconf (_SC_PAGESIZE));
    return size;
}
} // namespace

HeapPrefault::HeapPrefault (std::size_t numBytes, Toucher by) noexcept
{
    const std::size_t count = (numBytes + blockBytes - 1) / blockBytes;
    if (count < 2)
        return;
    try
    {
        blocks.reserve (count);
    }
    catch (const std::exception&)
    {
        return;
    }
    // Started first: what starting it allocates lies below the blocks.
    if (by == Toucher::ownThread
        && !startThread (toucher, "the heap prefault", "the instance faults its heap in as it grows",
            [this]
            {
                ready.wait (false, std::memory_order_acquire);
                touchAndGiveBack();
            }))
        return;
    for (std::size_t i = 0; i < count; ++i)
        if (void* block = std::malloc (blockBytes))
            blocks.push_back (block);
    // The highest block, shrunk in place, is the fence: the blocks given back
    // below it stay with the heap.
    if (!blocks.empty())
    {
        const auto highest = std::max_element (blocks.begin(), blocks.end(),
            [] (void* a, void* b)
            { return reinterpret_cast<std::uintptr_t> (a) < reinterpret_cast<std::uintptr_t> (b); });
        void* top = *highest;
        blocks.erase (highest);
        fence = std::realloc (top, fenceBytes);
        if (fence == nullptr)
            fence = top;
    }
    if (by == Toucher::callingThread)
    {
        touchAndGiveBack();
        return;
    }
    ready.store (true, std::memory_order_release);
    ready.notify_one();
}

HeapPrefault::~HeapPrefault()
{
    stop();
    std::free (fence);
}

void HeapPrefault::wait() noexcept
{
    join();
}

void HeapPrefault::stop() noexcept
{
    stopping.store (true, std::memory_order_relaxed);
    join();
}

void HeapPrefault::join() noexcept
{
    if (toucher.joinable())
        toucher.join();
}

void HeapPrefault::touchAndGiveBack() noexcept
{
    const std::uintptr_t page = pageBytes();
    for (void* block : blocks)
    {
        if (!stopping.load (std::memory_order_relaxed))
        {
            const auto begin = reinterpret_cast<std::uintptr_t> (block);
            // The block's first page holds the heap's own header: written.
            for (std::uintptr_t p = (begin + page) & ~(page - 1); p < begin + blockBytes; p += page)
                *reinterpret_cast<volatile char*> (p) = 0;
        }
        std::free (block);
    }
    blocks.clear();
}
} // namespace Ferrox
