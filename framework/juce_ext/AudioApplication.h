#pragma once

#include "core/AbstractUndoRedoHandler.h"
#include "core/ApplicationDescriptor.h"
#include "core/AtomicSnapshot.h"
#include "core/Event.h"
#include "core/File.h"
#include "core/HashMap.h"
#include "core/Result.h"
#include "core/Singleton.h"
#include "core/String.h"
#include "core/TapSeries.h"
#include "core/Uncopyable.h"
#include "core/UserNotices.h"
#include "core/Variant.h"
#include "framework/juce_ext/AsyncMessageQueue.h"
#include "framework/juce_ext/AudioApplicationStateEncryptor.h"
#include "framework/juce_ext/HostValueTable.h"
#include "framework/juce_ext/OutputFade.h"
#include "programs/MidiBinding.h"
#include "programs/MidiLearnHandler.h"
#include "programs/Program.h"
#include "programs/ProgramBackwardCompatibilityHandler.h"
#include "programs/ProgramBankAggregator.h"
#include "programs/ProgramBankPersistenceManager.h"

#include <atomic>
#include <cstdint>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <span>
#include <vector>

namespace Ferrox::juce_ext
{

/** The base of every host-facing processor: adapts juce::AudioProcessor to
    programs in banks, session metadata, an undo history, MIDI bindings and
    the plug-in state chunk.

    The host sees one program, "Default"; host parameter i is parameter i of
    the current program of the current bank.

    Threads. Programs and banks belong to the message thread. A host
    parameter changed on another thread (automation, a MIDI binding on the
    audio thread) is recorded in a fixed table of atomics and reaches the
    current program on the message thread, so no other thread ever touches a
    program that the message thread may replace. Special actions and taps go
    from the audio thread to the message thread through a preallocated ring
    that a message-thread timer drains. */
class AudioApplication : public juce::AudioProcessor,
                         public juce::AudioProcessorParameter::Listener,
                         public MidiLearnListener,
                         public MidiBindingChangeListener
{
public:
    /** The play head of the standalone program: a tempo and nothing else. */
    class StandaloneBasicAudioPlayHead : public juce::AudioPlayHead,
                                         public Singleton<StandaloneBasicAudioPlayHead>,
                                         private Uncopyable
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override;

        void setBpm (double newBpm) noexcept { bpm.store (newBpm, std::memory_order_relaxed); }
        double getBpm() const noexcept { return bpm.load (std::memory_order_relaxed); }

    private:
        friend class Singleton<StandaloneBasicAudioPlayHead>;
        StandaloneBasicAudioPlayHead() = default;

        std::atomic<double> bpm { 120.0 };
    };

    /** Undo history of parameter gestures ("Parameter") and metadata edits
        ("Metadata"). Message thread only. */
    class UndoRedoHandler : public AbstractUndoRedoHandler
    {
    public:
        explicit UndoRedoHandler (AudioApplication& owner);

        /** A gesture starts: the parameter's present value is its old value. */
        void beginParameterGesture (int index, float currentValue);
        /** A gesture ends: records it when one was started. */
        void endParameterGesture (int index, float currentValue);
        /** Another program took over: the open gestures start again from
            its values, so that none ends as a step of the one before. */
        void restartParameterGestures();
        /** Records a change of the parameter that nothing else of the step
            gives back: its undo sets the old value, its redo the new one.
            Nothing while an undo or redo runs. */
        void recordParameterChange (int index, float oldValue, float newValue);

    protected:
        void performUndo (const Action& action) override;
        void performRedo (const Action& action) override;

    private:
        void perform (const Action& action, const Variant& value);

        AudioApplication& application;
        /** Old values of the open gestures, by parameter index. */
        HashMap<std::int32_t, Variant> pendingGestures;
        /** An undo or redo sets the values: its own gestures record nothing. */
        bool performing = false;
    };

    /** Loads bank files on its own thread (AudioApplicationBankLoader.h). */
    class AsyncProgramBanksLoaderThread;

