#pragma once

#include "core/Result.h"
#include "core/String.h"
#include "core/Variant.h"
#include "dsp/cabinet/Azimut4.h"
#include "dsp/cabinet/Zenit.h"
#include "dsp/toolkit/SpeakerLoad.h"
#include "dsp/utilities/PolyphaseIIROversamplerWrapper.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"
#include "framework/ProgrammableSpecializedAudioProcessorGraph.h"
#include "framework/SpecializedAudioProcessorSplitterMerger.h"
#include "models/common/CoalescedChanges.h"
#include "models/common/CorvexModule.h"

#include <atomic>
#include <cstdint>

class CorvexCabinetManager;

/** The rig's signal chain between the noise gate and the output level: four
    stompbox slots, the amplifier slot inside the oversampler (with every
    occupied slot from the first oversampled model on), two cabinets with a
    microphone each (single precision), and four effect slots.

    Parameters (normalised): 0 to 3 the section switches (on from 0.5), 4 to
    12 and 13 to 21 the controls of cabinet 1 and cabinet 2, 22 the balance
    between them. Metadata: "Cab1Model", "Cab2Model", "Cab1IRPath",
    "Cab2IRPath", "Cab1Type", "Cab2Type".

    A cabinet left out of a block (the balance at the other end, the cabinet
    section off, the right-hand cabinets in the mono routines, or the
    microphone processors while their cabinet plays a file) takes its changes
    unheard and starts afresh when it comes back. So does every part
    of the path that a change of routine starts again: the right-hand
    stompboxes, oversampler channel and cabinets when the stereo routine
    follows another, and the effects' processors 1 (the mono routine) or 2
    (the others) when the routine changes between them. A part started
    afresh takes its parameters' current values at once.

    Routine changes. The application tells the chain the routine each host
    block asks for (beginBlock). The stereo routine after another one is
    heard once the right-hand path has run warmUpSeconds on the right input
    unheard, started afresh, while the routine before plays on: it comes in
    as if it had played all along (its cabinets join at the warm-up's second
    block, so that the first does not start everything at once). The thread
    that changes the routing first prepares what the new routine starts
    (prepareRoutine): each part that rests runs a few blocks of silence
    there, which brings in the memory its first blocks touch, then starts
    afresh and does at once what that asks of it (clearing its memories), so
    the audio thread only takes it over. A part is held by one thread at a
    time: the audio thread while a routine runs it, a preparing thread while
    it rests; the audio thread never waits for a part being prepared
    (offline it does), it keeps the routine before for the block, and one it
    finds not prepared it starts afresh itself.

    Threads. The process operations run on the audio thread; module and
    metadata changes on the message thread while audio runs; parameters on
    whatever thread changes them. Slots are single atomic pointers and the
    graphs keep removed nodes until the audio thread has moved on; the chain
    never owns a module. Cabinet controls and the balance from any thread,
    the audio thread included, reach the cabinets at once, and a new balance,
    cabinet or amplifier gives the amplifier its load at once, one thread
    passing them on at a time. The section states follow the switches the
    same way: after a switch or a module change, one thread at a time sets
    them from the switches as they are then, so the last values decide. */
class CorvexAudioProcessor : public Ferrox::ProgrammableSpecializedAudioProcessor<double>
{
public:
    using Graph = Ferrox::ProgrammableSpecializedAudioProcessorGraph<double>;
    using Oversampler = Ferrox::PolyphaseIIROversamplerWrapper<double, 1>;
    using Convolver = Ferrox::Zenit<float, 1, 1>;
    using CabinetStage = Ferrox::SpecializedAudioProcessorSplitterMerger<float>;

    enum Parameters
    {
        stompsStatusParameter = 0,
        amplifierStatusParameter = 1,
        cabinetStatusParameter = 2,
        effectsStatusParameter = 3,
        cabinet1FirstParameter = 4,
        cabinet2FirstParameter = 13,
        cabinetsBalanceParameter = 22,
        numParameters = 23
    };

    static constexpr int numCabinetControls = 9;
    static constexpr int maximumOversamplingFactor = 8;

    CorvexAudioProcessor (CorvexCabinetManager* cabinetManager, float sampleRate);
    ~CorvexAudioProcessor() override;

    //==========================================================================
    // Modules, message thread.

    /** Places the instance (or none) in the slot and rebuilds the routing. */
    void setModule (int slot, CorvexModule::Instance* instance);
    void removeModule (int slot);
    /** The module table's move with an empty slot absorbing the shift. */
    void moveModule (int from, int to);
    CorvexModule::Instance* getModule (int slot) const noexcept;

    /** The lowest slot whose model runs oversampled (4 when none). */
    int getOversampledBoundary() const noexcept { return oversampledBoundary; }
    /** While offline, a microphone move or a new cabinet waits for its
        rebuilt response, so that every render of the same changes is the
        same. Any thread. */
    void setOffline (bool offline) noexcept override;
    /** Set-up, when the cabinets are not heard before the chain's next reset
        (preparation, or a program applied while the output is held silent):
        the microphone processors aim at their newest cabinets and positions,
        and with wait, have their responses made before it returns, so that
        the first block after the reset plays them at their level. */
    void renderCabinetsAhead (bool wait);
    /** Message thread: returns once every block that the audio thread had
        started has finished (at most about a second). */
    void waitForAudioThread() const;

