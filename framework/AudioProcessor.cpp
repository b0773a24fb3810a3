/*
 * Runs audio blocks through tables of function pointers, one for float and one for double, which
 * are rewritten whenever the state, the bypass or the preparation status changes. The dispatch
 * functions load an entry and call it; the entry calls the operation for the current state and
 * channel mode. Warm-up and tail routines count their own samples and switch to the target state
 * from inside the processing call, so selection can run on the audio thread as well as on the
 * message thread. A sequence counter, raised after each state change, lets a selection notice that
 * it worked from old values and repeat. Setters store the new value first and call their hooks
 * afterwards, and a hook that throws makes the processor pass audio through until the step
 * succeeds.
 */
#include "framework/AudioProcessor.h"

#include "core/Logger.h"
#include "framework/ProcessorDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <new>
#include <typeinfo>

namespace Ferrox
{

namespace
{
constexpr int tailChunkSize = 32;

// Buffers may be the same or overlap, which is why this is memmove and not memcpy. The count is
// tested first because a negative int would turn into a huge size_t.
template <typename T> void copySamples (const T* source, T* destination, int numSamples) noexcept
{
    if (source != destination && numSamples > 0)
        std::memmove (destination, source, static_cast<size_t> (numSamples) * sizeof (T));
}

// All-zero bytes are the value 0.0 for float and double, so memset is enough. A zero or negative
// count writes nothing.
template <typename T> void zeroSamples (T* destination, int numSamples) noexcept
{
    if (numSamples > 0)
        std::memset (destination, 0, static_cast<size_t> (numSamples) * sizeof (T));
}

template <typename T> void addSamples (const T* source, T* destination, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        destination[i] += source[i];
}

// The two states that end by themselves: their routines call advanceTransition(), which moves on
// to the transition target once enough samples have passed.
bool isTransitionState (ProcessingState::Value state) noexcept
{
    return state == ProcessingState::WarmUp || state == ProcessingState::Tail;
}

// In these two states the multi-channel entry does not depend on the channel mode, so a mode
// change has nothing to install.
bool isOffState (ProcessingState::Value state) noexcept
{
    return state == ProcessingState::Bypassed || state == ProcessingState::Silenced;
}

const Result& okResult()
{
    static const Result ok = Result::success();
    return ok;
}
} // namespace

//==============================================================================
// The routines that the tables point to. Each calls one virtual operation, so
// derived classes override the operations, not the table entries.
struct AudioProcessor::Routines
{
    // These pointer types also pick the overload: with T = float, the address of processMono
    // resolves to the float version.
    template <typename T> using MonoOperation = void (AudioProcessor::*) (const T*, T*, int);
    template <typename T> using SplitOperation = void (AudioProcessor::*) (const T*, T*, T*, int);
    template <typename T> using PairOperation = void (AudioProcessor::*) (const T*, const T*, T*, T*, int);

    // The operation is a template argument, so each instantiation is a plain function whose
    // address fits in the table. Calling through the member pointer still uses virtual dispatch,
    // so an override in a derived class is reached.
    template <typename T, MonoOperation<T> operation> static void mono (AudioProcessor& p, const T* in, T* out, int n)
    {
        (p.*operation) (in, out, n);
    }
    template <typename T, SplitOperation<T> operation>
    static void split (AudioProcessor& p, const T* in, T* o1, T* o2, int n)
    {
        (p.*operation) (in, o1, o2, n);
    }
    template <typename T, PairOperation<T> operation>
    static void pair (AudioProcessor& p, const T* i1, const T* i2, T* o1, T* o2, int n)
    {
        (p.*operation) (i1, i2, o1, o2, n);
    }

    // Multi-channel entries: the per-mode entry on the channels the mode uses.
    template <typename T, ChannelMode::Value Mode>
    static void adapter (AudioProcessor& p, const T* const* in, T* const* out, int, int, int n)
    {
        // The selected channels matter only where the mode has a single input or output. Mono with
        // input 2 and output 1 selected runs from in[2] to out[1], while the two-input modes use
        // channels 0 and 1. The channel counts are not consulted, so the caller must supply the
        // pointers that the mode needs.
        if constexpr (Mode == ChannelMode::Mono)
            ProcessorDispatch::run<T> (
                p, Mode, in[p.selectedInputChannel], nullptr, out[p.selectedOutputChannel], nullptr, n);
        else if constexpr (ProcessorDispatch::numInputsOf (Mode) == 1)
            ProcessorDispatch::run<T> (p, Mode, in[p.selectedInputChannel], nullptr, out[0], out[1], n);
        else
            ProcessorDispatch::run<T> (p, Mode, in[0], in[1], out[0], out[1], n);
    }
    template <typename T>
    static void copyAll (AudioProcessor&, const T* const* in, T* const* out, int numIn, int numOut, int n)
    {
        // Pairs channels by index up to the smaller count. With 2 inputs and 4 outputs, channels 0
        // and 1 are copied and outputs 2 and 3 keep what they held.
        for (int c = 0; c < std::min (numIn, numOut); ++c)
            copySamples (in[c], out[c], n);
    }
    template <typename T> static void zeroAll (AudioProcessor&, const T* const*, T* const* out, int, int numOut, int n)
    {
        for (int c = 0; c < numOut; ++c)
            zeroSamples (out[c], n);
    }

    // Turns the run-time mode into one of the compile-time adapter instantiations. A value outside
    // the five modes gets silence on every output instead of an empty entry.
    template <typename T> static typename Table<T>::Channels adapterFor (ChannelMode::Value mode)
    {
        switch (mode)
        {
        case ChannelMode::Mono:
            return &adapter<T, ChannelMode::Mono>;
        case ChannelMode::MonoToDualMono:
            return &adapter<T, ChannelMode::MonoToDualMono>;
        case ChannelMode::MonoToStereo:
            return &adapter<T, ChannelMode::MonoToStereo>;
        case ChannelMode::Stereo:
            return &adapter<T, ChannelMode::Stereo>;
        case ChannelMode::DualMono:
            return &adapter<T, ChannelMode::DualMono>;
        default:
            return &zeroAll<T>;
        }
    }

