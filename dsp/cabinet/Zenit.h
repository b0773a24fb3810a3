#pragma once

#include "core/Result.h"
#include "core/String.h"
#include "core/Variant.h"
#include "dsp/cabinet/IRCabinetDualChannelProcessor.h"
#include "dsp/cabinet/ObjectHandOver.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"
#include "framework/TemporaryBufferHolder.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Ferrox
{

/** The cabinet that plays the user's own impulse-response file: two inputs,
    two outputs. The file's path is the metadata "IRPath" followed by the
    channel number; parameter names carry the channel number too, except
    "Consolidate".

    The signal runs through a dual-channel IR cabinet (resonance, delay,
    gains, convolution, filters). "Consolidate" renders that whole chain
    into one impulse response and plays it with plain convolvers instead.

    Threads: parameters, IR loads and renders run on the thread that changes
    them (not the audio thread for IR loads and renders); everything reaches
    the audio thread through the channels' hand-overs and atomics. A new IR
    fades in over 20 ms. */
template <typename T, int NumChannels, int Variant> class Zenit : public ProgrammableSpecializedAudioProcessor<T>
{
public:
    static_assert (NumChannels == 1, "one impulse-response channel");

    /** Per-channel parameters, in registration order; "Consolidate" follows them. */
    enum ChannelParameters
    {
        statusParameter = 0,
        inputLevelParameter,
        resonanceParameter,
        highPassParameter,
        lowPassParameter,
        delayParameter,
        panningParameter,
        outputLevelParameter,
        phaseParameter,
        soloParameter,
        numChannelParameters
    };

    static constexpr int consolidateParameter = numChannelParameters * NumChannels;
    static constexpr int numParameters = consolidateParameter + 1;

    /** The largest number of frames read from an impulse-response file. */
    static constexpr int maxFrames = 20000;

    /** The longest impulse response once converted to the playing rate, in
        seconds (the frame limit and the lowest rate, 8 kHz, keep files within
        2.5 s). */
    static constexpr double maxSeconds = 10.0;

    /** The largest impulse-response file that is opened. */
    static constexpr std::int64_t maxFileSize = 256 * 1024 * 1024;

    using Chain = IRCabinetDualChannelProcessor<T, 1>;

    Zenit (const String& name, float sampleRate);
    ~Zenit() override;

    /** The IR path key of a channel: "IRPath" and the channel number. */
    static String irPathKey (int channel);

    /** The channel number of an IR path key, or -1. */
    static int irChannelFromKey (const String& key);

    Result validateMetadataValue (const String& key, const Ferrox::Variant& value) override;
    void metadataChanged (const String& key, const Ferrox::Variant& value) override;
    void parameterChanged (int index, float value) override;

    /** Reads the file's first channel (at most maxFrames frames), converts it
        to the rate, and normalises it to a sum of magnitudes of 4 with its
        first extreme positive. Empty when the file gives nothing or fails
        checkImpulseResponse; the unit impulse when all its samples are zero. */
    static std::vector<T> loadImpulseResponse (const String& path, float sampleRate);

    /** What a file's header allows, before anything is read or allocated: a
        rate of 8 kHz to 768 kHz and a response within maxSeconds at the
        playing rate. The failure names the path. */
    static Result checkImpulseResponse (const String& path, int fileRate, int frames, float sampleRate);

    Chain& getLiveChain() noexcept { return liveChain; }
    Chain& getRenderChain() noexcept { return consolidator.chain; }
    bool isConsolidated() const noexcept { return consolidated.load (std::memory_order_acquire); }
    /** Audio thread: the response a consolidated pair plays. */
    const FFTConvolver<T, 1>& getConsolidatedConvolver (int pair) const noexcept
    {
        return *consolidator.pairs[pair].active;
    }
    int getRenderCount() const noexcept { return consolidator.renders; }

    /** Not heard: a new response is taken without its fade. */
    void skipBlock() override;

    using ProgrammableSpecializedAudioProcessor<T>::processMono;
    using ProgrammableSpecializedAudioProcessor<T>::processMonoToDualMono;
    using ProgrammableSpecializedAudioProcessor<T>::processStereo;
    using ProgrammableSpecializedAudioProcessor<T>::processDualMono;

protected:
    void prepare (float newSampleRate) override;
    void blockSizeApplied (int newBlockSize) override;
    void resetState() override;
    void processMono (const T* input, T* output, int numSamples) override;
    void processMonoToDualMono (const T* input, T* output1, T* output2, int numSamples) override;
    void processStereo (const T* input1, const T* input2, T* output1, T* output2, int numSamples) override;
    void processDualMono (const T* input1, const T* input2, T* output1, T* output2, int numSamples) override;

private:
    using Convolver = FFTConvolver<T, 1>;

    /** A convolver the audio thread plays and the ones handed to it. */
    struct Pair
    {
        Pair();
        ~Pair();
        /** Audio thread. */
        void take() noexcept;
        ObjectHandOver<Convolver> handOver;
        std::unique_ptr<Convolver> active;
        Convolver* pendingReturn = nullptr;
    };

    struct Consolidator
    {
        explicit Consolidator (float sampleRate);
        /** Renders the chain's response and hands it to every pair. */
        void render();
        void setBlockSize (int n);
        void deliver (const std::vector<T>& response);

        Chain chain;
        Pair pairs[4];
        int blockSize = 64;
        std::vector<T> response;
        int renders = 0;
    };

    template <typename Operation> void forEachChannel (Operation operation);
    void updateProcessingState();
    void growScratch (int n);
    void takeConsolidated() noexcept;

    /** The consolidated convolvers or the live chain, by the processor's mode. */
    void route (ChannelMode::Value mode, const T* input1, const T* input2, T* output1, T* output2, int numSamples);
    /** Copies the inputs (they may be the outputs), then runs the chain in mode. */
    void runLive (ChannelMode::Value mode, const T* input1, const T* input2, T* output1, T* output2, int numSamples);
    void runConsolidated (
        ChannelMode::Value mode, const T* input1, const T* input2, T* output1, T* output2, int numSamples);

    Chain liveChain;
    TemporaryBufferHolder<T, 2> inputScratch { 512 };
    Consolidator consolidator;
    std::atomic<bool> consolidated { false };
    std::atomic<bool> clearConsolidatedOverlap { false };
    std::atomic<bool> status { true };
    std::atomic<bool> solo { false };
};

extern template class Zenit<float, 1, 1>;

} // namespace Ferrox
