/*
 * Connects a host to the application: audio blocks pass through the application's processing and
 * an output fade, MIDI messages move host parameters through learnt bindings, and metadata edits
 * become undo steps. Work that the audio thread meets but may not do itself, such as changing a
 * program or timing taps, is copied into the asyncMessages ring. A message-thread timer drains
 * that ring, and in the same turn brings parameter values into the current program, completes a
 * caught MIDI learn and takes over loaded banks. Both threads reach the MIDI learn handler through
 * a snapshot built on the block counter, so each block must end by counting itself.
 */
#include "framework/juce_ext/AudioApplication.h"

#include "framework/juce_ext/AudioApplicationBankLoader.h"

#include <algorithm>

namespace Ferrox::juce_ext
{

namespace
{
const char* const productName = "Varro Mirelle - Oskel Varden";

/** Gaps between taps above this many milliseconds start a new series. */
constexpr std::int64_t longestTapGap = 3000;
} // namespace

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> AudioApplication::StandaloneBasicAudioPlayHead::getPosition() const
{
    // Only the tempo is filled in. The optional fields stay empty and the playing flag stays
    // false, so a reader must test each field before relying on it.
    PositionInfo position;
    position.setBpm (getBpm());
    return position;
}

//==============================================================================
AudioApplication::AudioApplication (const AudioApplicationDescriptor* applicationDescriptor)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , descriptor (applicationDescriptor)
    , banks (applicationDescriptor)
    , undoHandler (*this)
    , compatibilityHandler (std::make_unique<DummyProgramBackwardCompatibilityHandler>())
    , persistenceManager (std::make_unique<JSONProgramBankPersistenceManager>())
    , midiLearnHandler (blockCounter)
    , stateEncryptor (std::make_unique<DummyAudioApplicationStateEncryptor>())
    , tapSeries (3, longestTapGap)
{
    // Started in the body, once every member that the callback reaches exists. A posted tap may
    // wait about 10 ms for its turn, but this does not bend the tempo, because its time was taken
    // when it was posted.
    pendingMessagesTimer.startTimer (10);
}

AudioApplication::~AudioApplication()
{
    // Gestures are closed while the parameters still exist; the juce::AudioProcessor base destroys
    // them after this body. Ends that a state restore held back must go out now too, as no later
    // timer turn will send them.
    endHostGestures();
    sendHeldBackGestureEnds();
    pendingMessagesTimer.stopTimer();
    // The loader thread must be gone before the persistence manager and the compatibility handler
    // below are destroyed, since it may be using them.
    stopLoaderThread();

    pendingProgram.reset();
    stateEncryptor.reset();
    sessionMetadata.clear();
    midiLearnHandler.reclaimAll();
    // Publishing null retires the installed handler, so a second reclaim has to follow; the first
    // one reaches only handlers that were replaced earlier.
    midiLearnHandler.publish (nullptr);
    midiLearnHandler.reclaimAll();
    persistenceManager.reset();
    compatibilityHandler.reset();
    undoHandler.clear();
}

//==============================================================================
const juce::String AudioApplication::getName() const
{
    return productName;
}

void AudioApplication::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The fade is prepared before the hooks run, so an override of sampleRateChanged() that uses
    // it already finds it at the new rate.
    outputFade.prepare (sampleRate);
    sampleRateChanged (static_cast<float> (sampleRate));
    blockSizeChanged (maximumExpectedSamplesPerBlock);
}

void AudioApplication::releaseResources()
{
    outputFade.processingStopped();
    resourcesReleased();
}

void AudioApplication::reset()
{
    // Unlike releaseResources(), this leaves resourcesReleased() uncalled: the host may resume
    // without another prepareToPlay(), so the application has to keep what it allocated.
    outputFade.processingStopped();
}

void AudioApplication::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Flushes denormal numbers to zero until the block ends; decaying signals would otherwise
    // reach them and slow the processor down.
    const juce::ScopedNoDenormals noDenormals;
    outputFade.blockStarted();

    const int numSamples = buffer.getNumSamples();
    // Capped by the buffer's own channel count, so neither the clearing loop nor the fade reaches
    // past a buffer with fewer channels than the layout. Outputs without a matching input may hold
    // leftovers and are cleared: with one input and two outputs that is channel 1, with stereo on
    // both sides none.
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int channel = getTotalNumInputChannels(); channel < numOutputs; ++channel)
        buffer.clear (channel, 0, numSamples);

    processAudio (buffer, midiMessages);
    outputFade.process (buffer, numOutputs);

    if (auto* handler = midiLearnHandler.get())
        handler->audioBlockFinished();
    // Counted last, when nothing in this block still uses a pointer from midiLearnHandler.get().
    // Counting earlier could let the message thread reclaim a replaced handler that the block is
    // still reading.
    blockCounter.blockFinished();
}