    // The operations of each state family, by channel mode.
    template <typename T> struct Process
    {
        // Members m0 to m4 follow the order of the table's mode0 to mode4 entries. install()
        // relies on these names and types, so every family has to supply all five.
        static constexpr MonoOperation<T> m0 = &AudioProcessor::processMono;
        static constexpr SplitOperation<T> m1 = &AudioProcessor::processMonoToDualMono;
        static constexpr SplitOperation<T> m2 = &AudioProcessor::processMonoToStereo;
        static constexpr PairOperation<T> m3 = &AudioProcessor::processStereo;
        static constexpr PairOperation<T> m4 = &AudioProcessor::processDualMono;
    };
    template <typename T> struct PassThrough
    {
        static constexpr MonoOperation<T> m0 = &AudioProcessor::passThroughMono;
        static constexpr SplitOperation<T> m1 = &AudioProcessor::passThroughMonoToDualMono;
        static constexpr SplitOperation<T> m2 = &AudioProcessor::passThroughMonoToStereo;
        static constexpr PairOperation<T> m3 = &AudioProcessor::passThroughStereo;
        static constexpr PairOperation<T> m4 = &AudioProcessor::passThroughDualMono;
    };
    template <typename T> struct Silence
    {
        static constexpr MonoOperation<T> m0 = &AudioProcessor::silenceMono;
        static constexpr SplitOperation<T> m1 = &AudioProcessor::silenceMonoToDualMono;
        static constexpr SplitOperation<T> m2 = &AudioProcessor::silenceMonoToStereo;
        static constexpr PairOperation<T> m3 = &AudioProcessor::silenceStereo;
        static constexpr PairOperation<T> m4 = &AudioProcessor::silenceDualMono;
    };
    template <typename T> struct WarmUp
    {
        static constexpr MonoOperation<T> m0 = &AudioProcessor::warmUpMono;
        static constexpr SplitOperation<T> m1 = &AudioProcessor::warmUpMonoToDualMono;
        static constexpr SplitOperation<T> m2 = &AudioProcessor::warmUpMonoToStereo;
        static constexpr PairOperation<T> m3 = &AudioProcessor::warmUpStereo;
        static constexpr PairOperation<T> m4 = &AudioProcessor::warmUpDualMono;
    };
    template <typename T> struct Tail
    {
        static constexpr MonoOperation<T> m0 = &AudioProcessor::tailMono;
        static constexpr SplitOperation<T> m1 = &AudioProcessor::tailMonoToDualMono;
        static constexpr SplitOperation<T> m2 = &AudioProcessor::tailMonoToStereo;
        static constexpr PairOperation<T> m3 = &AudioProcessor::tailStereo;
        static constexpr PairOperation<T> m4 = &AudioProcessor::tailDualMono;
    };

    // Stores the five per-mode entries one after another, not as one atomic step. A block that
    // starts in between may find an old entry or a new one, and either can be called. The
    // multi-channel entry is left to selectRoutines().
    template <template <typename> class Family, typename T> static void install (Table<T>& table)
    {
        table.mode0.store (&mono<T, Family<T>::m0>, std::memory_order_seq_cst);
        table.mode1.store (&split<T, Family<T>::m1>, std::memory_order_seq_cst);
        table.mode2.store (&split<T, Family<T>::m2>, std::memory_order_seq_cst);
        table.mode3.store (&pair<T, Family<T>::m3>, std::memory_order_seq_cst);
        table.mode4.store (&pair<T, Family<T>::m4>, std::memory_order_seq_cst);
    }

