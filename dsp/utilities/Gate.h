#pragma once

#include "dsp/utilities/EnvelopeDetector.h"

#include <atomic>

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
    /** Closes the gate and clears both detectors. */
    void reset() override;
    void processBlock (const T* input, T* output, int count) override;
    T processSample (T x) override;
    T processSampleKeyed (T key, T x) override;

    T getGain() const noexcept { return gain; }
    T getLinearThreshold() const noexcept { return threshold.load (std::memory_order_relaxed); }
    T getAttackCoefficient() const noexcept { return attack.getCoefficient(); }
    T getReleaseCoefficient() const noexcept { return release.getCoefficient(); }

private:
    T step (T key, T x, T linearThreshold, T attackCoefficient, T releaseCoefficient) noexcept
    {
        const T target = std::abs (key) > linearThreshold ? T (1) : T (0);
        const T c = target > gain ? attackCoefficient : releaseCoefficient;
        gain = gain + (target - gain) * c;
        return gain * x;
    }

    std::atomic<T> threshold { T (1) };
    std::atomic<T> thresholdDecibels { T (0) };
    EnvelopeDetector<T> attack;
    EnvelopeDetector<T> release;
    T gain = 0;
};

extern template class Gate<double>;

} // namespace Ferrox
