#include "app/CorvexAudioApplication.h"

#include "app/CorvexHostParameters.h"
#include "core/JSON.h"
#include "core/Logger.h"
#include "dsp/cabinet/CorvexCabinetManager.h"
#include "dsp/cabinet/ImpulseResponseRenderer.h"
#include "dsp/utilities/TapTempo.h"
#include "framework/NonFinite.h"
#include "framework/ProcessorDispatch.h"
#include "online/services/account/AccountManager.h"
#include "online/services/account/AccountScreens.h"
#include "programs/CorvexBackwardCompatibilityHandler.h"
#include "programs/CorvexMetadataKeys.h"
#include "programs/MidiLearnHandler.h"
#include "resources/DefaultProgram.h"
#include "ui/cabinet/CabinetComponent.h"
#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/controls/SkinImages.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

using Ferrox::Result;
using Ferrox::String;
using Ferrox::Variant;

const char* const CorvexAudioApplication::messageSource = "CorvexAudioApplication";

namespace
{
using namespace CorvexMetadataKeys;
// The routing values, once per process.
const String monoStereoText ("Mono/Stereo");
const String stereoText ("Stereo");

constexpr float meterReleaseMilliseconds = 200.0f;
constexpr int initialBlockSize = 512;

int routingModeOf (const Variant& value)
{
    if (!value.isString())
        return CorvexAudioApplication::mono;
    if (value.getStringPayload() == monoStereoText)
        return CorvexAudioApplication::monoToStereo;
    if (value.getStringPayload() == stereoText)
        return CorvexAudioApplication::stereo;
    return CorvexAudioApplication::mono;
}

int slotOfKey (const String& key)
{
    for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
        if (key == String (Corvex::Slot::getName (slot)))
            return slot;
    return -1;
}

/** +40 dBFS: far beyond any real signal, and far enough below the largest
    float that no stage overflows after the input gain. */
constexpr float inputBound = 100.0f;

/** What no real signal holds never enters the path's state: a sample that
    is not finite or lies beyond the bound is not signal, and becomes 0 (held
    at the bound, a burst of such samples would play as a loud offset that
    the circuits take long to recover from). Answers the largest magnitude
    left; four samples a step. */
float cleanInput (float* samples, int numSamples) noexcept
{
    const __m128 bound = _mm_set1_ps (inputBound);
    const __m128 sign = _mm_set1_ps (-0.0f);
    __m128 peaks = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        const __m128 x = _mm_loadu_ps (samples + i);
        const __m128 magnitude = _mm_andnot_ps (sign, x);
        // False for a NaN.
        const __m128 keep = _mm_cmple_ps (magnitude, bound);
        _mm_storeu_ps (samples + i, _mm_and_ps (x, keep));
        peaks = _mm_max_ps (peaks, _mm_and_ps (magnitude, keep));
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peaks);
    float peak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    for (; i < numSamples; ++i)
    {
        samples[i] = std::abs (samples[i]) <= inputBound ? samples[i] : 0.0f;
        peak = std::max (peak, std::abs (samples[i]));
    }
    return peak;
}

void cleanNonFinite (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (!std::isfinite (samples[i]))
            samples[i] = 0.0f;
}

Ferrox::TapTempo& tapTempoEstimator()
{
    static Ferrox::TapTempo estimator (3, 3000, 2.0, 960.0);
    return estimator;
}
} // namespace

//==============================================================================
float CorvexAudioApplication::inputGainFor (double value) noexcept
{
    return static_cast<float> (2.0 * std::pow (10.0, (24.0 * value - 12.0) / 20.0));
}

float CorvexAudioApplication::outputGainFor (double value) noexcept
{
    return static_cast<float> (std::pow (10.0, (48.0 * value - 24.0) / 20.0));
}

CorvexAudioApplication::CorvexAudioApplication() : CorvexAudioApplication (getModuleRegistrations()) { }

CorvexAudioApplication::CorvexAudioApplication (
    std::unique_ptr<CorvexModulePrebuild> prebuild, std::unique_ptr<CorvexAudioProcessor> madeChain)
    : CorvexAudioApplication (getModuleRegistrations(), std::move (prebuild), std::move (madeChain))
{
}

