#pragma once

#include "dsp/utilities/Tuner.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"

#include <atomic>

namespace Ferrox
{

/** The guitar tuner: passes the signal through (or mutes it) while it
    estimates the pitch of channel 1 on the audio thread, and answers the
    editor's read-outs on the message thread. Parameters "Status", "Mute" and
    "Sensitivity" (200 ... 800, the read-out smoothing). */
class GuitarTuner : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameters
    {
        statusParameter = 0,
        muteParameter,
        sensitivityParameter,
        numParameters
    };

    struct TuningInfo
    {
        /** Within the note's band, 0 ... 1, the centre at 0.5. */
        double position = 0.0;
        /** Hz. */
        double frequency = 0.0;
        /** 0 ... 87, "A0" ... "C8". */
        int noteIndex = 0;
        /** C = 0 ... B = 11. */
        int pitchClass = 0;
    };

    GuitarTuner (const String& name, float sampleRate);
    ~GuitarTuner() override;

    void parameterChanged (int index, float value) override;

    /** The reference pitch of A, 440 Hz by default. */
    double getReferenceFrequency() const;
    void setReferenceFrequency (double reference);

    /** The position of the current frequency in its band, smoothed; every
        call advances the smoother by one step. */
    double getSmoothedDeviation();

    /** The unsmoothed read-out of the latest frame. */
    void getTuningInfo (TuningInfo& info) const;

    const Tuner<double>& getTuner() const noexcept { return tuner; }
    double getSmoothingCoefficient() const noexcept { return smoothing.load (std::memory_order_relaxed); }

    using ProgrammableSpecializedAudioProcessor<double>::processMono;
    using ProgrammableSpecializedAudioProcessor<double>::processStereo;
    using ProgrammableSpecializedAudioProcessor<double>::silenceMono;
    using ProgrammableSpecializedAudioProcessor<double>::silenceStereo;

protected:
    void prepare (float newSampleRate) override;
    void resetState() override;
    void processMono (const double* input, double* output, int numSamples) override;
    void processStereo (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples) override;
    void silenceMono (const double* input, double* output, int numSamples) override;
    void silenceStereo (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples) override;

private:
    void setSensitivity (float sensitivity);

    Tuner<double> tuner;
    /** Read-out smoothing: alpha, with 1 - alpha for the previous value. */
    std::atomic<double> smoothing { 0.0 };
    std::atomic<double> smoothedPosition { 0.0 };
    /** The rate alpha was last computed for. */
    std::atomic<float> ownSampleRate;
    static constexpr double referenceScale = 0.5;
};

} // namespace Ferrox