    /** A record that the audio thread posts to the message thread. Posting
        copies it into a preallocated ring: nothing is allocated and no lock
        is taken. Types from firstApplicationMessage on are the derived
        application's; it receives them in handleAsyncMessage(). */
    struct AsyncMessage
    {
        enum Type : std::int32_t
        {
            specialAction = 0,
            tapTempo = 1,
            firstApplicationMessage = 16
        };

        std::int32_t type = specialAction;
        /** The binding's target, scope, MIDI kind and number. */
        std::int32_t target = -1;
        std::int32_t scope = 0;
        std::int32_t kind = 0;
        std::int32_t number = -1;
        float minimum = 0.0f;
        float maximum = 1.0f;
        /** Milliseconds on the tap clock when the message was posted. */
        std::int64_t time = 0;
        /** Free for application messages (a tempo, for example). */
        double value = 0.0;
    };

    /** The descriptor is not owned. */
    explicit AudioApplication (const AudioApplicationDescriptor* descriptor);
    ~AudioApplication() override;

    //==========================================================================
    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    /** The host stopped processing (VST3 hosts say so through this). */
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    /** Double precision is not supported: does nothing. */
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midiMessages) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override { }
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override { }

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& destData) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;

    // juce::AudioProcessorParameter::Listener
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    // MidiLearnListener
    void handleMidiLearnRequest (const MidiLearnRequest& request) override;

    // MidiBindingChangeListener
    void presetBindingsChanged (MidiLearnHandler& handler, const MidiBinding& binding, int changeCode) override;
    void globalBindingsChanged (MidiLearnHandler& handler, const MidiBinding& binding, int changeCode) override;

    //==========================================================================
    // Own operations.
    virtual const AudioApplicationDescriptor& getDescriptor() const = 0;

    virtual void selectProgram (int programIndex, bool force);
    virtual void selectBankAndProgram (int bankIndex, int programIndex, bool force);
    virtual void selectBank (int bankIndex);

    /** The key's value in the current program (in the pending program while
        banks load on the loader thread); null when the program lacks it. */
    virtual Variant getMetadataValue (const String& key);
    /** applyMetadataValue, recorded as an undoable "Metadata" action. */
    virtual Result setMetadataValue (const String& key, const Variant& value);
    /** The stored value, or the shared null variant. */
    virtual const Variant& getSessionMetadataValue (const String& key);
    virtual Result setSessionMetadataValue (const String& key, const Variant& value);

    virtual ProgramBankAggregator& getProgramBankAggregator();
    virtual void resetProcessing();
    /** Not empty when quitting should be confirmed. */
    virtual juce::String getUnsavedChangesMessage();

    /** One host parameter per template parameter, in index order. */
    virtual void registerParameters (const Program& templateProgram);
    virtual void loadProgramBanks (const File& folder, const String& extension, const String& bankName,
        const Program& templateProgram, bool createDefault);
    virtual void loadProgramBanksAsync (const File& folder, const String& extension, const String& bankName,
        const Program& templateProgram, bool createDefault);

    /** Stores the value without validation and without the hook. */
    virtual void putSessionMetadataValue (const String& key, const Variant& value);

    /** Each takes ownership; null changes nothing. */
    virtual void setMidiLearnHandler (std::unique_ptr<MidiLearnHandler> handler);
    virtual void setPersistenceManager (std::unique_ptr<ProgramBankPersistenceManager> manager);
    virtual void setBackwardCompatibilityHandler (std::unique_ptr<ProgramBackwardCompatibilityHandler> handler);

    /** Validates, stores in the current program and calls metadataApplied;
        records no undo action. */
    virtual Result applyMetadataValue (const String& key, const Variant& value);

    virtual void upgradeProgramBanks();
    /** Pushes the current program into the host parameters and the application. */
    virtual void applyCurrentProgram();
    /** Puts a program into its bank (or the current bank) and makes it
        current; does not apply it. */
    virtual void storeProgram (Program& program);

    /** Audio thread: reads the host's position and caches it. */
    virtual const juce::Optional<juce::AudioPlayHead::PositionInfo>& updatePlayHeadPosition();

    /** Consumes the event; always "Unsupported event" and its name. */
    virtual Result handleEvent (std::unique_ptr<Event> event);

    //==========================================================================
    // Used by the application and the editors.
    void requestMidiLearn (std::int32_t scope, std::int32_t target, float minimum, float maximum, const Variant& data,
        bool tap, const MidiMessageDescriptor* replacedBinding);
    void cancelMidiLearn();
    /** Audio thread: hands a controller or program change to the learn handler. */
    void forwardMidiToLearnHandler (const juce::MidiMessage& message, bool endLearning);

    /** The installed handler, or null. Its lookups may be used on the audio
        thread during a block; everything else on the message thread. */
    MidiLearnHandler* getMidiLearnHandler() const noexcept { return midiLearnHandler.get(); }
    ProgramBankPersistenceManager& getPersistenceManager() const noexcept { return *persistenceManager; }
    ProgramBackwardCompatibilityHandler& getBackwardCompatibilityHandler() const noexcept
    {
        return *compatibilityHandler;
    }
    AudioApplicationStateEncryptor& getStateEncryptor() const noexcept { return *stateEncryptor; }
    /** What failed away from any dialog (a bank file that could not be read,
        the global bindings that could not be saved), logged once and kept
        until an editor shows it. */
    UserNotices& getUserNotices() noexcept { return userNotices; }
    UndoRedoHandler& getUndoRedoHandler() noexcept { return undoHandler; }
    /** The fade of the output around changes that would cut the sound. */
    OutputFade& getOutputFade() noexcept { return outputFade; }

    /** The current program's normalised value of a host parameter, readable
        on any thread (0 for an index that is not a host parameter). */
    float getCurrentProgramValue (int index) const noexcept;

    /** The current program, or null while there is none. Message thread. */
    Program* getCurrentProgramIfAny();

    /** The position cached by updatePlayHeadPosition (audio thread). */
    const juce::Optional<juce::AudioPlayHead::PositionInfo>& getCachedPlayHeadPosition() const noexcept
    {
        return cachedPosition;
    }

    //==========================================================================
    // Change gestures on host parameters, made for the user. Message thread.

    /** A host parameter and a value for it. */
    struct HostValue
    {
        int index;
        float value;
    };

    /** Opens the owner's gesture on a host parameter (nothing when it is
        open). The host hears one begin while gestures of any owners are open
        on a parameter, and the end when the last of them closes. */
    void beginHostGesture (int index, const void* owner);
    /** Closes the owner's gesture on the parameter; nothing when it is not
        open (the application may have ended it). */
    void endHostGesture (int index, const void* owner);
    bool isHostGestureOpen (int index, const void* owner) const noexcept;
    /** Ends every open gesture: the editor closes, a program is applied,
        the application goes. During a state restore the host hears the ends
        on the message thread's next turn (plug-in wrappers drop gesture
        calls made while the host restores a state). */
    void endHostGestures();
    /** Sets host parameters, notifying the host, as one edit: a gesture
        begins on each, then each takes its value, then the gestures end.
        They record no undo step: the caller's own step holds the change. */
    void setHostValuesAsOneEdit (std::span<const HostValue> values);

    /** Message thread: writes the host parameter values that other threads
        set into the current program. Runs on the timer and before every
        change of the current program. */
    void synchroniseParameters();

    /** Message thread: carries out what the audio thread posted, takes over
        banks the loader thread finished, and completes a caught MIDI learn.
        The timer calls it every few milliseconds. */
    void handlePendingMessages();

