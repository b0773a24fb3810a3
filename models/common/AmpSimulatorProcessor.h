#pragma once

#include "core/String.h"
#include "dsp/toolkit/SpeakerLoad.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"

#include <atomic>

namespace Ferrox
{

/** The base of the amplifier models: a preamp block and a power-amp block
    that run together (circuit mode 0), the preamp alone (1) or the power amp
    alone (2), each mode with its own output gain, and the speaker load that
    the power amp drives.

    The mode, the gains and the load are set on the message thread while the
    audio thread processes; the mode is read once per block. An amplifier is
    used one instance per channel: only the mono operation processes. */
template <typename T> class AmpSimulatorProcessor : public ProgrammableSpecializedAudioProcessor<T>
{
public:
    enum CircuitMode
    {
        fullAmp = 0,
        preampOnly = 1,
        powerAmpOnly = 2
    };

    static constexpr int numCircuitModes = 3;

    AmpSimulatorProcessor (
        const String& programName, int numParameters, int numInputChannels, int numOutputChannels, float sampleRate);
    ~AmpSimulatorProcessor() override;

    virtual int getCircuitMode() const;
    virtual double getModeGain (int mode) const;
    /** Stores the mode; callers pass 0, 1 or 2. */
    virtual void setCircuitMode (int mode);
    virtual void setModeGain (int mode, double gain);
    /** Empty here; each model takes the load into its power amp. */
    virtual void setSpeakerLoad (const SpeakerLoad& load);

    /** A plain copy here. */
    virtual void processPreamp (const T* input, T* output, int numSamples);
    /** A plain copy here. */
    virtual void processPowerAmp (const T* input, T* output, int numSamples);
    /** The preamp into the output, then the power amp in place. */
    virtual void processFullAmp (const T* input, T* output, int numSamples);

    /** The routine of the current mode, then the mode's gain. */
    void processMono (const T* input, T* output, int numSamples) override;
    using ProgrammableSpecializedAudioProcessor<T>::processMono;

    /** The mode a normalised "Circuit Mode" value selects: the integer part
        of 3 v, 3 taken as 2. */
    static int circuitModeForValue (float value) noexcept;

private:
    using Routine = void (AmpSimulatorProcessor::*) (const T*, T*, int);

    struct ModeEntry
    {
        Routine routine;
        std::atomic<double> gain;
    };

    ModeEntry modes[numCircuitModes];
    std::atomic<int> circuitMode { fullAmp };
};

extern template class AmpSimulatorProcessor<double>;

} // namespace Ferrox
