#include "standalone/StandalonePluginHolder.h"

#include "app/CorvexAudioApplication.h"
#include "core/ConsoleOutputStream.h"
#include "core/Logger.h"
#include "standalone/StandaloneSettingsComponent.h"
#include "ui/controls/CorvexLookAndFeel.h"

#include <algorithm>
#include <dlfcn.h>

namespace Ferrox::juce_ext
{

namespace
{
const char* const filterStateKey = "filterState";
const char* const audioSetupKey = "audioSetup";
const char* const shouldMuteInputKey = "shouldMuteInput";

constexpr double rateBeforeDevice = 44100.0;
constexpr int blockSizeBeforeDevice = 512;

/** libjack prints five lines for every look for a server that is not
    there, and JUCE looks more than once: its messages are dropped, before
    JUCE's JACK type first loads the library (the same one, kept loaded
    here), and the holder says in one line when no device opens. */
void quietenJack()
{
    [[maybe_unused]] static const bool quietened = []
    {
        void* library = ::dlopen ("libjack.so.0", RTLD_LAZY);
        if (library == nullptr)
            library = ::dlopen ("libjack.so", RTLD_LAZY);
        if (library == nullptr)
            return false;
        using SetMessageFunction = void (*) (void (*) (const char*));
        for (const char* name : { "jack_set_error_function", "jack_set_info_function" })
            if (auto set = reinterpret_cast<SetMessageFunction> (::dlsym (library, name)))
                set (+[] (const char*) {});
        return true;
    }();
}

/** Why a device type gave no device, for the line that says so. */
juce::String describeFailure (juce::AudioIODeviceType& type)
{
    const juce::StringArray outputs = type.getDeviceNames (false);
    if (outputs.isEmpty() && type.getDeviceNames (true).isEmpty())
        return type.getTypeName() + (type.getTypeName() == "JACK" ? ": no server running" : ": no device");
    const juce::String device = outputs[std::max (0, type.getDefaultDeviceIndex (false))];
    return type.getTypeName() + ": \"" + (device.isNotEmpty() ? device : type.getDeviceNames (true)[0])
        + "\" could not be opened";
}

/** The setup a saved "DEVICESETUP" restores, as the device manager reads it. */
juce::AudioDeviceManager::AudioDeviceSetup savedSetupOf (const juce::XmlElement& xml)
{
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    if (xml.getStringAttribute ("audioDeviceName").isNotEmpty())
    {
        setup.inputDeviceName = setup.outputDeviceName = xml.getStringAttribute ("audioDeviceName");
    }
    else
    {
        setup.inputDeviceName = xml.getStringAttribute ("audioInputDeviceName");
        setup.outputDeviceName = xml.getStringAttribute ("audioOutputDeviceName");
    }
    setup.bufferSize = xml.getIntAttribute ("audioDeviceBufferSize", setup.bufferSize);
    setup.sampleRate = xml.getDoubleAttribute ("audioDeviceRate", setup.sampleRate);
    setup.inputChannels.parseString (xml.getStringAttribute ("audioDeviceInChans", "11"), 2);
    setup.outputChannels.parseString (xml.getStringAttribute ("audioDeviceOutChans", "11"), 2);
    setup.useDefaultInputChannels = !xml.hasAttribute ("audioDeviceInChans");
    setup.useDefaultOutputChannels = !xml.hasAttribute ("audioDeviceOutChans");
    return setup;
}
} // namespace

StandalonePluginHolder::StandalonePluginHolder (juce::PropertySet* settingsToUse,
    const juce::Array<PluginInOuts>& channels, const juce::String& preferredDefaultDeviceName, Factories factoriesToUse)
    : factories (std::move (factoriesToUse))
    , muteSource (new AtomicBoolValueSource (true))
    , settings (settingsToUse)
    , player (false)
    , channelConfigurations (channels)
    , muteInput (muteSource.get())
{
    std::stable_sort (channelConfigurations.begin(), channelConfigurations.end(),
        [] (const PluginInOuts& a, const PluginInOuts& b)
        { return a.numIns != b.numIns ? a.numIns < b.numIns : a.numOuts < b.numOuts; });

    createProcessor();
    startAudio (preferredDefaultDeviceName);
}

StandalonePluginHolder::~StandalonePluginHolder()
{
    stopTimer();
    // A dialog still open (a quit that did not wait for modal components)
    // must not outlive the device manager its selector shows.
    delete settingsDialog.getComponent();
    deleteProcessor();
    saveDeviceState();
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (this);
    cancelPendingUpdate();
}

//==============================================================================
void StandalonePluginHolder::createProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<juce::AudioProcessor> created
        = factories.processor ? factories.processor() : std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    processor = std::move (created);
    // The window's parts take the product's look, as its editor does.
    CorvexLookAndFeel::installAsDefault();
    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (rateBeforeDevice, blockSizeBeforeDevice);

