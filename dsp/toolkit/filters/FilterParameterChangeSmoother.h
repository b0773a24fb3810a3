#pragma once

#include "core/AlignedArray.h"
#include "dsp/toolkit/filters/BaseIIRFilter.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

namespace Ferrox
{

/** Runs a parametric filter whose parameters glide to their targets: at a
    fixed update rate each parameter covers a fixed fraction of the remaining
    distance and the filter's coefficients are recomputed, until every
    parameter is within the threshold of its target.

    Threads: setTargetParameter may be called from the thread that changes
    parameters while the processing thread runs processSample; a target set
    while the processing thread ends a run is always followed. Everything else
    belongs to the processing thread (or to set-up while processing is
    stopped). */
template <typename T, typename F> class FilterParameterChangeSmoother : public BaseIIRFilter<T>
{
    static_assert (std::atomic_ref<float>::is_always_lock_free, "targets must be lock-free atomics");

public:
    FilterParameterChangeSmoother (std::unique_ptr<F> filterToUse, float thresholdToUse, float rateToUse)
        : BaseIIRFilter<T> (44100.0f), filter (std::move (filterToUse)), threshold (thresholdToUse), rate (rateToUse)
    {
        updateInterval = computeUpdateInterval();
        targets.resize (filter->getNumParameters());
        for (int i = 0; i < targets.size(); ++i)
            targets[i] = filter->getParameter (i);
    }

    float getSampleRate() const noexcept override { return filter->getSampleRate(); }

    void setSampleRate (float newRate) override
    {
        filter->setSampleRate (newRate);
        updateInterval = computeUpdateInterval();
    }

    /** Clears the filter's state; the smoothing goes on. */
    void reset() noexcept override { filter->reset(); }

    T processSample (T x) noexcept override
    {
        const auto generation = targetGeneration.load (std::memory_order_acquire);
        if (generation != seenGeneration)
        {
            seenGeneration = generation;
            active = true;
        }

        if (active)
        {
            if (updateCounter % static_cast<std::uint64_t> (updateInterval) == 0)
                update();
            ++updateCounter;
        }
        return filter->processSample (x);
    }

    void getImpulseResponse (T* out, int length, float impulseRate) override
    {
        filter->getImpulseResponse (out, length, impulseRate);
    }

    /** Sets the value parameter index moves towards and starts smoothing. */
    void setTargetParameter (int index, float value) noexcept
    {
        std::atomic_ref<float> (targets[index]).store (value, std::memory_order_relaxed);
        targetGeneration.fetch_add (1, std::memory_order_release);
    }

    /** Processing thread: every parameter takes its target at once, the
        coefficients follow, and the smoothing stops (for an owner that starts
        afresh). A target set meanwhile is followed as usual. */
    void jumpToTargets() noexcept
    {
        seenGeneration = targetGeneration.load (std::memory_order_acquire);
        const int count = filter->getNumParameters();
        for (int i = 0; i < count; ++i)
            filter->setParameter (i, std::atomic_ref<float> (targets[i]).load (std::memory_order_relaxed), false);
        filter->updateCoefficients();
        active = false;
    }

    /** Processing thread: parameters are moving or a new target waits. */
    bool isActive() const noexcept
    {
        return active || targetGeneration.load (std::memory_order_acquire) != seenGeneration;
    }

    int getUpdateInterval() const noexcept { return updateInterval; }

    F& getFilter() noexcept { return *filter; }
    const F& getFilter() const noexcept { return *filter; }

private:
    int computeUpdateInterval() const noexcept
    {
        const int interval = static_cast<int> (filter->getSampleRate() / 44100.0f);
        return interval < 2 ? 1 : interval;
    }

    void update() noexcept
    {
        const int count = filter->getNumParameters();
        if (count == 0)
        {
            filter->updateCoefficients();
            active = false;
            return;
        }

        bool done = true;
        for (int i = 0; i < count; ++i)
        {
            const float target = std::atomic_ref<float> (targets[i]).load (std::memory_order_relaxed);
            const float v = rate * target + (1.0f - rate) * filter->getParameter (i);
            filter->setParameter (i, v, false);
            if (done && std::abs (v - target) > threshold)
                done = false;
        }
        filter->updateCoefficients();
        if (done)
            active = false;
    }

    std::unique_ptr<F> filter;
    bool active = false;
    std::uint64_t updateCounter = 0;
    int updateInterval = 1;
    float threshold;
    float rate;
    AlignedArray targets;
    std::atomic<std::uint32_t> targetGeneration { 0 };
    std::uint32_t seenGeneration = 0;
};

} // namespace Ferrox