void AudioApplication::processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) { }

void AudioApplication::getCurrentProgramStateInformation (juce::MemoryBlock& destData)
{
    // The host sees a single program, so the state of the current program is the whole state.
    getStateInformation (destData);
}

void AudioApplication::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    setStateInformation (data, sizeInBytes);
}

//==============================================================================
void AudioApplication::handleMidiLearnRequest (const MidiLearnRequest& request)
{
    if (request.scope != MidiBinding::presetScope && request.scope != MidiBinding::globalScope)
        return;
    requestMidiLearn (
        request.scope, request.target, request.minimum, request.maximum, request.data, request.tap, nullptr);
}

void AudioApplication::presetBindingsChanged (MidiLearnHandler& handler, const MidiBinding&, int)
{
    // setMidiLearnHandler() adds this object as a listener to each handler it installs. A report
    // from a handler that is no longer the installed one must not overwrite the program's
    // bindings.
    if (&handler != midiLearnHandler.get())
        return;
    if (auto* program = getCurrentProgramIfAny())
        handler.writePresetBindingsToProgram (*program);
}

void AudioApplication::globalBindingsChanged (MidiLearnHandler&, const MidiBinding&, int) { }

void AudioApplication::requestMidiLearn (std::int32_t scope, std::int32_t target, float minimum, float maximum,
    const Variant& data, bool tap, const MidiMessageDescriptor* replacedBinding)
{
    if (auto* handler = midiLearnHandler.get())
    {
        // The binding starts with noKind and number -1, because only the message caught later
        // tells which controller or program change it will answer to.
        const MidiBinding binding (scope, target, MidiBinding::noKind, -1, minimum, maximum, data, tap);
        handler->startLearning (binding, replacedBinding);
    }
}

void AudioApplication::cancelMidiLearn()
{
    if (auto* handler = midiLearnHandler.get())
        handler->stopLearning();
}

void AudioApplication::forwardMidiToLearnHandler (const juce::MidiMessage& message, bool endLearning)
{
    auto* handler = midiLearnHandler.get();
    if (handler == nullptr)
        return;

    MidiMessageDescriptor descriptorOfMessage;
    // Only controllers and program changes can be bound. Any other message, a note for example,
    // returns before completeLearning() and leaves the learning open.
    if (message.isController())
    {
        descriptorOfMessage.kind = MidiBinding::controlChange;
        descriptorOfMessage.number = static_cast<std::uint8_t> (message.getControllerNumber());
        // Scales 0 to 127 onto 0 to 1, so 127 gives exactly 1.0 and 64 about 0.504.
        descriptorOfMessage.value = static_cast<float> (message.getControllerValue()) / 127.0f;
    }
    else if (message.isProgramChange())
    {
        descriptorOfMessage.kind = MidiBinding::programChange;
        descriptorOfMessage.number = static_cast<std::uint8_t> (message.getProgramChangeNumber());
        descriptorOfMessage.value = 0.0f;
    }
    else
        return;

    descriptorOfMessage.time = message.getTimeStamp();
    // This runs on the audio thread, so the learn is only caught here; handlePendingMessages()
    // completes it on the message thread through handlePendingLearn().
    handler->completeLearning (descriptorOfMessage, endLearning);
}

