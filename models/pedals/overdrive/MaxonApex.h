#pragma once

#include "dsp/toolkit/devices/OpAmpDiodeClipper.h"
#include "dsp/toolkit/filters/FilterFactorizerWrapper.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"
#include "models/pedals/overdrive/MaxonApexInputBuffer.h"
#include "models/pedals/overdrive/MaxonApexToneLevelOutputBuffer.h"

namespace Ferrox
{

/** The overdrive pedal: input buffer, op-amp diode clipper driven by
    "Overdrive", and the tone/level network run as crossfaded sections. One
    channel in, one out. */
class MaxonApex final : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameter
    {
        status = 0,
        overdrive,
        tone,
        balance,
        numParameters
    };

    MaxonApex (const String& name, float sampleRate);

    void processMono (const double* input, double* output, int numSamples) override;
    void parameterChanged (int index, float value) override;

    /** The clipper's feedback resistance for an "Overdrive" position. */
    static double feedbackResistance (float drive) noexcept;

    const MaxonApexInputBuffer& getInputBuffer() const noexcept { return inputBuffer; }
    const OpAmpDiodeClipper& getClipper() const noexcept { return clipper; }
    const FilterFactorizerWrapper<double, MaxonApexToneLevelOutputBuffer, 5>& getToneLevel() const noexcept
    {
        return toneLevel;
    }

protected:
    void prepare (float newSampleRate) override;
    void resetState() override;

private:
    MaxonApexInputBuffer inputBuffer;
    OpAmpDiodeClipper clipper;
    FilterFactorizerWrapper<double, MaxonApexToneLevelOutputBuffer, 5> toneLevel;
};

} // namespace Ferrox
