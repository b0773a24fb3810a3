#pragma once

namespace Ferrox
{

/** First-order RC high-pass (backward difference), used as a DC blocker after
    a node that carries a large operating voltage. Its state can be preset to
    that operating point so that the first output after a reset is not a step. */
class RCHighPassFilter
{
public:
    RCHighPassFilter (double cutoffFrequency, double sampleRate);

    void setSampleRate (double sampleRate);
    void setCutoffFrequency (double cutoffFrequency);

    /** Sets the previous input and output; with alsoInitial, also the values
        that restoreState() puts back. */
    void setState (double previousInput, double previousOutput, bool alsoInitial);
    void storeState();
    void restoreState();

    double processSample (double x) noexcept
    {
        const double y = (x - previousInput + previousOutput) * coefficient;
        previousOutput = y;
        previousInput = x;
        return y;
    }

    double getCoefficient() const noexcept { return coefficient; }
    double getCutoffFrequency() const noexcept { return cutoffFrequency; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getPreviousInput() const noexcept { return previousInput; }
    double getPreviousOutput() const noexcept { return previousOutput; }
    double getInitialPreviousInput() const noexcept { return initialPreviousInput; }
    double getInitialPreviousOutput() const noexcept { return initialPreviousOutput; }

private:
    void updateCoefficient();

    double coefficient = 0.0;
    double cutoffFrequency;
    double sampleRate;
    double previousInput = 0.0;
    double previousOutput = 0.0;
    double initialPreviousInput = 0.0;
    double initialPreviousOutput = 0.0;
};

} // namespace Ferrox