CorvexAudioApplication::CorvexAudioApplication (std::span<const CorvexModuleRegistration> registrations,
    std::unique_ptr<CorvexModulePrebuild> prebuild, std::unique_ptr<CorvexAudioProcessor> madeChain)
    : Ferrox::juce_ext::AudioApplication (&PluginProperties::getInstance())
    , tuner (String ("Guitar Tuner"), 44100.0f)
    , noiseGate1 (String ("Noise Gate"), 44100.0f)
    , noiseGate2 (String ("Noise Gate"), 44100.0f)
    , meters { std::make_unique<Ferrox::PeakDetector<float>> (44100.0f, meterReleaseMilliseconds),
        std::make_unique<Ferrox::PeakDetector<float>> (44100.0f, meterReleaseMilliseconds),
        std::make_unique<Ferrox::PeakDetector<float>> (44100.0f, meterReleaseMilliseconds),
        std::make_unique<Ferrox::PeakDetector<float>> (44100.0f, meterReleaseMilliseconds) }
    , controller (registrations)
    , ownedChain (madeChain != nullptr ? std::move (madeChain) : makeChain())
    , chain (*ownedChain)
{
    sharingBridge = std::make_unique<CorvexSharelaneBridge> (*this);
    sharingManager = std::make_unique<SharelaneManager> (std::make_unique<CorvexSharelaneImpl> (*this));
    // What the first program does not take goes with the prebuild, here.
    construct (prebuild.get());
}

void CorvexAudioApplication::construct (CorvexModulePrebuild* prebuild)
{
    // Stereo in and out until the host chooses.
    enableAllBuses();
    setBackwardCompatibilityHandler (std::make_unique<CorvexBackwardCompatibilityHandler>());
    if (isStandalone())
        setPlayHead (&StandaloneBasicAudioPlayHead::getInstance());

    for (auto* gate : { &noiseGate1, &noiseGate2 })
    {
        gate->setParameterRange (Ferrox::NoiseGate::thresholdParameter, Ferrox::ParameterRange (-90.0f, 0.0f));
        gate->setParameterValue (Ferrox::NoiseGate::thresholdParameter, 0.0f);
        gate->setParameterRange (Ferrox::NoiseGate::attackParameter, Ferrox::ParameterRange (0.01f, 50.0f));
        gate->setParameterRealValue (Ferrox::NoiseGate::attackParameter, 5.0f);
        gate->setParameterRange (Ferrox::NoiseGate::decayParameter, Ferrox::ParameterRange (1.0f, 200.0f));
        gate->setParameterRealValue (Ferrox::NoiseGate::decayParameter, 10.0f);
        gate->storeCurrentProgram();
    }

    for (int i = 1; i <= 4; ++i)
        binder.bindParameter (i, i - 1);
    for (int k = 0; k <= 18; ++k)
        binder.bindParameter (173 + k, 4 + k);

    templateProgram = &getTemplateProgram();
    registerParameters (*templateProgram);
    loadProgramBanks (Ferrox::File (PluginProperties::getInstance().getBanksFolder()), String (".bank"),
        String ("Default"), *templateProgram, true);
    // The first program's cabinets are read (the first time in the process)
    // while the rest is set up.
    if (auto* program = getCurrentProgramIfAny())
        chain.loadCabinetsOf (program->getMetadataValue (modelKeys[0]), program->getMetadataValue (modelKeys[1]), true);
    CabinetComponent::install();
    // Said once in the log when the data is not there; the editor shows it.
    // (The archive library is left to the cabinets' reading threads.)
    getMissingResourcesFolderMessage();
    setMidiLearnHandler (std::make_unique<Ferrox::MidiLearnHandler> (*templateProgram,
        PluginProperties::getInstance().getGlobalMidiBindingsFile().getFullPathName(), midiBindingsKey));

    putSessionMetadataValue (inputLevelKey, Variant (0.5));
    putSessionMetadataValue (tunerSensitivityKey, Variant (0.5));
    putSessionMetadataValue (tunerMiniVisibilityKey, Variant (false));
    putSessionMetadataValue (scalingFactorKey, Variant (0.75));
    putSessionMetadataValue (routingLockedKey, Variant());
    putSessionMetadataValue (activeViewKey, Variant (String ("Amp")));

    upgradeProgramBanks();

    // Ready for a host that processes before it prepares.
    for (Ferrox::AudioProcessor* p :
        std::initializer_list<Ferrox::AudioProcessor*> { &tuner, &noiseGate1, &noiseGate2, &chain })
        p->setBlockSize (initialBlockSize);
    maximumBlockSize.store (initialBlockSize);

    controller.setApplication (this);
    controller.setProcessor (&chain);
    controller.setPrebuiltModules (prebuild);
    applyCurrentProgram();
    controller.setPrebuiltModules (nullptr);
    built = true;
}

