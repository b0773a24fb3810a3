#pragma once

#include "core/HeapBlock.h"
#include "core/Result.h"
#include "core/String.h"

#include <atomic>
#include <cstdint>

namespace Ferrox
{

/** Marks the classes of the audio component family. */
class AudioComponent
{
};

namespace ChannelMode
{
enum Value : int
{
    Mono = 0,           // one input to one output
    MonoToDualMono = 1, // one input, two outputs with the same processed signal
    MonoToStereo = 2,   // one input, two outputs that may differ
    Stereo = 3,         // two inputs, two outputs; the channels may interact
    DualMono = 4        // two inputs, two outputs, each channel on its own
};
}

namespace ProcessingState
{
enum Value : int
{
    Active = 10,   // the processor's own routines run
    Bypassed = 11, // input copied to output
    Silenced = 12, // outputs zeroed, nothing processed
    WarmUp = 13,   // processed but zeroed for a while, then the target state
    Tail = 14      // dry input plus the response to silence for a while, then the target state
};
}

/** Per-input-channel values that containers store and forward. */
struct InputChannelInfo
{
    std::uint64_t value = 0;
    std::int32_t index = -1;
    float level = -1.0f;
    bool flag = false;
};

/** The base of every DSP block.

    A block is driven through per-instance tables of routine pointers, one
    table per sample type: one entry takes arrays of channels, the others
    serve one channel mode each, Mono to DualMono. State and channel-mode
    changes rewrite the tables once, so a block runs one indirect call
    without testing either.
    Every entry is a single atomic pointer: the message thread may change
    states and modes while the audio thread processes, and a block in flight
    runs either the old or the new routine. */
class AudioProcessor : public AudioComponent
{
public:
    AudioProcessor (int numInputChannels, int numOutputChannels, float sampleRate);
    virtual ~AudioProcessor();

    AudioProcessor (const AudioProcessor&) = delete;
    AudioProcessor& operator= (const AudioProcessor&) = delete;

    //==========================================================================
    // Set-up, between blocks.

    virtual void setSampleRate (float newSampleRate);
    virtual void setBlockSize (int newBlockSize);
    virtual void reset();
    virtual void copyStateFrom (const AudioProcessor& other);
    virtual void copyStateForCrossfade (const AudioProcessor& other);
    /** Whether blocks are rendered offline, at any speed: a processor that
        has work done on another thread may then wait for it, so that every
        render is the same. Any thread; the base does nothing. */
    virtual void setOffline (bool offline) noexcept;
    /** Whoever runs the processor (the audio thread, or a thread that holds
        it while it rests): a container ran a block without it, which is not
        heard. It takes what was asked of it since, at once and without
        fades, so that it is ready when it runs again (the container resets
        it first, or just before). The base does nothing. */
    virtual void skipBlock();

    virtual Result canSetSampleRate (float newSampleRate);
    virtual Result canSetBlockSize (int newBlockSize);

    void setNumInputChannels (int count);
    void setNumOutputChannels (int count);
    void setChannelMode (ChannelMode::Value mode);
    void setTempo (float bpm);
    void setSyncValue (std::uint64_t value);
    void setInputChannelInfo (int index, const InputChannelInfo& info);
    void setSelectedInputChannel (int channel);
    void setSelectedOutputChannel (int channel);

    //==========================================================================
    // States.

    void setBypassState (ProcessingState::Value state, bool immediate);
    void setProcessingState (ProcessingState::Value state);
    void setTailTransition (float milliseconds, ProcessingState::Value targetState, bool restart);

    //==========================================================================
    // Processing entries. Containers call their children through these, so
    // that each child honours its own state. Code that picks the entry by a
    // channel mode calls ProcessorDispatch::run.

    virtual void dispatchChannelsDouble (
        const double* const* inputs, double* const* outputs, int numInputs, int numOutputs, int numSamples);
    virtual void dispatchChannelsFloat (
        const float* const* inputs, float* const* outputs, int numInputs, int numOutputs, int numSamples);

