#pragma once

#include <algorithm>
#include <vector>

namespace Ferrox
{

/** A sliding window of the last N samples, oldest first and newest last.

    The window slides along storage of twice its length and moves back to
    the start only when it reaches the end, so a write of c samples costs c
    copies, not N, on all but one write in N / c. */
template <typename T> class CircularBuffer
{
public:
    explicit CircularBuffer (int length) : length (std::max (length, 0)), data (2 * (std::size_t) this->length, T()) { }
    virtual ~CircularBuffer() = default;

    /** Drops the oldest count samples and appends the count new ones; of more
        than N new samples only the newest N are kept. */
    virtual void write (const T* samples, int count)
    {
        if (count <= 0 || length == 0)
            return;
        if (count >= length)
        {
            start = 0;
            std::copy (samples + (count - length), samples + count, data.begin());
            return;
        }
        if (start + length + count > 2 * (std::size_t) length)
        {
            std::copy (data.begin() + (std::ptrdiff_t) (start + count),
                data.begin() + (std::ptrdiff_t) (start + length), data.begin());
            start = 0;
            std::copy (samples, samples + count, data.begin() + (length - count));
            return;
        }
        std::copy (samples, samples + count, data.begin() + (std::ptrdiff_t) (start + length));
        start += (std::size_t) count;
    }

    virtual void push (T x) { write (&x, 1); }

    void clear()
    {
        std::fill (data.begin(), data.end(), T());
        start = 0;
    }

    /** The N samples of the window, oldest first. */
    const T* getData() const noexcept { return data.data() + start; }
    int getLength() const noexcept { return length; }

private:
    int length;
    std::vector<T> data;
    std::size_t start = 0;
};

} // namespace Ferrox
