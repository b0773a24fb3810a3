#pragma once

#include "core/Uncopyable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

/** An owned heap buffer of T. Newly gained storage is always zero bytes.

    The elements are raw storage: the block never constructs or destroys
    them (the containers built on it do). A block of bytes or chars also
    serves alone as a byte buffer. */
template <typename T, typename Allocator = StandardAllocator> class HeapBlock : private Uncopyable
{
public:
    HeapBlock() noexcept = default;

    /** A block of n zeroed elements. */
    explicit HeapBlock (std::int64_t n) { setCapacity (n); }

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

        if (n > capacity)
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
    T* data = nullptr;
    std::int64_t capacity = 0;
};

} // namespace Ferrox