    virtual void dispatchMode0Double (const double* input, double* output, int numSamples);
    virtual void dispatchMode0Float (const float* input, float* output, int numSamples);
    virtual void dispatchMode1Double (const double* input, double* output1, double* output2, int numSamples);
    virtual void dispatchMode1Float (const float* input, float* output1, float* output2, int numSamples);
    virtual void dispatchMode2Double (const double* input, double* output1, double* output2, int numSamples);
    virtual void dispatchMode2Float (const float* input, float* output1, float* output2, int numSamples);
    virtual void dispatchMode3Double (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples);
    virtual void dispatchMode3Float (
        const float* input1, const float* input2, float* output1, float* output2, int numSamples);
    virtual void dispatchMode4Double (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples);
    virtual void dispatchMode4Float (
        const float* input1, const float* input2, float* output1, float* output2, int numSamples);

    virtual bool supportsChannelMode (ChannelMode::Value mode);

    /** The bypassed latency when either state is Bypassed, else the active one. */
    virtual float getLatency();

    /** Whether a step of the block's preparation failed for want of memory
        (its sample rate, block size, channels or what it plays): it then
        passes its input through, as if bypassed, until that step succeeds. */
    bool isUnprepared() const noexcept { return failedPreparations.load (std::memory_order_acquire) != 0; }

    virtual const InputChannelInfo& getInputChannelInfo (int index);

    //==========================================================================
    // Process operations: what a block computes in the active state. In-place
    // calls (an output equal to an input) are allowed.

    virtual void processMono (const double* input, double* output, int numSamples);
    virtual void processMono (const float* input, float* output, int numSamples);
    virtual void processMonoToStereo (const double* input, double* output1, double* output2, int numSamples);
    virtual void processMonoToStereo (const float* input, float* output1, float* output2, int numSamples);
    virtual void processMonoToDualMono (const double* input, double* output1, double* output2, int numSamples);
    virtual void processMonoToDualMono (const float* input, float* output1, float* output2, int numSamples);
    virtual void processStereo (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples);
    virtual void processStereo (
        const float* input1, const float* input2, float* output1, float* output2, int numSamples);
    virtual void processDualMono (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples);
    virtual void processDualMono (
        const float* input1, const float* input2, float* output1, float* output2, int numSamples);

    //==========================================================================
    float getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    ProcessingState::Value getBypassState() const noexcept { return bypassState.load (std::memory_order_acquire); }
    ProcessingState::Value getProcessingState() const noexcept
    {
        return processingState.load (std::memory_order_acquire);
    }
    /** The bypass state when it is not Active, else the processing state. */
    ProcessingState::Value getEffectiveState() const noexcept;
    ChannelMode::Value getChannelMode() const noexcept { return channelMode.load (std::memory_order_acquire); }
    int getNumInputChannels() const noexcept { return numInputChannels; }
    int getNumOutputChannels() const noexcept { return numOutputChannels; }
    float getTempo() const noexcept { return tempo.load (std::memory_order_relaxed); }
    std::uint64_t getSyncValue() const noexcept { return syncValue.load (std::memory_order_relaxed); }
    int getTransitionPosition() const noexcept { return transitionPosition.load (std::memory_order_relaxed); }
    ProcessingState::Value getTransitionTarget() const noexcept
    {
        return transitionTarget.load (std::memory_order_relaxed);
    }
    int getTransitionLength() const noexcept { return transitionLength.load (std::memory_order_relaxed); }
    int getSelectedInputChannel() const noexcept { return selectedInputChannel; }
    int getSelectedOutputChannel() const noexcept { return selectedOutputChannel; }

protected:
    enum PreparationStep : unsigned
    {
        sampleRatePreparation = 1,
        blockSizePreparation = 2,
        inputChannelsPreparation = 4,
        contentPreparation = 8, // what the block plays, prepared by the block itself
        outputChannelsPreparation = 16
    };

    /** Any thread: records whether a preparation step failed. The first
        failure while none was recorded logs one line. The set-up entries
        record theirs themselves (a hook that throws fails its step). */
    void setPreparationFailed (PreparationStep step, bool failed) noexcept;
    bool hasPreparationFailed (PreparationStep step) const noexcept
    {
        return (failedPreparations.load (std::memory_order_acquire) & step) != 0;
    }
    /** The name a failure is logged under. */
    virtual String describeForLog() const;

