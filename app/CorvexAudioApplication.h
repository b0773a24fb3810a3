#pragma once

#include "app/CorvexAudioProcessor.h"
#include "app/CorvexController.h"
#include "app/CorvexInstanceScope.h"
#include "app/CorvexModulePrebuild.h"
#include "app/CorvexModuleRegistry.h"
#include "core/ConcurrentListenerList.h"
#include "core/MessageBroadcaster.h"
#include "dsp/utilities/GuitarTuner.h"
#include "dsp/utilities/NoiseGate.h"
#include "dsp/utilities/OutputCeiling.h"
#include "framework/PeakDetector.h"
#include "framework/juce_ext/AudioApplication.h"
#include "online/sharing/CorvexSharelane.h"
#include "programs/ParameterBinder.h"
#include "programs/PluginProperties.h"
#include "ui/editor/CorvexEditorServices.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

/** The product's processor, the one object every deliverable creates: the
    193 host parameters, the input stage (gain, meters, tuner, noise gates),
    the chain, the module slots, the output stage and the bridge to the
    sharing service. It tells its listeners what happens to it, synchronously
    on the calling thread. */
class CorvexAudioApplication : private CorvexInstanceScope,
                               public Ferrox::juce_ext::AudioApplication,
                               public Ferrox::MessageBroadcaster,
                               public SharelanePluginInterface::PluginProcessorInterface,
                               public CorvexSharingProcessor,
                               public CorvexEditorServices
{
public:
    /** The source of every event; listeners compare the pointer. */
    static const char* const messageSource;

    enum EventType : std::int32_t
    {
        programAppliedEvent = 0,
        stateSavingEvent = 1,
        sampleRateEvent = 2,
        blockSizeEvent = 3,
        hostTempoEvent = 4,
        processingResetEvent = 5,
        moduleParameterEvent = 6,
        tunerToggleEvent = 7
    };

    /** The payload of moduleParameterEvent. */
    struct ModuleParameterChange
    {
        std::int32_t index;
        float value;
    };

    /** The payload of sampleRateEvent and blockSizeEvent. */
    union PreparedValue
    {
        float sampleRate;
        std::int32_t blockSize;
    };

    enum RoutingMode : std::int32_t
    {
        mono = 0,
        monoToStereo = 1,
        stereo = 2
    };

    static constexpr int numHostParameters = 193;
    static constexpr int outputLevelParameter = 192;
    static constexpr int gateThresholdParameter = 0;

    /** With the models of the build, or the given ones; with the modules of
        a prebuild, which the first program takes from (it is dropped once
        the instance is built); with a chain made by makeChain, or one made
        here. */
    CorvexAudioApplication();
    explicit CorvexAudioApplication (std::span<const CorvexModuleRegistration> registrations,
        std::unique_ptr<CorvexModulePrebuild> prebuild = nullptr,
        std::unique_ptr<CorvexAudioProcessor> chain = nullptr);
    explicit CorvexAudioApplication (
        std::unique_ptr<CorvexModulePrebuild> prebuild, std::unique_ptr<CorvexAudioProcessor> chain = nullptr);
    ~CorvexAudioApplication() override;

    /** For whoever builds an instance, whose other parts then take as long
        as these. The first starts building the default program's modules on
        a thread of its own (any thread; null when it cannot). The second
        starts reading the default program's cabinets on the cabinet
        manager's reading threads (once per process; the instance takes what
        it reads next from there; message thread, or under its lock). */
    static std::unique_ptr<CorvexModulePrebuild> prebuildDefaultModules();
    static void readDefaultCabinetsAhead();
    /** The chain an instance starts with, the same for every instance; any
        thread (no other sees it until the instance is built). */
    static std::unique_ptr<CorvexAudioProcessor> makeChain();
    /** Starts the threads that the chains of the process share, which the
        first chain would otherwise start, and the cabinet manager's reading
        threads: a thread cannot start while another thread loads a library
        (the archive library of the cabinets read ahead), so they start
        first. Any thread. */
    static void startSharedThreads();
    /** Loads the cabinets' archive library on a reading thread meanwhile
        (the first cabinet read ahead does otherwise); once the threads that
        the instance needs have started. Any thread. */
    static void loadArchiveLibraryAhead();

    //==========================================================================
    const Ferrox::AudioApplicationDescriptor& getDescriptor() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    /** The framework's preparation, then a reset of the whole path. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    /** The input, delayed by the reported latency. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using Ferrox::juce_ext::AudioApplication::processBlockBypassed;

    /** Takes a program from outside (the sharing service): its valid values
        become the current program's, which is then applied. */
    void loadProgram (const Ferrox::Program& program) override;

    void applyCurrentProgram() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;

    // Host calls that may run out of memory (prepareToPlay above too): what
    // fails reports itself (a module plays as empty, a cabinet transparent),
    // and no exception leaves.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** Offline, the cabinets wait for their rebuilt responses: every render of
        one session is the same. */
    void setNonRealtime (bool isNonRealtime) noexcept override;

    // Ferrox::MessageBroadcaster. Events also come from the audio thread
    // and host threads: listeners join and leave on the message thread.
    void addListener (Ferrox::MessageListener* listener) override;
    void removeListener (Ferrox::MessageListener* listener) override;
    using juce::AudioProcessor::addListener;
    using juce::AudioProcessor::removeListener;

    // SharelanePluginInterface::PluginProcessorInterface
    const SharelanePluginInterface::ProgramInterface* getSharedProgram() const override { return nullptr; }
    const void* getSharedProcessorDetails() const override { return nullptr; }
    void sharingStateChanged() override { }

    //==========================================================================
    CorvexController& getController() noexcept { return controller; }
    CorvexAudioProcessor& getChain() noexcept { return chain; }
    Ferrox::GuitarTuner& getTuner() noexcept override { return tuner; }
    Ferrox::NoiseGate& getNoiseGate (int index) noexcept { return index == 0 ? noiseGate1 : noiseGate2; }
    /** 0 input left, 1 input right, 2 output left, 3 output right. */
    const Ferrox::PeakDetector<float>& getMeter (int index) const noexcept { return *meters[index]; }
    /** A meter's value after the last block, readable on any thread. */
    float getMeterLevel (int index) const noexcept override
    {
        return meterLevels[index].load (std::memory_order_relaxed);
    }
    float getInputPeak() const noexcept { return inputPeak.load (std::memory_order_relaxed); }
    float getInputGain() const noexcept { return inputGain.load (std::memory_order_relaxed); }
    float getOutputGain() const noexcept { return outputGain.load (std::memory_order_relaxed); }
    int getRoutingMode() const noexcept { return routingMode.load (std::memory_order_relaxed); }
    int getMaximumBlockSize() const noexcept { return maximumBlockSize.load (std::memory_order_relaxed); }
    CorvexSharelaneBridge& getSharingBridge() noexcept { return *sharingBridge; }
    SharelaneManager& getSharingManager() noexcept { return *sharingManager; }

    // CorvexSharingProcessor
    Ferrox::juce_ext::AudioApplication& getSharingApplication() noexcept override { return *this; }
    int getAmplifierModel() const noexcept override;

    /** While set, host changes of parameters 5 to 172 go to the listeners as event 6. */
    void setForwardingHostChanges (bool shouldForward) noexcept
    {
        forwardingHostChanges.store (shouldForward, std::memory_order_relaxed);
    }
    bool isForwardingHostChanges() const noexcept { return forwardingHostChanges.load (std::memory_order_relaxed); }

    // CorvexEditorServices
    CorvexModule::Instance* getModuleInstance (int slot) const override { return controller.getModule (slot); }
    bool containsModel (Corvex::Model::Value model) const override { return controller.containsModel (model); }
    CorvexModule::Instance* setModule (Corvex::Model::Value model, int slot) override
    {
        return controller.setModule (model, slot);
    }
    void removeModule (int slot) override { controller.removeModule (slot); }
    void moveModule (int from, int to) override { controller.moveModule (from, to); }
    Ferrox::String getHostParameterName (int hostIndex) const override
    {
        return controller.getHostParameterName (hostIndex);
    }
    float getRawInputPeak() const noexcept override { return getInputPeak(); }
    /** The audio thread raises the peak with a compare-exchange, so a reset
        between its read and its write is never lost. */
    void resetRawInputPeak() noexcept override { inputPeak.store (0.0f, std::memory_order_relaxed); }
    /** The process's account: its e-mail once it is verified. */
    juce::String getSignedInAccount() const override;
    std::unique_ptr<juce::Component> createAccountWindow() override;

    /** Whether the wrapper is the standalone program. */
    bool isStandalone() const noexcept { return wrapperType == wrapperType_Standalone; }

    /** A metadata value as a program from outside may carry it: the checks of
        validateMetadataValue, except that a locked routing does not refuse
        the program's own routing and an impulse-response file that is
        missing does not refuse its path. */
    Ferrox::Result validateProgramMetadataValue (const Ferrox::String& key, const Ferrox::Variant& value);

    /** The input gain of an "InputLevel" value, 2 x 10^((24 v - 12) / 20). */
    static float inputGainFor (double value) noexcept;
    /** The output gain of host parameter 192, 10^((48 v - 24) / 20). */
    static float outputGainFor (double value) noexcept;

protected:
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    void sampleRateChanged (float sampleRate) override;
    void blockSizeChanged (int maximumBlockSize) override;
    void processingReset() override;
    void parameterApplied (int index, float value) override;
    Ferrox::Result validateMetadataValue (const Ferrox::String& key, const Ferrox::Variant& value) override;
    void metadataApplied (const Ferrox::String& key, const Ferrox::Variant& value) override;
    void sessionMetadataApplied (const Ferrox::String& key, const Ferrox::Variant& value) override;
    void stateAboutToBeSaved() override;
    void postSpecialAction (const Ferrox::MidiBinding& binding) override;
    void programReceived (Ferrox::Program& program) override;
    void handleAsyncMessage (const AsyncMessage& message) override;

private:
    enum ApplicationMessage : std::int32_t
    {
        tempoMessage = AsyncMessage::firstApplicationMessage,
        tunerMessage,
        tapMessage
    };

    void construct (CorvexModulePrebuild* prebuild);
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, int mode, bool rightPath);
    /** Any thread that sets the routing: the chain prepares what the mode
        starts, then the audio thread is told. */
    void setRoutingMode (int mode);
    void followHostTempo();
    void updateLatency();
    void broadcast (std::int32_t type, void* payload = nullptr);
    static Ferrox::Program buildTemplateProgram();
    /** The template every instance registers and reads its banks with: the
        same for all, built once per process and never changed. */
    static const Ferrox::Program& getTemplateProgram();

    std::atomic<float> inputGain { 2.0f };
    std::atomic<float> outputGain { 1.0f };
    std::atomic<int> routingMode { mono };
    bool rightPathRan = false; // audio thread: the last block ran the chain's right-hand path
    std::atomic<float> inputPeak { 0.0f };
    Ferrox::GuitarTuner tuner;
    Ferrox::NoiseGate noiseGate1;
    Ferrox::NoiseGate noiseGate2;
    std::unique_ptr<Ferrox::PeakDetector<float>> meters[4];
    std::atomic<float> meterLevels[4] {};
    Ferrox::OutputCeiling outputCeiling;
    CorvexController controller;
    std::unique_ptr<CorvexAudioProcessor> ownedChain;
    CorvexAudioProcessor& chain;
    Ferrox::ParameterBinder binder;
    std::atomic<bool> forwardingHostChanges { false };
    std::unique_ptr<CorvexSharelaneBridge> sharingBridge;
    std::unique_ptr<SharelaneManager> sharingManager;
    std::atomic<int> maximumBlockSize { 0 };
    const Ferrox::Program* templateProgram = nullptr;
    Ferrox::ConcurrentListenerList<Ferrox::MessageListener> eventListeners;
    juce::AudioBuffer<float> bypassDelay;
    int bypassPosition = 0;
    bool applyingProgram = false;
    bool built = false; // the constructor has finished
    /** Set by a program change; the audio thread resets before its next block. */
    std::atomic<bool> resetRequested { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (CorvexAudioApplication)
};

/** The factory of every deliverable. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
