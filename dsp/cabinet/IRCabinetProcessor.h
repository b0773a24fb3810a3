#pragma once

#include "core/ConcurrentObject.h"
#include "dsp/cabinet/DelayMixer.h"
#include "dsp/cabinet/FFTConvolver.h"
#include "dsp/cabinet/ObjectHandOver.h"
#include "dsp/cabinet/ProcessorCrossfader.h"
#include "dsp/cabinet/SpeakerResonanceFilter.h"
#include "dsp/cabinet/VicanekFilter.h"
#include "dsp/toolkit/filters/FilterFactorizerWrapper.h"
#include "dsp/utilities/AlignedBuffer.h"
#include "framework/SpecializedAudioProcessor.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Ferrox
{

/** One channel of a speaker cabinet: the speaker resonance mixed in, a
    switchable delay with crossfaded length changes, an input gain carrying
    the polarity, the convolution with the current impulse response, a
    high-pass and a low-pass section and an output gain.

    Threads: the setters take no lock and may run on any thread, the audio
    thread included; the audio thread applies them at the start of its next
    block, redesigning the two sections into a local record that it installs
    whole. setImpulseResponse runs on any thread but the audio thread. A new impulse response is built into a fresh
   convolver by the writer and switched in at a block boundary, or crossfaded in when a convolver fade time is set. */
template <typename T, int Variant> class IRCabinetProcessor : public SpecializedAudioProcessor<T>
{
public:
    using Convolver = FFTConvolver<T, Variant>;
    using Mixer = DelayMixer<T>;
    using DelayFader = ProcessorCrossfader<Mixer, T>;
    using Section = VicanekFilter<T>;

    explicit IRCabinetProcessor (float sampleRate);
    ~IRCabinetProcessor() override;

    //==========================================================================
    // Writer side.

    /** Installs a new impulse response for the next block; trailing samples
        below 1e-6 are dropped (never below 64). The tag travels with it. */
    void setImpulseResponse (const T* samples, int length, std::uint64_t tag = 0);

    /** Installs the 64-sample unit impulse. */
    void loadDefaultImpulseResponse (std::uint64_t tag = 0);

    /** 0 ms switches the delay off at once (its length stays); any other
        value switches it on at once and fades to the new length over 10 ms. */
    void setDelay (float milliseconds);

    /** Input gain 10^(dB / 20), negative while the polarity is inverted. */
    void setInputLevel (float decibels);
    void setPhaseInverted (bool inverted);
    void setResonance (float amount);
    void setHighPassFrequency (float hertz);
    void disableHighPass();
    void setLowPassFrequency (float hertz);
    void disableLowPass();
    void setOutputGain (float gain);

    /** New impulse responses fade in over this time (0: switched at a block
        boundary). Set-up only. */
    void setConvolverFadeTime (float milliseconds);

    /** Set-up only: replaces the per-sample routine of both delay mixers (and
        its block form, which must give the same results). */
    void setDelaySampleRoutine (
        typename Mixer::SampleRoutine routine, typename Mixer::BlockRoutine blockRoutine = nullptr);

    /** Set-up only: delay changes take effect at once, without a fade. */
    void setDelayCrossfadeEnabled (bool enabled);

    //==========================================================================
    // Audio thread (or whoever processes).

    /** Takes a delivered impulse response now, without a fade; true when one was taken. */
    bool adoptPendingImpulseResponse() noexcept;

    /** Not heard: a new response and a new delay are taken, and their fades
        end, at once. */
    void skipBlock() override;

    /** The tag of the impulse response in use. */
    std::uint64_t getActiveTag() const noexcept { return active->tag; }
    const Convolver& getActiveConvolver() const noexcept { return active->convolver; }

    //==========================================================================
    float getInputGain() const noexcept;
    float getResonanceMix() const noexcept { return resonanceMix.load (std::memory_order_relaxed); }
    float getOutputGain() const noexcept { return outputGain.load (std::memory_order_relaxed); }
    bool isPhaseInverted() const noexcept { return phaseInverted.load (std::memory_order_relaxed); }
    int getScratchCapacity() const noexcept { return static_cast<int> (scratch.getSize()); }
    DelayFader& getDelayCrossfader() noexcept { return delayCrossfader; }
    const Section& getHighPass() const noexcept { return highPass; }
    const Section& getLowPass() const noexcept { return lowPass; }
    int getResonanceCrossfadeLength() const noexcept { return resonanceFilter.getCrossfadeLength(); }

    using SpecializedAudioProcessor<T>::processMono;

protected:
    void prepare (float newSampleRate) override;
    void blockSizeApplied (int newBlockSize) override;
    void resetState() override;
    void processMono (const T* input, T* output, int numSamples) override;

private:
    struct Kernel
    {
        Kernel (const T* samples, int length, int blockSize, float threshold, std::uint64_t kernelTag)
            : convolver (samples, length, blockSize, threshold), tag (kernelTag)
        {
        }
        Convolver convolver;
        std::uint64_t tag;
    };

    using ResonanceFilter = FilterFactorizerWrapper<T, IIRFilter<T, 4, TDFII, 0>, 4>;

    void deliverKernel (const T* samples, int length, float threshold, std::uint64_t tag);
    void redesignSections() noexcept;
    void applyPendingChanges() noexcept;
    void applyDelayRequest() noexcept;
    void takeConvolver() noexcept;
    void convolve (T* output, int numSamples) noexcept;
    void giveBackWhenPossible() noexcept;
    void endConvolverFade() noexcept;

    // Audio side.
    ResonanceFilter resonanceFilter;
    std::unique_ptr<Kernel> active;
    Kernel* fadingOut = nullptr;
    Kernel* pendingReturn = nullptr;
    int convolverFadeLength = 0;
    int convolverFadePosition = 0;
    Section highPass;
    Section lowPass;
    DelayFader delayCrossfader;
    AlignedBuffer<T> scratch;
    AlignedBuffer<T> fadeScratch;
    std::uint32_t appliedDelaySequence = 0;
    std::uint32_t appliedSectionSequence = 0;

    // Shared.
    ObjectHandOver<Kernel> kernels;
    std::atomic<float> highPassFrequency { 10.0f };
    std::atomic<bool> highPassOn { true };
    std::atomic<float> lowPassFrequency { 22000.0f };
    std::atomic<bool> lowPassOn { true };
    std::atomic<std::uint32_t> sectionSequence { 0 };
    std::atomic<float> inputLevel { 1.0f };
    std::atomic<bool> phaseInverted { false };
    std::atomic<float> outputGain { 1.0f };
    std::atomic<float> resonanceMix { 0.0f };
    std::atomic<bool> delayOn { false };
    std::atomic<float> delayMilliseconds { 0.0f };
    std::atomic<std::uint32_t> delaySequence { 0 };

    // Writer side.
    std::mutex writerLock;
    std::vector<T> lastImpulseResponse;
    float lastThreshold = 0.0f;
    std::uint64_t lastTag = 0;
    int writerBlockSize = 64;
    // The last kernel was handed over whole, built for this block size.
    bool lastDelivered = false;
    int lastBlockSize = 0;
};

extern template class IRCabinetProcessor<float, 1>;

} // namespace Ferrox
