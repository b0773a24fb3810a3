#pragma once

#include <atomic>
#include <cmath>

namespace Ferrox
{

/** A one-pole smoother: state += (x - state) * c with c = 1 - exp(-1000 / (rate * ms)).
    Rate, time and coefficient may be set from another thread than the one
    that processes (each value is replaced whole). */
template <typename T> class EnvelopeDetector
{
public:
    EnvelopeDetector (float sampleRateHz, T timeMs) : sampleRate (sampleRateHz), time (timeMs)
    {
        coefficient.store (coefficientFor (sampleRateHz, timeMs), std::memory_order_relaxed);
    }
    virtual ~EnvelopeDetector() = default;

    /** 1 - exp(-1000 / (rate * ms)), in T. */
    static T coefficientFor (float sampleRateHz, T timeMs) noexcept
    {
        return T (1) - std::exp (T (-1000) / ((T) sampleRateHz * timeMs));
    }

    virtual void setSampleRate (float rate)
    {
        sampleRate.store (rate, std::memory_order_relaxed);
        coefficient.store (coefficientFor (rate, getTime()), std::memory_order_relaxed);
    }

    virtual void processBlock (const T* input, T* output, int count)
    {
        for (int i = 0; i < count; ++i)
            output[i] = processSample (input[i]);
    }

    /** Smooths into an external state; the detector's own state is untouched. */
    virtual void step (T x, T* externalState) const noexcept
    {
        *externalState = *externalState + (x - *externalState) * getCoefficient();
    }

    virtual T processSample (T x) noexcept
    {
        state = state + (x - state) * getCoefficient();
        return state;
    }

    virtual T processRectified (T x) noexcept { return processSample (std::abs (x)); }

    virtual void feedRectified (const T* input, int count)
    {
        for (int i = 0; i < count; ++i)
            processSample (std::abs (input[i]));
    }

    virtual void processBlockRectified (const T* input, T* output, int count)
    {
        for (int i = 0; i < count; ++i)
            output[i] = processSample (std::abs (input[i]));
    }

    virtual void reset() noexcept { state = 0; }
    virtual void setState (T x) noexcept { state = x; }

    T getState() const noexcept { return state; }
    float getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    T getTime() const noexcept { return time.load (std::memory_order_relaxed); }
    T getCoefficient() const noexcept { return coefficient.load (std::memory_order_relaxed); }

    /** Sets the time constant and the matching coefficient at the current rate. */
    void setTime (T timeMs) noexcept
    {
        time.store (timeMs, std::memory_order_relaxed);
        coefficient.store (coefficientFor (getSampleRate(), timeMs), std::memory_order_relaxed);
    }

private:
    std::atomic<float> sampleRate;
    std::atomic<T> time;
    std::atomic<T> coefficient { T (0) };
    T state = 0;
};

} // namespace Ferrox