//==============================================================================
void AudioApplication::handleMidiMessage (const juce::MidiMessage& message)
{
    auto* handler = midiLearnHandler.get();
    if (handler == nullptr)
        return;

    if (message.isController())
    {
        const auto number = static_cast<std::uint8_t> (message.getControllerNumber());
        if (!handler->hasCCBinding (number))
            return;

        const float d = std::clamp (static_cast<float> (message.getControllerValue()) / 127.0f, 0.0f, 1.0f);
        for (const auto& binding : handler->getCCBindings (number))
        {
            // Special actions take precedence over taps, and taps over values. An inverted range
            // runs backwards: with minimum 0.8 and maximum 0.2, d = 0 gives 0.6 * 1 + 0.2 = 0.8
            // and d = 1 gives 0.2. An upright range from 0.2 to 0.8 gives 0.35 at d = 0.25.
            if (binding.isSpecial())
                postSpecialAction (binding);
            else if (binding.tap)
                postTapTempo (binding);
            else if (binding.minimum > binding.maximum)
                setHostParameterNotifyingHost (
                    binding.target, (binding.minimum - binding.maximum) * (1.0f - d) + binding.maximum);
            else
                setHostParameterNotifyingHost (
                    binding.target, binding.minimum + (binding.maximum - binding.minimum) * d);
        }
    }
    else if (message.isProgramChange())
    {
        const auto number = static_cast<std::uint8_t> (message.getProgramChangeNumber());
        if (!handler->hasPCBinding (number))
            return;

        for (const auto& binding : handler->getPCBindings (number))
        {
            if (binding.isSpecial())
                postSpecialAction (binding);
            else if (binding.tap)
                postTapTempo (binding);
            else
            {
                // A program change carries no value, so it toggles between the ends of the range,
                // sorted first so that an inverted range works too. With ends 0 and 1, a current
                // value of 0.3 goes to 1, and the next message brings it to 0.
                const float low = std::min (binding.minimum, binding.maximum);
                const float high = std::max (binding.minimum, binding.maximum);
                const float current = getCurrentProgramValue (binding.target);
                setHostParameterNotifyingHost (binding.target, current >= high ? low : high);
            }
        }
    }
}

namespace
{
AudioApplication::AsyncMessage messageFor (std::int32_t type, const MidiBinding& binding, std::int64_t time)
{
    // Copies plain fields instead of keeping a pointer, because the binding may be gone when the
    // message thread reads the record. The binding's data stays behind, as the ring takes only
    // trivially copyable records; performSpecialAction() looks it up again.
    AudioApplication::AsyncMessage message;
    message.type = type;
    message.target = binding.target;
    message.scope = binding.scope;
    message.kind = binding.kind;
    message.number = binding.number;
    message.minimum = binding.minimum;
    message.maximum = binding.maximum;
    message.time = time;
    return message;
}
} // namespace

void AudioApplication::postSpecialAction (const MidiBinding& binding)
{
    postAsyncMessage (messageFor (AsyncMessage::specialAction, binding, getTapTime()));
}

void AudioApplication::postTapTempo (const MidiBinding& binding)
{
    postAsyncMessage (messageFor (AsyncMessage::tapTempo, binding, getTapTime()));
}

bool AudioApplication::postAsyncMessage (const AsyncMessage& message) noexcept
{
    // With 256 records waiting the message is dropped, since the audio thread must not wait.
    // postSpecialAction() and postTapTempo() ignore the result.
    return asyncMessages.push (message);
}

std::int64_t AudioApplication::getTapTime() const
{
    return TapSeries::steadyClockMilliseconds();
}

void AudioApplication::handlePendingMessages()
{
    sendHeldBackGestureEnds();
    synchroniseParameters();

    if (auto* handler = midiLearnHandler.get())
        handler->handlePendingLearn();
    // Comes after the last use of the handler fetched above, so that pointer is not held across
    // the reclaim.
    midiLearnHandler.reclaim();

    AsyncMessage message;
    while (asyncMessages.pop (message))
        handleAsyncMessage (message);

    // The thread is only asked whether it has finished, so a timer turn never waits for bank
    // files.
    if (loaderThread != nullptr && loaderThread->hasFinished())
        takeOverLoadedBanks();
}

void AudioApplication::handleAsyncMessage (const AsyncMessage& message)
{
    // Other types pass through without effect; a derived application handles its own, from
    // firstApplicationMessage on, in its override.
    if (message.type == AsyncMessage::specialAction)
        performSpecialAction (message);
    else if (message.type == AsyncMessage::tapTempo)
        performTapTempo (message);
}

