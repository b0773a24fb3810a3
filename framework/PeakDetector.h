/*
 * Replaces the base smoother's step with one that jumps to a higher sample at once and decays by
 * the release coefficient otherwise. The sample, external-state and block paths share peakStep, so
 * they follow one curve; the inherited block loops reach it through the virtual processSample.
 */
#pragma once

#include "framework/EnvelopeDetector.h"

namespace Ferrox
{

/** A level meter: instant attack, exponential release. */
template <typename T> class PeakDetector : public EnvelopeDetector<T>
{
public:
    PeakDetector (float sampleRateToUse, T releaseTimeInMilliseconds)
        : EnvelopeDetector<T> (sampleRateToUse, releaseTimeInMilliseconds)
    {
    }

    void step (T x, T* externalState) override { *externalState = peakStep (x, *externalState); }

    T processSample (T x) override
    {
        this->state = peakStep (x, this->state);
        return this->state;
    }

    /** The meter's steps over the magnitudes of a block, without a call per sample. */
    void feedRectified (const T* input, int numSamples) override
    {
        T current = this->state;
        for (int i = 0; i < numSamples; ++i)
            current = peakStep (std::abs (input[i]), current);
        this->state = current;
    }

    void processSampleInto (T x, T& externalState) { step (x, &externalState); }
    T processMagnitude (T x) { return this->processRectified (x); }
    void analyseBlock (const T* input, int numSamples) { this->feedRectified (input, numSamples); }
    void processMagnitudeBlock (const T* input, T* output, int numSamples)
    {
        this->processBlockRectified (input, output, numSamples);
    }

private:
    T peakStep (T x, T current) const noexcept
    {
        // With a coefficient of 0.25, a state of 1 becomes 2 at once for x = 2, but falls only to
        // 0.75 for x = 0.
        if (current < x)
            return x;
        return current + (x - current) * this->coefficient;
    }
};

extern template class PeakDetector<float>;

} // namespace Ferrox