CorvexAudioApplication::~CorvexAudioApplication()
{
    masterReference.clear();
    sharingManager.reset();
    sharingBridge.reset();
    // The chain goes before the controller: it must not be told about slots any more.
    controller.setProcessor (nullptr);
    removeListener (&controller);
}

std::unique_ptr<CorvexAudioProcessor> CorvexAudioApplication::makeChain()
{
    return std::make_unique<CorvexAudioProcessor> (&CorvexCabinetManager::getInstance(), 44100.0f);
}

void CorvexAudioApplication::startSharedThreads()
{
    Ferrox::ImpulseResponseRenderer::getShared();
    Ferrox::ImpulseResponseRenderer::getSharedForMemories();
    CorvexCabinetManager::getInstance().startReaders();
}

void CorvexAudioApplication::loadArchiveLibraryAhead()
{
    CorvexCabinetManager::getInstance().loadArchiveLibraryAhead();
}

std::unique_ptr<CorvexModulePrebuild> CorvexAudioApplication::prebuildDefaultModules()
{
    try
    {
        return std::make_unique<CorvexModulePrebuild> (
            getModuleRegistrations(), &CorvexAudioApplication::getTemplateProgram);
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}

void CorvexAudioApplication::readDefaultCabinetsAhead()
{
    const auto& program = getTemplateProgram();
    CorvexAudioProcessor::readCabinetsAhead (CorvexCabinetManager::getInstance(),
        program.getMetadataValue (modelKeys[0]), program.getMetadataValue (modelKeys[1]));
}

const Ferrox::Program& CorvexAudioApplication::getTemplateProgram()
{
    static const Ferrox::Program shared = buildTemplateProgram();
    return shared;
}

Ferrox::Program CorvexAudioApplication::buildTemplateProgram()
{
    Ferrox::Program templateProgram = CorvexHostParameters::makeTemplateProgram();
    Variant json;
    if (Ferrox::JSON::parse (String (FerroxResources::getDefaultProgramText()), json).wasOk())
        templateProgram.readFromVariant (json, nullptr);
    templateProgram.setName (String ("01 Driftwood Unschuldig"));
    templateProgram.setBank (String ("Default"), 1000);
    return templateProgram;
}

const Ferrox::AudioApplicationDescriptor& CorvexAudioApplication::getDescriptor() const
{
    return PluginProperties::getInstance();
}

juce::AudioProcessorEditor* CorvexAudioApplication::createEditor()
{
    // The windowing system's first use: no instance needs it before.
    CorvexLookAndFeel::installAsDefault();
    auto* editor = new CorvexAudioApplicationEditor (*this);
    controller.setEditor (editor);
    editor->startTimer (30);
    return editor;
}

bool CorvexAudioApplication::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A stereo input only: the VST3 wrapper silences a block whose input
    // channels differ from the agreed layout, and hosts hand a mono track's
    // input as two channels. A refused mono input makes the host fall back
    // to stereo, whose first channel the mono routings play. The input may
    // be switched off; the output is mono or stereo (or off).
    const int inputs = layouts.getMainInputChannels();
    return (inputs == 0 || inputs == 2) && layouts.getMainOutputChannels() <= 2;
}

void CorvexAudioApplication::addListener (Ferrox::MessageListener* listener)
{
    Ferrox::MessageBroadcaster::addListener (listener);
    eventListeners.add (listener);
}

