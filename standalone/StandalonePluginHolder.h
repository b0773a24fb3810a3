#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace Ferrox::juce_ext
{

/** The standalone program's audio host: creates the one processor, opens the
    audio and MIDI devices, runs the processor on every device block through
    a player, feeds it silence in place of the input while input muting is on
    (against a feedback loop), and keeps the processor state ("filterState"),
    the device setup ("audioSetup") and the muting choice ("shouldMuteInput")
    in the settings store.

    Everything but the device callbacks runs on the message thread. The
    constructor carries out the whole start-up: when it returns, the processor
    exists, a device is open (when one can be) and playback runs. */
class StandalonePluginHolder : public juce::AudioIODeviceCallback, private juce::AsyncUpdater, private juce::Timer
{
public:
    /** One channel configuration: inputs, then outputs. */
    struct PluginInOuts
    {
        std::int16_t numIns;
        std::int16_t numOuts;
    };

    /** What the holder builds its processor and devices from; tests replace
        them. An empty member takes the program's own. */
    struct Factories
    {
        /** Makes the processor; createPluginFilter when empty. */
        std::function<std::unique_ptr<juce::AudioProcessor>()> processor;
        /** Adds the device types to the device manager before it opens a
            device; JUCE's own types (ALSA, JACK) when empty. */
        std::function<void (juce::AudioDeviceManager&)> deviceTypes;
    };

    /** The channel counts the settings dialog offers. */
    struct ChannelLimits
    {
        int minInputs;
        int maxInputs;
        int minOutputs;
        int maxOutputs;
    };

    class SettingsComponent;

    /** The settings store is not owned. An empty device name means the
        system's default device. */
    StandalonePluginHolder (juce::PropertySet* settingsToUse, const juce::Array<PluginInOuts>& channels,
        const juce::String& preferredDefaultDeviceName, Factories factoriesToUse = {});
    ~StandalonePluginHolder() override;

    // juce::AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
        float* const* outputChannelData, int numOutputChannels, int numSamples,
        const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    /** Creates the processor as the standalone program's (a previous one is
        deleted) at 44100 Hz and 512 samples until a device starts. */
    virtual void createProcessor();
    /** Takes the processor from the player and deletes it. */
    virtual void deleteProcessor();

    /** Stores the processor's state under "filterState". */
    void saveProcessorState();
    /** Restores the processor from "filterState" when it decodes to at least
        one byte; otherwise the processor keeps its state. */
    void restoreProcessorState();
    /** Opens the saved device setup, or the default device with the default
        configuration's channel counts; when that fails, the default device
        of each other type in turn. With no device at all it says so in one
        line on the console and opens the saved setup (without one, the
        default device) again every reopenIntervalMs until one plays. */
    void openAudioDevices (const juce::String& preferredDefaultDeviceName);
    /** Stores "audioSetup" and "shouldMuteInput". */
    void saveDeviceState();
    void startAudio (const juce::String& preferredDefaultDeviceName);

    /** Opens the modal "Audio/MIDI Settings" dialog and returns at once. */
    void showSettingsDialog();
    ChannelLimits getChannelLimits() const;

    /** Whether the input is muted, as the audio thread sees it. */
    bool isInputMuted() const noexcept;
    /** Whether an audio device is open (message thread). */
    bool isDeviceOpen() const { return deviceManager.getCurrentAudioDevice() != nullptr; }

    /** How often a device that stopped by itself, or that did not open at
        start, is opened again. */
    static constexpr int reopenIntervalMs = 2000;

    /** A value source holding a bool in an atomic, readable on any thread. */
    class AtomicBoolValueSource : public juce::Value::ValueSource
    {
    public:
        explicit AtomicBoolValueSource (bool initialValue) : flag (initialValue) { }

        juce::var getValue() const override { return get(); }
        void setValue (const juce::var& newValue) override
        {
            const bool b = static_cast<bool> (newValue);
            if (flag.exchange (b, std::memory_order_release) != b)
                sendChangeMessage (false);
        }
        bool get() const noexcept { return flag.load (std::memory_order_acquire); }

    private:
        std::atomic<bool> flag;
    };

private:
    const Factories factories;
    const juce::ReferenceCountedObjectPtr<AtomicBoolValueSource> muteSource;

public:
    juce::PropertySet* const settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    juce::Array<PluginInOuts> channelConfigurations;
    bool hasPotentialFeedbackLoop = true;
    /** Input muting, a bool. Every write reaches the audio thread at once:
        the value's source is an atomic that the block callback reads, so
        other values refer to it and it never refers to another. */
    juce::Value muteInput;

private:
    /** One line on the console: the processor's rate and block size on the device. */
    void logProcessingFormat (juce::AudioIODevice* device);
    /** Opens the default device of every type but the current one in turn;
        when none opens, why each type gave none. */
    juce::StringArray openAnyDefaultDevice();

    /** After a device stopped: when nobody asked for it (its server went
        away), closes it, says so and opens it again by itself. */
    void handleAsyncUpdate() override;
    /** While no device plays, opens again the device that stopped by
        itself, or the one that did not open at start, until it opens or the
        user chooses another type. */
    void timerCallback() override;

    /** Set by the device's thread when the device stops. */
    std::atomic<bool> deviceStopped { false };
    /** The type and setup of the device opened again: the one that stopped
        by itself, or the saved setup that did not open at start. A setup
        without device names stands for the default device. */
    juce::String reopenType;
    juce::AudioDeviceManager::AudioDeviceSetup reopenSetup;
    juce::String preferredDeviceName;

    juce::AudioBuffer<float> silentInput;
    /** The open settings dialog, which refers to the device manager. */
    juce::Component::SafePointer<juce::Component> settingsDialog;

    JUCE_DECLARE_NON_COPYABLE (StandalonePluginHolder)
};

} // namespace Ferrox::juce_ext
