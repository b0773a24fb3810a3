#pragma once

#include "core/HeapBlock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace Ferrox
{

/** A circular delay buffer with separate read and write positions.

    The delay in effect is (write - read) modulo the capacity; a delay of 0
    outputs the sample just written. Taps count back from the write position:
    tap (1) is the sample written last.

    The memory comes zeroed from pages that take no room until they are
    written (ZeroPageAllocator), and a reset clears only a line written since
    the last clear: a line that is never played costs no memory.

    Samples are computed as T and stored as S (a long line may keep single
    precision samples in half the memory). */
template <typename T, typename S = T> class DelayLine
{
public:
    using Storage = HeapBlock<S, ZeroPageAllocator>;

    /** A line of twice the delay's capacity (no storage for a delay of 0),
        reading the delay behind the write position. Throws std::bad_alloc
        when the memory cannot be had. */
    DelayLine (float rate, int delaySamples)
        : sampleRate (rate)
        , capacity (delaySamples > 0 ? 2 * delaySamples : 0)
        , writePosition (delaySamples > 0 ? delaySamples : 0)
        , delay (writePosition)
    {
        if (!buffer.setCapacity (capacity))
            throw std::bad_alloc();
    }

    /** A line for a delay given in milliseconds: n = ceil (ms * rate / 1000)
        samples (samplesForMilliseconds), the duration kept for later rate
        changes. */
    static DelayLine forMilliseconds (float rate, double ms)
    {
        return DelayLine (rate, samplesForMilliseconds (ms, rate));
    }

    /** ceil (ms * rate / 1000) when that lies in 1 .. 2^31 - 1, else 0. */
    static int samplesForMilliseconds (double ms, float rate) noexcept
    {
        const double n = std::ceil (ms * static_cast<double> (rate) / 1000.0);
        return n >= 1.0 && n <= 2147483647.0 ? static_cast<int> (n) : 0;
    }

    virtual ~DelayLine() = default;

    DelayLine (const DelayLine&) = delete;
    DelayLine& operator= (const DelayLine&) = delete;

    /** in and out may be the same array. */
    virtual void processBlock (const T* in, T* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = processSample (in[i]);
    }

    virtual T processSample (T x) noexcept
    {
        if (capacity == 0)
            return x; // a line built below 100 Hz has no storage
        buffer[writePosition] = static_cast<S> (x);
        written = true;
        const T y = buffer[readPosition];
        advance();
        return y;
    }

    /** The sample d positions behind the write position, 0 <= d <= capacity. */
    virtual T tap (int d) const noexcept
    {
        int index = writePosition - d;
        if (index < 0)
            index += capacity;
        return buffer[index];
    }

    /** The sample at the read position, without advancing. */
    virtual T getOutput() const noexcept { return buffer[readPosition]; }

    /** Linear interpolation between tap (floor d) and tap (floor d + 1). */
    virtual T tapFractional (float d) const noexcept
    {
        const int k = static_cast<int> (d);
        int index = writePosition - k;
        if (index < 0)
            index += capacity;
        const T a = buffer[index];
        const T b = buffer[index == 0 ? capacity - 1 : index - 1];
        return a + (b - a) * static_cast<T> (d - static_cast<float> (k));
    }

    /** sums[s] += tapInterpolated (k - s, fraction) * gain for s = 0 .. n - 1,
        with k - n + 1 >= 1: a fixed tap over the last n samples, the oldest
        sample first. */
    void accumulateTaps (int k, T fraction, T gain, T* sums, int n) const noexcept
    {
        int base = writePosition - k;
        if (base < 0)
            base += capacity;
        if (base >= 1 && base + n <= capacity)
        {
            const S* now = buffer.getData() + base;
            for (int s = 0; s < n; ++s)
            {
                const T a = now[s], b = now[s - 1];
                sums[s] += (a + (b - a) * fraction) * gain;
            }
            return;
        }
        for (int s = 0; s < n; ++s)
            sums[s] += tapInterpolated (k - s, fraction) * gain;
    }

    virtual T tapMilliseconds (float ms) const noexcept { return tapFractional (ms * sampleRate * 0.001f); }

    /** tapFractional with a distance in double precision, 0 <= d < capacity. */
    T tapInterpolated (double d) const noexcept
    {
        const int k = static_cast<int> (d);
        return tapInterpolated (k, static_cast<T> (d - static_cast<double> (k)));
    }

    /** The same with the distance split once into its whole part k and its
        fraction, for taps that stay put. */
    T tapInterpolated (int k, T fraction) const noexcept
    {
        int index = writePosition - k;
        if (index < 0)
            index += capacity;
        const T a = buffer[index];
        const T b = buffer[index == 0 ? capacity - 1 : index - 1];
        return a + (b - a) * fraction;
    }

    virtual T peek() const noexcept { return getOutput(); }

    /** Zeroes the buffer; read position 0, write position at the delay. */
    virtual void reset() noexcept
    {
        if (written)
            buffer.clearToZero();
        written = false;
        readPosition = 0;
        writePosition = delay;
    }

    /** Copies the other line's samples (its capacity's worth, at most this
        line's), with its positions when asked. */
    virtual void copyFrom (const DelayLine& other, bool withPositions) noexcept
    {
        const int n = other.capacity < capacity ? other.capacity : capacity;
        if (other.written)
            for (int i = 0; i < n; ++i)
                buffer[i] = other.buffer[i];
        else if (written)
            for (int i = 0; i < n; ++i)
                buffer[i] = S();
        written = written || other.written;
        if (withPositions && other.readPosition < capacity && other.writePosition < capacity)
        {
            readPosition = other.readPosition;
            writePosition = other.writePosition;
        }
    }

    /** Grows the capacity by doubling (from 1 when there is none) until it
        exceeds n; the buffer is then replaced by a cleared one, read position
        0, write position at the delay. Returns the capacity. */
    virtual int ensureCapacity (int n) noexcept
    {
        if (n < capacity)
            return capacity;

        // The new memory comes first: when it cannot be had, the line keeps
        // what it holds (nothing more than that can be asked of it).
        const std::int64_t grown = grownCapacity (capacity, n);
        Storage fresh;
        if (grown > INT32_MAX || !fresh.setCapacity (grown))
            return capacity;
        buffer.swapWith (fresh);
        capacity = static_cast<int> (grown);
        written = false;
        readPosition = 0;
        writePosition = delay < capacity ? delay : 0;
        return capacity;
    }

    /** Sizes the memory for delays up to n samples, exactly n + 1 entries (or
        none for n below 0), while no block runs. A new size comes cleared,
        read position 0 and write position at the delay (0 when the delay does
        not fit); the same size keeps everything. False, with the line as it
        was, when the memory cannot be had. */
    bool setLongestDelay (int n) noexcept
    {
        const std::int64_t size = n >= 0 ? static_cast<std::int64_t> (n) + 1 : 0;
        if (size == capacity)
            return true;
        // Fresh memory is zero without being written.
        Storage fresh;
        if (size > INT32_MAX || (size > 0 && !fresh.setCapacity (size)))
            return false;
        buffer.swapWith (fresh);
        written = false;
        capacity = static_cast<int> (size);
        readPosition = 0;
        writePosition = delay < capacity ? delay : 0;
        return true;
    }

    /** Read position = write position - d (wrapped); the stored delay stays. */
    virtual void alignReadPosition (int d) noexcept
    {
        int index = writePosition - d;
        if (index < 0)
            index += capacity;
        readPosition = index;
    }

    void setDelay (int n) noexcept
    {
        ensureCapacity (n);
        if (n >= capacity)
            return; // could not grow
        alignReadPosition (n);
        delay = n;
    }

    /** A new delay in samples (negative counts as 0), growing the line when
        it reaches the capacity; the duration follows n. */
    void setDelaySamples (int n) noexcept
    {
        const int m = n >= 1 ? n : 0;
        if (m != delay)
            setDelay (m);
        setDurationFromSamples (n, sampleRate);
    }

    /** Keeps the duration: the delay becomes ceil (duration * rate / 1000)
        samples at the new rate, growing the line when needed. Throws
        std::bad_alloc, with the line as it was, when the memory for the new
        delay cannot be had. */
    void setSampleRate (float rate)
    {
        if (rate == sampleRate)
            return;
        const int n = samplesForMilliseconds (delayMilliseconds, rate);
        if (n != delay)
        {
            setDelay (n);
            if (n != delay)
                throw std::bad_alloc();
        }
        setDurationFromSamples (n, rate);
        sampleRate = rate;
    }

    /** Exchanges the buffer for a cleared one of storageCapacity entries
        prepared elsewhere (the old buffer is handed back in storage, to be
        freed off the audio thread); positions restart as after a growth. */
    void adoptStorage (Storage& storage, int storageCapacity) noexcept
    {
        buffer.swapWith (storage);
        written = true;
        capacity = storageCapacity;
        readPosition = 0;
        writePosition = delay < capacity ? delay : 0;
    }

    /** The capacity a line needs to hold a delay of n: the present one doubled
        (from 1) until it exceeds n. */
    static std::int64_t grownCapacity (int present, int n) noexcept
    {
        std::int64_t grown = present > 0 ? present : 1;
        while (grown <= n)
            grown *= 2;
        return grown;
    }

    double getDelayMilliseconds() const noexcept { return delayMilliseconds; }
    /** Sets the duration directly (for owners that keep the samples themselves). */
    void setDelayMilliseconds (double ms) noexcept { delayMilliseconds = ms; }
    float getSampleRate() const noexcept { return sampleRate; }
    void setSampleRateField (float rate) noexcept { sampleRate = rate; }
    int getCapacity() const noexcept { return capacity; }
    int getDelay() const noexcept { return delay; }
    int getReadPosition() const noexcept { return readPosition; }
    int getWritePosition() const noexcept { return writePosition; }

    /** Advances both positions by one sample, as processing does. */
    void advance() noexcept
    {
        if (++readPosition >= capacity)
            readPosition = 0;
        if (++writePosition >= capacity)
            writePosition = 0;
    }

    /** Stores x at the write position, without advancing. */
    void write (T x) noexcept
    {
        buffer[writePosition] = static_cast<S> (x);
        written = true;
    }

    /** n rounds of write (x[i]) and advance() at once; n at most the capacity. */
    void writeBlock (const T* x, int n) noexcept
    {
        for (int done = 0; done < n;)
        {
            const int run = std::min (n - done, capacity - writePosition);
            if constexpr (std::is_same_v<T, S>)
                std::memcpy (buffer.getData() + writePosition, x + done, sizeof (T) * static_cast<std::size_t> (run));
            else
                for (int i = 0; i < run; ++i)
                    buffer[writePosition + i] = static_cast<S> (x[done + i]);
            written = true;
            writePosition += run;
            if (writePosition >= capacity)
                writePosition = 0;
            done += run;
        }
        readPosition = (readPosition + n) % capacity;
    }

    /** out[j] = the sample d - j positions behind the write position (d - j
        from 1 up is the sample written that many rounds ago), j < n; d at most
        the capacity. */
    void copyBehind (int d, T* out, int n) const noexcept
    {
        int position = writePosition - d;
        if (position < 0)
            position += capacity;
        for (int done = 0; done < n;)
        {
            const int run = std::min (n - done, capacity - position);
            if constexpr (std::is_same_v<T, S>)
                std::memcpy (out + done, buffer.getData() + position, sizeof (T) * static_cast<std::size_t> (run));
            else
                for (int i = 0; i < run; ++i)
                    out[done + i] = static_cast<T> (buffer[position + i]);
            position += run;
            if (position >= capacity)
                position = 0;
            done += run;
        }
    }

protected:
    void setDurationFromSamples (int n, float rate) noexcept
    {
        const float ms = static_cast<float> (n) / rate * 1000.0f;
        delayMilliseconds = ms > 0.0f ? ms : 0.0;
    }

    float sampleRate;
    Storage buffer;
    // Written since the memory was last cleared (or came fresh).
    bool written = false;
    int capacity;
    int readPosition = 0;
    int writePosition;
    int delay;
    double delayMilliseconds
        = static_cast<double> (delay > 0 ? static_cast<float> (delay) / sampleRate * 1000.0f : 0.0f);
};

/** A line of single-precision samples: half the memory of a double line,
    its samples rounded to 24 bits (some 144 dB below each sample). */
template <typename T> using CompactDelayLine = DelayLine<T, float>;

} // namespace Ferrox
