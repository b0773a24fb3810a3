#pragma once

#include "core/HeapBlock.h"
#include "core/Uncopyable.h"

#include <cstddef>
#include <cstring>

namespace Ferrox
{

/** N scratch buffers of one sample type that grow with the block size.

    Growing keeps the samples already held; samples gained are not cleared.
    The buffers are only ever grown between blocks, never while processing. */
template <typename T, int N, typename Allocator = StandardAllocator> class TemporaryBufferHolder : private Uncopyable
{
public:
    static_assert (N > 0);

    /** Starts with the given number of zero-filled samples per buffer. */
    explicit TemporaryBufferHolder (int initialSize = 0)
    {
        setSize (initialSize);
        for (int b = 0; b < N; ++b)
            if (buffers[b] != nullptr)
                std::memset (static_cast<void*> (buffers[b]), 0, static_cast<std::size_t> (capacity) * sizeof (T));
    }

    ~TemporaryBufferHolder()
    {
        for (int b = 0; b < N; ++b)
            if (buffers[b] != nullptr)
                Allocator::release (buffers[b]);
    }

    /** Makes every buffer hold at least n samples and uses n of them. */
    void setSize (int n)
    {
        if (capacity < n)
        {
            for (int b = 0; b < N; ++b)
            {
                auto* grown
                    = static_cast<T*> (Allocator::reallocate (buffers[b], static_cast<std::size_t> (n) * sizeof (T)));
                if (grown == nullptr)
                    return; // the heap refused: keep what is held
                buffers[b] = grown;
            }
            capacity = n;
        }
        size = n;
    }

    int getSize() const noexcept { return size; }
    int getCapacity() const noexcept { return capacity; }
    T* getBuffer (int index) const noexcept { return buffers[index]; }

private:
    int size = 0;
    int capacity = 0;
    T* buffers[N] = {};
};

} // namespace Ferrox
