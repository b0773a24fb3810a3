#pragma once

#include "core/HeapAligned.h"
#include "models/common/AmpSimulatorProcessor.h"
#include "models/jcm800/MarshallJCM800HotModV2PowerAmp.h"
#include "models/jcm800/MarshallJCM800HotModV2Preamp.h"

#include <mutex>

namespace Ferrox
{

/** The single-channel amplifier with the Hot Mod: a circuit-level preamp of
    five triode stages and a push-pull pentode power amp between two reactive
    load filters that follow the presence and the speaker load. One instance
    per channel, run at the oversampled rate of the amplifier slot.

    Threads: parameter changes and speaker loads may arrive on different
    control threads; they never update a filter at the same time (a lock that
    the audio thread never takes). The audio thread adopts whole coefficient
    sets and reads the solver's controls as relaxed atomics.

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
    std::mutex controlLock;
    MarshallJCM800HotModV2Preamp preamp;
    MarshallJCM800HotModV2PowerAmp powerAmp;
};

} // namespace Ferrox