void CorvexAudioApplication::removeListener (Ferrox::MessageListener* listener)
{
    Ferrox::MessageBroadcaster::removeListener (listener);
    eventListeners.remove (listener);
}

void CorvexAudioApplication::broadcast (std::int32_t type, void* payload)
{
    // Any thread may send while the message thread adds or removes a listener.
    const Ferrox::MessageBroadcaster::Message message { type, messageSource, payload };
    auto* sender = static_cast<Ferrox::MessageBroadcaster*> (this);
    eventListeners.call ([sender, &message] (Ferrox::MessageListener* l) { l->handleMessage (sender, message); });
}

//==============================================================================
// Programs and metadata.

void CorvexAudioApplication::applyCurrentProgram()
{
    // The old sound fades out before the program cuts it, and the new one
    // fades in once it has settled.
    const Ferrox::juce_ext::OutputFade::ScopedSilence silence (getOutputFade());
    // The program's two cabinets are read together before either is applied.
    if (auto* program = getCurrentProgramIfAny())
        chain.loadCabinetsOf (program->getMetadataValue (modelKeys[0]), program->getMetadataValue (modelKeys[1]));
    applyingProgram = true;
    Ferrox::juce_ext::AudioApplication::applyCurrentProgram();
    applyingProgram = false;
    // The cabinets' responses are made now, so that the reset plays them
    // from its first block; a new instance only starts them, and its host's
    // preparation waits for them.
    chain.renderCabinetsAhead (built);
    broadcast (programAppliedEvent);
    // The audio thread resets the path before its next block, while the
    // output is still silent.
    resetRequested.store (true, std::memory_order_release);
}

void CorvexAudioApplication::loadProgram (const Ferrox::Program& program)
{
    auto* current = getCurrentProgramIfAny();
    if (current == nullptr)
        return;
    synchroniseParameters();

    // Only the values this product accepts are taken; the others stay.
    Ferrox::Program accepted (program);
    accepted.forEachMetadata (
        [this, current] (Ferrox::ParametricComponent::Metadata& m)
        {
            if (validateProgramMetadataValue (m.key, m.value).failed() && current->hasMetadata (m.key))
                m.value = current->getMetadataValue (m.key);
        });
    current->applyValuesFrom (accepted);
    applyCurrentProgram();
}

void CorvexAudioApplication::programReceived (Ferrox::Program& program)
{
    program.forEachMetadata (
        [this] (Ferrox::ParametricComponent::Metadata& m)
        {
            if (validateProgramMetadataValue (m.key, m.value).wasOk())
                return;
            m.value = templateProgram != nullptr && templateProgram->hasMetadata (m.key)
                ? templateProgram->getMetadataValue (m.key)
                : Variant();
        });
}

Result CorvexAudioApplication::validateProgramMetadataValue (const String& key, const Variant& value)
{
    if (key == routingKey)
        return Result::success();
    // A program keeps an impulse-response path whose file is missing (an
    // unmounted drive): the cabinet plays without it until it is back.
    if (key == irPathKeys[0] || key == irPathKeys[1])
        return chain.validateMetadataValue (key, value);
    return validateMetadataValue (key, value);
}

Result CorvexAudioApplication::validateMetadataValue (const String& key, const Variant& value)
{
    if (key == routingKey && !getSessionMetadataValue (routingLockedKey).isNull())
        return Result (false, String ("Routing locked"), 0);

    if (key == modelKeys[0] || key == modelKeys[1])
    {
        if (!value.isString() && !value.isNull())
            return Result (false,
                String (key == modelKeys[0] ? "Cab1Model metadata value must be a string or null"
                                            : "Cab2Model metadata value must be a string or null"),
                0);
        return chain.validateMetadataValue (key, value);
    }

    if (key == irPathKeys[0] || key == irPathKeys[1])
    {
        // Applying a program takes its missing files as they are; a file
        // chosen now must be there.
        if (!applyingProgram && CorvexAudioProcessor::isMissingImpulseResponse (value))
            return chain.getConvolver (key == irPathKeys[0] ? 0 : 1, 0)
                .validateMetadataValue (CorvexAudioProcessor::Convolver::irPathKey (0), value);
        return chain.validateMetadataValue (key, value);
    }

    if (key == typeKeys[0] || key == typeKeys[1])
        return chain.validateMetadataValue (key, value);

    for (const String* link : { &linkDistanceKey, &linkHighPassKey, &linkLowPassKey })
        if (key == *link && !value.isBool())
            return Result (false, *link + " metadata value must be a boolean value", 0);

    if (key == presetBpmKey && !value.isNumeric())
        return Result (false, String ("PresetBPM metadata value must be a numeric value"), 0);

    return Result::success();
}