void AudioApplication::performSpecialAction (const AsyncMessage& message)
{
    ProgramBank* bank = getCurrentBankIfAny();
    if (bank == nullptr)
        return;

    if (message.target == MidiBinding::presetNext || message.target == MidiBinding::presetPrevious)
    {
        const int count = bank->getNumPrograms();
        const int current = bank->getCurrentProgramIndex();
        if (count <= 0)
            return;

        // Both directions wrap around: with five programs, next from 4 goes to 0 and previous from
        // 0 goes to 4. A bank of one program yields the current index again and stops below.
        int next;
        if (message.target == MidiBinding::presetNext)
            next = current < count - 1 ? current + 1 : 0;
        else
            next = current >= 1 ? current - 1 : count - 1;
        if (next == current)
            return;

        // Values still waiting in the table belong to the program being left. They are written
        // into it before restoreSavedValues(); later they would overwrite the restored values or
        // land in the next program.
        synchroniseParameters();
        if (auto* program = getCurrentProgramIfAny())
            program->restoreSavedValues (true);
        selectProgram (next, false);
    }
    else if (message.target == MidiBinding::presetUserSelected)
    {
        auto* handler = midiLearnHandler.get();
        if (handler == nullptr)
            return;
        // The record holds no names, so the binding is searched for again. It may have been
        // removed since the message was posted, and then nothing happens.
        const MidiBinding* binding = handler->findBinding (message.scope, message.kind, message.target, message.number);
        if (binding == nullptr)
            return;

        const Variant& bankName = getMember (binding->data, "Bank");
        const Variant& programName = getMember (binding->data, "Preset");
        if (!bankName.isString() || !programName.isString())
            return;

        // Both names are resolved before anything changes, so an unknown bank or program leaves
        // the current program and its edits as they are.
        const int bankIndex = banks.getBankIndex (bankName.getString());
        if (bankIndex < 0)
            return;
        const int programIndex = banks.getBank (bankIndex).getProgramIndex (programName.getString());
        if (programIndex < 0)
            return;

        synchroniseParameters();
        if (auto* program = getCurrentProgramIfAny())
            program->restoreSavedValues (true);
        // The bank is switched first, because programIndex counts programs within that bank.
        banks.setCurrentBankIndex (bankIndex);
        selectProgram (programIndex, true);
    }
}

void AudioApplication::performTapTempo (const AsyncMessage& message)
{
    // Two intervals are needed: the first two taps of a series change nothing.
    if (!tapSeries.tapAt (message.time))
        return;

    // The binding's range is in milliseconds here, and the average interval becomes a normalised
    // value within it. Taps at 0, 500 and 1000 average 500; in a range from 100 to 1100 that gives
    // 400 / 1000 = 0.4. Averages outside the range are clamped to 0 or 1, and the division is
    // reached only when its divisor is positive.
    const double average = tapSeries.getAverageInterval();
    const double minimum = message.minimum;
    const double maximum = message.maximum;
    double value;
    if (average > maximum)
        value = 1.0;
    else if (average < minimum)
        value = 0.0;
    else if (maximum > minimum)
        value = (average - minimum) / (maximum - minimum);
    else
        value = 0.0; // a range of one interval: the tap is at its minimum

    // The player's taps: an edit the host sees, not a step to undo (as no
    // value from MIDI is).
    const HostValue tapped[] = { { message.target, static_cast<float> (value) } };
    setHostValuesAsOneEdit (tapped);
}

juce::AudioProcessorParameter* AudioApplication::getHostParameter (int index) const noexcept
{
    const auto& parameters = getParameters();
    // Binding targets arrive here unchecked, and getUnchecked() tests nothing itself. An index
    // that is no host parameter gives null, which setHostParameterNotifyingHost() ignores.
    if (index < 0 || index >= parameters.size())
        return nullptr;
    return parameters.getUnchecked (index);
}

void AudioApplication::setHostParameterNotifyingHost (int index, float value)
{
    if (auto* parameter = getHostParameter (index))
        parameter->setValueNotifyingHost (value);
}

//==============================================================================
const juce::Optional<juce::AudioPlayHead::PositionInfo>& AudioApplication::updatePlayHeadPosition()
{
    // The host's play head is valid only during processBlock(), so the position is copied for
    // later readers. Without a play head the cache is emptied, so that no old tempo lingers.
    if (auto* playHead = getPlayHead())
        cachedPosition = playHead->getPosition();
    else
        cachedPosition = juce::nullopt;
    return cachedPosition;
}

Result AudioApplication::handleEvent (std::unique_ptr<Event> event)
{
    String message ("Unsupported event");
    if (event != nullptr && event->getName() != nullptr)
        message = message + event->getName();
    return Result::failure (message);
}

//==============================================================================
Variant AudioApplication::getMetadataValue (const String& key)
{
    Program* program = nullptr;
    if (isLoadingBanksAsync() && pendingProgram != nullptr)
        program = pendingProgram.get();
    else
        program = getCurrentProgramIfAny();

    if (program == nullptr || !program->hasMetadata (key))
        return Variant();
    return program->getMetadataValue (key);
}

Result AudioApplication::setMetadataValue (const String& key, const Variant& value)
{
    // Read before the new value is applied, as applying it overwrites the only copy of the old
    // one.
    const Variant oldValue = getMetadataValue (key);
    Result result = applyMetadataValue (key, value);
    // A value that did not change is no step the user could undo.
    const bool unchanged = (oldValue.isNull() && value.isNull()) || oldValue == value;
    // A refused value is not recorded either, so each step in the history stands for a change that
    // was accepted.
    if (result.wasOk() && !unchanged)
        undoHandler.addAction (AbstractUndoRedoHandler::Action (Variant ("Metadata"), Variant (key), oldValue, value));
    return result;
}

