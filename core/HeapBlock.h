#pragma once

#include "core/Uncopyable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace Ferrox
{

/** Allocation policy of heap blocks: the general-purpose heap through
    realloc and free. */
struct StandardAllocator
{
    static void* reallocate (void* block, std::size_t numBytes) noexcept { return std::realloc (block, numBytes); }
    static void release (void* block) noexcept { std::free (block); }
};

/** Allocation policy of sample memories (delay lines, scratch buffers) that
    may never be played: blocks of at least pageThreshold bytes are zero
    pages, which take no memory until they are first written and go back to
    the system when the block is freed (runs of pages cut from a few shared
    regions of address space, or mappings of their own when large); smaller
    blocks come from the heap, zeroed. Growth comes zeroed. Not for the
    audio thread: it calls the system and takes a lock. */
struct ZeroPageAllocator
{
    static constexpr bool zeroesGrowth = true;
    static constexpr std::size_t pageThreshold = 4096;

    static void* reallocate (void* block, std::size_t numBytes) noexcept;
    static void release (void* block) noexcept;

    /** Whether blocks made from now on share regions (true, the default) or
        are each a mapping of its own, as for tests that make the system's
        mappings fail. */
    static void shareRegions (bool share) noexcept;

    /** Whether the block is in zero pages rather than from the heap. */
    static bool isMapped (const void* block) noexcept;

    /** Gives memory to the first numBytes of a mapped block's pages now, as a
        write would, without changing a byte: another thread may be reading
        and writing the block meanwhile. False when the system cannot (the
        pages then come with their first write, as ever). */
    static bool commit (void* block, std::size_t numBytes) noexcept;
};

/** An owned heap buffer of T. Newly gained storage is always zero bytes.

    The elements are raw storage: the block never constructs or destroys
    them (the containers built on it do). A block of bytes or chars also
    serves alone as a byte buffer. */
template <typename T, typename Allocator = StandardAllocator> class HeapBlock : private Uncopyable
{
public:
    HeapBlock() noexcept = default;

    /** A block of n zeroed elements; throws std::bad_alloc when they cannot
        be had. */
    explicit HeapBlock (std::int64_t n)
    {
        if (!setCapacity (n))
            throw std::bad_alloc();
    }

    HeapBlock (HeapBlock&& other) noexcept
        : data (std::exchange (other.data, nullptr)), capacity (std::exchange (other.capacity, 0))
    {
    }

    HeapBlock& operator= (HeapBlock&& other) noexcept
    {
        if (this != &other)
        {
            HeapBlock moved (std::move (other));
            swapWith (moved);
        }
        return *this;
    }

    virtual ~HeapBlock() { setCapacity (0); }

    /** Reallocates to n elements, keeping the first min(old, n) and zeroing
        the newly gained part; n <= 0 releases the storage. Answers false, and
        keeps the old storage, when the heap cannot satisfy the request. */
    bool setCapacity (std::int64_t n) noexcept
    {
        if (n <= 0)
        {
            if (data != nullptr)
                Allocator::release (data);
            data = nullptr;
            capacity = 0;
            return true;
        }

        if (n == capacity)
            return true;

        auto* grown = static_cast<T*> (Allocator::reallocate (data, static_cast<std::size_t> (n) * sizeof (T)));
        if (grown == nullptr)
            return false;

        if (n > capacity && !allocatorZeroesGrowth())
            std::memset (
                static_cast<void*> (grown + capacity), 0, static_cast<std::size_t> (n - capacity) * sizeof (T));

        data = grown;
        capacity = n;
        return true;
    }

    /** Sets every byte of the storage to zero. */
    void clearToZero() noexcept
    {
        if (data != nullptr)
            std::memset (static_cast<void*> (data), 0, static_cast<std::size_t> (capacity) * sizeof (T));
    }

    void swapWith (HeapBlock& other) noexcept
    {
        std::swap (data, other.data);
        std::swap (capacity, other.capacity);
    }

    T* getData() const noexcept { return data; }
    std::int64_t getCapacity() const noexcept { return capacity; }

    T& operator[] (std::int64_t index) const noexcept { return data[index]; }

private:
    template <typename A, typename = void> struct ZeroesGrowth : std::false_type
    {
    };
    template <typename A>
    struct ZeroesGrowth<A, std::void_t<decltype (A::zeroesGrowth)>> : std::bool_constant<A::zeroesGrowth>
    {
    };
    static constexpr bool allocatorZeroesGrowth() noexcept { return ZeroesGrowth<Allocator>::value; }

    T* data = nullptr;
    std::int64_t capacity = 0;
};

} // namespace Ferrox