void CorvexAudioApplication::metadataApplied (const String& key, const Variant& value)
{
    if (key == routingKey)
    {
        setRoutingMode (routingModeOf (value));
        return;
    }

    if (key == modelKeys[0] || key == modelKeys[1] || key == irPathKeys[0] || key == irPathKeys[1] || key == typeKeys[0]
        || key == typeKeys[1])
    {
        chain.setMetadataValue (key, value);
        return;
    }

    if (key == presetBpmKey)
    {
        if (isStandalone() && getPlayHead() == &StandaloneBasicAudioPlayHead::getInstance())
        {
            const double bpm = value.isNumeric() ? value.asDouble() : 0.0;
            StandaloneBasicAudioPlayHead::getInstance().setBpm (std::clamp (bpm, 2.0, 960.0));
        }
        return;
    }

    // A slot key set from outside the controller (undo, redo) is what the
    // slot must play; while a program is applied, the controller loads all.
    if (!applyingProgram && !controller.isWritingSlots())
        if (const int slot = slotOfKey (key); slot >= 0)
            controller.loadModuleFromProgram (slot);
}

void CorvexAudioApplication::sessionMetadataApplied (const String& key, const Variant& value)
{
    if (key == inputLevelKey)
    {
        if (value.isNumeric())
            inputGain.store (inputGainFor (value.asDouble()), std::memory_order_relaxed);
    }
    else if (key == tunerSensitivityKey)
    {
        if (value.isNumeric())
            tuner.setParameterValue (Ferrox::GuitarTuner::sensitivityParameter, static_cast<float> (value.asDouble()));
    }
    else if (key == routingLockedKey)
    {
        if (!value.isNull())
            setRoutingMode (routingModeOf (value));
    }
}

void CorvexAudioApplication::setRoutingMode (int mode)
{
    // What the mode starts is made ready here, before the audio thread sees it.
    chain.prepareRoutine (static_cast<CorvexAudioProcessor::Routine> (std::clamp (mode, 0, 2)));
    routingMode.store (mode, std::memory_order_release);
}

void CorvexAudioApplication::stateAboutToBeSaved()
{
    broadcast (stateSavingEvent);
}

//==============================================================================
// Parameters.

void CorvexAudioApplication::parameterValueChanged (int index, float value)
{
    if (isForwardingHostChanges() && index >= 5 && index <= 172 && !(value == getCurrentProgramValue (index)))
    {
        ModuleParameterChange change { index, value };
        broadcast (moduleParameterEvent, &change);
    }
    Ferrox::juce_ext::AudioApplication::parameterValueChanged (index, value);
}

void CorvexAudioApplication::setNonRealtime (bool isNonRealtime) noexcept
{
    Ferrox::juce_ext::AudioApplication::setNonRealtime (isNonRealtime);
    chain.setOffline (isNonRealtime);
}

void CorvexAudioApplication::parameterApplied (int index, float value)
{
    if (index == gateThresholdParameter)
    {
        for (auto* gate : { &noiseGate1, &noiseGate2 })
        {
            gate->setParameterValue (Ferrox::NoiseGate::thresholdParameter, value);
            gate->setParameterValue (Ferrox::NoiseGate::statusParameter, value > 0.0f ? 1.0f : 0.0f);
        }
    }
    else if (index == outputLevelParameter)
        outputGain.store (outputGainFor (value), std::memory_order_relaxed);
    else if (binder.isApplicationParameterBound (index))
        chain.setParameterValue (binder.getComponentParameterIndex (index), value);
}

