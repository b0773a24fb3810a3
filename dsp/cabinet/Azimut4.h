#pragma once

#include "dsp/cabinet/ImpulseResponseRenderer.h"
#include "dsp/cabinet/RadialIR4DCabinetProcessor.h"
#include "dsp/cabinet/SpecializedAudioProcessorCrossfader.h"
#include "dsp/cabinet/VelvetNoiseReverbProcessor.h"
#include "dsp/cabinet/VicanekFilter.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Ferrox
{

/** One loadable cabinet with a movable microphone: mono in, two outputs.
    The microphone is placed on the cabinet's grid of impulse responses
    (X, Y on the pad, Z the distance, W the angle); the result is filtered,
    delayed, levelled, panned and can get a late-reflections tail.

    The work is done by two cores behind a 200 ms crossfade: a microphone
    move (X, Y, Z, W) or a new cabinet goes to the silent core, whose impulse
    response is rebuilt on the renderer's thread; the fade starts when it is
    ready, and the newest position wins. The audio thread never rebuilds a
    response, allocates or locks.

    The first block after a reset (or the construction) takes what waits at
    once, with the responses made ahead in set-up (renderAhead), or waited
    for offline; one made later fades in over 10 ms once it is there, from
    the cabinet that played, or from silence where none did. */
class Azimut4 : public ProgrammableSpecializedAudioProcessor<float>
{
public:
    using IRHandler = RadialIR4DCabinetProcessor::IRHandler;

    enum Parameters
    {
        statusParameter = 0,
        xParameter,
        yParameter,
        zParameter,
        wParameter,
        resonanceParameter,
        highPassParameter,
        peak1StatusParameter,
        peak1FrequencyParameter,
        peak1GainParameter,
        peak1QualityParameter,
        peak2StatusParameter,
        peak2FrequencyParameter,
        peak2GainParameter,
        peak2QualityParameter,
        peak3StatusParameter,
        peak3FrequencyParameter,
        peak3GainParameter,
        peak3QualityParameter,
        lowPassParameter,
        delayParameter,
        phaseParameter,
        levelParameter,
        panningParameter,
        lateReflectionsParameter,
        numParameters
    };

    class Core;

    /** The handler must outlive the processor (cabinets live until process
        exit). Impulse responses are rebuilt on the renderer's thread, or on
        the thread that asks when the renderer is null. */
    Azimut4 (const IRHandler* handler, float sampleRate,
        ImpulseResponseRenderer* renderer = &ImpulseResponseRenderer::getShared());
    ~Azimut4() override;

    /** Message thread: the processor fades over to the new cabinet. A handler
        that cannot be played is ignored. */
    void setIRHandler (const IRHandler* handler);

    /** Any thread. While offline, the audio thread waits for a rebuilt
        response instead of playing on until it is ready: a fade then starts
        at the block that asks for it, so renders do not depend on timing. */
    void setOffline (bool offline) noexcept override;

    /** Audio thread, while not heard: a new cabinet or microphone position
        is rendered and taken without a fade. */
    void skipBlock() override;

    /** Set-up, when the processor is not heard before its next reset (no
        block runs, or the output is held silent and a reset follows): both
        cores aim at the newest cabinet and microphone position now; with
        wait, their responses are made before it returns (here, where the
        renderer has not made them), so that the first block after the reset
        plays them at once. */
    void renderAhead (bool wait);

    /** Core 0 or 1, whatever its role (for set-up and tests). */
    Core& getCore (int index) noexcept;
    SpecializedAudioProcessorCrossfader& getCrossfader() noexcept;

    void setParameterRange (int index, const ParameterRange& range) override;
    void parameterChanged (int index, float value) override;

    /** Registers the 25 parameters of the microphone-position processors. */
    static void addParameters (ProgrammableComponent& component);

    using ProgrammableSpecializedAudioProcessor<float>::processMono;
    using ProgrammableSpecializedAudioProcessor<float>::processMonoToDualMono;
    using ProgrammableSpecializedAudioProcessor<float>::processMonoToStereo;

protected:
    void prepare (float newSampleRate) override;
    void blockSizeApplied (int newBlockSize) override;
    void resetState() override;
    void processMono (const float* input, float* output, int numSamples) override;
    void processMonoToDualMono (const float* input, float* output1, float* output2, int numSamples) override;
    void processMonoToStereo (const float* input, float* output1, float* output2, int numSamples) override;

private:
    class CoreCrossfader;

    /** Audio thread: a new cabinet goes to the standby core, then fades in. */
    void followHandler() noexcept;
    /** Audio thread, before a block that is heard. The first one after a
        reset takes what waits at once, as a block left out does; a response
        not made yet then comes in with a short fade when it is, from
        silence where nothing played before. */
    void beginHeardBlock() noexcept;
    void playHeard (ChannelMode::Value mode, const float* input, float* output1, float* output2, int numSamples);

    /** A response made late fades in over this time. */
    static constexpr float lateResponseFadeMs = 10.0f;

    std::unique_ptr<CoreCrossfader> crossfader;
    std::atomic<const IRHandler*> handler;
    // Audio thread, or set-up.
    bool heardSinceReset = false; // a block was played since the last reset
    bool everHeard = false;       // a response was heard since the construction
};

/** The processor behind each side of the crossfade. */
class Azimut4::Core : public ProgrammableSpecializedAudioProcessor<float>, public ImpulseResponseRenderer::Client
{
public:
    Core (const IRHandler* handler, float sampleRate, ImpulseResponseRenderer* renderer);
    ~Core() override;

    void parameterChanged (int index, float value) override;

    /** Audio thread: the cabinet this core is to play (rebuilt when it differs). */
    void setHandlerTarget (const IRHandler* handler) noexcept;
    const IRHandler* getHandlerTarget() const noexcept { return handlerTarget.load (std::memory_order_acquire); }

    /** Audio thread: the response of the newest request is in place. */
    bool isReady() noexcept;

    /** Audio thread, offline only: waits (at most a few seconds) until the
        renderer has built the newest request; false when it has not. */
    bool waitUntilReady() noexcept;

    /** Renderer's thread, or a set-up thread that makes the response itself:
        rebuilds the response from the newest request unless it is built (and
        builds the late reflections' kernel once they are asked for). */
    void renderPending() override;

    /** Any thread: the newest request becomes this cabinet and position (X
        and Y as their normalised parameter values, Z and W 0 ... 1), as if
        its parameters had been set; rendered when it differs. */
    void aim (const IRHandler* handler, float x, float y, float z, float w) noexcept;

    /** Any thread: while offline, the late reflections wait for their kernel
        rather than pass the block until it is built. */
    void setOffline (bool isOffline) noexcept override { offline.store (isOffline, std::memory_order_relaxed); }

    void skipBlock() override { radial.skipBlock(); }

    RadialIR4DCabinetProcessor& getRadialProcessor() noexcept { return radial; }
    VelvetNoiseReverbProcessor& getLateReflections() noexcept { return lateReflections; }
    const VicanekFilter<float>& getPeak (int band) const noexcept { return peaks[band]; }
    bool isRunningPeaks() const noexcept { return peaksOn.load (std::memory_order_relaxed); }
    bool isRunningLateReflections() const noexcept { return lateOn.load (std::memory_order_relaxed); }
    float getPan() const noexcept { return pan.load (std::memory_order_relaxed); }

    using ProgrammableSpecializedAudioProcessor<float>::processMono;
    using ProgrammableSpecializedAudioProcessor<float>::processMonoToDualMono;
    using ProgrammableSpecializedAudioProcessor<float>::processMonoToStereo;

protected:
    void prepare (float newSampleRate) override;
    void blockSizeApplied (int newBlockSize) override;
    void resetState() override;
    void processMono (const float* input, float* output, int numSamples) override;
    void processMonoToDualMono (const float* input, float* output1, float* output2, int numSamples) override;
    void processMonoToStereo (const float* input, float* output1, float* output2, int numSamples) override;

private:
    struct Band
    {
        std::atomic<float> frequency;
        std::atomic<float> gain { 1.0f };
        std::atomic<float> quality { 0.70710677f };
        std::atomic<bool> on { true };
    };

    void requestRender() noexcept;
    /** The microphone point on the pad of a plain X or Y. */
    static float padPoint (int index, float plain) noexcept;
    void updatePeakStep() noexcept;
    void redesignPeaks() noexcept;
    void runSteps (float* output, int numSamples) noexcept;
    /** Audio thread: the late reflections' kernel is in place. */
    bool isLateReflectionsReady() noexcept;

    ImpulseResponseRenderer* renderer;
    RadialIR4DCabinetProcessor radial;
    VelvetNoiseReverbProcessor lateReflections;
    VicanekFilter<float> peaks[3];
    Band bands[3];
    std::atomic<std::uint32_t> peakSequence { 0 };
    std::uint32_t appliedPeakSequence = 0;
    std::atomic<bool> peaksOn { false };
    std::atomic<bool> lateOn { false };
    std::atomic<bool> offline { false };
    std::atomic<float> pan { 0.5f };

    // The newest request.
    std::atomic<float> targetX;
    std::atomic<float> targetY;
    std::atomic<float> targetZ { 0.0f };
    std::atomic<float> targetW { 0.0f };
    std::atomic<const IRHandler*> handlerTarget;
    std::atomic<std::uint64_t> requestedGeneration { 0 };
    std::atomic<std::uint64_t> failedGeneration { ~std::uint64_t (0) }; // a request that could not be rendered
    std::mutex renderMutex;               // one render at a time: the renderer's thread and set-up
    std::uint64_t renderedGeneration = 0; // under renderMutex
};

} // namespace Ferrox
