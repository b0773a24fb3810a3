#pragma once

#include "core/HeapAligned.h"
#include "models/common/AmpSimulatorProcessor.h"
#include "models/common/CoalescedChanges.h"
#include "models/jcm800/MarshallJCM800HotModV2PowerAmp.h"
#include "models/jcm800/MarshallJCM800HotModV2Preamp.h"

#include <atomic>
#include <cstdint>

namespace Ferrox
{

/** The single-channel amplifier with the Hot Mod: a circuit-level preamp of
    five triode stages and a push-pull pentode power amp between two reactive
    load filters that follow the presence and the speaker load. One instance
    per channel, run at the oversampled rate of the amplifier slot.

    Threads: parameter changes and speaker loads may arrive on any thread,
    the audio thread included, and never wait. Changes that recompute a
    section cascade (tone stack, presence, load, rate) are recorded and
    applied by one thread at a time: whichever finds the cascades free
    applies every change recorded so far, its own and the others'. The audio
    thread adopts whole coefficient sets and reads the solver's controls as
    relaxed atomics.

    Destroying an instance logs the solver's last accepted state. */
class MarshallJCM800HotModV2 final : public AmpSimulatorProcessor<double>, public HeapAlignedAVX
{
public:
    enum Parameter
    {
        status = 0,
        gain,
        bass,
        middle,
        treble,
        volume,
        presence,
        hotModGain,
        hotModDeep,
        circuitMode,
        numParameters
    };

    MarshallJCM800HotModV2 (const String& name, float sampleRate);
    ~MarshallJCM800HotModV2() override;

    void setSpeakerLoad (const SpeakerLoad& load) override;
    void processPreamp (const double* input, double* output, int numSamples) override;
    void processPowerAmp (const double* input, double* output, int numSamples) override;
    void parameterChanged (int index, float value) override;

    /** The text the destructor logs. */
    String describeSolverState() const;

    MarshallJCM800HotModV2Preamp& getPreamp() noexcept { return preamp; }
    MarshallJCM800HotModV2PowerAmp& getPowerAmp() noexcept { return powerAmp; }

    static constexpr double fullAmpGain = 0.0008;
    static constexpr double preampGain = 0.25;
    static constexpr double powerAmpGain = 0.0005;

protected:
    void prepare (float newSampleRate) override;
    void resetState() override;

private:
    enum CascadeChange : std::uint32_t
    {
        tonestackChange = 1u, // bits 0 to 3, one per tone-stack parameter
        presenceChange = 1u << 4,
        loadChange = 1u << 5,
        rateChange = 1u << 6
    };

    void requestCascadeChange (std::uint32_t change) noexcept;
    void applyCascadeChanges (std::uint32_t changes) noexcept;

    MarshallJCM800HotModV2Preamp preamp;
    MarshallJCM800HotModV2PowerAmp powerAmp;

    CoalescedChanges changes;
    std::atomic<float> tonestackValues[4] {};
    std::atomic<float> presenceValue { 0.5f };
    std::atomic<double> loadValues[SpeakerLoad::numValues] {};
    std::atomic<float> cascadeRate { 0.0f };
};

} // namespace Ferrox
