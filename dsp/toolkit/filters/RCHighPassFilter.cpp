/*
 * Keeps the filter's coefficient in step with cutoff and sample rate, and manages a second copy of
 * the previous input and output that can be saved and put back. Changing the cutoff or rate leaves
 * that history alone.
 */
#include "dsp/toolkit/filters/RCHighPassFilter.h"

namespace Ferrox
{

namespace
{
constexpr double twoPi = 6.283185307179586;
}

RCHighPassFilter::RCHighPassFilter (double cutoff, double rate) : cutoffFrequency (cutoff), sampleRate (rate)
{
    updateCoefficient();
}

void RCHighPassFilter::setSampleRate (double rate)
{
    sampleRate = rate;
    updateCoefficient();
}

void RCHighPassFilter::setCutoffFrequency (double cutoff)
{
    cutoffFrequency = cutoff;
    updateCoefficient();
}

void RCHighPassFilter::setState (double input, double output, bool alsoInitial)
{
    previousInput = input;
    previousOutput = output;
    if (alsoInitial)
    {
        initialPreviousInput = input;
        initialPreviousOutput = output;
    }
}

void RCHighPassFilter::storeState()
{
    initialPreviousInput = previousInput;
    initialPreviousOutput = previousOutput;
}

void RCHighPassFilter::restoreState()
{
    previousInput = initialPreviousInput;
    previousOutput = initialPreviousOutput;
}

void RCHighPassFilter::updateCoefficient()
{
    // r is the RC time constant counted in samples. A cutoff of 20 at a rate of 48000 gives r of
    // about 382 and a coefficient of about 0.9974.
    const double r = (1.0 / (cutoffFrequency * twoPi)) * sampleRate;
    coefficient = r / (1.0 + r);
}

} // namespace Ferrox
