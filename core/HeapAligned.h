#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Ferrox
{

/** A base whose derived objects live in heap storage aligned to Alignment
    bytes and cleared to zero before construction, released with the matching
    aligned release. */
template <std::size_t Alignment> class HeapAligned
{
public:
    static_assert ((Alignment & (Alignment - 1)) == 0 && Alignment >= alignof (std::max_align_t));

    static void* operator new (std::size_t size) { return allocate (size); }
    static void* operator new[] (std::size_t size) { return allocate (size); }
    static void* operator new (std::size_t size, std::align_val_t) { return allocate (size); }
    static void* operator new[] (std::size_t size, std::align_val_t) { return allocate (size); }
    static void operator delete (void* block) noexcept { std::free (block); }
    static void operator delete[] (void* block) noexcept { std::free (block); }
    static void operator delete (void* block, std::align_val_t) noexcept { std::free (block); }
    static void operator delete[] (void* block, std::align_val_t) noexcept { std::free (block); }

protected:
    HeapAligned() = default;
    ~HeapAligned() = default;

private:
    static void* allocate (std::size_t size)
    {
        // aligned_alloc wants a multiple of the alignment.
        const std::size_t rounded = (size + Alignment - 1) / Alignment * Alignment;
        void* block = std::aligned_alloc (Alignment, rounded == 0 ? Alignment : rounded);
        if (block == nullptr)
            throw std::bad_alloc();
        std::memset (block, 0, rounded);
        return block;
    }
};

/** Objects aligned for four-lane vectors of doubles. */
class HeapAlignedAVX : public HeapAligned<32>
{
protected:
    HeapAlignedAVX() = default;
    ~HeapAlignedAVX() = default;
};

} // namespace Ferrox