protected:
    //==========================================================================
    // Hooks; the base does nothing unless said otherwise.
    virtual void parameterApplied (int index, float value);
    virtual Result validateMetadataValue (const String& key, const Variant& value);
    virtual Result validateSessionMetadataValue (const String& key, const Variant& value);
    virtual void metadataApplied (const String& key, const Variant& value);
    virtual void sessionMetadataApplied (const String& key, const Variant& value);
    virtual void stateAboutToBeSaved();
    virtual void stateRestored();
    virtual void programChanged();
    virtual void processingReset();
    virtual void sampleRateChanged (float sampleRate);
    virtual void blockSizeChanged (int maximumBlockSize);
    virtual void programBanksLoaded();
    /** A program from outside (a bank file, a restored state) before it is
        stored: the application drops the values it refuses. Bank files may
        be read on the loader thread. */
    virtual void programReceived (Program& program);
    virtual void resourcesReleased();

    /** The application's block processing. */
    virtual void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) = 0;

    /** Audio thread: carries out the bindings of one MIDI message. */
    virtual void handleMidiMessage (const juce::MidiMessage& message);
    /** Audio thread: posts a special action to the message thread. */
    virtual void postSpecialAction (const MidiBinding& binding);
    /** Audio thread: posts a tap, timed now, to the message thread. */
    virtual void postTapTempo (const MidiBinding& binding);

    /** Audio thread: false when the ring was full (the message is dropped). */
    bool postAsyncMessage (const AsyncMessage& message) noexcept;
    /** Message thread: a posted message. The base carries out special actions
        65536 to 65538 and taps; a derived application handles its own types
        and the other actions and calls the base. */
    virtual void handleAsyncMessage (const AsyncMessage& message);

    /** Milliseconds on a monotonic clock; read on the audio thread when a tap
        or special action is posted. */
    virtual std::int64_t getTapTime() const;

    const AudioApplicationDescriptor* const descriptor;