    /** Audio thread: whether a sample that is not finite has passed between
        two stages since the last call (the chain's input, every processor's
        output, the oversampler's rising stages, the cabinets). A stage whose
        state went bad may be hidden by the next one's input guard while the
        output stays finite; only a reset clears such a state. */
    bool takeNonFiniteState() noexcept;

    int getOversamplingFactor() const noexcept { return oversampler.getOversamplingFactor(); }
    /** The factor for a host rate: ceil (4 x 44100 / rate), a power of two, at most 8. */
    static int oversamplingFactorFor (float sampleRate) noexcept;

    const Ferrox::SpeakerLoad& getCabinetLoad (int cabinet) const noexcept
    {
        return cabinet == 0 ? cabinet1Load : cabinet2Load;
    }
    /** The load the amplifier was last given. */
    const Ferrox::SpeakerLoad& getAmplifierLoad() const noexcept { return amplifierLoad; }

    Oversampler& getOversampler() noexcept { return oversampler; }
    Graph& getStompboxGraph (int channel) noexcept { return channel == 0 ? stompboxLeft : stompboxRight; }
    Graph& getAmplifierGraph (int channel) noexcept { return channel == 0 ? *amplifierGraph1 : *amplifierGraph2; }
    Graph& getMonoEffectsGraph() noexcept { return effectsMono; }
    Graph& getMonoToStereoEffectsGraph() noexcept { return effectsMonoToStereo; }
    Graph& getStereoEffectsGraph() noexcept { return effectsStereo; }
    CabinetStage& getCabinetStage (int channel) noexcept { return channel == 0 ? cabinetLeft : cabinetRight; }
    Ferrox::Azimut4& getMicrophoneProcessor (int cabinet, int channel) noexcept;
    Convolver& getConvolver (int cabinet, int channel) noexcept;

    /** Message thread: reads the archives of both cabinets of a program
        (its "Cab1Model" and "Cab2Model") side by side, ahead of applying
        them one after the other; ahead: only starts the readings and returns
        (loading them later waits for them). */
    void loadCabinetsOf (
        const Ferrox::Variant& cabinet1Model, const Ferrox::Variant& cabinet2Model, bool ahead = false);
    /** Starts reading those cabinets' archives in the manager. */
    static void readCabinetsAhead (
        CorvexCabinetManager& manager, const Ferrox::Variant& cabinet1Model, const Ferrox::Variant& cabinet2Model);

    /** An impulse-response path whose file is not there; the chain keeps
        such a path and plays the unit impulse for it. */
    static bool isMissingImpulseResponse (const Ferrox::Variant& value);

    //==========================================================================
    // Component side.
    Ferrox::Result validateMetadataValue (const Ferrox::String& key, const Ferrox::Variant& value) override;
    void parameterChanged (int index, float value) override;
    void metadataChanged (const Ferrox::String& key, const Ferrox::Variant& value) override;

    //==========================================================================
    // Routines, in the order of "Routing": "Mono", "Mono/Stereo", "Stereo".
    enum class Routine
    {
        mono,
        monoToStereo,
        stereo
    };

    /** How long the right-hand path runs unheard before the stereo routine
        is heard after another one. */
    static constexpr double warmUpSeconds = 0.1;

    /** Any thread but the audio thread, before the audio thread is asked for
        the routine: prepares the parts that it runs and that rest. */
    void prepareRoutine (Routine routine) noexcept;

    /** Audio thread, once per host block before its process calls: the
        routine that the block asks for; returns the routine it plays. While
        the right-hand path warms up (runsRightPath without the stereo
        routine) the block's process call is processStereo, which plays the
        routine returned on the first input and the right-hand path on the
        second. */
    Routine beginBlock (Routine asked, int numSamples) noexcept;
    /** Audio thread: the block runs the right-hand path (heard or warming up). */
    bool runsRightPath() const noexcept { return (heldParts & rightPart) != 0; }

    //==========================================================================
    void processMono (const double* input, double* output, int numSamples) override;
    void processMonoToStereo (const double* input, double* output1, double* output2, int numSamples) override;
    void processStereo (
        const double* input1, const double* input2, double* output1, double* output2, int numSamples) override;
    using Ferrox::ProgrammableSpecializedAudioProcessor<double>::processMono;
    using Ferrox::ProgrammableSpecializedAudioProcessor<double>::processMonoToStereo;
    using Ferrox::ProgrammableSpecializedAudioProcessor<double>::processStereo;

