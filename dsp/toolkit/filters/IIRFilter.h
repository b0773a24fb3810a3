#pragma once

#include "core/ConcurrentObject.h"
#include "dsp/toolkit/filters/BaseIIRFilter.h"
#include "dsp/toolkit/filters/BilinearTransform.h"
#include "dsp/toolkit/filters/DirectForms.h"

#include <memory>

namespace Ferrox
{

/** An order-N filter defined by its analog transfer function (coefficients in
    ascending powers of s), discretised by the bilinear transform and run in
    the direct form Form (TDFII or DFI).

    A derived class writes analogDenominator and analogNumerator in its
    constructor and then calls updateDigitalCoefficients().

    Threads: the thread that recomputes the coefficients (constructor,
    setSampleRate, a parametric filter's parameter changes) publishes each new
    digital set through a triple buffer; the processing thread takes the newest
    complete set at its next call, so it never reads a half-written set. */
template <typename T, int N, template <typename> class Form, int Unused = 0> class IIRFilter : public BaseIIRFilter<T>
{
    static_assert (N >= 1 && N <= 16, "filter order out of range");

public:
    static constexpr int order = N;

    explicit IIRFilter (float rate) : BaseIIRFilter<T> (rate) { }

    void setSampleRate (float rate) override
    {
        if (rate == this->getSampleRate())
            return;
        this->sampleRate = rate;
        updateDigitalCoefficients();
    }

    /** Clears the state; the coefficients stay. */
    void reset() noexcept override
    {
        realisation.reset();
        hasPlayed = false;
    }

    /** Blocks only: a new coefficient set is blended in over the block that
        takes it up, the previous set running alongside from the same state,
        since a filter whose coefficients change at once can click. Not after
        a reset or before the first block, where nothing plays that could
        step. Off by default; for the owner's set-up (it allocates). */
    void setBlendsChangesOverBlock (bool shouldBlend)
    {
        if (shouldBlend && previousRealisation == nullptr)
            previousRealisation = std::make_unique<Form<T>> (N);
        blendsChanges = shouldBlend;
    }

    T processSample (T x) noexcept override
    {
        coefficients.take();
        hasPlayed = true;
        const auto& c = coefficients.getCurrent();
        return realisation.template process<N> (x, c.numerator, c.denominator);
    }

    void processBlock (const T* in, T* out, int n) noexcept override
    {
        if (blendsChanges && hasPlayed && n > 1 && coefficients.hasPending())
        {
            const Coefficients previous = coefficients.getCurrent();
            coefficients.take();
            blendIn (in, out, n, previous);
            return;
        }
        coefficients.take();
        if (n > 0)
            hasPlayed = true;
        const auto& c = coefficients.getCurrent();
        realisation.template processBlock<N> (in, out, n, c.numerator, c.denominator);
    }

    void getImpulseResponse (T* out, int length, float rate) override
    {
        if (length <= 0)
            return;

        T den[N + 1];
        T num[N + 1];
        const T* useDen = digitalDenominator;
        const T* useNum = digitalNumerator;
        if (!(rate == this->getSampleRate()))
        {
            bilinearTransformFixed<N> (rate, analogDenominator, analogNumerator, den, num);
            useDen = den;
            useNum = num;
        }

        Form<T> impulseState (N);
        out[0] = impulseState.template process<N> (T (1), useNum, useDen);
        for (int i = 1; i < length; ++i)
            out[i] = impulseState.template process<N> (T (0), useNum, useDen);
    }

    const T* getAnalogDenominator() const noexcept { return analogDenominator; }
    const T* getAnalogNumerator() const noexcept { return analogNumerator; }

    /** The coefficients last computed, as the computing thread sees them. */
    const T* getDigitalDenominator() const noexcept { return digitalDenominator; }
    const T* getDigitalNumerator() const noexcept { return digitalNumerator; }

protected:
    /** Discretises the analog arrays at the current rate, publishes the
        result to the processing side and tells the listeners. */
    void updateDigitalCoefficients()
    {
        bilinearTransformFixed<N> (
            this->getSampleRate(), analogDenominator, analogNumerator, digitalDenominator, digitalNumerator);

        auto& spare = coefficients.getSpare();
        for (int i = 0; i <= N; ++i)
        {
            spare.denominator[i] = digitalDenominator[i];
            spare.numerator[i] = digitalNumerator[i];
        }
        coefficients.publish();

        for (int i = 0; i < this->listeners.size(); ++i)
            this->listeners[i]->coefficientsChanged (
                this, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, N);
    }

    T analogDenominator[N + 1] = {};
    T analogNumerator[N + 1] = {};
    T digitalDenominator[N + 1] = {};
    T digitalNumerator[N + 1] = {};

private:
    struct Coefficients
    {
        T denominator[N + 1] = {};
        T numerator[N + 1] = {};
    };

    /** The new set's output blended in linearly over the block from the
        previous set's, which runs on a copy of the state. */
    void blendIn (const T* in, T* out, int n, const Coefficients& previous) noexcept
    {
        const auto& c = coefficients.getCurrent();
        previousRealisation->copyStateFrom (realisation);
        constexpr int chunk = 64;
        T newPart[chunk];
        T oldPart[chunk];
        for (int start = 0; start < n; start += chunk)
        {
            const int m = n - start < chunk ? n - start : chunk;
            realisation.template processBlock<N> (in + start, newPart, m, c.numerator, c.denominator);
            previousRealisation->template processBlock<N> (
                in + start, oldPart, m, previous.numerator, previous.denominator);
            for (int i = 0; i < m; ++i)
            {
                const T w = static_cast<T> (start + i + 1) / static_cast<T> (n);
                out[start + i] = newPart[i] * w + oldPart[i] * (T (1) - w);
            }
        }
    }

    ConcurrentObject<Coefficients> coefficients;
    Form<T> realisation { N };
    std::unique_ptr<Form<T>> previousRealisation; // with blending: the previous set's run
    bool blendsChanges = false;
    bool hasPlayed = false; // a block or sample ran since construction or reset
};

} // namespace Ferrox
