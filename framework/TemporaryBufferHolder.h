#pragma once

#include "core/HeapBlock.h"
#include "core/Uncopyable.h"

namespace Ferrox
{

/** N scratch buffers of one sample type that grow with the block size.

    Growing keeps the samples already held and zero-fills the samples gained.
    The buffers are only ever grown between blocks, never while processing. */
template <typename T, int N, typename Allocator = StandardAllocator> class TemporaryBufferHolder : private Uncopyable
{
public:
    static_assert (N > 0);

    /** Starts with the given number of zero-filled samples per buffer. */
    explicit TemporaryBufferHolder (int initialSize = 0) { setSize (initialSize); }

    /** Makes every buffer hold at least n samples and uses n of them. */
    void setSize (int n)
    {
        if (capacity < n)
        {
            for (auto& buffer : buffers)
                if (!buffer.setCapacity (n))
                    return; // the heap refused: keep what is held
            capacity = n;
        }
        size = n;
    }

    int getSize() const noexcept { return size; }
    int getCapacity() const noexcept { return capacity; }
    T* getBuffer (int index) const noexcept { return buffers[index].getData(); }

private:
    int size = 0;
    int capacity = 0;
    HeapBlock<T, Allocator> buffers[N];
};

} // namespace Ferrox
