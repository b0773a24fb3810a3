#pragma once

#include <algorithm>
#include <vector>

namespace Ferrox
{

/** A sliding window of the last N samples, oldest first and newest last. */
template <typename T> class CircularBuffer
{
public:
    explicit CircularBuffer (int length) : data ((std::size_t) std::max (length, 0), T()), length (std::max (length, 0))
    {
    }
    virtual ~CircularBuffer() = default;

    /** Drops the oldest count samples and appends the count new ones; of more
        than N new samples only the newest N are kept. */
    virtual void write (const T* samples, int count)
    {
        if (count <= 0)
            return;
        if (count >= length)
        {
            std::copy (samples + (count - length), samples + count, data.begin());
            return;
        }
        std::copy (data.begin() + count, data.end(), data.begin());
        std::copy (samples, samples + count, data.end() - count);
    }

    virtual void push (T x) { write (&x, 1); }

    void clear() { std::fill (data.begin(), data.end(), T()); }

    const T* getData() const noexcept { return data.data(); }
    int getLength() const noexcept { return length; }

private:
    std::vector<T> data;
    int length;
};

} // namespace Ferrox
