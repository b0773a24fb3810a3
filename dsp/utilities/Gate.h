#pragma once

#include <atomic>
#include <cmath>

namespace Ferrox
{

/** Base of sample-by-sample dynamics processors. */
template <typename T> class BaseDynamicProcessor
{
public:
    virtual ~BaseDynamicProcessor() = default;

    virtual void setSampleRate (float rate) = 0;
    virtual void reset() = 0;
    virtual void processBlock (const T* input, T* output, int count) = 0;
    virtual T processSample (T x) = 0;
    /** The processor driven by key, applied to x. */
    virtual T processSampleKeyed (T key, T x) = 0;
};

/** A hard-threshold gate: the gain moves toward 1 while the magnitude of the
    key is above the threshold and toward 0 otherwise, with the attack
    coefficient when rising and the release coefficient when falling. No
    hysteresis, no hold. The threshold and the times may be set from another
    thread while processing; each is replaced whole. */
template <typename T> class Gate : public BaseDynamicProcessor<T>
{
public:
    /** 44100 Hz, 0 dB, 10 ms attack, 100 ms release, closed. */
    Gate();

    virtual void setAttackTime (T milliseconds);
    virtual T getAttackTime() const;
    virtual void setReleaseTime (T milliseconds);
    virtual T getReleaseTime() const;
    virtual void setTimes (T attackMs, T releaseMs);
    virtual void setThreshold (T decibels);
    virtual T getThreshold() const;

    void setSampleRate (float rate) override;
    /** Closes the gate. */
    void reset() override;
    void processBlock (const T* input, T* output, int count) override;
    T processSample (T x) override;
    T processSampleKeyed (T key, T x) override;

    T getGain() const noexcept { return gain; }
    T getLinearThreshold() const noexcept { return threshold.load (std::memory_order_relaxed); }
    T getAttackCoefficient() const noexcept { return attack.getCoefficient(); }
    T getReleaseCoefficient() const noexcept { return release.getCoefficient(); }

    /** The one-pole coefficient of a time constant: 1 - exp(-1000 / (rate * ms)). */
    static T coefficientFor (float sampleRate, T milliseconds) noexcept
    {
        return T (1) - std::exp (T (-1000) / ((T) sampleRate * milliseconds));
    }

private:
    /** A smoother's rate, time and coefficient; each may be replaced from
        another thread while the gate processes. */
    class TimeConstant
    {
    public:
        TimeConstant (float sampleRate, T milliseconds) : rate (sampleRate), time (milliseconds)
        {
            coefficient.store (coefficientFor (sampleRate, milliseconds), std::memory_order_relaxed);
        }

        void setTime (T milliseconds) noexcept
        {
            time.store (milliseconds, std::memory_order_relaxed);
            coefficient.store (
                coefficientFor (rate.load (std::memory_order_relaxed), milliseconds), std::memory_order_relaxed);
        }

        void setSampleRate (float sampleRate) noexcept
        {
            rate.store (sampleRate, std::memory_order_relaxed);
            coefficient.store (coefficientFor (sampleRate, getTime()), std::memory_order_relaxed);
        }

        T getTime() const noexcept { return time.load (std::memory_order_relaxed); }
        T getCoefficient() const noexcept { return coefficient.load (std::memory_order_relaxed); }

    private:
        std::atomic<float> rate;
        std::atomic<T> time;
        std::atomic<T> coefficient { T (0) };
    };

    T step (T key, T x, T linearThreshold, T attackCoefficient, T releaseCoefficient) noexcept
    {
        const T target = std::abs (key) > linearThreshold ? T (1) : T (0);
        const T c = target > gain ? attackCoefficient : releaseCoefficient;
        gain = gain + (target - gain) * c;
        return gain * x;
    }

    std::atomic<T> threshold { T (1) };
    std::atomic<T> thresholdDecibels { T (0) };
    TimeConstant attack;
    TimeConstant release;
    T gain = 0;
};

extern template class Gate<double>;

} // namespace Ferrox