    //==========================================================================
    // Hooks, empty in the base unless noted.

    virtual void sampleRateChanged (float oldSampleRate, float newSampleRate);
    /** Runs when a new sample rate is stored; the base calls prepare(). */
    virtual void applySampleRate (float newSampleRate);
    /** The sample-rate hook most blocks override. */
    virtual void prepare (float newSampleRate);
    virtual void blockSizeChanged (int oldBlockSize, int newBlockSize);
    /** Runs when a new block size is stored; the base calls blockSizeApplied(). */
    virtual void applyBlockSize (int newBlockSize);
    virtual void blockSizeApplied (int newBlockSize);
    virtual void resetState();
    virtual void doCopyStateFrom (const AudioProcessor& other);
    /** The base calls doCopyStateFrom(). */
    virtual void doCopyStateForCrossfade (const AudioProcessor& other);

    virtual float getActiveLatency();
    virtual float getBypassedLatency();

    virtual void tempoChanged (float bpm);
    virtual void syncValueChanged (std::uint64_t value);
    virtual void bypassStateChanging (ProcessingState::Value newState, bool immediate);
    virtual void bypassStateChanged (ProcessingState::Value newState);
    virtual void processingStateChanging (ProcessingState::Value newState);
    virtual void processingStateChanged (ProcessingState::Value newState);
    virtual void channelModeApplied (ChannelMode::Value mode);
    virtual void numInputChannelsChanged (int count);
    virtual void numOutputChannelsChanged (int count);
    virtual void inputChannelInfoChanged (int index, const InputChannelInfo& info);

    //==========================================================================
    // The routines installed for the states other than Active.

    virtual void silenceMono (const double* input, double* output, int numSamples);
    virtual void silenceMono (const float* input, float* output, int numSamples);
    virtual void silenceMonoToDualMono (const double* input, double* output1, double* output2, int numSamples);
    virtual void silenceMonoToDualMono (const float* input, float* output1, float* output2, int numSamples);
    virtual void silenceMonoToStereo (const double* input, double* output1, double* output2, int numSamples);
    virtual void silenceMonoToStereo (const float* input, float* output1, float* output2, int numSamples);
    virtual void silenceStereo (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples);
    virtual void silenceStereo (
        const float* input1, const float* input2, float* output1, float* output2, int numSamples);
    virtual void silenceDualMono (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples);
    virtual void silenceDualMono (
        const float* input1, const float* input2, float* output1, float* output2, int numSamples);

    virtual void warmUpMono (const double* input, double* output, int numSamples);
    virtual void warmUpMono (const float* input, float* output, int numSamples);
    virtual void warmUpMonoToDualMono (const double* input, double* output1, double* output2, int numSamples);
    virtual void warmUpMonoToDualMono (const float* input, float* output1, float* output2, int numSamples);
    virtual void warmUpMonoToStereo (const double* input, double* output1, double* output2, int numSamples);
    virtual void warmUpMonoToStereo (const float* input, float* output1, float* output2, int numSamples);
    virtual void warmUpStereo (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples);
    virtual void warmUpStereo (
        const float* input1, const float* input2, float* output1, float* output2, int numSamples);
    virtual void warmUpDualMono (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples);
    virtual void warmUpDualMono (
        const float* input1, const float* input2, float* output1, float* output2, int numSamples);

    virtual void tailMono (const double* input, double* output, int numSamples);
    virtual void tailMono (const float* input, float* output, int numSamples);
    virtual void tailMonoToDualMono (const double* input, double* output1, double* output2, int numSamples);
    virtual void tailMonoToDualMono (const float* input, float* output1, float* output2, int numSamples);
    virtual void tailMonoToStereo (const double* input, double* output1, double* output2, int numSamples);
    virtual void tailMonoToStereo (const float* input, float* output1, float* output2, int numSamples);
    virtual void tailStereo (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples);
    virtual void tailStereo (const float* input1, const float* input2, float* output1, float* output2, int numSamples);
    virtual void tailDualMono (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples);
    virtual void tailDualMono (
        const float* input1, const float* input2, float* output1, float* output2, int numSamples);

