#pragma once

#include "dsp/toolkit/devices/DiodeModels.h"
#include "dsp/toolkit/devices/OpAmpDiodeClipper.h"
#include "dsp/toolkit/filters/FilterParameterChangeSmoother.h"
#include "dsp/toolkit/filters/RCHighPassFilter.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"
#include "models/nightmare/DriftwoodPurpleNightmareTSInputBuffer.h"
#include "models/nightmare/DriftwoodPurpleNightmareTSOutputBuffer.h"
#include "models/nightmare/DriftwoodPurpleNightmareTSToneLevelCircuit.h"

namespace Ferrox
{

/** The overdrive circuit built into the second amplifier as its boost: input
    emitter follower, DC blocker, op-amp clipper with antiparallel diodes,
    smoothed tone and level network, output emitter follower.

    Parameters: 0 "Status", 1 "Drive", 2 "Tone", 3 "Level". Any thread may set
    them while the audio thread processes: the drive reaches the clipper as
    one atomic value, tone and level as smoothing targets. */
class DriftwoodPurpleNightmareTS final : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    DriftwoodPurpleNightmareTS (const String& name, float sampleRate);
    ~DriftwoodPurpleNightmareTS() override;

    void processMono (const double* input, double* output, int numSamples) override;
    using ProgrammableSpecializedAudioProcessor<double>::processMono;

    void parameterChanged (int index, float value) override;

    /** 51 kOhm plus the tapered drive times 500 kOhm. */
    static double feedbackResistanceFor (float drive) noexcept;

    const OpAmpDiodeClipper& getClipper() const noexcept { return clipper; }
    const DriftwoodPurpleNightmareTSInputBuffer& getInputBuffer() const noexcept { return inputBuffer; }
    const DriftwoodPurpleNightmareTSOutputBuffer& getOutputBuffer() const noexcept { return outputBuffer; }
    const DriftwoodPurpleNightmareTSToneLevelCircuit& getToneLevelCircuit() const noexcept
    {
        return toneLevel.getFilter();
    }
    const FilterParameterChangeSmoother<double, DriftwoodPurpleNightmareTSToneLevelCircuit>&
    getToneLevelSmoother() const noexcept
    {
        return toneLevel;
    }

protected:
    void prepare (float sampleRate) override;
    void resetState() override;

private:
    // One build of the block per register width (the widest with fused
    // multiply-add), and their common body.
    void processNarrow (const double* input, double* output, int numSamples) noexcept;
    void processWide (const double* input, double* output, int numSamples) noexcept;
    void processFused (const double* input, double* output, int numSamples) noexcept;
    template <bool Fused> void processLanes (const double* input, double* output, int numSamples) noexcept;

public:
    /** The three solvers of the block in lanes, a pipeline step at a time
        (DriftwoodPurpleNightmareTSPipeline.h), for lane kernels that run
        the stage alongside other work. */
    template <bool Fused> struct Pipeline;
    static const ShockleyAntiparallelDiodesCurrentModel& clipperDiodes();

private:
    DriftwoodPurpleNightmareTSInputBuffer inputBuffer;
    OpAmpDiodeClipper clipper;
    FilterParameterChangeSmoother<double, DriftwoodPurpleNightmareTSToneLevelCircuit> toneLevel;
    DriftwoodPurpleNightmareTSOutputBuffer outputBuffer;
    RCHighPassFilter dcBlocker;
};

} // namespace Ferrox
