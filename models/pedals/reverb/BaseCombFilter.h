#pragma once

#include "dsp/cabinet/DelayLine.h"

namespace Ferrox
{

/** A delay line with its own rate, a coefficient and a gain: the base of the
    recursive reverb filters. */
class BaseCombFilter
{
public:
    BaseCombFilter (float rate, double durationMs, double coefficientToUse, double gainToUse)
        : line (DelayLine<double>::forMilliseconds (rate, durationMs))
        , sampleRate (rate)
        , coefficient (coefficientToUse)
        , gain (gainToUse)
    {
    }

    virtual ~BaseCombFilter() = default;
    BaseCombFilter (const BaseCombFilter&) = delete;
    BaseCombFilter& operator= (const BaseCombFilter&) = delete;

    /** Keeps the line's duration at the new rate. */
    virtual void setSampleRate (float rate)
    {
        sampleRate = rate;
        line.setSampleRate (rate);
    }

    virtual double getCoefficient() const noexcept { return coefficient; }
    virtual double getGain() const noexcept { return gain; }
    virtual void setCoefficient (double c) noexcept { coefficient = c; }
    virtual void setGain (double g) noexcept { gain = g; }
    virtual void reset() noexcept { line.reset(); }

    /** Takes the other filter's memory and positions; this memory must be at
        least as long. */
    virtual void copyStateFrom (const BaseCombFilter& other) noexcept { line.copyFrom (other.line, true); }

    DelayLine<double>& getLine() noexcept { return line; }
    const DelayLine<double>& getLine() const noexcept { return line; }
    float getSampleRate() const noexcept { return sampleRate; }

protected:
    DelayLine<double> line;
    float sampleRate;
    double coefficient;
    double gain;
};

} // namespace Ferrox
