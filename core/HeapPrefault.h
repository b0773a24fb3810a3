#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace Ferrox
{
/** Faults in, on a thread of its own, heap memory that the calling thread
    is about to allocate. On a heap that has not grown yet, every fresh page
    a thread writes costs it a page fault (microseconds each in a virtual
    machine), and a plug-in's first instance writes thousands on its host's
    thread.

    It takes the bytes from the calling thread's heap in blocks small enough
    for the C library to carve them from the heap rather than map them apart.
    The highest block, shrunk, stays as a fence: the others, given back, stay
    with the heap instead of being trimmed off its end. The thread writes one
    byte of each of a block's pages and gives the block back, so the caller's
    next allocations reuse memory that is already faulted in. What allocates
    meanwhile on the calling thread waits for nothing.

    Or the calling thread writes them at once, while it has nothing else to
    do (waiting for another thread, say), for what it allocates next.

    Without memory or a thread it does nothing. */
class HeapPrefault
{
public:
    enum class Toucher
    {
        ownThread,
        callingThread
    };

    explicit HeapPrefault (std::size_t numBytes, Toucher by = Toucher::ownThread) noexcept;
    /** Stops the thread and gives back the fence: the heap may shrink
        again. */
    ~HeapPrefault();

    HeapPrefault (const HeapPrefault&) = delete;
    HeapPrefault& operator= (const HeapPrefault&) = delete;

    /** Waits until every block is faulted in and given back (at once when
        the calling thread wrote them). */
    void wait() noexcept;
    /** Stops the thread: the blocks it has not reached are given back as
        they are. */
    void stop() noexcept;

    /** Below the size from which the C library maps a block apart. */
    static constexpr std::size_t blockBytes = 112 * 1024;

private:
    void touchAndGiveBack() noexcept;
    void join() noexcept;

    /** The thread's own once it has started. */
    std::vector<void*> blocks;
    void* fence = nullptr;
    std::atomic<bool> ready { false };
    std::atomic<bool> stopping { false };
    std::thread toucher;
};
} // namespace Ferrox
