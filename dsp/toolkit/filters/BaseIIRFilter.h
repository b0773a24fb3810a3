#pragma once

#include "core/Array.h"

namespace Ferrox
{

/** The interface through which models, the coefficient smoother and the
    section cascade handle any filter of the toolkit. */
template <typename T> class BaseIIRFilter
{
public:
    /** Told after every recomputation of a filter's digital coefficients; the
        arrays are the filter's own and hold order + 1 values each. */
    class CoefficentsChangeListener
    {
    public:
        virtual ~CoefficentsChangeListener() = default;
        virtual void coefficientsChanged (BaseIIRFilter* filter, const T* analogDenominator, const T* analogNumerator,
            const T* digitalDenominator, const T* digitalNumerator, int order)
            = 0;
    };

    explicit BaseIIRFilter (float rate) : listeners (16), sampleRate (rate) { }
    virtual ~BaseIIRFilter() = default;

    BaseIIRFilter (const BaseIIRFilter&) = delete;
    BaseIIRFilter& operator= (const BaseIIRFilter&) = delete;

    virtual float getSampleRate() const noexcept { return sampleRate; }
    virtual void setSampleRate (float rate) { sampleRate = rate; }

    virtual void reset() noexcept = 0;

    /** in and out may be the same array. */
    virtual void processBlock (const T* in, T* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = processSample (in[i]);
    }

    virtual T processSample (T x) noexcept = 0;

    /** The response to a unit impulse at the given rate, computed on a private
        zero state; the filter itself is left untouched. Not for the audio
        thread. Writes nothing when length <= 0. */
    virtual void getImpulseResponse (T* out, int length, float rate) = 0;

    /** Observers of coefficient changes; not owned. The owner adds and
        removes them directly. */
    PointersArray<CoefficentsChangeListener> listeners;

protected:
    float sampleRate;
};

} // namespace Ferrox
