#pragma once

#include "core/HeapAligned.h"
#include "models/common/AmpSimulatorProcessor.h"
#include "models/common/CoalescedChanges.h"
#include "models/herbert/DiezelHerbertPowerAmp.h"
#include "models/herbert/DiezelHerbertPreamp.h"

#include <atomic>
#include <cstdint>

namespace Ferrox
{

/** The three-channel tube amplifier: a preamp of three alternative triode
    circuits with their tone stacks, a waveshaper, the mid-cut and voicing
    filters, and a push-pull pentode power amp between two reactive load
    filters that follow master, presence, deep and the speaker load. One
    instance per channel, run at the oversampled rate of the amplifier slot.

    Threads: parameter changes and speaker loads may arrive on any thread,
    the audio thread included, and never wait. Circuit elements, channel,
    mode and mixes are atomics the audio thread reads at its next sample or
    block; changes that recompute a section cascade (tone stacks, mid-cut,
    power-amp controls, load, rate) are recorded and applied by one thread at
    a time, the cascades taking each new coefficient set at their next
    block. */
class DiezelHerbert final : public AmpSimulatorProcessor<double>, public HeapAlignedAVX
{
public:
    enum Parameter
    {
        status = 0,
        channel,
        ch1Volume,
        ch1Bass,
        ch1Mid,
        ch1Treble,
        ch2Gain,
        ch2Bass,
        ch2Mid,
        ch2Treble,
        ch2Volume,
        ch2Mode,
        ch3Gain,
        ch3Bass,
        ch3Mid,
        ch3Treble,
        ch3Volume,
        midCutSwitch,    // unnamed: "Parameter 17"
        midCutIntensity, // unnamed: "Parameter 18"
        midCutLevel,     // unnamed: "Parameter 19"
        masterSelect,
        master1,
        master2,
        presence,
        deep,
        circuitMode,
        numParameters
    };

    DiezelHerbert (const String& name, float sampleRate);
    ~DiezelHerbert() override;

    void setSpeakerLoad (const SpeakerLoad& load) override;
    void processPreamp (const double* input, double* output, int numSamples) override;
    void processPowerAmp (const double* input, double* output, int numSamples) override;
    void parameterChanged (int index, float value) override;

    DiezelHerbertPreamp& getPreamp() noexcept { return preamp; }
    DiezelHerbertPowerAmp& getPowerAmp() noexcept { return powerAmp; }

    /** Samples of delay at the model's rate while active. */
    static constexpr float latency = 3.0f;
    static constexpr double fullAmpGain = 0.0023;
    static constexpr double preampGain = 0.25;
    static constexpr double powerAmpGain = 0.0005;

    /** The channel-1 volume leg for a "Ch1 Volume" value: the tapered
        position of a 220 k potentiometer in parallel with 1 M, as a
        conductance. */
    static double channel1VolumeLeg (float value) noexcept;
    /** The gain legs of channels 2 and 3 for their "Gain" values. */
    static double channel2GainLeg (float value) noexcept;
    static double channel3GainLeg (float value) noexcept;

protected:
    void prepare (float newSampleRate) override;
    void resetState() override;
    float getActiveLatency() override;

private:
    // One change bit per filter control, then the load and the rate.
    static constexpr int tonestack1Bit = 0; // 3 controls
    static constexpr int tonestack2Bit = 3; // 4 controls
    static constexpr int tonestack3Bit = 7; // 4 controls
    static constexpr int midCutBit = 11;    // 3 controls
    static constexpr int powerAmpBit = 14;  // 5 controls
    static constexpr std::uint32_t loadChange = 1u << 19;
    static constexpr std::uint32_t rateChange = 1u << 20;
    static constexpr int numFilterControls = 19;

    void requestChange (std::uint32_t change) noexcept;
    void applyChanges (std::uint32_t changes) noexcept;
    void setFilterControl (int bit, float value) noexcept;

    DiezelHerbertPreamp preamp;
    DiezelHerbertPowerAmp powerAmp;

    CoalescedChanges changes;
    std::atomic<float> filterControls[numFilterControls] {};
    std::atomic<double> loadValues[SpeakerLoad::numValues] {};
    std::atomic<float> filterRate { 0.0f };
};

} // namespace Ferrox
