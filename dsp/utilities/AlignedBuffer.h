/*
 * Keeps one heap array whose pointer and count change together. allocate frees the old block
 * before it takes and zeroes a new one, and release brings the object back to the empty state,
 * where the pointer is null and the size 0.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>

namespace Ferrox
{

/** An owned, zero-filled, 16-byte-aligned array of trivially copyable values. */
template <typename T> class AlignedBuffer
{
public:
    static constexpr std::size_t alignment = 16;

    AlignedBuffer() = default;
    explicit AlignedBuffer (std::size_t count) { allocate (count); }
    ~AlignedBuffer() { release(); }

    AlignedBuffer (const AlignedBuffer&) = delete;
    AlignedBuffer& operator= (const AlignedBuffer&) = delete;

    /** Replaces the storage by count zeroed values (none for a count of 0). */
    void allocate (std::size_t count)
    {
        // Releasing first means old and new blocks never exist together. If the allocation below
        // throws, the buffer is simply empty.
        release();
        if (count == 0)
            return;
        // Storage from the aligned operator new[] must go back through the aligned operator
        // delete[] with the same alignment, as release does.
        data = static_cast<T*> (::operator new[] (count * sizeof (T), std::align_val_t (alignment)));
        size = count;
        clear();
    }

    void release() noexcept
    {
        if (data != nullptr)
            ::operator delete[] (data, std::align_val_t (alignment));
        data = nullptr;
        size = 0;
    }

    void clear() noexcept { std::fill (data, data + size, T()); }

    T* get() noexcept { return data; }
    const T* get() const noexcept { return data; }
    std::size_t getSize() const noexcept { return size; }
    T& operator[] (std::size_t i) noexcept { return data[i]; }
    const T& operator[] (std::size_t i) const noexcept { return data[i]; }

private:
    T* data = nullptr;
    std::size_t size = 0;
};

} // namespace Ferrox
