#pragma once

#include "dsp/toolkit/SpeakerLoad.h"
#include "dsp/toolkit/devices/PushPullPentodeStages.h"
#include "dsp/toolkit/filters/FilterFactorizerWrapper.h"
#include "models/jcm800/MarshallJCM800HotModV2PowerAmpReactive.h"

namespace Ferrox
{

/** The power-amp block: the drive load filter (feedback loop and presence),
    a fixed gain, the push-pull output pentodes read from their transfer
    curves, and the speaker load filter. The load filters run as crossfaded
    sections that follow presence and speaker load.

    Threads: process() and reset() on the audio thread; setPresence(),
    setSpeakerLoad() and prepare() from one control thread at a time. */
class MarshallJCM800HotModV2PowerAmp
{
public:
    using LoadFilter = FilterFactorizerWrapper<double, MarshallJCM800HotModV2PowerAmpReactive, 8>;

    explicit MarshallJCM800HotModV2PowerAmp (float sampleRate);

    void prepare (float sampleRate);
    void reset() noexcept;

    /** input and output may be the same array. */
    void process (const double* input, double* output, int count) noexcept;

    /** Normalised presence, to both load filters. */
    void setPresence (float value);

    /** Copies the load into both filters and republishes both coefficient
        sets. A load with a negative or non-finite value, or with a section
        that has neither resistance nor inductance, is refused (false) and
        the previous one stays. */
    bool setSpeakerLoad (const SpeakerLoad& load);
    static bool isUsableLoad (const SpeakerLoad& load) noexcept;

    LoadFilter& getDriveFilter() noexcept { return driveFilter; }
    LoadFilter& getSpeakerFilter() noexcept { return speakerFilter; }
    const ParametricPushPullPentodeCoupledStages& getOutputStage() const noexcept { return outputStage; }

    static constexpr double driveGain = 0.15;
    static constexpr double gridBias = -36.0;
    static constexpr double inverterGain = -1.06;
    static constexpr int outputStageVariant = 0;
    static constexpr PentodeStageCircuit outputStageCircuit { 468.0, 467.0, 5600.0, 1000.0, 2500.0, 1.0, 1e50, 1e50,
        0.0 };

private:
    static void configure (LoadFilter& filter, float sampleRate);

    ParametricPushPullPentodeCoupledStages outputStage;
    LoadFilter driveFilter;
    LoadFilter speakerFilter;
};

} // namespace Ferrox
