#pragma once

#include <cmath>

namespace Ferrox
{

/** A one-pole smoother: state += (x - state) * coefficient, with the
    coefficient 1 - exp(-1000 / (rate * time)) for a time in milliseconds. */
template <typename T> class EnvelopeDetector
{
public:
    EnvelopeDetector (float sampleRateToUse, T timeInMilliseconds)
        : sampleRate (sampleRateToUse), time (timeInMilliseconds)
    {
        updateCoefficient();
    }

    virtual ~EnvelopeDetector() = default;

    /** Stores the rate and recomputes the coefficient from the stored time. */
    virtual void setSampleRate (float newSampleRate)
    {
        sampleRate = newSampleRate;
        updateCoefficient();
    }

    virtual void processBlock (const T* input, T* output, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = processSample (input[i]);
    }

    /** One step on a state the caller holds; the detector's own state is untouched. */
    virtual void step (T x, T* externalState) { *externalState = *externalState + (x - *externalState) * coefficient; }

    virtual T processSample (T x)
    {
        state = state + (x - state) * coefficient;
        return state;
    }

    virtual T processRectified (T x) { return processSample (std::abs (x)); }

    virtual void feedRectified (const T* input, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            processSample (std::abs (input[i]));
    }

    virtual void processBlockRectified (const T* input, T* output, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = processSample (std::abs (input[i]));
    }

    virtual void reset() { state = T(); }
    virtual void setState (T value) { state = value; }

    /** Stores a new time and recomputes the coefficient. */
    void setTime (T timeInMilliseconds)
    {
        time = timeInMilliseconds;
        updateCoefficient();
    }

    float getSampleRate() const noexcept { return sampleRate; }
    T getTime() const noexcept { return time; }
    T getCoefficient() const noexcept { return coefficient; }
    T getState() const noexcept { return state; }

protected:
    void updateCoefficient() { coefficient = T (1) - std::exp (T (-1000) / (static_cast<T> (sampleRate) * time)); }

    float sampleRate;
    T time;
    T coefficient = T();
    T state = T();
};

extern template class EnvelopeDetector<float>;
extern template class EnvelopeDetector<double>;

} // namespace Ferrox
