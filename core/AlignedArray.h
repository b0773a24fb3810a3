#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace Ferrox
{

/** A 16-byte-aligned array of floats. Its storage is rounded up to a
    multiple of 16 bytes and zero-filled beyond the elements. */
class AlignedArray
{
public:
    AlignedArray() noexcept = default;
    explicit AlignedArray (int count) { resize (count); }

    AlignedArray (const AlignedArray& other) { *this = other; }

    /** Equal counts copy the elements in place; otherwise the storage is
        reallocated to the source's count first. */
    AlignedArray& operator= (const AlignedArray& other)
    {
        if (this != &other)
        {
            if (other.count != count)
                resize (other.count);
            if (count > 0)
                std::memcpy (data, other.data, static_cast<std::size_t> (count) * sizeof (float));
        }
        return *this;
    }

    AlignedArray (AlignedArray&& other) noexcept
        : data (std::exchange (other.data, nullptr)), count (std::exchange (other.count, 0))
    {
    }

    AlignedArray& operator= (AlignedArray&& other) noexcept
    {
        if (this != &other)
        {
            std::free (data);
            data = std::exchange (other.data, nullptr);
            count = std::exchange (other.count, 0);
        }
        return *this;
    }

    ~AlignedArray() { std::free (data); }

    /** Nothing when unchanged; otherwise new storage keeps the first
        min(old, new) elements and zero-fills the rest. A count of 0 or less
        leaves no storage. */
    void resize (int newCount)
    {
        if (newCount < 0)
            newCount = 0;
        if (newCount == count)
            return;

        float* fresh = nullptr;
        if (newCount > 0)
        {
            const std::size_t bytes = (static_cast<std::size_t> (newCount) * sizeof (float) + 15) & ~std::size_t (15);
            fresh = static_cast<float*> (std::aligned_alloc (16, bytes));
            if (fresh == nullptr)
                throw std::bad_alloc();
            std::memset (fresh, 0, bytes);
            if (count > 0)
                std::memcpy (fresh, data, static_cast<std::size_t> (std::min (count, newCount)) * sizeof (float));
        }
        std::free (data);
        data = fresh;
        count = newCount;
    }

    int size() const noexcept { return count; }
    float* getData() noexcept { return data; }
    const float* getData() const noexcept { return data; }
    float& operator[] (int index) noexcept { return data[index]; }
    const float& operator[] (int index) const noexcept { return data[index]; }

private:
    float* data = nullptr;
    int count = 0;
};

} // namespace Ferrox