    const PluginInOuts defaults = channelConfigurations.isEmpty() ? PluginInOuts { 0, 0 } : channelConfigurations[0];
    hasPotentialFeedbackLoop = defaults.numIns > 0 && defaults.numOuts > 0;
}

void StandalonePluginHolder::deleteProcessor()
{
    if (processor == nullptr)
        return;
    player.setProcessor (nullptr);
    processor.reset();
}

//==============================================================================
void StandalonePluginHolder::saveProcessorState()
{
    if (processor == nullptr)
        return;
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    settings->setValue (filterStateKey, state.toBase64Encoding());
}

void StandalonePluginHolder::restoreProcessorState()
{
    juce::MemoryBlock state;
    if (state.fromBase64Encoding (settings->getValue (filterStateKey)) && state.getSize() > 0)
        processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

void StandalonePluginHolder::openAudioDevices (const juce::String& preferredDefaultDeviceName)
{
    const std::unique_ptr<juce::XmlElement> savedSetup = settings->getXmlValue (audioSetupKey);
    muteInput = settings->getBoolValue (shouldMuteInputKey, true);

    if (factories.deviceTypes)
        factories.deviceTypes (deviceManager);
    else
        quietenJack();

    preferredDeviceName = preferredDefaultDeviceName;
    const PluginInOuts defaults = channelConfigurations.isEmpty() ? PluginInOuts { 0, 0 } : channelConfigurations[0];
    // A setup that can't be restored falls back to the default device of
    // the first type with devices.
    deviceManager.initialise (
        defaults.numIns, defaults.numOuts, savedSetup.get(), true, preferredDefaultDeviceName, nullptr);
    if (deviceManager.getCurrentAudioDevice() != nullptr)
        return;

    // What is opened again while no device plays: the saved setup, or
    // without one (or one of a type not here) the default device of the
    // type just tried.
    reopenType = {};
    reopenSetup = {};
    if (savedSetup != nullptr && savedSetup->hasTagName ("DEVICESETUP"))
        for (juce::AudioIODeviceType* type : deviceManager.getAvailableDeviceTypes())
            if (type->getTypeName() == savedSetup->getStringAttribute ("deviceType"))
            {
                reopenType = type->getTypeName();
                reopenSetup = savedSetupOf (*savedSetup);
            }
    if (reopenType.isEmpty())
        if (auto* type = deviceManager.getCurrentDeviceTypeObject())
            reopenType = type->getTypeName();

    const juce::StringArray failures = openAnyDefaultDevice();
    if (deviceManager.getCurrentAudioDevice() != nullptr)
        return;
    // Back on the type that is opened again, which the settings show.
    deviceManager.setCurrentAudioDeviceType (reopenType, false);
    if (deviceManager.getCurrentAudioDevice() != nullptr)
        return;
    // With no device the program runs silent until one opens or is chosen;
    // the window's bar says so too.
    ConsoleLogger::getInstance().log (Logger::warning,
        String ("No audio device could be opened (" + failures.joinIntoString ("; ")
            + "): choose one under Audio/MIDI Settings"));
    ConsoleOutputStream::getInstance().flush();
    startTimer (reopenIntervalMs);
}

juce::StringArray StandalonePluginHolder::openAnyDefaultDevice()
{
    // The default device of every other type in turn (ALSA before JACK). Not
    // as a choice of the user's: the saved setup stays what is written back,
    // so a JACK setup is tried first again at the next start.
    juce::AudioIODeviceType* first = deviceManager.getCurrentDeviceTypeObject();
    juce::StringArray failures;
    if (first != nullptr)
        failures.add (describeFailure (*first));
    for (juce::AudioIODeviceType* type : deviceManager.getAvailableDeviceTypes())
    {
        if (type == first)
            continue;
        deviceManager.setCurrentAudioDeviceType (type->getTypeName(), false);
        if (deviceManager.getCurrentAudioDevice() != nullptr)
            return {};
        failures.add (describeFailure (*type));
    }
    return failures;
}

void StandalonePluginHolder::saveDeviceState()
{
    const std::unique_ptr<juce::XmlElement> state = deviceManager.createStateXml();
    settings->setValue (audioSetupKey, state.get());
    settings->setValue (shouldMuteInputKey, isInputMuted());
}

void StandalonePluginHolder::startAudio (const juce::String& preferredDefaultDeviceName)
{
    deviceManager.addAudioCallback (this);
    deviceManager.addMidiInputDeviceCallback ({}, &player);
    openAudioDevices (preferredDefaultDeviceName);
    restoreProcessorState();
    player.setProcessor (processor.get());
    logProcessingFormat (deviceManager.getCurrentAudioDevice());
}

void StandalonePluginHolder::logProcessingFormat (juce::AudioIODevice* device)
{
    if (device == nullptr || player.getCurrentProcessor() == nullptr)
        return;
    const juce::String line = "Processing at " + juce::String (processor->getSampleRate()) + " Hz in blocks of "
        + juce::String (processor->getBlockSize()) + " samples on " + device->getTypeName() + " \"" + device->getName()
        + "\"";
    ConsoleLogger::getInstance().log (Logger::info, String (line));
    ConsoleOutputStream::getInstance().flush();
}

//==============================================================================
StandalonePluginHolder::ChannelLimits StandalonePluginHolder::getChannelLimits() const
{
    const PluginInOuts defaults = channelConfigurations.isEmpty() ? PluginInOuts { 0, 0 } : channelConfigurations[0];
    ChannelLimits limits { defaults.numIns, std::max (0, static_cast<int> (defaults.numIns)), defaults.numOuts,
        std::max (0, static_cast<int> (defaults.numOuts)) };

    if (auto* bus = processor->getBus (true, 0))
    {
        const int n = bus->getDefaultLayout().size();
        limits.minInputs = std::min (limits.minInputs, n);
        limits.maxInputs = std::max (limits.maxInputs, n);
    }
    if (auto* bus = processor->getBus (false, 0))
    {
        const int n = bus->getDefaultLayout().size();
        limits.minOutputs = std::min (limits.minOutputs, n);
        limits.maxOutputs = std::max (limits.maxOutputs, n);
    }
    limits.minInputs = std::min (limits.minInputs, limits.maxInputs);
    limits.minOutputs = std::min (limits.minOutputs, limits.maxOutputs);
    return limits;
}

void StandalonePluginHolder::showSettingsDialog()
{
    const ChannelLimits limits = getChannelLimits();
    auto* content = new SettingsComponent (
        *this, deviceManager, limits.minInputs, limits.maxInputs, limits.minOutputs, limits.maxOutputs);
    content->setSize (500, 550);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (content);
    options.dialogTitle = "Audio/MIDI Settings";
    options.dialogBackgroundColour = content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.componentToCentreAround = nullptr;
    settingsDialog = options.launchAsync();
}

bool StandalonePluginHolder::isInputMuted() const noexcept
{
    return muteSource->get();
}

//==============================================================================
void StandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
    int numInputChannels, float* const* outputChannelData, int numOutputChannels, int numSamples,
    const juce::AudioIODeviceCallbackContext& context)
{
    if (muteSource->get())
    {
        silentInput.clear(); // zeroes only what is not clear yet
        inputChannelData = silentInput.getArrayOfReadPointers();
        // A block the silent buffer does not cover gets no input at all,
        // which the player turns into silence as well.
        if (numInputChannels > silentInput.getNumChannels() || numSamples > silentInput.getNumSamples())
            numInputChannels = 0;
    }
    player.audioDeviceIOCallbackWithContext (
        inputChannelData, numInputChannels, outputChannelData, numOutputChannels, numSamples, context);
}

void StandalonePluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    silentInput.setSize (device->getActiveInputChannels().countNumberOfSetBits(), device->getCurrentBufferSizeSamples(),
        false, false, false);
    silentInput.clear();
    player.audioDeviceAboutToStart (device);
    logProcessingFormat (device);
}

void StandalonePluginHolder::audioDeviceStopped()
{
    player.audioDeviceStopped();
    silentInput.setSize (0, 0);
    // Whether anybody asked for it is seen on the message thread.
    deviceStopped.store (true);
    triggerAsyncUpdate();
}

void StandalonePluginHolder::handleAsyncUpdate()
{
    if (!deviceStopped.exchange (false))
        return;
    // A device closed, replaced or started again on the message thread (a
    // change in the settings) is what the user asked for; one that is still
    // there and stopped went away by itself, as a JACK device whose server
    // ended does.
    juce::AudioIODevice* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || device->isPlaying())
        return;

    reopenType = deviceManager.getCurrentAudioDeviceType();
    reopenSetup = deviceManager.getAudioDeviceSetup();
    const juce::String name = device->getTypeName() + " \"" + device->getName() + "\"";
    // Closed, so that the window shows its bar and the settings show no
    // device; what is written back at the end stays the saved setup.
    deviceManager.closeAudioDevice();
    deviceManager.sendChangeMessage();
    ConsoleLogger::getInstance().log (Logger::warning,
        String ("The audio device " + name
            + " stopped: playing again when it can be opened, or choose one under Audio/MIDI Settings"));
    ConsoleOutputStream::getInstance().flush();
    startTimer (reopenIntervalMs);
}

