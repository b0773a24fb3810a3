#include "framework/AudioProcessor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace Ferrox
{

namespace
{
constexpr int tailChunkSize = 32;

template <typename T> void copySamples (const T* source, T* destination, int numSamples) noexcept
{
    if (source != destination && numSamples > 0)
        std::memmove (destination, source, static_cast<size_t> (numSamples) * sizeof (T));
}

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

bool isTransitionState (int state) noexcept
{
    return state == ProcessingState::WarmUp || state == ProcessingState::Tail;
}

bool isOffState (int state) noexcept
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
// The routines that the tables point to. Each forwards to a virtual operation,
// so derived classes override the operations, not the table entries.
struct AudioProcessor::Routines
{
    // Per-mode entries by sample type.
    static void mode0 (AudioProcessor& p, const double* in, double* out, int n) { p.dispatchMode0Double (in, out, n); }
    static void mode0 (AudioProcessor& p, const float* in, float* out, int n) { p.dispatchMode0Float (in, out, n); }
    static void mode1 (AudioProcessor& p, const double* in, double* o1, double* o2, int n)
    {
        p.dispatchMode1Double (in, o1, o2, n);
    }
    static void mode1 (AudioProcessor& p, const float* in, float* o1, float* o2, int n)
    {
        p.dispatchMode1Float (in, o1, o2, n);
    }
    static void mode2 (AudioProcessor& p, const double* in, double* o1, double* o2, int n)
    {
        p.dispatchMode2Double (in, o1, o2, n);
    }
    static void mode2 (AudioProcessor& p, const float* in, float* o1, float* o2, int n)
    {
        p.dispatchMode2Float (in, o1, o2, n);
    }
    static void mode3 (AudioProcessor& p, const double* i1, const double* i2, double* o1, double* o2, int n)
    {
        p.dispatchMode3Double (i1, i2, o1, o2, n);
    }
    static void mode3 (AudioProcessor& p, const float* i1, const float* i2, float* o1, float* o2, int n)
    {
        p.dispatchMode3Float (i1, i2, o1, o2, n);
    }
    static void mode4 (AudioProcessor& p, const double* i1, const double* i2, double* o1, double* o2, int n)
    {
        p.dispatchMode4Double (i1, i2, o1, o2, n);
    }
    static void mode4 (AudioProcessor& p, const float* i1, const float* i2, float* o1, float* o2, int n)
    {
        p.dispatchMode4Float (i1, i2, o1, o2, n);
    }

    // Multi-channel entries.
    template <typename T> static void adapter0 (AudioProcessor& p, const T* const* in, T* const* out, int, int, int n)
    {
        mode0 (p, in[p.selectedInputChannel], out[p.selectedOutputChannel], n);
    }
    template <typename T> static void adapter1 (AudioProcessor& p, const T* const* in, T* const* out, int, int, int n)
    {
        mode1 (p, in[p.selectedInputChannel], out[0], out[1], n);
    }
    template <typename T> static void adapter2 (AudioProcessor& p, const T* const* in, T* const* out, int, int, int n)
    {
        mode2 (p, in[p.selectedInputChannel], out[0], out[1], n);
    }
    template <typename T> static void adapter3 (AudioProcessor& p, const T* const* in, T* const* out, int, int, int n)
    {
        mode3 (p, in[0], in[1], out[0], out[1], n);
    }
    template <typename T> static void adapter4 (AudioProcessor& p, const T* const* in, T* const* out, int, int, int n)
    {
        mode4 (p, in[0], in[1], out[0], out[1], n);
    }
    template <typename T>
    static void copyAll (AudioProcessor&, const T* const* in, T* const* out, int numIn, int numOut, int n)
    {
        for (int c = 0; c < std::min (numIn, numOut); ++c)
            copySamples (in[c], out[c], n);
    }
    template <typename T> static void zeroAll (AudioProcessor&, const T* const*, T* const* out, int, int numOut, int n)
    {
        for (int c = 0; c < numOut; ++c)
            zeroSamples (out[c], n);
    }

    template <typename T> static typename Table<T>::Channels adapterFor (int mode)
    {
        switch (mode)
        {
        case ChannelMode::Mono:
            return &adapter0<T>;
        case ChannelMode::MonoToDualMono:
            return &adapter1<T>;
        case ChannelMode::MonoToStereo:
            return &adapter2<T>;
        case ChannelMode::Stereo:
            return &adapter3<T>;
        case ChannelMode::DualMono:
            return &adapter4<T>;
        default:
            return &zeroAll<T>;
        }
    }

    // One set of five routines per state family.
    template <typename T> struct Process
    {
        static void m0 (AudioProcessor& p, const T* in, T* out, int n) { p.processMono (in, out, n); }
        static void m1 (AudioProcessor& p, const T* in, T* o1, T* o2, int n)
        {
            p.processMonoToDualMono (in, o1, o2, n);
        }
        static void m2 (AudioProcessor& p, const T* in, T* o1, T* o2, int n) { p.processMonoToStereo (in, o1, o2, n); }
        static void m3 (AudioProcessor& p, const T* i1, const T* i2, T* o1, T* o2, int n)
        {
            p.processStereo (i1, i2, o1, o2, n);
        }
        static void m4 (AudioProcessor& p, const T* i1, const T* i2, T* o1, T* o2, int n)
        {
            p.processDualMono (i1, i2, o1, o2, n);
        }
    };
    template <typename T> struct PassThrough
    {
        static void m0 (AudioProcessor& p, const T* in, T* out, int n) { p.passThroughMono (in, out, n); }
        static void m1 (AudioProcessor& p, const T* in, T* o1, T* o2, int n)
        {
            p.passThroughMonoToDualMono (in, o1, o2, n);
        }
        static void m2 (AudioProcessor& p, const T* in, T* o1, T* o2, int n)
        {
            p.passThroughMonoToStereo (in, o1, o2, n);
        }
        static void m3 (AudioProcessor& p, const T* i1, const T* i2, T* o1, T* o2, int n)
        {
            p.passThroughStereo (i1, i2, o1, o2, n);
        }
        static void m4 (AudioProcessor& p, const T* i1, const T* i2, T* o1, T* o2, int n)
        {
            p.passThroughDualMono (i1, i2, o1, o2, n);
        }
    };
    template <typename T> struct Silence
    {
        static void m0 (AudioProcessor& p, const T* in, T* out, int n) { p.silenceMono (in, out, n); }
        static void m1 (AudioProcessor& p, const T* in, T* o1, T* o2, int n)
        {
            p.silenceMonoToDualMono (in, o1, o2, n);
        }
        static void m2 (AudioProcessor& p, const T* in, T* o1, T* o2, int n) { p.silenceMonoToStereo (in, o1, o2, n); }
        static void m3 (AudioProcessor& p, const T* i1, const T* i2, T* o1, T* o2, int n)
        {
            p.silenceStereo (i1, i2, o1, o2, n);
        }
        static void m4 (AudioProcessor& p, const T* i1, const T* i2, T* o1, T* o2, int n)
        {
            p.silenceDualMono (i1, i2, o1, o2, n);
        }
    };
    template <typename T> struct WarmUp
    {
        static void m0 (AudioProcessor& p, const T* in, T* out, int n) { p.warmUpMono (in, out, n); }
        static void m1 (AudioProcessor& p, const T* in, T* o1, T* o2, int n) { p.warmUpMonoToDualMono (in, o1, o2, n); }
        static void m2 (AudioProcessor& p, const T* in, T* o1, T* o2, int n) { p.warmUpMonoToStereo (in, o1, o2, n); }
        static void m3 (AudioProcessor& p, const T* i1, const T* i2, T* o1, T* o2, int n)
        {
            p.warmUpStereo (i1, i2, o1, o2, n);
        }
        static void m4 (AudioProcessor& p, const T* i1, const T* i2, T* o1, T* o2, int n)
        {
            p.warmUpDualMono (i1, i2, o1, o2, n);
        }
    };
    template <typename T> struct Tail
    {
        static void m0 (AudioProcessor& p, const T* in, T* out, int n) { p.tailMono (in, out, n); }
        static void m1 (AudioProcessor& p, const T* in, T* o1, T* o2, int n) { p.tailMonoToDualMono (in, o1, o2, n); }
        static void m2 (AudioProcessor& p, const T* in, T* o1, T* o2, int n) { p.tailMonoToStereo (in, o1, o2, n); }
        static void m3 (AudioProcessor& p, const T* i1, const T* i2, T* o1, T* o2, int n)
        {
            p.tailStereo (i1, i2, o1, o2, n);
        }
        static void m4 (AudioProcessor& p, const T* i1, const T* i2, T* o1, T* o2, int n)
        {
            p.tailDualMono (i1, i2, o1, o2, n);
        }
    };

    template <template <typename> class Family, typename T> static void install (Table<T>& table)
    {
        table.mode0.store (&Family<T>::m0, std::memory_order_seq_cst);
        table.mode1.store (&Family<T>::m1, std::memory_order_seq_cst);
        table.mode2.store (&Family<T>::m2, std::memory_order_seq_cst);
        table.mode3.store (&Family<T>::m3, std::memory_order_seq_cst);
        table.mode4.store (&Family<T>::m4, std::memory_order_seq_cst);
    }

    template <template <typename> class Family> static void installBoth (AudioProcessor& p)
    {
        install<Family> (p.floatRoutines);
        install<Family> (p.doubleRoutines);
    }
};

template <> AudioProcessor::Table<float>& AudioProcessor::tableFor<float>() noexcept
{
    return floatRoutines;
}
template <> AudioProcessor::Table<double>& AudioProcessor::tableFor<double>() noexcept
{
    return doubleRoutines;
}

//==============================================================================
AudioProcessor::AudioProcessor (int numInputs, int numOutputs, float rate)
    : sampleRate (rate)
    , numInputChannels (numInputs)
    , numOutputChannels (numOutputs)
    , transitionLength (static_cast<int> (std::ceil (static_cast<double> (rate) * 250.0 / 1000.0)))
    , transitionRate (rate)
{
    if (numInputs > 0 && inputChannelInfos.setCapacity (numInputs))
        for (int i = 0; i < numInputs; ++i)
            inputChannelInfos[i] = InputChannelInfo();

    selectRoutines();
}

AudioProcessor::~AudioProcessor() = default;

//==============================================================================
void AudioProcessor::setSampleRate (float newSampleRate)
{
    // The transition keeps its duration in milliseconds.
    const auto length = static_cast<double> (transitionLength.load (std::memory_order_relaxed));
    if (transitionRate > 0.0f)
        transitionLength.store (
            static_cast<int> (std::ceil (newSampleRate * (length * 1000.0 / transitionRate) / 1000.0)),
            std::memory_order_relaxed);
    else
        transitionLength.store (
            static_cast<int> (std::ceil (newSampleRate * 250.0 / 1000.0)), std::memory_order_relaxed);
    transitionRate = newSampleRate;

    if (newSampleRate == sampleRate)
        return;

    if (!canSetSampleRate (newSampleRate).wasOk())
        return;

    const auto oldSampleRate = sampleRate;
    sampleRate = newSampleRate;
    applySampleRate (newSampleRate);
    sampleRateChanged (oldSampleRate, newSampleRate);
}

void AudioProcessor::setBlockSize (int newBlockSize)
{
    if (newBlockSize == blockSize)
        return;

    if (!canSetBlockSize (newBlockSize).wasOk())
        return;

    const auto oldBlockSize = blockSize;
    blockSize = newBlockSize;
    applyBlockSize (newBlockSize);
    blockSizeChanged (oldBlockSize, newBlockSize);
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
    if (count == numInputChannels)
        return;

    if (count == 1)
        selectedInputChannel = 0;

    inputChannelInfos.setCapacity (0);
    if (count > 0 && inputChannelInfos.setCapacity (count))
        for (int i = 0; i < count; ++i)
            inputChannelInfos[i] = InputChannelInfo();

    numInputChannels = count;
    numInputChannelsChanged (count);
}

void AudioProcessor::setNumOutputChannels (int count)
{
    if (count == numOutputChannels)
        return;

    if (count == 1)
        selectedOutputChannel = 0;

    numOutputChannels = count;
    numOutputChannelsChanged (count);
}

void AudioProcessor::setChannelMode (int mode)
{
    channelMode.store (mode, std::memory_order_seq_cst);
    noteStateChange();

    const auto sequence = stateSequence.load (std::memory_order_seq_cst);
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
    static const InputChannelInfo defaults;
    if (index < 0 || index >= inputChannelInfos.getCapacity())
        return defaults;
    return inputChannelInfos[index];
}

//==============================================================================
int AudioProcessor::getEffectiveState() const noexcept
{
    const auto bypass = bypassState.load (std::memory_order_seq_cst);
    return bypass != ProcessingState::Active ? bypass : processingState.load (std::memory_order_seq_cst);
}

void AudioProcessor::noteStateChange() noexcept
{
    stateSequence.fetch_add (1, std::memory_order_seq_cst);
}

void AudioProcessor::setBypassState (int state, bool immediate)
{
    if (state == bypassState.load (std::memory_order_acquire))
        return;

    bypassStateChanging (state, immediate);
    bypassState.store (state, std::memory_order_seq_cst);
    noteStateChange();

    // An outside bypass does not cut a running warm-up or tail short.
    if (immediate || !isTransitionState (processingState.load (std::memory_order_seq_cst)))
        updateProcessRoutines();

    bypassStateChanged (state);
}

void AudioProcessor::setProcessingState (int state)
{
    if (state == processingState.load (std::memory_order_acquire))
        return;

    processingStateChanging (state);
    processingState.store (state, std::memory_order_seq_cst);
    noteStateChange();
    updateProcessRoutines();
    processingStateChanged (state);
}

void AudioProcessor::setTailTransition (float milliseconds, int targetState, bool restart)
{
    transitionLength.store (
        static_cast<int> (std::ceil (milliseconds * transitionRate / 1000.0f)), std::memory_order_relaxed);
    transitionTarget.store (targetState, std::memory_order_relaxed);
    if (restart)
        transitionPosition.store (0, std::memory_order_relaxed);
}

void AudioProcessor::advanceTransition (int numSamples)
{
    const auto length = transitionLength.load (std::memory_order_relaxed);
    auto position = transitionPosition.load (std::memory_order_relaxed);

    // Stops counting at the length, so a transition that never ends does not overflow.
    if (position < length)
        position = transitionPosition.fetch_add (numSamples, std::memory_order_relaxed) + numSamples;

    if (position < length)
        return;

    const auto target = transitionTarget.load (std::memory_order_relaxed);
    auto current = processingState.load (std::memory_order_seq_cst);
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
    for (;;)
    {
        const auto sequence = stateSequence.load (std::memory_order_seq_cst);
        selectRoutines();
        if (stateSequence.load (std::memory_order_seq_cst) == sequence)
            return;
    }
}

void AudioProcessor::installModeAdapters (int mode)
{
    floatRoutines.channels.store (Routines::adapterFor<float> (mode), std::memory_order_seq_cst);
    doubleRoutines.channels.store (Routines::adapterFor<double> (mode), std::memory_order_seq_cst);
}

void AudioProcessor::selectRoutines()
{
    const auto processing = processingState.load (std::memory_order_seq_cst);
    const auto effective = getEffectiveState();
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
        floatRoutines.channels.store (&Routines::copyAll<float>, std::memory_order_seq_cst);
        doubleRoutines.channels.store (&Routines::copyAll<double>, std::memory_order_seq_cst);
        break;

    case ProcessingState::Silenced:
        Routines::installBoth<Routines::Silence> (*this);
        floatRoutines.channels.store (&Routines::zeroAll<float>, std::memory_order_seq_cst);
        doubleRoutines.channels.store (&Routines::zeroAll<double>, std::memory_order_seq_cst);
        break;

    case ProcessingState::WarmUp:
        transitionPosition.store (0, std::memory_order_relaxed);
        Routines::installBoth<Routines::WarmUp> (*this);
        adapters = !isOffState (processing);
        break;

    case ProcessingState::Tail:
        transitionPosition.store (0, std::memory_order_relaxed);
        Routines::installBoth<Routines::Tail> (*this);
        adapters = !isOffState (processing);
        break;

    default:
        return;
    }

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

bool AudioProcessor::supportsChannelMode (int mode)
{
    if (numInputChannels <= 0 || numOutputChannels <= 0)
        return false;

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
    if (bypassState.load (std::memory_order_acquire) == ProcessingState::Bypassed
        || processingState.load (std::memory_order_acquire) == ProcessingState::Bypassed)
        return getBypassedLatency();
    return getActiveLatency();
}

//==============================================================================
// Hooks.

void AudioProcessor::sampleRateChanged (float, float) { }
void AudioProcessor::applySampleRate (float newSampleRate)
{
    prepare (newSampleRate);
}
void AudioProcessor::prepare (float) { }
void AudioProcessor::blockSizeChanged (int, int) { }
void AudioProcessor::applyBlockSize (int newBlockSize)
{
    blockSizeApplied (newBlockSize);
}
void AudioProcessor::blockSizeApplied (int) { }
void AudioProcessor::resetState() { }
void AudioProcessor::doCopyStateFrom (const AudioProcessor&) { }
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
void AudioProcessor::bypassStateChanging (int, bool) { }
void AudioProcessor::bypassStateChanged (int) { }
void AudioProcessor::processingStateChanging (int) { }
void AudioProcessor::processingStateChanged (int) { }
void AudioProcessor::channelModeApplied (int) { }
void AudioProcessor::numInputChannelsChanged (int) { }
void AudioProcessor::numOutputChannelsChanged (int) { }
void AudioProcessor::inputChannelInfoChanged (int, const InputChannelInfo&) { }

//==============================================================================
// Process operations.

void AudioProcessor::processMono (const double*, double*, int) { }
void AudioProcessor::processMono (const float*, float*, int) { }

void AudioProcessor::processMonoToStereo (const double* input, double* output1, double* output2, int numSamples)
{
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
    processMono (input, output1, numSamples);
    copySamples<double> (output1, output2, numSamples);
}

void AudioProcessor::processMonoToDualMono (const float* input, float* output1, float* output2, int numSamples)
{
    processMono (input, output1, numSamples);
    copySamples<float> (output1, output2, numSamples);
}

void AudioProcessor::processStereo (const double*, const double*, double*, double*, int) { }
void AudioProcessor::processStereo (const float*, const float*, float*, float*, int) { }
void AudioProcessor::processDualMono (const double*, const double*, double*, double*, int) { }
void AudioProcessor::processDualMono (const float*, const float*, float*, float*, int) { }

//==============================================================================
// Silence.

void AudioProcessor::silenceMono (const double*, double* output, int numSamples)
{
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
// Warm-up: the block runs, its output is dropped.

void AudioProcessor::warmUpMono (const double* input, double* output, int numSamples)
{
    processMono (input, output, numSamples);
    zeroSamples (output, numSamples);
    advanceTransition (numSamples);
}
void AudioProcessor::warmUpMono (const float* input, float* output, int numSamples)
{
    processMono (input, output, numSamples);
    zeroSamples (output, numSamples);
    advanceTransition (numSamples);
}
void AudioProcessor::warmUpMonoToDualMono (const double* input, double* output1, double* output2, int numSamples)
{
    processMonoToDualMono (input, output1, output2, numSamples);
    zeroSamples (output1, numSamples);
    zeroSamples (output2, numSamples);
    advanceTransition (numSamples);
}
void AudioProcessor::warmUpMonoToDualMono (const float* input, float* output1, float* output2, int numSamples)
{
    processMonoToDualMono (input, output1, output2, numSamples);
    zeroSamples (output1, numSamples);
    zeroSamples (output2, numSamples);
    advanceTransition (numSamples);
}
void AudioProcessor::warmUpMonoToStereo (const double* input, double* output1, double* output2, int numSamples)
{
    processMonoToStereo (input, output1, output2, numSamples);
    zeroSamples (output1, numSamples);
    zeroSamples (output2, numSamples);
    advanceTransition (numSamples);
}
void AudioProcessor::warmUpMonoToStereo (const float* input, float* output1, float* output2, int numSamples)
{
    processMonoToStereo (input, output1, output2, numSamples);
    zeroSamples (output1, numSamples);
    zeroSamples (output2, numSamples);
    advanceTransition (numSamples);
}
void AudioProcessor::warmUpStereo (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    processStereo (input1, input2, output1, output2, numSamples);
    zeroSamples (output1, numSamples);
    zeroSamples (output2, numSamples);
    advanceTransition (numSamples);
}
void AudioProcessor::warmUpStereo (
    const float* input1, const float* input2, float* output1, float* output2, int numSamples)
{
    processStereo (input1, input2, output1, output2, numSamples);
    zeroSamples (output1, numSamples);
    zeroSamples (output2, numSamples);
    advanceTransition (numSamples);
}
void AudioProcessor::warmUpDualMono (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    processDualMono (input1, input2, output1, output2, numSamples);
    zeroSamples (output1, numSamples);
    zeroSamples (output2, numSamples);
    advanceTransition (numSamples);
}
void AudioProcessor::warmUpDualMono (
    const float* input1, const float* input2, float* output1, float* output2, int numSamples)
{
    processDualMono (input1, input2, output1, output2, numSamples);
    zeroSamples (output1, numSamples);
    zeroSamples (output2, numSamples);
    advanceTransition (numSamples);
}

//==============================================================================
// Tail: the dry input plus the block's response to silence, in 32-sample
// chunks computed into scratch on the stack.

template <typename T> void AudioProcessor::tailMonoImpl (const T* input, T* output, int numSamples)
{
    copySamples (input, output, numSamples);

    const T silence[tailChunkSize] = {};
    T scratch[tailChunkSize];
    for (int done = 0; done < numSamples; done += tailChunkSize)
    {
        const auto n = std::min (tailChunkSize, numSamples - done);
        processMono (silence, scratch, n);
        addSamples (scratch, output + done, n);
    }
    advanceTransition (numSamples);
}

template <typename T>
void AudioProcessor::tailSplitImpl (bool stereoProcess, const T* input, T* output1, T* output2, int numSamples)
{
    copySamples (input, output1, numSamples);
    copySamples (input, output2, numSamples);

    const T silence[tailChunkSize] = {};
    T scratch1[tailChunkSize];
    T scratch2[tailChunkSize];
    for (int done = 0; done < numSamples; done += tailChunkSize)
    {
        const auto n = std::min (tailChunkSize, numSamples - done);
        if (stereoProcess)
            processMonoToStereo (silence, scratch1, scratch2, n);
        else
            processMonoToDualMono (silence, scratch1, scratch2, n);
        addSamples (scratch1, output1 + done, n);
        addSamples (scratch2, output2 + done, n);
    }
    advanceTransition (numSamples);
}

template <typename T>
void AudioProcessor::tailPairImpl (
    bool dualMono, const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    copySamples (input1, output1, numSamples);
    copySamples (input2, output2, numSamples);

    const T silence1[tailChunkSize] = {};
    const T silence2[tailChunkSize] = {};
    T scratch1[tailChunkSize];
    T scratch2[tailChunkSize];
    for (int done = 0; done < numSamples; done += tailChunkSize)
    {
        const auto n = std::min (tailChunkSize, numSamples - done);
        if (dualMono)
            processDualMono (silence1, silence2, scratch1, scratch2, n);
        else
            processStereo (silence1, silence2, scratch1, scratch2, n);
        addSamples (scratch1, output1 + done, n);
        addSamples (scratch2, output2 + done, n);
    }
    advanceTransition (numSamples);
}

void AudioProcessor::tailMono (const double* input, double* output, int numSamples)
{
    tailMonoImpl (input, output, numSamples);
}
void AudioProcessor::tailMono (const float* input, float* output, int numSamples)
{
    tailMonoImpl (input, output, numSamples);
}
void AudioProcessor::tailMonoToDualMono (const double* input, double* output1, double* output2, int numSamples)
{
    tailSplitImpl (false, input, output1, output2, numSamples);
}
void AudioProcessor::tailMonoToDualMono (const float* input, float* output1, float* output2, int numSamples)
{
    tailSplitImpl (false, input, output1, output2, numSamples);
}
void AudioProcessor::tailMonoToStereo (const double* input, double* output1, double* output2, int numSamples)
{
    tailSplitImpl (true, input, output1, output2, numSamples);
}
void AudioProcessor::tailMonoToStereo (const float* input, float* output1, float* output2, int numSamples)
{
    tailSplitImpl (true, input, output1, output2, numSamples);
}
void AudioProcessor::tailStereo (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    tailPairImpl (false, input1, input2, output1, output2, numSamples);
}
void AudioProcessor::tailStereo (
    const float* input1, const float* input2, float* output1, float* output2, int numSamples)
{
    tailPairImpl (false, input1, input2, output1, output2, numSamples);
}
void AudioProcessor::tailDualMono (
    const double* input1, const double* input2, double* output1, double* output2, int numSamples)
{
    tailPairImpl (true, input1, input2, output1, output2, numSamples);
}
void AudioProcessor::tailDualMono (
    const float* input1, const float* input2, float* output1, float* output2, int numSamples)
{
    tailPairImpl (true, input1, input2, output1, output2, numSamples);
}

//==============================================================================
// Pass-through.

void AudioProcessor::passThroughMono (const double* input, double* output, int numSamples)
{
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