Result AudioApplication::applyMetadataValue (const String& key, const Variant& value)
{
    Result result = validateMetadataValue (key, value);
    if (result.wasOk())
    {
        if (auto* program = getCurrentProgramIfAny(); program != nullptr && program->hasMetadata (key))
            program->setMetadataValue (key, value);
        // Called for every valid value, even when there is no program or the program lacks the
        // key. It comes after the store, so an override that reads the value back gets the new
        // one.
        metadataApplied (key, value);
    }
    return result;
}

const Variant& AudioApplication::getSessionMetadataValue (const String& key)
{
    // The result is a reference, so a missing key needs an object that outlives the call: the
    // shared null variant.
    if (!sessionMetadata.containsKey (key))
        return Variant::null();
    return sessionMetadata.get (key);
}

Result AudioApplication::setSessionMetadataValue (const String& key, const Variant& value)
{
    Result result = validateSessionMetadataValue (key, value);
    if (result.wasOk())
    {
        sessionMetadata.set (key, value);
        sessionMetadataApplied (key, value);
    }
    return result;
}

void AudioApplication::putSessionMetadataValue (const String& key, const Variant& value)
{
    sessionMetadata.set (key, value);
}

ProgramBankAggregator& AudioApplication::getProgramBankAggregator()
{
    return banks;
}

void AudioApplication::resetProcessing()
{
    processingReset();
}

juce::String AudioApplication::getUnsavedChangesMessage()
{
    return {};
}

//==============================================================================
void AudioApplication::setMidiLearnHandler (std::unique_ptr<MidiLearnHandler> handler)
{
    if (handler == nullptr)
        return;
    // Here two owners hold one object. Letting the argument go out of scope would delete the
    // installed handler, so its ownership is dropped first; the two setters below do the same.
    if (handler.get() == midiLearnHandler.get())
    {
        handler.release(); // already ours
        return;
    }
    auto* installed = handler.get();
    // The notices are set before publishing, because the audio thread may pick up the handler as
    // soon as it is published. The raw pointer is needed as the move empties the unique_ptr.
    installed->setUserNotices (&userNotices);
    midiLearnHandler.publish (std::move (handler));
    installed->addListener (this);
}

void AudioApplication::setPersistenceManager (std::unique_ptr<ProgramBankPersistenceManager> manager)
{
    if (manager == nullptr)
        return;
    if (manager.get() == persistenceManager.get())
    {
        manager.release();
        return;
    }
    finishLoaderThread(); // it may be using the old manager
    persistenceManager = std::move (manager);
}

void AudioApplication::setBackwardCompatibilityHandler (std::unique_ptr<ProgramBackwardCompatibilityHandler> handler)
{
    if (handler == nullptr)
        return;
    if (handler.get() == compatibilityHandler.get())
    {
        handler.release();
        return;
    }
    // The loader thread must have finished with the old handler before the assignment destroys it.
    finishLoaderThread();
    compatibilityHandler = std::move (handler);
}

//==============================================================================
void AudioApplication::parameterApplied (int, float) { }

Result AudioApplication::validateMetadataValue (const String&, const Variant&)
{
    // Accepts every value. An override that returns a failure keeps applyMetadataValue() from
    // storing the value and calling the hook, and setMetadataValue() from recording a step.
    return Result::success();
}

Result AudioApplication::validateSessionMetadataValue (const String&, const Variant&)
{
    return Result::success();
}

void AudioApplication::metadataApplied (const String&, const Variant&) { }

void AudioApplication::sessionMetadataApplied (const String&, const Variant&) { }

void AudioApplication::stateAboutToBeSaved() { }

void AudioApplication::stateRestored() { }

void AudioApplication::programChanged() { }

// resetProcessing() does nothing but call this hook, so an application clears its own processing
// state here.
void AudioApplication::processingReset() { }

// prepareToPlay() calls this before blockSizeChanged(), so an override cannot rely on the new
// block size yet.
void AudioApplication::sampleRateChanged (float) { }

void AudioApplication::blockSizeChanged (int) { }

void AudioApplication::programBanksLoaded() { }

// Runs after the output fade has been told that processing stopped.
void AudioApplication::resourcesReleased() { }

} // namespace Ferrox::juce_ext