void StandalonePluginHolder::timerCallback()
{
    // Another device, or another type, chosen meanwhile is the user's.
    if (deviceManager.getCurrentAudioDevice() != nullptr || deviceManager.getCurrentAudioDeviceType() != reopenType)
    {
        stopTimer();
        return;
    }
    if (reopenSetup.outputDeviceName.isEmpty() && reopenSetup.inputDeviceName.isEmpty())
    {
        // The default device, as at a first start: of this type, or of the
        // first type that has devices when this one has none.
        for (juce::AudioIODeviceType* type : deviceManager.getAvailableDeviceTypes())
            type->scanForDevices();
        const PluginInOuts defaults
            = channelConfigurations.isEmpty() ? PluginInOuts { 0, 0 } : channelConfigurations[0];
        deviceManager.initialise (defaults.numIns, defaults.numOuts, nullptr, false, preferredDeviceName, nullptr);
        if (auto* type = deviceManager.getCurrentDeviceTypeObject())
            reopenType = type->getTypeName();
    }
    else
    {
        // Its server may have come back under the same names.
        if (auto* type = deviceManager.getCurrentDeviceTypeObject())
            type->scanForDevices();
        deviceManager.setAudioDeviceSetup (reopenSetup, false);
    }
    if (deviceManager.getCurrentAudioDevice() != nullptr)
        stopTimer();
}

} // namespace Ferrox::juce_ext