    // Both sample types are switched together, so a caller may use either precision without a new
    // selection.
    template <template <typename> class Family> static void installBoth (AudioProcessor& p)
    {
        install<Family> (p.floatRoutines);
        install<Family> (p.doubleRoutines);
    }
};

//==============================================================================
AudioProcessor::AudioProcessor (int numInputs, int numOutputs, float rate)
    : sampleRate (rate)
    , numInputChannels (numInputs)
    , numOutputChannels (numOutputs)
    , transitionLength (static_cast<int> (std::ceil (static_cast<double> (rate) * 250.0 / 1000.0)))
    , transitionRate (rate)
{
    // Unlike setNumInputChannels(), which records a failed allocation and carries on, the
    // constructor throws. With no inputs nothing is allocated.
    if (numInputs > 0 && !inputChannelInfos.setCapacity (numInputs))
        throw std::bad_alloc();
    for (int i = 0; i < numInputs; ++i)
        inputChannelInfos[i] = InputChannelInfo();

    // Fills the tables before the first dispatch, which calls the entries without a null test.
    // Overrides of derived classes are not reached by calls made during construction, but the
    // entries installed here do reach them later, since they dispatch at call time.
    selectRoutines();
}

AudioProcessor::~AudioProcessor() = default;

//==============================================================================
template <typename Hooks> void AudioProcessor::runPreparation (PreparationStep step, Hooks&& hooks)
{
    // Success clears the step's failure flag and a standard exception sets it, so the setters need
    // no error handling of their own. An exception not derived from std::exception is not caught
    // here and leaves the flag as it was.
    try
    {
        hooks();
        setPreparationFailed (step, false);
    }
    catch (const std::exception&)
    {
        setPreparationFailed (step, true);
    }
}

void AudioProcessor::setSampleRate (float newSampleRate)
{
    // The transition keeps its duration in milliseconds.
    const auto length = static_cast<double> (transitionLength.load (std::memory_order_relaxed));
    // The stored length is in samples at transitionRate, so it is first turned back into
    // milliseconds. Going from 48000 to 96000 Hz, 12000 samples are 250 ms and become 24000.
    // Without a usable old rate the length falls back to 250 ms.
    if (transitionRate > 0.0f)
        transitionLength.store (
            static_cast<int> (std::ceil (newSampleRate * (length * 1000.0 / transitionRate) / 1000.0)),
            std::memory_order_relaxed);
    else
        transitionLength.store (
            static_cast<int> (std::ceil (newSampleRate * 250.0 / 1000.0)), std::memory_order_relaxed);
    transitionRate = newSampleRate;

    // A failed step is tried again with the same value.
    if (newSampleRate == sampleRate && !hasPreparationFailed (sampleRatePreparation))
        return;

    if (!canSetSampleRate (newSampleRate).wasOk())
        return;

    const auto oldSampleRate = sampleRate;
    // Stored before the hooks run, so they can already read the new rate. It stays stored if they
    // throw; the failure flag is then what lets a second call with the same rate through the test
    // above.
    sampleRate = newSampleRate;
    runPreparation (sampleRatePreparation,
        [&]
        {
            applySampleRate (newSampleRate);
            sampleRateChanged (oldSampleRate, newSampleRate);
        });
}

void AudioProcessor::setBlockSize (int newBlockSize)
{
    // An unchanged size is ignored unless the last attempt failed, in which case the same size
    // runs the hooks again.
    if (newBlockSize == blockSize && !hasPreparationFailed (blockSizePreparation))
        return;

    if (!canSetBlockSize (newBlockSize).wasOk())
        return;

    const auto oldBlockSize = blockSize;
    // The old size is kept aside for blockSizeChanged(), because the member already holds the new
    // one when the hooks run.
    blockSize = newBlockSize;
    runPreparation (blockSizePreparation,
        [&]
        {
            applyBlockSize (newBlockSize);
            blockSizeChanged (oldBlockSize, newBlockSize);
        });
}

void AudioProcessor::reset()
{
    resetState();
}

void AudioProcessor::copyStateFrom (const AudioProcessor& other)
{
    doCopyStateFrom (other);
}

void AudioProcessor::copyStateForCrossfade (const AudioProcessor& other)
{
    doCopyStateForCrossfade (other);
}

void AudioProcessor::setOffline (bool) noexcept { }

void AudioProcessor::skipBlock() { }

// Each step owns one bit, and the processor counts as prepared only when no bit is set. Because
// the function is noexcept, an exception leaving the selection below, for instance from a
// channelModeApplied() override, would end the program.
void AudioProcessor::setPreparationFailed (PreparationStep step, bool failed) noexcept
{
    // The atomic operation returns the bits as they were before, so the result is known without a
    // second read that another thread could disturb.
    const unsigned before = failed
        ? failedPreparations.fetch_or (step, std::memory_order_acq_rel)
        : failedPreparations.fetch_and (~static_cast<unsigned> (step), std::memory_order_acq_rel);
    const unsigned after = failed ? before | step : before & ~static_cast<unsigned> (step);
    // Only the first failure and the last recovery change the routines. If the sample rate step
    // and the block size step both fail, one message is logged, and repairing one of them still
    // leaves the processor passing audio through.
    if ((before == 0) == (after == 0))
        return;
    if (after != 0)
    {
        // Building the message can itself need memory, which may be what just ran out. Any
        // exception is swallowed so that the switch to pass-through below still happens.
        try
        {
            logError ("Out of memory: ", describeForLog(), " could not be prepared and plays as if bypassed");
        }
        catch (...)
        {
            // The name itself could not be had.
        }
    }
    noteStateChange();
    updateProcessRoutines();
}

String AudioProcessor::describeForLog() const
{
    // The class, for the log: what failed is found by its type.
    const char* mangled = typeid (*this).name();
    // Starts as a failure value, so the mangled name is used unless the call reports 0 for
    // success.
    int status = -1;
    char* demangled = abi::__cxa_demangle (mangled, nullptr, nullptr, &status);
    String name (status == 0 && demangled != nullptr ? demangled : mangled);
    // The demangler returns a malloc buffer that the caller owns. After a failure the pointer is
    // null, which free() accepts.
    std::free (demangled);
    return name;
}

// The default accepts any rate. An override that returns a failure makes setSampleRate() leave the
// current rate in place and skip the hooks.
Result AudioProcessor::canSetSampleRate (float)
{
    return okResult();
}

Result AudioProcessor::canSetBlockSize (int)
{
    return okResult();
}

void AudioProcessor::setNumInputChannels (int count)
{
    if (count == numInputChannels && !hasPreparationFailed (inputChannelsPreparation))
        return;

    // With a single channel, index 0 is the only valid selection. The adapter uses the index
    // unchecked, so a leftover higher one would read past the channel array.
    if (count == 1)
        selectedInputChannel = 0;

    inputChannelInfos.setCapacity (0);
    // Only the outcome is noted here; the error is raised inside runPreparation() below, so that a
    // failed allocation sets the same flag as a failing hook. A count of zero or less needs no
    // entries and counts as success.
    const bool infos = count <= 0 || inputChannelInfos.setCapacity (count);
    // Runs to the capacity actually obtained, not to count, so it stays in bounds when the
    // allocation failed. Infos set earlier are replaced by defaults, so they have to be set again
    // after a change of the channel count.
    for (int i = 0; i < inputChannelInfos.getCapacity(); ++i)
        inputChannelInfos[i] = InputChannelInfo();

    numInputChannels = count;
    runPreparation (inputChannelsPreparation,
        [&]
        {
            if (!infos)
                throw std::bad_alloc();
            numInputChannelsChanged (count);
        });
}

void AudioProcessor::setNumOutputChannels (int count)
{
    if (count == numOutputChannels && !hasPreparationFailed (outputChannelsPreparation))
        return;

    if (count == 1)
        selectedOutputChannel = 0;

    numOutputChannels = count;
    runPreparation (outputChannelsPreparation, [&] { numOutputChannelsChanged (count); });
}

void AudioProcessor::setChannelMode (ChannelMode::Value mode)
{
    // The mode is stored before the change is noted. A selection running on the audio thread then
    // either reads the new mode or sees the raised counter and repeats.
    channelMode.store (mode, std::memory_order_seq_cst);
    noteStateChange();

    // Read after this function's own increment, so a difference at the end can only come from
    // another change.
    const auto sequence = stateSequence.load (std::memory_order_seq_cst);
    // The whole-channel copy and silence routines serve any mode. The stored mode is picked up by
    // selectRoutines() when the processor leaves the off state.
    if (isOffState (processingState.load (std::memory_order_seq_cst)))
        return;

    installModeAdapters (mode);
    channelModeApplied (mode);

    // The audio thread ended a transition meanwhile: select afresh.
    if (stateSequence.load (std::memory_order_seq_cst) != sequence)
        updateProcessRoutines();
}

void AudioProcessor::setTempo (float bpm)
{
    // Relaxed order is enough for a single value that guards no other data. The hook runs only
    // when the tempo really differs.
    const auto current = tempo.load (std::memory_order_relaxed);
    if (bpm == current)
        return;

    tempo.store (bpm, std::memory_order_relaxed);
    tempoChanged (bpm);
}

void AudioProcessor::setSyncValue (std::uint64_t value)
{
    if (value == syncValue.load (std::memory_order_relaxed))
        return;

    syncValue.store (value, std::memory_order_relaxed);
    syncValueChanged (value);
}

void AudioProcessor::setInputChannelInfo (int index, const InputChannelInfo& info)
{
    // Containers forward every index to every child; a child with fewer
    // inputs ignores the ones it lacks.
    if (index < 0 || index >= inputChannelInfos.getCapacity())
        return;

    inputChannelInfos[index] = info;
    inputChannelInfoChanged (index, info);
}

void AudioProcessor::setSelectedInputChannel (int channel)
{
    // An index out of range is ignored and the earlier selection stays, since the adapter indexes
    // the channel array with it unchecked.
    if (channel >= 0 && channel < numInputChannels)
        selectedInputChannel = channel;
}

void AudioProcessor::setSelectedOutputChannel (int channel)
{
    if (channel >= 0 && channel < numOutputChannels)
        selectedOutputChannel = channel;
}

const InputChannelInfo& AudioProcessor::getInputChannelInfo (int index)
{
    // Returned for an index out of range, so callers get a valid reference without testing. Other
    // references point into the array that setNumInputChannels() rebuilds, so they should not be
    // kept across a change of the channel count.
    static const InputChannelInfo defaults;
    if (index < 0 || index >= inputChannelInfos.getCapacity())
        return defaults;
    return inputChannelInfos[index];
}

//==============================================================================
ProcessingState::Value AudioProcessor::getEffectiveState() const noexcept
{
    // The bypass state wins whenever it is not Active. With bypass Bypassed and processing Tail
    // the result is Bypassed; with bypass Active it is Tail.
    const auto bypass = bypassState.load (std::memory_order_seq_cst);
    return bypass != ProcessingState::Active ? bypass : processingState.load (std::memory_order_seq_cst);
}

// Must follow the store of the changed state. If it came first, a selection could read the new
// count together with the old state, and its final comparison would wrongly succeed.
void AudioProcessor::noteStateChange() noexcept
{
    stateSequence.fetch_add (1, std::memory_order_seq_cst);
}

void AudioProcessor::setBypassState (ProcessingState::Value state, bool immediate)
{
    if (state == bypassState.load (std::memory_order_acquire))
        return;

    // Overrides are called on both sides of the change: here the old state is still in force, and
    // in bypassStateChanged() the new one is stored. Setting the state it already has calls
    // neither.
    bypassStateChanging (state, immediate);
    bypassState.store (state, std::memory_order_seq_cst);
    noteStateChange();

    // An outside bypass does not cut a running warm-up or tail short.
    if (immediate || !isTransitionState (processingState.load (std::memory_order_seq_cst)))
        updateProcessRoutines();

    bypassStateChanged (state);
}

// Setting the state that is already in force does nothing, so it does not restart a running
// warm-up or tail; setTailTransition() with restart does that.
void AudioProcessor::setProcessingState (ProcessingState::Value state)
{
    if (state == processingState.load (std::memory_order_acquire))
        return;

    processingStateChanging (state);
    processingState.store (state, std::memory_order_seq_cst);
    noteStateChange();
    updateProcessRoutines();
    processingStateChanged (state);
}

// Sets how long a transition lasts and where it leads, without starting one. Despite the name, a
// warm-up uses the same length and target. At 48000 Hz, 100 ms become 4800 samples, and fractions
// are rounded up.
void AudioProcessor::setTailTransition (float milliseconds, ProcessingState::Value targetState, bool restart)
{
    transitionLength.store (
        static_cast<int> (std::ceil (milliseconds * transitionRate / 1000.0f)), std::memory_order_relaxed);
    transitionTarget.store (targetState, std::memory_order_relaxed);
    // Without a restart the samples already counted stay, so a shorter length can end a running
    // transition at the next block.
    if (restart)
        transitionPosition.store (0, std::memory_order_relaxed);
}

// Called once per block by the warm-up and tail routines, after their output is written. The hooks
// and the selection below therefore run inside the processing call, and overrides have to suit the
// audio thread.
void AudioProcessor::advanceTransition (int numSamples)
{
    const auto length = transitionLength.load (std::memory_order_relaxed);
    auto position = transitionPosition.load (std::memory_order_relaxed);

    // Stops counting at the length, so a transition that never ends does not overflow.
    if (position < length)
        position = transitionPosition.fetch_add (numSamples, std::memory_order_relaxed) + numSamples;

    // The switch falls on a block boundary. With a length of 480 and blocks of 64, the eighth
    // block brings the count to 512 and ends the transition, so the transition may run up to a
    // block longer than asked. A length of 0 ends with the first block.
    if (position < length)
        return;

    const auto target = transitionTarget.load (std::memory_order_relaxed);
    auto current = processingState.load (std::memory_order_seq_cst);
    // Already in the target state, so there is nothing to switch. A target equal to the running
    // transition state keeps that transition going without end.
    if (target == current)
        return;

    processingStateChanging (target);

    // The message thread may have set another state meanwhile; it wins.
    if (!processingState.compare_exchange_strong (current, target, std::memory_order_seq_cst))
        return;

    noteStateChange();
    updateProcessRoutines();
    processingStateChanged (target);
}

// Table entries are stored sequentially consistent: a selection that read
// stale states must not land after a fresh one without seeing the change.
void AudioProcessor::updateProcessRoutines()
{
    // Repeats until no state change was noted during a whole selection. Two threads may select at
    // the same time; the one that worked from old values sees the raised counter and overwrites
    // its entries with current ones.
    for (;;)
    {
        const auto sequence = stateSequence.load (std::memory_order_seq_cst);
        selectRoutines();
        if (stateSequence.load (std::memory_order_seq_cst) == sequence)
            return;
    }
}

// Replaces only the multi-channel entries. The per-mode entries depend on the state and not on the
// mode, so a mode change can leave them alone.
void AudioProcessor::installModeAdapters (ChannelMode::Value mode)
{
    floatRoutines.channels.store (Routines::adapterFor<float> (mode), std::memory_order_seq_cst);
    doubleRoutines.channels.store (Routines::adapterFor<double> (mode), std::memory_order_seq_cst);
}

// Makes one pass from the current states to the table entries. It does not check whether the
// states changed meanwhile; updateProcessRoutines() adds that check and is the one to call once
// other threads can be involved.
void AudioProcessor::selectRoutines()
{
    const auto processing = processingState.load (std::memory_order_seq_cst);
    // A failed preparation overrides both states, so the process operations are not installed
    // while their resources may be incomplete.
    const auto effective = isUnprepared() ? ProcessingState::Bypassed : getEffectiveState();
    const auto mode = channelMode.load (std::memory_order_seq_cst);

    bool adapters = false;
    switch (effective)
    {
    case ProcessingState::Active:
        Routines::installBoth<Routines::Process> (*this);
        adapters = !isOffState (processing);
        break;

    case ProcessingState::Bypassed:
        Routines::installBoth<Routines::PassThrough> (*this);
        // Bypass copies all channels that have a partner, not just those of the channel mode, so
        // it needs its own multi-channel entry instead of an adapter.
        floatRoutines.channels.store (&Routines::copyAll<float>, std::memory_order_seq_cst);
        doubleRoutines.channels.store (&Routines::copyAll<double>, std::memory_order_seq_cst);
        break;

    case ProcessingState::Silenced:
        Routines::installBoth<Routines::Silence> (*this);
        floatRoutines.channels.store (&Routines::zeroAll<float>, std::memory_order_seq_cst);
        doubleRoutines.channels.store (&Routines::zeroAll<double>, std::memory_order_seq_cst);
        break;

    case ProcessingState::WarmUp:
        // Every selection that lands here starts the count again from 0, including a repeated pass
        // of updateProcessRoutines().
        transitionPosition.store (0, std::memory_order_relaxed);
        Routines::installBoth<Routines::WarmUp> (*this);
        adapters = !isOffState (processing);
        break;

    case ProcessingState::Tail:
        transitionPosition.store (0, std::memory_order_relaxed);
        Routines::installBoth<Routines::Tail> (*this);
        adapters = !isOffState (processing);
        break;

    // An unknown state leaves the table as it was, so the entries stay callable.
    default:
        return;
    }

    // The bypassed and silenced cases have stored their own multi-channel entries by now, and an
    // adapter would replace them.
    if (adapters)
    {
        installModeAdapters (mode);
        channelModeApplied (mode);
    }
}

//==============================================================================
// Entries.

void AudioProcessor::dispatchChannelsDouble (
    const double* const* inputs, double* const* outputs, int numInputs, int numOutputs, int numSamples)
{
    // The entry is loaded once per call, so a block finishes with the routine it started with even
    // if the table changes meanwhile. The same holds for the other dispatch functions. Buffers and
    // counts are passed on unchecked.
    doubleRoutines.channels.load (std::memory_order_acquire) (
        *this, inputs, outputs, numInputs, numOutputs, numSamples);
}

void AudioProcessor::dispatchChannelsFloat (
    const float* const* inputs, float* const* outputs, int numInputs, int numOutputs, int numSamples)
{
    floatRoutines.channels.load (std::memory_order_acquire) (*this, inputs, outputs, numInputs, numOutputs, numSamples);
}

void AudioProcessor::dispatchMode0Double (const double* input, double* output, int numSamples)
{
    doubleRoutines.mode0.load (std::memory_order_acquire) (*this, input, output, numSamples);
}

void AudioProcessor::dispatchMode0Float (const float* input, float* output, int numSamples)
{
    floatRoutines.mode0.load (std::memory_order_acquire) (*this, input, output, numSamples);
}

void AudioProcessor::dispatchMode1Double (const double* input, double* output1, double* output2, int numSamples)
{
    doubleRoutines.mode1.load (std::memory_order_acquire) (*this, input, output1, output2, numSamples);
}

void AudioProcessor::dispatchMode1Float (const float* input, float* output1, float* output2, int numSamples)
{
    floatRoutines.mode1.load (std::memory_order_acquire) (*this, input, output1, output2, numSamples);
}

void AudioProcessor::dispatchMode2Double (const double* input, double* output1, double* output2, int numSamples)
{
    doubleRoutines.mode2.load (std::memory_order_acquire) (*this, input, output1, output2, numSamples);
}

void AudioProcessor::dispatchMode2Float (const float* input, float* output1, float* output2, int numSamples)
{
    floatRoutines.mode2.load (std::memory_order_acquire) (*this, input, output1, output2, numSamples);
}

void AudioProcessor::dispatchMode3Double (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    doubleRoutines.mode3.load (std::memory_order_acquire) (*this, input1, input2, output1, output2, numSamples);
}

void AudioProcessor::dispatchMode3Float (
    const float* input1, const float* input2, float* output1, float* output2, int numSamples)
{
    floatRoutines.mode3.load (std::memory_order_acquire) (*this, input1, input2, output1, output2, numSamples);
}

void AudioProcessor::dispatchMode4Double (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    doubleRoutines.mode4.load (std::memory_order_acquire) (*this, input1, input2, output1, output2, numSamples);
}

void AudioProcessor::dispatchMode4Float (
    const float* input1, const float* input2, float* output1, float* output2, int numSamples)
{
    floatRoutines.mode4.load (std::memory_order_acquire) (*this, input1, input2, output1, output2, numSamples);
}

bool AudioProcessor::supportsChannelMode (ChannelMode::Value mode)
{
    // Without an input or an output no mode can run, not even mono.
    if (numInputChannels <= 0 || numOutputChannels <= 0)
        return false;

    // The limits match what the adapters index: two outputs for the modes that write out[0] and
    // out[1], and two inputs as well for those that read in[1]. One input and two outputs thus
    // allow the three single-input modes.
    switch (mode)
    {
    case ChannelMode::Mono:
        return true;
    case ChannelMode::MonoToDualMono:
    case ChannelMode::MonoToStereo:
        return numOutputChannels >= 2;
    case ChannelMode::Stereo:
    case ChannelMode::DualMono:
        return numInputChannels >= 2 && numOutputChannels >= 2;
    default:
        return false;
    }
}

float AudioProcessor::getLatency()
{
    // Bypass through either state is enough. Silenced, warm-up and tail report the active latency.
    if (bypassState.load (std::memory_order_acquire) == ProcessingState::Bypassed
        || processingState.load (std::memory_order_acquire) == ProcessingState::Bypassed)
        return getBypassedLatency();
    return getActiveLatency();
}

//==============================================================================
// Hooks.

void AudioProcessor::sampleRateChanged (float, float) { }
// By default leads to prepare(), so a derived class can override just that. An override of this
// function that does not call the base version cuts prepare() off. An exception from either marks
// the sample rate step as failed.
void AudioProcessor::applySampleRate (float newSampleRate)
{
    prepare (newSampleRate);
}
void AudioProcessor::prepare (float) { }
void AudioProcessor::blockSizeChanged (int, int) { }
// Runs before blockSizeChanged() and, by default, passes only the new size on to
// blockSizeApplied().
void AudioProcessor::applyBlockSize (int newBlockSize)
{
    blockSizeApplied (newBlockSize);
}
void AudioProcessor::blockSizeApplied (int) { }
void AudioProcessor::resetState() { }
void AudioProcessor::doCopyStateFrom (const AudioProcessor&) { }
// A class without special needs for crossfades gets the ordinary state copy, so overriding
// doCopyStateFrom() covers both cases.
void AudioProcessor::doCopyStateForCrossfade (const AudioProcessor& other)
{
    doCopyStateFrom (other);
}
float AudioProcessor::getActiveLatency()
{
    return 0.0f;
}
float AudioProcessor::getBypassedLatency()
{
    return 0.0f;
}
void AudioProcessor::tempoChanged (float) { }
void AudioProcessor::syncValueChanged (std::uint64_t) { }
void AudioProcessor::bypassStateChanging (ProcessingState::Value, bool) { }
void AudioProcessor::bypassStateChanged (ProcessingState::Value) { }
void AudioProcessor::processingStateChanging (ProcessingState::Value) { }
void AudioProcessor::processingStateChanged (ProcessingState::Value) { }
void AudioProcessor::channelModeApplied (ChannelMode::Value) { }
void AudioProcessor::numInputChannelsChanged (int) { }
void AudioProcessor::numOutputChannelsChanged (int) { }
void AudioProcessor::inputChannelInfoChanged (int, const InputChannelInfo&) { }

//==============================================================================
// Process operations.

void AudioProcessor::processMono (const double*, double*, int) { }
// The base versions write nothing, so the output buffer keeps its contents unless a derived class
// overrides the operation for the sample type in use.
void AudioProcessor::processMono (const float*, float*, int) { }

void AudioProcessor::processMonoToStereo (const double* input, double* output1, double* output2, int numSamples)
{
    // The mono operation runs once and its result is duplicated, so internal state such as filters
    // advances by one block and not two. Both outputs are then identical; a class that wants
    // different sides overrides this function.
    processMono (input, output1, numSamples);
    copySamples<double> (output1, output2, numSamples);
}

void AudioProcessor::processMonoToStereo (const float* input, float* output1, float* output2, int numSamples)
{
    processMono (input, output1, numSamples);
    copySamples<float> (output1, output2, numSamples);
}

void AudioProcessor::processMonoToDualMono (const double* input, double* output1, double* output2, int numSamples)
{
    // The same default as for mono to stereo. Overriding processMono() alone is therefore enough
    // to serve all three single-input modes.
    processMono (input, output1, numSamples);
    copySamples<double> (output1, output2, numSamples);
}

void AudioProcessor::processMonoToDualMono (const float* input, float* output1, float* output2, int numSamples)
{
    processMono (input, output1, numSamples);
    copySamples<float> (output1, output2, numSamples);
}

// The two-input operations have no fallback to processMono(). Running one mono state over two
// different signals would mix their histories, so a derived class has to supply these itself.
void AudioProcessor::processStereo (const double*, const double*, double*, double*, int) { }
void AudioProcessor::processStereo (const float*, const float*, float*, float*, int) { }
void AudioProcessor::processDualMono (const double*, const double*, double*, double*, int) { }
void AudioProcessor::processDualMono (const float*, const float*, float*, float*, int) { }

//==============================================================================
// Silence.

void AudioProcessor::silenceMono (const double*, double* output, int numSamples)
{
    // Input is ignored and the block is not run, so its internal state stands still while
    // silenced.
    zeroSamples (output, numSamples);
}
void AudioProcessor::silenceMono (const float*, float* output, int numSamples)
{
    zeroSamples (output, numSamples);
}
void AudioProcessor::silenceMonoToDualMono (const double*, double* output1, double* output2, int numSamples)
{
    zeroSamples (output1, numSamples);
    zeroSamples (output2, numSamples);
}
void AudioProcessor::silenceMonoToDualMono (const float*, float* output1, float* output2, int numSamples)
{
    zeroSamples (output1, numSamples);
    zeroSamples (output2, numSamples);
}
void AudioProcessor::silenceMonoToStereo (const double*, double* output1, double* output2, int numSamples)
{
    zeroSamples (output1, numSamples);
    zeroSamples (output2, numSamples);
}
void AudioProcessor::silenceMonoToStereo (const float*, float* output1, float* output2, int numSamples)
{
    zeroSamples (output1, numSamples);
    zeroSamples (output2, numSamples);
}
void AudioProcessor::silenceStereo (const double*, const double*, double* output1, double* output2, int numSamples)
{
    zeroSamples (output1, numSamples);
    zeroSamples (output2, numSamples);
}
void AudioProcessor::silenceStereo (const float*, const float*, float* output1, float* output2, int numSamples)
{
    zeroSamples (output1, numSamples);
    zeroSamples (output2, numSamples);
}
void AudioProcessor::silenceDualMono (const double*, const double*, double* output1, double* output2, int numSamples)
{
    zeroSamples (output1, numSamples);
    zeroSamples (output2, numSamples);
}
void AudioProcessor::silenceDualMono (const float*, const float*, float* output1, float* output2, int numSamples)
{
    zeroSamples (output1, numSamples);
    zeroSamples (output2, numSamples);
}

//==============================================================================
// Warm-up and tail run the block's process operation of the mode.

template <ChannelMode::Value Mode, typename T>
void AudioProcessor::processInMode (const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    // Calls the operations directly and not through the table, whose entries at this moment are
    // the warm-up or tail routines themselves. Pointers that the mode does not use are not
    // touched, so callers may pass nullptr for them.
    if constexpr (Mode == ChannelMode::Mono)
        processMono (input1, output1, numSamples);
    else if constexpr (Mode == ChannelMode::MonoToDualMono)
        processMonoToDualMono (input1, output1, output2, numSamples);
    else if constexpr (Mode == ChannelMode::MonoToStereo)
        processMonoToStereo (input1, output1, output2, numSamples);
    else if constexpr (Mode == ChannelMode::Stereo)
        processStereo (input1, input2, output1, output2, numSamples);
    else
        processDualMono (input1, input2, output1, output2, numSamples);
}

// Warm-up: the block runs, its output is dropped.
template <ChannelMode::Value Mode, typename T>
void AudioProcessor::warmUpInMode (const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    // The outputs serve as the working buffers and are cleared only afterwards. The block thus
    // sees real input and fills its history, also when input and output are the same buffer.
    processInMode<Mode> (input1, input2, output1, output2, numSamples);
    zeroSamples (output1, numSamples);
    if constexpr (ProcessorDispatch::numOutputsOf (Mode) == 2)
        zeroSamples (output2, numSamples);
    // Comes last because it may install other routines and call hooks; this block is complete by
    // then and the next one uses the new entries.
    advanceTransition (numSamples);
}

// Tail: the dry input plus the block's response to silence, in 32-sample
// chunks computed into scratch on the stack.
template <ChannelMode::Value Mode, typename T>
void AudioProcessor::tailInMode (const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    constexpr bool twoOutputs = ProcessorDispatch::numOutputsOf (Mode) == 2;

    copySamples (input1, output1, numSamples);
    // A mode with one input sends that input to both outputs. If it shares its buffer with
    // output1, the copy above was skipped and the samples are still intact here.
    if constexpr (twoOutputs)
        copySamples (ProcessorDispatch::numInputsOf (Mode) == 2 ? input2 : input1, output2, numSamples);

    const T silence[tailChunkSize] = {};
    // Not cleared, so the process operation must write all n samples of each output its mode has.
    // The separate buffers keep the dry signal, already in the outputs, from being overwritten.
    T scratch1[tailChunkSize];
    T scratch2[tailChunkSize];
    // A block of 100 samples is handled as 32, 32, 32 and 4. The process operation must therefore
    // cope with sizes below the block size and with several calls per block.
    for (int done = 0; done < numSamples; done += tailChunkSize)
    {
        const auto n = std::min (tailChunkSize, numSamples - done);
        // Silence goes in, so what comes out is only what the block still holds, such as a
        // decaying echo. In mono mode the second buffer is passed but not used.
        processInMode<Mode> (silence, silence, scratch1, scratch2, n);
        addSamples (scratch1, output1 + done, n);
        if constexpr (twoOutputs)
            addSamples (scratch2, output2 + done, n);
    }
    // Counted once for the whole block, outside the loop, so the routines cannot change between
    // two chunks.
    advanceTransition (numSamples);
}

void AudioProcessor::warmUpMono (const double* input, double* output, int numSamples)
{
    // T is named explicitly because it cannot be deduced from the nullptr arguments. The two-input
    // versions below leave it out, since all their pointers are typed.
    warmUpInMode<ChannelMode::Mono, double> (input, nullptr, output, nullptr, numSamples);
}
void AudioProcessor::warmUpMono (const float* input, float* output, int numSamples)
{
    warmUpInMode<ChannelMode::Mono, float> (input, nullptr, output, nullptr, numSamples);
}
void AudioProcessor::warmUpMonoToDualMono (const double* input, double* output1, double* output2, int numSamples)
{
    warmUpInMode<ChannelMode::MonoToDualMono, double> (input, nullptr, output1, output2, numSamples);
}
void AudioProcessor::warmUpMonoToDualMono (const float* input, float* output1, float* output2, int numSamples)
{
    warmUpInMode<ChannelMode::MonoToDualMono, float> (input, nullptr, output1, output2, numSamples);
}
void AudioProcessor::warmUpMonoToStereo (const double* input, double* output1, double* output2, int numSamples)
{
    warmUpInMode<ChannelMode::MonoToStereo, double> (input, nullptr, output1, output2, numSamples);
}
void AudioProcessor::warmUpMonoToStereo (const float* input, float* output1, float* output2, int numSamples)
{
    warmUpInMode<ChannelMode::MonoToStereo, float> (input, nullptr, output1, output2, numSamples);
}
void AudioProcessor::warmUpStereo (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    warmUpInMode<ChannelMode::Stereo> (input1, input2, output1, output2, numSamples);
}
void AudioProcessor::warmUpStereo (
    const float* input1, const float* input2, float* output1, float* output2, int numSamples)
{
    warmUpInMode<ChannelMode::Stereo> (input1, input2, output1, output2, numSamples);
}
void AudioProcessor::warmUpDualMono (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    warmUpInMode<ChannelMode::DualMono> (input1, input2, output1, output2, numSamples);
}
void AudioProcessor::warmUpDualMono (
    const float* input1, const float* input2, float* output1, float* output2, int numSamples)
{
    warmUpInMode<ChannelMode::DualMono> (input1, input2, output1, output2, numSamples);
}

void AudioProcessor::tailMono (const double* input, double* output, int numSamples)
{
    // Mono has no second channel; the nullptr output is not used because the code for two outputs
    // is compiled out in this mode.
    tailInMode<ChannelMode::Mono, double> (input, nullptr, output, nullptr, numSamples);
}
void AudioProcessor::tailMono (const float* input, float* output, int numSamples)
{
    tailInMode<ChannelMode::Mono, float> (input, nullptr, output, nullptr, numSamples);
}
void AudioProcessor::tailMonoToDualMono (const double* input, double* output1, double* output2, int numSamples)
{
    tailInMode<ChannelMode::MonoToDualMono, double> (input, nullptr, output1, output2, numSamples);
}
void AudioProcessor::tailMonoToDualMono (const float* input, float* output1, float* output2, int numSamples)
{
    tailInMode<ChannelMode::MonoToDualMono, float> (input, nullptr, output1, output2, numSamples);
}
void AudioProcessor::tailMonoToStereo (const double* input, double* output1, double* output2, int numSamples)
{
    tailInMode<ChannelMode::MonoToStereo, double> (input, nullptr, output1, output2, numSamples);
}
void AudioProcessor::tailMonoToStereo (const float* input, float* output1, float* output2, int numSamples)
{
    tailInMode<ChannelMode::MonoToStereo, float> (input, nullptr, output1, output2, numSamples);
}
void AudioProcessor::tailStereo (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    tailInMode<ChannelMode::Stereo> (input1, input2, output1, output2, numSamples);
}
void AudioProcessor::tailStereo (
    const float* input1, const float* input2, float* output1, float* output2, int numSamples)
{
    tailInMode<ChannelMode::Stereo> (input1, input2, output1, output2, numSamples);
}
void AudioProcessor::tailDualMono (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    tailInMode<ChannelMode::DualMono> (input1, input2, output1, output2, numSamples);
}
void AudioProcessor::tailDualMono (
    const float* input1, const float* input2, float* output1, float* output2, int numSamples)
{
    tailInMode<ChannelMode::DualMono> (input1, input2, output1, output2, numSamples);
}

//==============================================================================
// Pass-through.

void AudioProcessor::passThroughMono (const double* input, double* output, int numSamples)
{
    // When input and output are the same buffer nothing is copied, so an in-place bypass costs
    // almost nothing.
    copySamples (input, output, numSamples);
}
void AudioProcessor::passThroughMono (const float* input, float* output, int numSamples)
{
    copySamples (input, output, numSamples);
}
void AudioProcessor::passThroughMonoToDualMono (const double* input, double* output1, double* output2, int numSamples)
{
    // output1 may be the input: fill output2 first.
    copySamples (input, output2, numSamples);
    copySamples (input, output1, numSamples);
}
void AudioProcessor::passThroughMonoToDualMono (const float* input, float* output1, float* output2, int numSamples)
{
    copySamples (input, output2, numSamples);
    copySamples (input, output1, numSamples);
}
void AudioProcessor::passThroughMonoToStereo (const double* input, double* output1, double* output2, int numSamples)
{
    copySamples (input, output2, numSamples);
    copySamples (input, output1, numSamples);
}
void AudioProcessor::passThroughMonoToStereo (const float* input, float* output1, float* output2, int numSamples)
{
    copySamples (input, output2, numSamples);
    copySamples (input, output1, numSamples);
}
void AudioProcessor::passThroughStereo (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    // The channels are copied in turn, so input2 must not share its buffer with output1: the first
    // copy would overwrite it before it is read.
    copySamples (input1, output1, numSamples);
    copySamples (input2, output2, numSamples);
}
void AudioProcessor::passThroughStereo (
    const float* input1, const float* input2, float* output1, float* output2, int numSamples)
{
    copySamples (input1, output1, numSamples);
    copySamples (input2, output2, numSamples);
}
void AudioProcessor::passThroughDualMono (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    copySamples (input1, output1, numSamples);
    copySamples (input2, output2, numSamples);
}
void AudioProcessor::passThroughDualMono (
    const float* input1, const float* input2, float* output1, float* output2, int numSamples)
{
    copySamples (input1, output1, numSamples);
    copySamples (input2, output2, numSamples);
}

} // namespace Ferrox
