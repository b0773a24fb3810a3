#pragma once

#include "standalone/StandalonePluginHolder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace FerroxTest
{

/** A device the test drives by hand: two inputs and two outputs, the rates
    and block sizes it is built with; callbacks run on the calling thread. */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice (const juce::String& name, juce::Array<double> rates, juce::Array<int> blockSizes,
        const juce::String& typeName = "Fake", bool canOpen = true)
        : juce::AudioIODevice (name, typeName), sampleRates (rates), bufferSizes (blockSizes), opens (canOpen)
    {
    }
    ~FakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override { return bufferSizes; }
    int getDefaultBufferSize() override { return bufferSizes.getLast(); }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int size) override
    {
        if (!opens)
            return "the device is busy";
        activeInputs = inputs;
        activeInputs.setRange (2, activeInputs.getHighestBit() + 1, false);
        activeOutputs = outputs;
        activeOutputs.setRange (2, activeOutputs.getHighestBit() + 1, false);
        currentRate = rate;
        currentBlockSize = size;
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback != nullptr && newCallback != callback)
        {
            newCallback->audioDeviceAboutToStart (this);
            callback = newCallback;
        }
    }
    void stop() override
    {
        if (auto* old = callback.exchange (nullptr))
            old->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return currentBlockSize; }
    double getCurrentSampleRate() override { return currentRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** One device block of the current size, every input sample at inputValue. */
    void runBlock (float inputValue)
    {
        const int numIns = activeInputs.countNumberOfSetBits();
        const int numOuts = activeOutputs.countNumberOfSetBits();
        inputs.setSize (std::max (1, numIns), currentBlockSize, false, false, true);
        outputs.setSize (std::max (1, numOuts), currentBlockSize, false, false, true);
        for (int c = 0; c < inputs.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (inputs.getWritePointer (c), inputValue, currentBlockSize);
        if (auto* current = callback.load())
            current->audioDeviceIOCallbackWithContext (inputs.getArrayOfReadPointers(), numIns,
                outputs.getArrayOfWritePointers(), numOuts, currentBlockSize, {});
    }

    /** What a device does when its server goes away, on the thread that
        calls it (the device's own): it closes by itself and tells its
        callback. */
    void stopByItself()
    {
        opened = false;
        if (auto* old = callback.exchange (nullptr))
            old->audioDeviceStopped();
    }

    int getNumActiveInputs() const { return activeInputs.countNumberOfSetBits(); }
    int getNumActiveOutputs() const { return activeOutputs.countNumberOfSetBits(); }

private:
    juce::Array<double> sampleRates;
    juce::Array<int> bufferSizes;
    juce::BigInteger activeInputs, activeOutputs;
    double currentRate = 0.0;
    int currentBlockSize = 0;
    bool opens;
    std::atomic<bool> opened { false };
    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    juce::AudioBuffer<float> inputs, outputs;
};

/** A device type ("Fake" unless named) with the given device names (none:
    no device at all); the devices of failingNames are listed but fail to
    open. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeAudioDeviceType (juce::StringArray names = { "Fake Device" },
        juce::Array<double> rates = { 44100.0, 48000.0 }, juce::Array<int> blockSizes = { 256, 512 },
        const juce::String& typeName = "Fake", juce::StringArray failingNames = {})
        : juce::AudioIODeviceType (typeName)
        , deviceNames (names)
        , failing (failingNames)
        , sampleRates (rates)
        , bufferSizes (blockSizes)
    {
    }

    void scanForDevices() override { ++scans; }
    juce::StringArray getDeviceNames (bool) const override
    {
        return available == nullptr || *available ? deviceNames : juce::StringArray();
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        return device != nullptr ? deviceNames.indexOf (device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        const juce::String name = outputName.isNotEmpty() ? outputName : inputName;
        if (!getDeviceNames (false).contains (name))
            return nullptr;
        return new FakeAudioDevice (name, sampleRates, bufferSizes, getTypeName(), !failing.contains (name));
    }

    /** Factories whose devices are of this type. */
    static std::function<void (juce::AudioDeviceManager&)> install (juce::StringArray names = { "Fake Device" },
        juce::Array<double> rates = { 44100.0, 48000.0 }, juce::Array<int> blockSizes = { 256, 512 })
    {
        return [=] (juce::AudioDeviceManager& manager)
        { manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (names, rates, blockSizes)); };
    }

    /** One type as the system has it: a name, its devices and those of them
        that fail to open. */
    struct System
    {
        juce::String typeName;
        juce::StringArray names;
        juce::StringArray failingNames;
        /** While set and false the type has no devices. */
        std::shared_ptr<bool> available = {};
    };

    /** Factories whose devices are of these types, in this order. */
    static std::function<void (juce::AudioDeviceManager&)> installTypes (std::vector<System> types)
    {
        return [=] (juce::AudioDeviceManager& manager)
        {
            for (const System& type : types)
            {
                auto made = std::make_unique<FakeAudioDeviceType> (juce::StringArray (type.names),
                    juce::Array<double> { 44100.0, 48000.0 }, juce::Array<int> { 256, 512 }, type.typeName,
                    type.failingNames);
                made->available = type.available;
                manager.addAudioDeviceType (std::move (made));
            }
        };
    }

    /** While set and false the type has no devices, as a sound server that
        is not running (message thread). */
    std::shared_ptr<bool> available;
    int scans = 0;

