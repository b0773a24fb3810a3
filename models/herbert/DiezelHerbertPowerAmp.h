#pragma once

#include "dsp/toolkit/SpeakerLoad.h"
#include "dsp/toolkit/devices/PushPullPentodeStages.h"
#include "dsp/toolkit/filters/FilterFactorizerWrapper.h"
#include "models/herbert/DiezelHerbertPowerAmpReactive.h"

namespace Ferrox
{

/** The power amp: the reactive load filter in front of the push-pull pentode
    stage (with the feedback loop and the master, presence and deep
    controls), the stage read from its transfer curves, and the load filter
    behind it that carries the speaker's impedance onto the output. Both
    filters run as crossfaded section cascades.

    Threads: process() and reset() on the audio thread; setParameter(),
    setSpeakerLoad() and prepare() from one control thread at a time. */
class DiezelHerbertPowerAmp
{
public:
    using LoadFilter = FilterFactorizerWrapper<double, DiezelHerbertPowerAmpReactive, 9>;

    explicit DiezelHerbertPowerAmp (float sampleRate);

    /** New rate for both filters (their crossfades keep their duration) and
        the stage. */
    void prepare (float sampleRate);
    void reset() noexcept;

    /** input and output may be the same array. */
    void process (const double* input, double* output, int count) noexcept;

    /** Power-amp control 0 to 4 ("Master Select", "Master 1", "Master 2",
        "Presence", "Deep"), to the front filter and then the back one. */
    void setParameter (int index, float value);

    /** Copies the load into both filters, recomputes them and republishes
        both coefficient sets. */
    void setSpeakerLoad (const SpeakerLoad& load);

    /** A load the filters can use: every value finite and not negative, and
        no section both without resistance and without inductance. */
    static bool isUsableLoad (const SpeakerLoad& load) noexcept;

    LoadFilter& getFrontFilter() noexcept { return frontFilter; }
    LoadFilter& getBackFilter() noexcept { return backFilter; }
    ParametricPushPullPentodeCoupledStages& getOutputStage() noexcept { return outputStage; }

    static constexpr double gridBias = -36.0;
    static constexpr double inverterGain = -1.06;
    static constexpr int outputStageVariant = 1;
    static constexpr PentodeStageCircuit outputStageCircuit { 470.0, 465.0, 2200.0, 2200.0, 2500.0, 1.0, 1e50, 1e50,
        0.0 };

private:
    ParametricPushPullPentodeCoupledStages outputStage;
    LoadFilter frontFilter;
    LoadFilter backFilter;
};

} // namespace Ferrox