    /** The largest impulse-response file a program may name. */
    static constexpr std::int64_t maximumImpulseResponseFileSize = 64 * 1024 * 1024;

protected:
    void applySampleRate (float newSampleRate) override;
    void applyBlockSize (int newBlockSize) override;
    void resetState() override;
    float getActiveLatency() override;
    void tempoChanged (float bpm) override;

private:
    void updateRouting();
    void updateSectionStates();
    /** Brings the section states up to the switches, or with 0 only when
        another thread left that waiting. */
    void requestSectionStates (std::uint32_t requested = 1) noexcept;
    void updateAmplifierLoad();
    void applyCabinetModel (int cabinet, const Ferrox::Variant& value);
    void applyCabinetType (int cabinet, const Ferrox::Variant& value);
    void requestCabinetChanges (std::uint32_t changes) noexcept;
    void applyCabinetChanges (std::uint32_t changes) noexcept;
    void runCabinetStage (CabinetStage& stage, double* samples, int numSamples);
    void checkFinite (const double* samples, int numSamples) noexcept;

    /** Counts the block as started and finished around chunk (offset, length)
        called over numSamples in pieces of at most the block size, for the
        process call of the routine given. */
    template <typename Chunk> void processInChunks (Routine routine, int numSamples, Chunk&& chunk);
    /** Audio thread, after each piece of a block: the cabinets it did not
        run are told. */
    void skipUnheardCabinets();

    // The parts of the path that only some routines run, one bit each.
    static constexpr std::uint32_t rightPart = 1;    // right-hand stompboxes and oversampler channel
    static constexpr std::uint32_t effects1Part = 2; // the effects' processors 1
    static constexpr std::uint32_t effects2Part = 4; // the effects' processors 2
    static constexpr int numParts = 3;
    enum PartState : int
    {
        restingPart,   // may hold what it played: starts afresh before it runs
        preparingPart, // a preparing thread holds it
        readyPart,     // started afresh since it ran, with nothing left to do
        runningPart    // the audio thread holds it
    };
    static std::uint32_t partsOf (Routine routine) noexcept;
    /** Whoever holds the part: it starts afresh, or also does at once what
        that and its parameters ask of it. */
    void startAfresh (std::uint32_t part) noexcept;
    void takeWaiting (std::uint32_t part) noexcept;
    /** The preparing thread: runs the part on silence for a few blocks. */
    void rehearse (std::uint32_t part) noexcept;
    /** Audio thread: takes the parts over (those resting started afresh), or
        none of them when one is being prepared. */
    bool holdParts (std::uint32_t parts) noexcept;
    /** Audio thread: plays the routine (with the right-hand path warming up
        when warm is set), taking and leaving parts; false, with nothing
        changed, when a part it needs is being prepared. */
    bool playRoutine (Routine routine, bool warm) noexcept;
    template <typename Action> void forEachMicrophone (Action&& action);
    static bool isOversampledModel (const CorvexModule::Instance* instance);

    Graph stompboxLeft;
    Graph stompboxRight;
    Graph effectsMono;
    Graph effectsMonoToStereo;
    Graph effectsStereo;
    Oversampler oversampler;
    Graph* amplifierGraph1;
    Graph* amplifierGraph2;
    Ferrox::Azimut4 cabinet1Left;
    Ferrox::Azimut4 cabinet1Right;
    Ferrox::Azimut4 cabinet2Left;
    Ferrox::Azimut4 cabinet2Right;
    Convolver convolver1Left;
    Convolver convolver1Right;
    Convolver convolver2Left;
    Convolver convolver2Right;
    Ferrox::SpeakerLoad cabinet1Load;
    Ferrox::SpeakerLoad cabinet2Load;
    Ferrox::SpeakerLoad amplifierLoad;
    CabinetStage cabinetLeft;
    CabinetStage cabinetRight;
    std::atomic<CorvexModule::Instance*> modules[10] {};
    CorvexCabinetManager* cabinetManager;
    int oversampledBoundary = 4;
    std::atomic<bool> offline { false };
    // The newest value of each cabinet control, of the balance and of both
    // cabinets' loads, passed on by one thread at a time: one change bit per
    // control, then the balance's and the amplifier load's.
    static constexpr std::uint32_t balanceChange = 1u << (2 * numCabinetControls);
    static constexpr std::uint32_t amplifierLoadChange = balanceChange << 1;
    std::atomic<float> cabinetValues[2 * numCabinetControls] {};
    std::atomic<float> balanceValue { 0.5f };
    std::atomic<double> cabinetLoadValues[2][Ferrox::SpeakerLoad::numValues] {};
    Ferrox::CoalescedChanges cabinetChanges;
    // The section states, set from the switches by one thread at a time.
    Ferrox::CoalescedChanges sectionChanges;
    std::atomic<std::uint64_t> blocksStarted { 0 };
    std::atomic<std::uint64_t> blocksFinished { 0 };
    bool nonFiniteSignal = false;

    // Audio thread: what the blocks play.
    Routine heardRoutine = Routine::mono;
    std::uint32_t heldParts = effects1Part; // the parts the audio thread holds
    bool freshStart = true;                 // the whole path starts afresh: no warm-up
    std::int64_t warmedSamples = 0;
    bool rightCabinetsWait = false; // the first block of a warm-up leaves them out
    std::atomic<int> partStates[numParts] = { restingPart, runningPart, restingPart };
};