private:
    class PendingMessagesTimer : public juce::Timer
    {
    public:
        explicit PendingMessagesTimer (AudioApplication& owner) : application (owner) { }
        void timerCallback() override { application.handlePendingMessages(); }

    private:
        AudioApplication& application;
    };

    struct OpenHostGesture
    {
        int index;
        const void* owner;
    };
    bool hasOpenHostGesture (int index) const noexcept;
    void endHostGestureOnHost (int index);
    /** Tells the host of the ends a state restore held back (of one
        parameter, or of all for -1). */
    void sendHeldBackGestureEnds (int index = -1);

    void performSpecialAction (const AsyncMessage& message);
    void performTapTempo (const AsyncMessage& message);
    void setHostParameterNotifyingHost (int index, float value);
    juce::AudioProcessorParameter* getHostParameter (int index) const noexcept;

    ProgramBank* getCurrentBankIfAny();
    void loadBankFiles (
        const File& folder, const String& extension, const Program& templateProgram, std::vector<ProgramBank>& into);
    void takeOverLoadedBanks();
    void stopLoaderThread();
    void finishLoaderThread();
    bool isLoadingBanksAsync() const;

    String buildStateText();
    String makeDefaultProgramText();

    UserNotices userNotices;
    ProgramBankAggregator banks;
    UndoRedoHandler undoHandler;
    std::unique_ptr<ProgramBackwardCompatibilityHandler> compatibilityHandler;
    std::unique_ptr<ProgramBankPersistenceManager> persistenceManager;
    AudioBlockCounter blockCounter;
    AtomicSnapshot<MidiLearnHandler> midiLearnHandler;
    HashMap<String, Variant> sessionMetadata;
    juce::Optional<juce::AudioPlayHead::PositionInfo> cachedPosition;
    std::unique_ptr<AudioApplicationStateEncryptor> stateEncryptor;
    std::unique_ptr<AsyncProgramBanksLoaderThread> loaderThread;
    std::unique_ptr<Program> pendingProgram;

    HostValueTable hostValues;
    OutputFade outputFade;

    std::vector<OpenHostGesture> openHostGestures;
    std::vector<int> heldBackGestureEnds;
    /** Set while the gestures that reach the parameters are no undo steps. */
    int unrecordedGestures = 0;
    bool restoringState = false;

    AsyncMessageQueue<AsyncMessage, 256> asyncMessages;
    TapSeries tapSeries;
    PendingMessagesTimer pendingMessagesTimer { *this };

    JUCE_DECLARE_NON_COPYABLE (AudioApplication)
};

} // namespace Ferrox::juce_ext
