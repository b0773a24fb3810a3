/*
 * Presents two mono processors as one stereo processor. Audio enters through the process methods,
 * which hand each channel to its inner processor as a mono block; settings enter through the
 * change hooks, which forward them to left and then right. The left processor is the reference:
 * the constructor copies its parameters, metadata and states, and validation and latency are asked
 * of it alone. Mono and mono-to-dual-mono blocks run the left processor only.
 */
#pragma once

#include "framework/ProcessorDispatch.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"
#include "framework/TemporaryBufferHolder.h"

#include <algorithm>

namespace Ferrox
{

/** A stereo processor made of two mono processors of one model, one per
    channel, behind one parameter set: every change reaches both. The inner
    processors run through their own entries, so their own states apply. */
template <typename T> class SpecializedAudioProcessorStereoWrapper : public ProgrammableSpecializedAudioProcessor<T>
{
public:
    using Processor = ProgrammableSpecializedAudioProcessor<T>;

    /** Takes ownership of both processors. */
    SpecializedAudioProcessorStereoWrapper (Processor* leftProcessor, Processor* rightProcessor, bool allowMonoToStereo)
        : ProgrammableSpecializedAudioProcessor<T> (
            2, 2, leftProcessor->getSampleRate(), leftProcessor->getName(), leftProcessor->getNumParameters())
        , left (leftProcessor)
        , right (rightProcessor)
        , scratch (512)
        , monoToStereoAllowed (allowMonoToStereo)
    {
        // Both pointers are set by now, and virtual calls made in the constructor body resolve to
        // this class's hooks, so a hook triggered here can already forward to both.
        this->setBypassState (left->getBypassState(), true);
        this->setProcessingState (left->getProcessingState());
        this->setChannelMode (left->getChannelMode());

        // Parameters keep the left processor's indices, because the hooks pass an index on
        // unchanged. The right processor must therefore have the same parameter layout.
        for (int i = 0; i < left->getNumParameters(); ++i)
            this->addParameter (
                i, left->getParameter (i).name, left->getParameterDefault (i), left->getParameterRange (i));

        for (const auto& entry : left->getMetadataMap())
            this->addMetadata (entry.key, entry.value.value);

        this->applyAllValues();
    }

    ~SpecializedAudioProcessorStereoWrapper() override
    {
        // Both must be distinct objects created with new: the same pointer given twice would be
        // deleted twice. References from the getters end here too.
        delete right;
        delete left;
    }

    Processor& getLeftProcessor() const noexcept { return *left; }
    Processor& getRightProcessor() const noexcept { return *right; }
    bool isMonoToStereoAllowed() const noexcept { return monoToStereoAllowed; }

    // For a state changed directly on the left processor: the wrapper takes it over, and
    // bypassStateChanged is the route to the right one. The next two do the same for their states.
    void followInnerBypassState() { this->setBypassState (left->getBypassState(), true); }
    void followInnerProcessingState() { this->setProcessingState (left->getProcessingState()); }
    void followInnerChannelMode() { this->setChannelMode (left->getChannelMode()); }

    bool supportsChannelMode (ChannelMode::Value mode) override
    {
        // Without permission both modes that spread one input over two outputs are refused,
        // whatever the base class would answer.
        if ((mode == ChannelMode::MonoToDualMono || mode == ChannelMode::MonoToStereo) && !monoToStereoAllowed)
            return false;
        return AudioProcessor::supportsChannelMode (mode);
    }

    //==========================================================================
    void processMono (const T* input, T* output, int numSamples) override
    {
        // The right processor does not run, so its signal state stays where it was.
        runInner (*left, input, output, numSamples);
    }

    void processMonoToStereo (const T* input, T* output1, T* output2, int numSamples) override
    {
        // The right processor gets the input as it came in, even when output1
        // is the input buffer.
        const int chunk = std::max (1, scratch.getCapacity());
        T* copy = scratch.getBuffer (0);
        for (int done = 0; done < numSamples; done += chunk)
        {
            const int n = std::min (chunk, numSamples - done);
            // Copied before either processor writes, so output2 may be the input buffer as well.
            std::copy (input + done, input + done + n, copy);
            runInner (*left, input + done, output1 + done, n);
            runInner (*right, copy, output2 + done, n);
        }
    }

    void processMonoToDualMono (const T* input, T* output1, T* output2, int numSamples) override
    {
        // One run serves both channels: the finished left output is duplicated, and the right
        // processor stays idle.
        runInner (*left, input, output1, numSamples);
        std::copy (output1, output1 + numSamples, output2);
    }

    void processStereo (const T* input1, const T* input2, T* output1, T* output2, int numSamples) override
    {
        // The left channel is finished before input2 is read, so output1 must not overlap input2.
        runInner (*left, input1, output1, numSamples);
        runInner (*right, input2, output2, numSamples);
    }

    void processDualMono (const T* input1, const T* input2, T* output1, T* output2, int numSamples) override
    {
        // Each channel has its own processor and nothing is mixed between them, so both modes need
        // the same work.
        processStereo (input1, input2, output1, output2, numSamples);
    }

    using ProgrammableSpecializedAudioProcessor<T>::processMono;
    using ProgrammableSpecializedAudioProcessor<T>::processMonoToStereo;
    using ProgrammableSpecializedAudioProcessor<T>::processMonoToDualMono;
    using ProgrammableSpecializedAudioProcessor<T>::processStereo;
    using ProgrammableSpecializedAudioProcessor<T>::processDualMono;

    //==========================================================================
    // Component hooks: every change goes to both inner components.

    void parameterChanged (int index, float value) override
    {
        left->setParameterValue (index, value);
        right->setParameterValue (index, value);
    }

    void parameterDefaultChanged (int index, float value) override
    {
        left->setParameterDefault (index, value);
        right->setParameterDefault (index, value);
    }

    void parameterRangeChanged (int index, const ParameterRange& range) override
    {
        left->setParameterRange (index, range);
        right->setParameterRange (index, range);
    }

    void currentProgramStored() override
    {
        // Each inner processor stores its own program, so both must be told.
        left->storeCurrentProgram();
        right->storeCurrentProgram();
    }

    void metadataChanged (const String& key, const Variant& value) override
    {
        left->setMetadataValue (key, value);
        right->setMetadataValue (key, value);
    }

    bool validateParameterValue (int index, float value) override
    {
        // One answer is enough, since both are of one model and receive the same settings.
        return left->validateParameterValue (index, value);
    }

    Result validateMetadataValue (const String& key, const Variant& value) override
    {
        return left->validateMetadataValue (key, value);
    }

protected:
    void applySampleRate (float newSampleRate) override
    {
        left->setSampleRate (newSampleRate);
        right->setSampleRate (newSampleRate);
    }

    void applyBlockSize (int newBlockSize) override
    {
        left->setBlockSize (newBlockSize);
        right->setBlockSize (newBlockSize);
        // Only processMonoToStereo uses the scratch, so without that mode it keeps its initial
        // size.
        if (monoToStereoAllowed)
            scratch.setSize (newBlockSize);
    }

    void resetState() override
    {
        left->reset();
        right->reset();
    }

    void tempoChanged (float bpm) override
    {
        left->setTempo (bpm);
        right->setTempo (bpm);
    }

    void syncValueChanged (std::uint64_t value) override
    {
        left->setSyncValue (value);
        right->setSyncValue (value);
    }

    void bypassStateChanged (ProcessingState::Value newState) override
    {
        left->setBypassState (newState, true);
        right->setBypassState (newState, true);
    }

    void processingStateChanged (ProcessingState::Value newState) override
    {
        left->setProcessingState (newState);
        right->setProcessingState (newState);
    }

    void channelModeApplied (ChannelMode::Value mode) override
    {
        left->setChannelMode (mode);
        right->setChannelMode (mode);
    }

    // The channels run side by side, so their latencies do not add up.
    float getActiveLatency() override { return left->getLatency(); }

private:
    static void runInner (Processor& processor, const T* input, T* output, int numSamples)
    {
        // The block is dispatched as Mono even when channelModeApplied has set another mode on the
        // inner processor.
        ProcessorDispatch::run<T> (processor, ChannelMode::Mono, input, nullptr, output, nullptr, numSamples);
    }

    // Owned, set once in the constructor and used without null checks.
    Processor* left;
    Processor* right;
    // Holds the untouched input of one chunk for the right processor.
    TemporaryBufferHolder<T, 1> scratch;
    bool monoToStereoAllowed;
};

extern template class SpecializedAudioProcessorStereoWrapper<double>;

} // namespace Ferrox