//==============================================================================
// Preparation.

void CorvexAudioApplication::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    try
    {
        Ferrox::juce_ext::AudioApplication::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
        // Playing starts from clean state, whatever the last session left,
        // with the cabinets' responses made.
        resetRequested.store (false, std::memory_order_relaxed);
        resetProcessing();
        chain.renderCabinetsAhead (true);
    }
    catch (const std::exception&)
    {
        Ferrox::logError ("Out of memory: ", String ("the preparation to play"), " could not finish");
    }
}

void CorvexAudioApplication::getStateInformation (juce::MemoryBlock& destData)
{
    try
    {
        Ferrox::juce_ext::AudioApplication::getStateInformation (destData);
    }
    catch (const std::exception&)
    {
        Ferrox::logError ("Out of memory: ", String ("the state"), " could not be saved");
    }
}

void CorvexAudioApplication::setStateInformation (const void* data, int sizeInBytes)
{
    try
    {
        Ferrox::juce_ext::AudioApplication::setStateInformation (data, sizeInBytes);
    }
    catch (const std::exception&)
    {
        Ferrox::logError ("Out of memory: ", String ("the state"), " could not be restored in full");
    }
}

void CorvexAudioApplication::sampleRateChanged (float sampleRate)
{
    tuner.setSampleRate (sampleRate);
    noiseGate1.setSampleRate (sampleRate);
    noiseGate2.setSampleRate (sampleRate);
    chain.setSampleRate (sampleRate);
    for (auto& meter : meters)
        meter->setSampleRate (sampleRate);
    outputCeiling.prepare (sampleRate);
    updateLatency();

    PreparedValue payload;
    payload.sampleRate = sampleRate;
    broadcast (sampleRateEvent, &payload);
}

void CorvexAudioApplication::blockSizeChanged (int size)
{
    if (size > 0)
    {
        tuner.setBlockSize (size);
        noiseGate1.setBlockSize (size);
        noiseGate2.setBlockSize (size);
        chain.setBlockSize (size);
        maximumBlockSize.store (std::max (1, std::min (size, tuner.getBufferCapacity())), std::memory_order_relaxed);
        updateLatency();
    }
    PreparedValue payload;
    payload.blockSize = size;
    broadcast (blockSizeEvent, &payload);
}

void CorvexAudioApplication::updateLatency()
{
    // Preparation happens while the host does not process.
    const int latency = std::max (0, juce::roundToInt (chain.getLatency()));
    setLatencySamples (latency);
    bypassDelay.setSize (2, std::max (1, latency));
    bypassDelay.clear();
    bypassPosition = 0;
}

void CorvexAudioApplication::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    getOutputFade().blockBypassed();
    // The input, delayed by the latency the host was told of.
    const int latency = getLatencySamples();
    const int numSamples = buffer.getNumSamples();
    // Without an input (its bus switched off) the output is silent.
    const int channels = std::min (buffer.getNumChannels(), getTotalNumInputChannels());
    if (latency > 0 && latency <= bypassDelay.getNumSamples())
    {
        int position = bypassPosition;
        for (int c = 0; c < std::min (channels, 2); ++c)
        {
            float* samples = buffer.getWritePointer (c);
            float* line = bypassDelay.getWritePointer (c);
            position = bypassPosition;
            for (int i = 0; i < numSamples; ++i)
            {
                std::swap (samples[i], line[position]);
                position = position + 1 < latency ? position + 1 : 0;
            }
        }
        bypassPosition = position;
    }
    for (int c = channels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, numSamples);
}

void CorvexAudioApplication::processingReset()
{
    inputPeak.store (0.0f, std::memory_order_relaxed);
    tuner.reset();
    noiseGate1.reset();
    noiseGate2.reset();
    for (auto& meter : meters)
        meter->reset();
    outputCeiling.reset();
    chain.reset();
    broadcast (processingResetEvent);
}

//==============================================================================
// Messages from the audio thread.