private:
    juce::StringArray deviceNames;
    juce::StringArray failing;
    juce::Array<double> sampleRates;
    juce::Array<int> bufferSizes;
};

inline FakeAudioDevice* getFakeDevice (juce::AudioDeviceManager& manager)
{
    return dynamic_cast<FakeAudioDevice*> (manager.getCurrentAudioDevice());
}

/** What a test processor saw, readable from any thread. */
struct ProcessorLog
{
    std::atomic<int> blocks { 0 };
    std::atomic<int> midiEvents { 0 };
    std::atomic<float> lastInputPeak { -1.0f };
    std::atomic<int> stateSaves { 0 };
    std::atomic<int> stateRestores { 0 };
    std::atomic<int> wrapperType { -1 };
    std::atomic<double> preparedRate { 0.0 };
    std::atomic<int> preparedBlockSize { 0 };
    std::vector<char> restoredState; // message thread only
};

/** A processor that records what reaches it; its state is a fixed chunk,
    its editor a plain component of a size the test chooses. */
class TestProcessor : public juce::AudioProcessor
{
public:
    struct Layout
    {
        bool hasInput = true;
        int inputChannels = 2;
        int outputChannels = 2;
    };

    TestProcessor (ProcessorLog& logToUse, Layout layout, std::vector<char> stateChunk)
        : juce::AudioProcessor (makeBuses (layout)), log (logToUse), state (std::move (stateChunk))
    {
        log.wrapperType = static_cast<int> (wrapperType);
    }

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double rate, int blockSize) override
    {
        log.preparedRate = rate;
        log.preparedBlockSize = blockSize;
    }
    void releaseResources() override { }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        float peak = 0.0f;
        for (int c = 0; c < getTotalNumInputChannels(); ++c)
            peak = std::max (peak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));
        log.lastInputPeak.store (peak);
        log.midiEvents += midi.getNumEvents();
        ++log.blocks;
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return new Editor (*this, editorWidth, editorHeight); }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override { }
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override { }
    void getStateInformation (juce::MemoryBlock& destData) override
    {
        ++log.stateSaves;
        destData.replaceAll (state.data(), state.size());
    }
    void setStateInformation (const void* data, int sizeInBytes) override
    {
        ++log.stateRestores;
        log.restoredState.assign (static_cast<const char*> (data), static_cast<const char*> (data) + sizeInBytes);
    }

    int editorWidth = 800;
    int editorHeight = 450;

private:
    class Editor : public juce::AudioProcessorEditor
    {
    public:
        Editor (juce::AudioProcessor& owner, int width, int height) : juce::AudioProcessorEditor (owner)
        {
            setSize (width, height);
        }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    };

    static BusesProperties makeBuses (Layout layout)
    {
        BusesProperties buses;
        if (layout.hasInput)
            buses = buses.withInput ("Input", juce::AudioChannelSet::canonicalChannelSet (layout.inputChannels), true);
        return buses.withOutput ("Output", juce::AudioChannelSet::canonicalChannelSet (layout.outputChannels), true);
    }

    ProcessorLog& log;
    std::vector<char> state;
};

/** The chunk "{}" and a NUL, whose base-64 text is "3.60G.". */
inline std::vector<char> smallStateChunk()
{
    return { '{', '}', '\0' };
}

/** Factories of a TestProcessor on the fake device type. */
inline Ferrox::juce_ext::StandalonePluginHolder::Factories makeTestFactories (ProcessorLog& log,
    TestProcessor::Layout layout = {}, std::function<void (juce::AudioDeviceManager&)> devices = {},
    std::vector<char> state = smallStateChunk())
{
    Ferrox::juce_ext::StandalonePluginHolder::Factories factories;
    factories.processor = [&log, layout, state] { return std::make_unique<TestProcessor> (log, layout, state); };
    factories.deviceTypes = devices ? std::move (devices) : FakeAudioDeviceType::install();
    return factories;
}

/** The program's configurations, in the order the application passes them. */
inline juce::Array<Ferrox::juce_ext::StandalonePluginHolder::PluginInOuts> programConfigurations()
{
    juce::Array<Ferrox::juce_ext::StandalonePluginHolder::PluginInOuts> configurations;
    configurations.add ({ 2, 2 });
    configurations.add ({ 1, 2 });
    configurations.add ({ 1, 1 });
    return configurations;
}

/** The lines of captured output but the blank ones and the notes of the
    rate and block size processed at. */
inline juce::StringArray linesButProcessingNotes (const std::string& output)
{
    juce::StringArray lines;
    for (const juce::String& line : juce::StringArray::fromLines (juce::String (output)))
        if (line.isNotEmpty() && !line.startsWith ("[INFO ] Processing at "))
            lines.add (line);
    return lines;
}

} // namespace FerroxTest