    virtual void passThroughMono (const double* input, double* output, int numSamples);
    virtual void passThroughMono (const float* input, float* output, int numSamples);
    virtual void passThroughMonoToDualMono (const double* input, double* output1, double* output2, int numSamples);
    virtual void passThroughMonoToDualMono (const float* input, float* output1, float* output2, int numSamples);
    virtual void passThroughMonoToStereo (const double* input, double* output1, double* output2, int numSamples);
    virtual void passThroughMonoToStereo (const float* input, float* output1, float* output2, int numSamples);
    virtual void passThroughStereo (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples);
    virtual void passThroughStereo (
        const float* input1, const float* input2, float* output1, float* output2, int numSamples);
    virtual void passThroughDualMono (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples);
    virtual void passThroughDualMono (
        const float* input1, const float* input2, float* output1, float* output2, int numSamples);

    /** Counts the samples of a warm-up or tail and ends it at its length. */
    void advanceTransition (int numSamples);

    /** Reselects every routine from the present states and channel mode. */
    void updateProcessRoutines();

private:
    struct Routines;
    template <typename T> struct Table;

    void selectRoutines();
    void installModeAdapters (ChannelMode::Value mode);
    void noteStateChange() noexcept;
    // The process operation, warm-up and tail of one channel mode; channels
    // the mode does not use may be null.
    template <ChannelMode::Value Mode, typename T>
    void processInMode (const T* in1, const T* in2, T* out1, T* out2, int numSamples);
    template <ChannelMode::Value Mode, typename T>
    void warmUpInMode (const T* in1, const T* in2, T* out1, T* out2, int numSamples);
    template <ChannelMode::Value Mode, typename T>
    void tailInMode (const T* in1, const T* in2, T* out1, T* out2, int numSamples);

    // Function pointers keep each table entry one pointer-sized atomic value.
    template <typename T> struct Table
    {
        using Channels = void (*) (AudioProcessor&, const T* const*, T* const*, int, int, int);
        using Mono = void (*) (AudioProcessor&, const T*, T*, int);
        using Split = void (*) (AudioProcessor&, const T*, T*, T*, int);
        using Pair = void (*) (AudioProcessor&, const T*, const T*, T*, T*, int);

        std::atomic<Channels> channels { nullptr };
        std::atomic<Mono> mode0 { nullptr };
        std::atomic<Split> mode1 { nullptr };
        std::atomic<Split> mode2 { nullptr };
        std::atomic<Pair> mode3 { nullptr };
        std::atomic<Pair> mode4 { nullptr };
    };

    float sampleRate;
    int blockSize = 0;
    Table<float> floatRoutines;
    Table<double> doubleRoutines;
    std::atomic<ProcessingState::Value> bypassState { ProcessingState::Active };
    std::atomic<ProcessingState::Value> processingState { ProcessingState::Active };
    std::atomic<ChannelMode::Value> channelMode { ChannelMode::Mono };
    int numInputChannels;
    int numOutputChannels;
    std::atomic<float> tempo { 120.0f };
    std::atomic<int> transitionPosition { 0 };
    std::atomic<ProcessingState::Value> transitionTarget { ProcessingState::Active };
    std::atomic<int> transitionLength;
    float transitionRate;
    int selectedInputChannel = 0;
    int selectedOutputChannel = 0;
    std::atomic<std::uint64_t> syncValue { 0 };
    HeapBlock<InputChannelInfo> inputChannelInfos;
    std::atomic<unsigned> failedPreparations { 0 };

    /** Runs a step's hooks; what they throw fails the step, else it succeeds. */
    template <typename Hooks> void runPreparation (PreparationStep step, Hooks&& hooks);

    // Bumped after every store of a state or the mode; a routine selection
    // that overlapped a change runs again, so the audio thread ending a
    // transition and the message thread changing a state leave the tables
    // matching the final states.
    std::atomic<std::uint32_t> stateSequence { 0 };
};

} // namespace Ferrox