void CorvexAudioApplication::postSpecialAction (const Ferrox::MidiBinding& binding)
{
    Ferrox::juce_ext::AudioApplication::postSpecialAction (binding);
}

void CorvexAudioApplication::handleAsyncMessage (const AsyncMessage& message)
{
    if (message.type == tempoMessage)
    {
        chain.setTempo (static_cast<float> (message.value));
        broadcast (hostTempoEvent);
        return;
    }

    Ferrox::juce_ext::AudioApplication::handleAsyncMessage (message);

    if (message.type != AsyncMessage::specialAction)
        return;
    if (message.target == Ferrox::MidiBinding::tunerShowHide)
        broadcast (tunerToggleEvent);
    else if (message.target == Ferrox::MidiBinding::tapTempo && isStandalone())
    {
        auto& estimator = tapTempoEstimator();
        if (estimator.tapAt (message.time))
            setMetadataValue (presetBpmKey, Variant (estimator.getBpm()));
    }
}

//==============================================================================
// The audio callback.

void CorvexAudioApplication::followHostTempo()
{
    auto* playHead = getPlayHead();
    if (playHead == nullptr)
        return;
    const auto position = playHead->getPosition();
    if (!position.hasValue())
        return;

    const double newTempo = position->getBpm().orFallback (120.0);
    const auto& cached = getCachedPlayHeadPosition();
    const double oldTempo = cached.hasValue() ? cached->getBpm().orFallback (120.0) : 120.0;
    if (cached.hasValue() && newTempo == oldTempo)
        return;

    const auto& updated = updatePlayHeadPosition();
    AsyncMessage message;
    message.type = tempoMessage;
    message.value = static_cast<float> (updated.hasValue() ? updated->getBpm().orFallback (120.0) : 120.0);
    postAsyncMessage (message);
}

void CorvexAudioApplication::processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // A program applied since the last block starts from clean state.
    if (resetRequested.load (std::memory_order_relaxed) && resetRequested.exchange (false, std::memory_order_acquire))
        resetProcessing();

    sharingBridge->reportProcessedBlock (buffer, getSampleRate());

    if (!midiMessages.isEmpty())
    {
        for (const auto metadata : midiMessages)
        {
            const auto message = metadata.getMessage();
            auto* handler = getMidiLearnHandler();
            if (handler != nullptr && handler->isLearning())
                forwardMidiToLearnHandler (message, true);
            else
                handleMidiMessage (message);
        }
    }

    followHostTempo();

    const int numOutputs = std::min (buffer.getNumChannels(), std::max (1, getTotalNumOutputChannels()));
    if (buffer.getNumChannels() == 0)
        return;

    const int numSamples = buffer.getNumSamples();
    const int asked = numOutputs < 2 ? mono : routingMode.load (std::memory_order_acquire);
    // The mode the chain plays: "Stereo" after another mode once its
    // right-hand path has warmed up, while the mode before is heard.
    const int mode = static_cast<int> (
        chain.beginBlock (static_cast<CorvexAudioProcessor::Routine> (std::clamp (asked, 0, 2)), numSamples));
    if (numOutputs < 2 && mode != mono)
    {
        // Nothing to play it into: a part of "Mono" is being made ready.
        buffer.clear();
        return;
    }
    const bool rightPath = chain.runsRightPath();
    // Gate 2 starts afresh with the chain's right-hand path.
    if (rightPath && !rightPathRan)
        noiseGate2.reset();
    rightPathRan = rightPath;
    const int chunk = std::max (1, maximumBlockSize.load (std::memory_order_relaxed));
    int start = 0;
    do
    {
        const int n = std::min (chunk, numSamples - start);
        processChunk (buffer, start, n, mode, rightPath);
        start += n;
    } while (start < numSamples);

    if (mode == mono && numOutputs == 2 && numSamples > 0)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    for (int i = 0; i < 4; ++i)
        meterLevels[i].store (meters[i]->getState(), std::memory_order_relaxed);
}

