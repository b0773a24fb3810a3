#pragma once

#include "core/ConcurrentObject.h"
#include "dsp/utilities/AlignedBuffer.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"

#include <memory>
#include <vector>

namespace Ferrox
{

/** Two instances of one processor behind a fade: the active one is heard; a
    change of a registered parameter goes to the standby one, and the output
    fades over to it and the two swap. Other parameters reach both at once.

    Registered changes come from any thread into their change record (newest
    value wins) and are applied on the audio thread at a block start; those
    arriving during a fade wait for its end. A fade starts only once the
    standby instance reports itself ready (a standby that builds something
    elsewhere may take a few blocks); changes arriving meanwhile wait, like
    those arriving during a fade. */
class SpecializedAudioProcessorCrossfader : public ProgrammableSpecializedAudioProcessor<float>
{
public:
    using Processor = ProgrammableSpecializedAudioProcessor<float>;

    struct ParameterChange
    {
        int index = -1;
        float value = -1.0f;
    };

    /** Takes both processors; copies A's states, parameters and metadata and
        applies them to both. */
    SpecializedAudioProcessorCrossfader (
        std::unique_ptr<Processor> processorA, std::unique_ptr<Processor> processorB, float fadeMs, int fadeShape);
    ~SpecializedAudioProcessorCrossfader() override;

    /** Set-up: changes of this parameter are crossfaded. */
    void registerChange (int index);

    /** Audio thread: fade to the standby instance once it is ready, even
        without a parameter change (the owner changed the standby itself). */
    void requestFade() noexcept { fadeRequested = true; }

    /** Audio thread: the instance heard, and the one that takes changes. */
    Processor& getActive() noexcept { return *instances[activeIndex]; }
    Processor& getStandby() noexcept { return *instances[1 - activeIndex]; }

    /** Instance 0 (A) or 1 (B), whatever their roles; for operations on both. */
    Processor& getInstance (int index) noexcept { return *instances[index]; }
    /** Audio thread, while a fade waits for its standby: that fade takes
        this many samples instead; fromSilence: until it ends, the active
        instance is not heard (the fade starts from silence). Both hold for
        that fade alone. */
    void shortenWaitingFade (int lengthInSamples, bool fromSilence) noexcept;

    bool isFading() const noexcept { return fading; }
    /** The active instance is not heard (see shortenWaitingFade). */
    bool isActiveSilent() const noexcept { return silentActive; }
    bool isWaitingForStandby() const noexcept { return waiting; }
    int getFadeLength() const noexcept { return fadeLength; }
    int getFadePosition() const noexcept { return fadePosition; }

    // Component hooks.
    bool validateParameterValue (int index, float value) override;
    Result validateMetadataValue (const String& key, const Variant& value) override;
    void parameterChanged (int index, float value) override;
    void parameterDefaultChanged (int index, float value) override;
    void parameterRangeChanged (int index, const ParameterRange& range) override;
    void currentProgramStored() override;
    void metadataChanged (const String& key, const Variant& value) override;

    bool supportsChannelMode (ChannelMode::Value mode) override;

    /** Not heard: a fade ends at once, and a ready standby takes over
        without one. */
    void skipBlock() override;

    /** Audio thread, before the first block heard after a reset: as
        skipBlock, and the changes that wait reach the standby even while it
        prepares earlier ones. */
    void startAfresh();

    using Processor::processDualMono;
    using Processor::processMono;
    using Processor::processMonoToDualMono;
    using Processor::processMonoToStereo;
    using Processor::processStereo;

protected:
    /** Audio thread: true when the standby instance can be faded in. */
    virtual bool isStandbyReady (Processor& standbyProcessor);

    /** Audio thread: a fade ended and the instances swapped. */
    virtual void fadeCompleted();

    void prepare (float newSampleRate) override;
    void blockSizeApplied (int newBlockSize) override;
    void resetState() override;
    void tempoChanged (float bpm) override;
    void bypassStateChanged (ProcessingState::Value newState) override;
    void processingStateChanged (ProcessingState::Value newState) override;
    void channelModeApplied (ChannelMode::Value mode) override;

    void processMono (const float* input, float* output, int numSamples) override;
    void processMonoToDualMono (const float* input, float* output1, float* output2, int numSamples) override;
    void processMonoToStereo (const float* input, float* output1, float* output2, int numSamples) override;
    void processStereo (
        const float* input1, const float* input2, float* output1, float* output2, int numSamples) override;
    void processDualMono (
        const float* input1, const float* input2, float* output1, float* output2, int numSamples) override;

private:
    struct Record
    {
        explicit Record (int i) : index (i), change (ParameterChange { i, -1.0f }) { }
        int index;
        ConcurrentObject<ParameterChange> change;
    };

    void run (ChannelMode::Value mode, const float* input1, const float* input2, float* output1, float* output2,
        int numSamples);
    void takeChanges();
    void finishFade();
    /** skipBlock, and with evenWhileWaiting startAfresh: a running fade
        ends, the changes reach the standby and a ready one takes over. */
    void takeAtOnce (bool evenWhileWaiting);
    Record* findRecord (int index) const noexcept;

    std::unique_ptr<Processor> owned[2];
    Processor* instances[2];
    int activeIndex = 0; // audio thread
    std::vector<std::unique_ptr<Record>> records;
    bool fading = false;
    bool waiting = false;
    bool fadeRequested = false;
    int fadeShape;
    int fadeLength = 1;
    int fadePosition = 0;
    // The fade that waits or runs, when shortened.
    int shortFadeLength = 0;
    bool silentActive = false;
    int runningFadeLength = 1;
    float runningFadeStep = 1.0f;
    AlignedBuffer<float> work[2];
};

} // namespace Ferrox
