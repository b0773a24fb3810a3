/*
 * Runs two instances of a processor and turns abrupt parameter changes into crossfades between
 * them. A change to a registered parameter is parked in its record; the next block applies it to
 * the silent standby and, once that is ready, both instances render while the output fades across.
 * When the fade ends, the changed values are copied to the old active instance, the roles swap and
 * the new standby is reset. Everything else, such as unregistered parameters, ranges, sample rate
 * and tempo, goes straight to both instances so that they stay interchangeable.
 */
#include "dsp/cabinet/SpecializedAudioProcessorCrossfader.h"

#include "dsp/cabinet/CrossfadeBuffers.h"
#include "dsp/cabinet/FFTConvolver.h"
#include "framework/ProcessorDispatch.h"

#include <algorithm>

namespace Ferrox
{

// The base class is initialised before any member, so it can still read processorA; from owned on,
// both arguments are empty. As instances reads owned, owned has to be declared ahead of it.
SpecializedAudioProcessorCrossfader::SpecializedAudioProcessorCrossfader (
    std::unique_ptr<Processor> processorA, std::unique_ptr<Processor> processorB, float fadeMs, int shape)
    : Processor (processorA->getNumInputChannels(), processorA->getNumOutputChannels(), processorA->getSampleRate(),
        processorA->getName(), processorA->getNumParameters())
    , owned { std::move (processorA), std::move (processorB) }
    , instances { owned[0].get(), owned[1].get() }
    , fadeShape (shape)
{
    Processor* active = instances[0];
    records.reserve (16);
    fadeLength = fadeLengthInSamples (fadeMs, active->getSampleRate());

    setBypassState (active->getBypassState(), true);
    setProcessingState (active->getProcessingState());
    setChannelMode (active->getChannelMode());

    // Parameters are mirrored under the same indices, because every later call forwards an index
    // unchanged to both instances.
    for (int i = 0; i < active->getNumParameters(); ++i)
        addParameter (i, active->getParameter (i).name, active->getParameterDefault (i), active->getParameterRange (i));
    for (const auto& entry : active->getMetadataMap())
        addMetadata (entry.key, entry.value.value);

    applyAllValues();
}

SpecializedAudioProcessorCrossfader::~SpecializedAudioProcessorCrossfader()
{
    owned[1].reset();
    owned[0].reset();
}

// From here on, changes of this parameter are crossfaded instead of applied at once; registering
// an index twice has no effect. The list is walked without a lock while blocks are processed, so
// it must not grow at the same time.
void SpecializedAudioProcessorCrossfader::registerChange (int index)
{
    if (findRecord (index) == nullptr)
        records.push_back (std::make_unique<Record> (index));
}

SpecializedAudioProcessorCrossfader::Record* SpecializedAudioProcessorCrossfader::findRecord (int index) const noexcept
{
    for (const auto& record : records)
        if (record->index == index)
            return record.get();
    return nullptr;
}

//==============================================================================
bool SpecializedAudioProcessorCrossfader::validateParameterValue (int index, float value)
{
    // One instance answers for both, which relies on the two accepting the same values.
    return instances[0]->validateParameterValue (index, value);
}

Result SpecializedAudioProcessorCrossfader::validateMetadataValue (const String& key, const Variant& value)
{
    return instances[0]->validateMetadataValue (key, value);
}

void SpecializedAudioProcessorCrossfader::parameterChanged (int index, float value)
{
    if (auto* record = findRecord (index))
    {
        record->change.getSpare() = { index, value };
        record->change.publish();
        return;
    }
    // Without a record the value reaches both instances immediately, so no fade covers the step.
    instances[0]->setParameterValue (index, value);
    instances[1]->setParameterValue (index, value);
}

void SpecializedAudioProcessorCrossfader::parameterDefaultChanged (int index, float value)
{
    instances[0]->setParameterDefault (index, value);
    instances[1]->setParameterDefault (index, value);
}

void SpecializedAudioProcessorCrossfader::parameterRangeChanged (int index, const ParameterRange& range)
{
    instances[0]->setParameterRange (index, range);
    instances[1]->setParameterRange (index, range);
}

void SpecializedAudioProcessorCrossfader::currentProgramStored()
{
    instances[0]->storeCurrentProgram();
    instances[1]->storeCurrentProgram();
}

void SpecializedAudioProcessorCrossfader::metadataChanged (const String& key, const Variant& value)
{
    (void) instances[0]->setMetadataValue (key, value);
    (void) instances[1]->setMetadataValue (key, value);
}

bool SpecializedAudioProcessorCrossfader::supportsChannelMode (ChannelMode::Value mode)
{
    return instances[0]->supportsChannelMode (mode);
}

bool SpecializedAudioProcessorCrossfader::isStandbyReady (Processor&)
{
    return true;
}

void SpecializedAudioProcessorCrossfader::fadeCompleted() { }

// Affects only the change now waiting: a fade already running keeps its length, and finishFade
// clears both settings. The length is at least 1 because 0 stands for "use the normal length".
// With fromSilence the output is silent until the fade starts, and the standby then fades in from
// silence.
void SpecializedAudioProcessorCrossfader::shortenWaitingFade (int lengthInSamples, bool fromSilence) noexcept
{
    if (!waiting)
        return;
    shortFadeLength = std::max (1, lengthInSamples);
    silentActive = fromSilence;
}

//==============================================================================
void SpecializedAudioProcessorCrossfader::prepare (float newSampleRate)
{
    // The length is kept in samples, so it is turned into milliseconds with the old rate, which
    // must be read before the instances get the new one. For example, 480 samples at 48000 Hz are
    // 10 ms, or about 960 samples at 96000 Hz.
    const float ms = std::max (0.0f, static_cast<float> (fadeLength) / instances[0]->getSampleRate() * 1000.0f);
    fadeLength = fadeLengthInSamples (ms, newSampleRate);
    fadePosition = 0;
    instances[0]->setSampleRate (newSampleRate);
    instances[1]->setSampleRate (newSampleRate);
}

void SpecializedAudioProcessorCrossfader::blockSizeApplied (int newBlockSize)
{
    instances[0]->setBlockSize (newBlockSize);
    instances[1]->setBlockSize (newBlockSize);
    // The work buffers take the standby's output during a fade, so run must not be given more
    // samples than this capacity. They only ever grow.
    const auto capacity = static_cast<std::size_t> (nextPowerOfTwo (newBlockSize));
    for (auto& buffer : work)
        if (buffer.getSize() < capacity)
            buffer.allocate (capacity);
}

void SpecializedAudioProcessorCrossfader::resetState()
{
    instances[0]->reset();
    instances[1]->reset();
    // The fading and waiting flags stay as they are: a fade under way begins again at position 0.
    fadePosition = 0;
    shortFadeLength = 0;
    silentActive = false;
}

void SpecializedAudioProcessorCrossfader::tempoChanged (float bpm)
{
    instances[0]->setTempo (bpm);
    instances[1]->setTempo (bpm);
}

void SpecializedAudioProcessorCrossfader::bypassStateChanged (ProcessingState::Value newState)
{
    instances[0]->setBypassState (newState, true);
    instances[1]->setBypassState (newState, true);
}

void SpecializedAudioProcessorCrossfader::processingStateChanged (ProcessingState::Value newState)
{
    instances[0]->setProcessingState (newState);
    instances[1]->setProcessingState (newState);
}

void SpecializedAudioProcessorCrossfader::channelModeApplied (ChannelMode::Value mode)
{
    instances[0]->setChannelMode (mode);
    instances[1]->setChannelMode (mode);
}

//==============================================================================
void SpecializedAudioProcessorCrossfader::takeChanges()
{
    Processor* active = &getActive();
    Processor* standby = &getStandby();
    bool changed = false;
    for (const auto& record : records)
    {
        if (!record->change.take())
            continue;
        const ParameterChange& c = record->change.getCurrent();
        if (c.value == active->getParameterValue (c.index) && c.value == standby->getParameterValue (c.index))
            continue;
        standby->setParameterValue (c.index, c.value);
        // Only a difference from what is being heard calls for a fade. If the active instance
        // holds 0.5, the standby 0.7 and the new value is 0.5, the standby is set back and no fade
        // is asked for here.
        if (c.value != active->getParameterValue (c.index))
            changed = true;
    }
    if (changed || fadeRequested)
    {
        waiting = true;
        fadeRequested = false;
    }
}

void SpecializedAudioProcessorCrossfader::finishFade()
{
    Processor* active = &getActive();
    Processor* standby = &getStandby();
    // Without this copy the outgoing instance would keep its old values, and a later fade for
    // another parameter would bring them back.
    for (const auto& record : records)
    {
        const float wanted = standby->getParameterValue (record->index);
        if (active->getParameterValue (record->index) != wanted)
            active->setParameterValue (record->index, wanted);
    }
    activeIndex = 1 - activeIndex;
    active->reset(); // the new standby
    fading = false;
    fadePosition = 0;
    shortFadeLength = 0;
    silentActive = false;
    fadeCompleted();
}

void SpecializedAudioProcessorCrossfader::skipBlock()
{
    takeAtOnce (false);
}

void SpecializedAudioProcessorCrossfader::startAfresh()
{
    takeAtOnce (true);
}

// Settles changes without rendering a fade: a running one is completed on the spot, and a waiting
// one swaps in directly if the standby is ready. Otherwise it stays waiting for a later block.
void SpecializedAudioProcessorCrossfader::takeAtOnce (bool evenWhileWaiting)
{
    if (fading)
        finishFade();
    if (evenWhileWaiting || !waiting)
        takeChanges();
    if (waiting && isStandbyReady (getStandby()))
    {
        waiting = false;
        finishFade();
    }
    instances[0]->skipBlock();
    instances[1]->skipBlock();
}

void SpecializedAudioProcessorCrossfader::run (
    ChannelMode::Value mode, const float* input1, const float* input2, float* output1, float* output2, int numSamples)
{
    if (!fading)
    {
        // While the standby prepares one change, newer ones wait in their
        // records (the newest wins): a standby that is asked again and again
        // would never get ready.
        if (!waiting)
            takeChanges();
        if (waiting && isStandbyReady (getStandby()))
        {
            waiting = false;
            fading = true;
            fadePosition = 0;
            runningFadeLength = shortFadeLength > 0 ? shortFadeLength : fadeLength;
            runningFadeStep = 1.0f / static_cast<float> (runningFadeLength);
        }
    }

    const bool twoOutputs = ProcessorDispatch::numOutputsOf (mode) == 2;
    const auto silenceOutputs = [&]
    {
        std::fill (output1, output1 + std::max (numSamples, 0), 0.0f);
        if (twoOutputs)
            std::fill (output2, output2 + std::max (numSamples, 0), 0.0f);
    };

    // Outside a fade only the active instance is processed, so the second one costs nothing here.
    if (!fading)
    {
        if (silentActive)
            silenceOutputs();
        else
            ProcessorDispatch::run<float> (getActive(), mode, input1, input2, output1, output2, numSamples);
        return;
    }

    // The standby renders first, into the work buffers, because the outputs may be the same memory
    // as the inputs; writing the outputs earlier would destroy the input it needs.
    float* incoming1 = work[0].get();
    float* incoming2 = twoOutputs ? work[1].get() : nullptr;
    ProcessorDispatch::run<float> (getStandby(), mode, input1, input2, incoming1, incoming2, numSamples);
    if (silentActive)
        silenceOutputs();
    else
        ProcessorDispatch::run<float> (getActive(), mode, input1, input2, output1, output2, numSamples);

    // The gain continues from where the last block stopped. With a length of 480 and blocks of
    // 128, the blocks start at 0, 0.267, 0.533 and 0.8.
    const float start = static_cast<float> (fadePosition) * runningFadeStep;
    crossfadeBuffers (output1, incoming1, numSamples, runningFadeStep, fadeShape, start);
    if (twoOutputs)
        crossfadeBuffers (output2, incoming2, numSamples, runningFadeStep, fadeShape, start);

    fadePosition += numSamples;
    // A fade ends only at a block's edge: in that example the position reaches 512 after the
    // fourth block, and the next block runs the new active instance alone.
    if (fadePosition >= runningFadeLength)
        finishFade();
}

void SpecializedAudioProcessorCrossfader::processMono (const float* input, float* output, int numSamples)
{
    run (ChannelMode::Mono, input, nullptr, output, nullptr, numSamples);
}

void SpecializedAudioProcessorCrossfader::processMonoToDualMono (
    const float* input, float* output1, float* output2, int numSamples)
{
    run (ChannelMode::MonoToDualMono, input, nullptr, output1, output2, numSamples);
}

void SpecializedAudioProcessorCrossfader::processMonoToStereo (
    const float* input, float* output1, float* output2, int numSamples)
{
    run (ChannelMode::MonoToStereo, input, nullptr, output1, output2, numSamples);
}

void SpecializedAudioProcessorCrossfader::processStereo (
    const float* input1, const float* input2, float* output1, float* output2, int numSamples)
{
    run (ChannelMode::Stereo, input1, input2, output1, output2, numSamples);
}

void SpecializedAudioProcessorCrossfader::processDualMono (
    const float* input1, const float* input2, float* output1, float* output2, int numSamples)
{
    run (ChannelMode::DualMono, input1, input2, output1, output2, numSamples);
}

} // namespace Ferrox