void CorvexAudioApplication::processChunk (juce::AudioBuffer<float>& buffer, int start, int n, int mode, bool rightPath)
{
    float* left = buffer.getWritePointer (0) + start;
    // The right channel the chain plays into (heard, or its right-hand path
    // warming up), and the one heard.
    float* toChain = mode != mono || rightPath ? buffer.getWritePointer (1) + start : nullptr;
    float* right = mode != mono ? toChain : nullptr;

    // Input stage.
    const float peak = cleanInput (left, n);
    if (rightPath)
        cleanInput (toChain, n);
    // A maximum, never a plain store: the editor may have reset the peak
    // since it was read, and that reset must hold.
    float stored = inputPeak.load (std::memory_order_relaxed);
    while (peak > stored && !inputPeak.compare_exchange_weak (stored, peak, std::memory_order_relaxed))
    {
    }

    const float gainIn = inputGain.load (std::memory_order_relaxed);
    juce::FloatVectorOperations::multiply (left, gainIn, n);
    if (rightPath)
        juce::FloatVectorOperations::multiply (toChain, gainIn, n);

    meters[0]->analyseBlock (left, n);
    if (mode == stereo)
        meters[1]->analyseBlock (right, n);
    else
        meters[1]->setState (0.0f);

    // Tuner, gates and chain, each converting into its own buffers.
    if (mode == stereo)
        Ferrox::ProcessorDispatch::run<float> (tuner, Ferrox::ChannelMode::Stereo, left, right, left, right, n);
    else
        Ferrox::ProcessorDispatch::run<float> (tuner, Ferrox::ChannelMode::Mono, left, nullptr, left, nullptr, n);
    Ferrox::ProcessorDispatch::run<float> (noiseGate1, Ferrox::ChannelMode::Mono, left, nullptr, left, nullptr, n);
    if (rightPath)
    {
        Ferrox::ProcessorDispatch::run<float> (
            noiseGate2, Ferrox::ChannelMode::Mono, toChain, nullptr, toChain, nullptr, n);
        Ferrox::ProcessorDispatch::run<float> (chain, Ferrox::ChannelMode::Stereo, left, toChain, left, toChain, n);
    }
    else if (mode == monoToStereo)
        Ferrox::ProcessorDispatch::run<float> (chain, Ferrox::ChannelMode::MonoToStereo, left, nullptr, left, right, n);
    else
        Ferrox::ProcessorDispatch::run<float> (chain, Ferrox::ChannelMode::Mono, left, nullptr, left, nullptr, n);

    // Output level and meters.
    const float gainOut = outputGain.load (std::memory_order_relaxed);
    juce::FloatVectorOperations::multiply (left, gainOut, n);
    if (mode != mono)
        juce::FloatVectorOperations::multiply (right, gainOut, n);

    if (n == 0)
    {
        if (mode == mono)
            meters[3]->setState (meters[2]->getState());
        return;
    }

    meters[2]->analyseBlock (left, n);
    if (mode != mono)
        meters[3]->analyseBlock (right, n);
    else
        meters[3]->setState (meters[2]->getState());

    // Nothing that is not finite reaches the host: every failing channel is
    // cleaned, and the whole path starts again from clean state once; so it
    // does when a stage's state went bad behind a finite output.
    bool failed = chain.takeNonFiniteState();
    if (!Ferrox::allFinite (left, n))
    {
        cleanNonFinite (left, n);
        failed = true;
    }
    if (mode != mono && !Ferrox::allFinite (right, n))
    {
        cleanNonFinite (right, n);
        failed = true;
    }
    if (failed)
        resetProcessing();

    // Nor anything louder than +12 dBFS.
    outputCeiling.process (left, right, n);
}

int CorvexAudioApplication::getAmplifierModel() const noexcept
{
    const auto* amplifier = chain.getModule (Corvex::Slot::Amplifier);
    return amplifier != nullptr ? static_cast<int> (amplifier->getModel()) : -1;
}

juce::String CorvexAudioApplication::getSignedInAccount() const
{
    const AccountCredentials account = getProcessAccountManager().getCredentials();
    return account.verified ? account.email : juce::String();
}

std::unique_ptr<juce::Component> CorvexAudioApplication::createAccountWindow()
{
    return std::make_unique<AccountWindow> (getProcessAccountManager());
}
