/*
 * Processes one cabinet channel in mono: a resonance blend, a delay, a signed gain, convolution,
 * two filter sections and an output gain. Setters store atomics, and those for the delay and the
 * sections also raise a sequence counter that processMono() compares at the start of a block.
 * Impulse responses take another path: a writer builds a whole Kernel under writerLock and
 * delivers it through kernels, and the audio side swaps it in and gives the old one back. A
 * replaced Kernel that cannot be given back yet waits in pendingReturn, and no further one is
 * taken until it is gone. At most one of fadingOut and pendingReturn is set at a time.
 */
#include "dsp/cabinet/IRCabinetProcessor.h"

#include "dsp/cabinet/CrossfadeBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <juce_audio_basics/juce_audio_basics.h>

namespace Ferrox
{

namespace
{
// -120 dB relative to 1. Only setImpulseResponse() trims with it; the unit impulses are delivered
// with a threshold of 0.
constexpr float impulseThreshold = 1e-6f;
constexpr float butterworthQ = 0.70710677f;

// The coefficients are computed last because they depend on the fields set above. The mix starts
// at 1, and redesignSections() lowers it to 0 for a section that is switched off.
template <typename T> VicanekFilter<T> makeSection (int type, float rate, float frequency)
{
    VicanekFilter<T> section;
    section.type = type;
    section.sampleRate = rate;
    section.frequency = frequency;
    section.q = butterworthQ;
    section.gain = 1.0f;
    section.level = 1.0f;
    section.mix = 1.0f;
    section.updateCoefficients();
    return section;
}
} // namespace

template <typename T, int V>
IRCabinetProcessor<T, V>::IRCabinetProcessor (float sampleRate)
    : SpecializedAudioProcessor<T> (1, 1, sampleRate)
    , resonanceFilter (std::make_unique<SpeakerResonanceFilter<T>> (sampleRate), ZeroPolePairing::PairRealRoots,
          RootOrder::AscendingMagnitude, SectionHandOver::CarryStates, CrossfadeShape::Linear, T (1000), false)
    , active (std::make_unique<Kernel> (nullptr, 0, 64, 0.0f, 0))
    , highPass (makeSection<T> (Section::HighPass, sampleRate, 10.0f))
    , lowPass (makeSection<T> (Section::LowPass, sampleRate, 22000.0f))
    , delayCrossfader (std::make_unique<Mixer> (sampleRate), std::make_unique<Mixer> (sampleRate), 10.0f, 0)
{
    // The default convolver holds the unit impulse.
    active->convolver = Convolver();
    // The writer's record matches the default convolver, so a block size set before any response
    // arrives rebuilds the unit impulse instead of an empty response. lastDelivered stays false,
    // so the first loadDefaultImpulseResponse() still delivers.
    lastImpulseResponse.assign (64, T (0));
    lastImpulseResponse[0] = T (1);

    delayCrossfader.registerChange (Mixer::delayTimeChange);
    delayCrossfader.registerChange (Mixer::delaySamplesChange);
    // No mix entry is registered: switching the delay on and off acts at once.
    delayCrossfader.getCurrent().setMix (0.0f);
    // Both mixers must start silent here: the two delay sequence counters begin equal, so
    // applyDelayRequest() does nothing until the first setDelay().
    delayCrossfader.getStandby().setMix (0.0f);
}

template <typename T, int V> IRCabinetProcessor<T, V>::~IRCabinetProcessor()
{
    // Both are owning raw pointers and never name the same Kernel, because endConvolverFade()
    // clears fadingOut when it parks it in pendingReturn.
    delete fadingOut;
    delete pendingReturn;
}

//==============================================================================
template <typename T, int V>
void IRCabinetProcessor<T, V>::deliverKernel (const T* samples, int length, float threshold, std::uint64_t tag)
{
    // Callers hold writerLock. The flag is down while the record and the kernel are being made, so
    // if an allocation throws, loadDefaultImpulseResponse() does not take the new record for a
    // delivered kernel.
    lastDelivered = false;
    // The record keeps the response untrimmed, together with its threshold, so that
    // blockSizeApplied() can repeat the same build. samples must not point into
    // lastImpulseResponse itself, which this line overwrites.
    lastImpulseResponse.assign (samples, samples + std::max (length, 0));
    lastThreshold = threshold;
    lastTag = tag;
    kernels.deliver (std::make_unique<Kernel> (samples, length, writerBlockSize, threshold, tag));
    lastBlockSize = writerBlockSize;
    lastDelivered = true;
}

template <typename T, int V>
void IRCabinetProcessor<T, V>::setImpulseResponse (const T* samples, int length, std::uint64_t tag)
{
    const std::lock_guard<std::mutex> guard (writerLock);
    if (samples == nullptr || length <= 0)
    {
        // No response means pass-through, not silence: a single sample of 1 returns the input
        // unchanged.
        const T unit[1] = { T (1) };
        deliverKernel (unit, 1, 0.0f, tag);
        return;
    }
    deliverKernel (samples, length, impulseThreshold, tag);
}

// Delivers only if something differs from the last delivery. The same 64 samples given to
// setImpulseResponse() do not count as equal, since that call records a threshold of 1e-6 rather
// than 0.
template <typename T, int V> void IRCabinetProcessor<T, V>::loadDefaultImpulseResponse (std::uint64_t tag)
{
    std::vector<T> unit (64, T (0));
    unit[0] = T (1);
    const std::lock_guard<std::mutex> guard (writerLock);
    // What it was last given, as when a program names no file again: the
    // same kernel would be built once more.
    if (lastDelivered && lastBlockSize == writerBlockSize && lastTag == tag && lastThreshold == 0.0f
        && lastImpulseResponse == unit)
        return;
    deliverKernel (unit.data(), 64, 0.0f, tag);
}

template <typename T, int V> void IRCabinetProcessor<T, V>::setDelay (float milliseconds)
{
    if (milliseconds == 0.0f)
        delayOn.store (false, std::memory_order_relaxed);
    else
    {
        delayMilliseconds.store (milliseconds, std::memory_order_relaxed);
        delayOn.store (true, std::memory_order_relaxed);
    }
    // Raised last, with release order, so that an audio thread that sees the new number through
    // its acquire load also sees the values stored above. The section setters follow the same
    // order.
    delaySequence.fetch_add (1, std::memory_order_release);
}

template <typename T, int V> void IRCabinetProcessor<T, V>::setInputLevel (float decibels)
{
    // 0.05 is 1 / 20: 20 dB gives 10 and -20 dB gives 0.1. No sequence counter is needed, as
    // processMono() loads the level for each block.
    inputLevel.store (std::pow (10.0f, decibels * 0.05f), std::memory_order_relaxed);
}

template <typename T, int V> void IRCabinetProcessor<T, V>::setPhaseInverted (bool inverted)
{
    phaseInverted.store (inverted, std::memory_order_relaxed);
}

template <typename T, int V> float IRCabinetProcessor<T, V>::getInputGain() const noexcept
{
    const float level = inputLevel.load (std::memory_order_relaxed);
    return phaseInverted.load (std::memory_order_relaxed) ? -level : level;
}

template <typename T, int V> void IRCabinetProcessor<T, V>::setResonance (float amount)
{
    resonanceMix.store (amount, std::memory_order_relaxed);
}

template <typename T, int V> void IRCabinetProcessor<T, V>::setOutputGain (float gain)
{
    outputGain.store (gain, std::memory_order_relaxed);
}

template <typename T, int V> void IRCabinetProcessor<T, V>::setHighPassFrequency (float hertz)
{
    // Setting a frequency also switches the section on. disableHighPass() leaves the frequency
    // stored, and redesigns while it is off still use it.
    highPassFrequency.store (hertz, std::memory_order_relaxed);
    highPassOn.store (true, std::memory_order_relaxed);
    sectionSequence.fetch_add (1, std::memory_order_release);
}

template <typename T, int V> void IRCabinetProcessor<T, V>::disableHighPass()
{
    highPassOn.store (false, std::memory_order_relaxed);
    sectionSequence.fetch_add (1, std::memory_order_release);
}

template <typename T, int V> void IRCabinetProcessor<T, V>::setLowPassFrequency (float hertz)
{
    lowPassFrequency.store (hertz, std::memory_order_relaxed);
    lowPassOn.store (true, std::memory_order_relaxed);
    sectionSequence.fetch_add (1, std::memory_order_release);
}

template <typename T, int V> void IRCabinetProcessor<T, V>::disableLowPass()
{
    lowPassOn.store (false, std::memory_order_relaxed);
    sectionSequence.fetch_add (1, std::memory_order_release);
}

// Runs on the audio thread from applyPendingChanges(). One counter covers both sections, so a
// change to either redesigns both. The on/off switch goes in as a mix of 1 or 0 before the
// coefficients are read, because processMono() runs both sections in either case.
template <typename T, int V> void IRCabinetProcessor<T, V>::redesignSections() noexcept
{
    const float rate = this->getSampleRate();
    Section design = makeSection<T> (Section::HighPass, rate, highPassFrequency.load (std::memory_order_relaxed));
    design.mix = highPassOn.load (std::memory_order_relaxed) ? 1.0f : 0.0f;
    highPass.setCoefficients (design.getCoefficients());
    highPass.sampleRate = rate;
    highPass.frequency = design.frequency;

    design = makeSection<T> (Section::LowPass, rate, lowPassFrequency.load (std::memory_order_relaxed));
    design.mix = lowPassOn.load (std::memory_order_relaxed) ? 1.0f : 0.0f;
    lowPass.setCoefficients (design.getCoefficients());
    lowPass.sampleRate = rate;
    lowPass.frequency = design.frequency;
}

template <typename T, int V> void IRCabinetProcessor<T, V>::setConvolverFadeTime (float milliseconds)
{
    // Zero or negative times give length 0, which makes takeConvolver() switch without a fade.
    convolverFadeLength = milliseconds > 0.0f ? fadeLengthInSamples (milliseconds, this->getSampleRate()) : 0;
    if (fadeScratch.getSize() < scratch.getSize())
        fadeScratch.allocate (scratch.getSize());
}

template <typename T, int V>
void IRCabinetProcessor<T, V>::setDelaySampleRoutine (
    typename Mixer::SampleRoutine routine, typename Mixer::BlockRoutine blockRoutine)
{
    // The current and the standby mixer must compute alike, or the sound would depend on which of
    // them is running.
    delayCrossfader.getCurrent().setSampleRoutine (routine, blockRoutine);
    delayCrossfader.getStandby().setSampleRoutine (routine, blockRoutine);
}

template <typename T, int V> void IRCabinetProcessor<T, V>::setDelayCrossfadeEnabled (bool enabled)
{
    delayCrossfader.setEnabled (enabled);
}

//==============================================================================
template <typename T, int V> void IRCabinetProcessor<T, V>::prepare (float newSampleRate)
{
    // The sections are redesigned at the new rate at the next block.
    sectionSequence.fetch_add (1, std::memory_order_release);
    // The resonance sections are rediscretised at the next block, without a crossfade.
    resonanceFilter.setSampleRate (newSampleRate);
    delayCrossfader.setSampleRate (newSampleRate);
    // The length is turned back into milliseconds at the old rate and then into samples at the new
    // one: 480 samples at 48000 Hz are 10 ms. This relies on getSampleRate() still returning the
    // old rate here.
    if (convolverFadeLength > 0)
        convolverFadeLength = fadeLengthInSamples (
            static_cast<float> (convolverFadeLength) * 1000.0f / this->getSampleRate(), newSampleRate);
}

template <typename T, int V> void IRCabinetProcessor<T, V>::blockSizeApplied (int newBlockSize)
{
    {
        const std::lock_guard<std::mutex> guard (writerLock);
        writerBlockSize = newBlockSize;
        // A copy is needed because deliverKernel() assigns to lastImpulseResponse while reading
        // from the pointer it is given.
        const std::vector<T> samples = lastImpulseResponse;
        deliverKernel (samples.data(), (int) samples.size(), lastThreshold, lastTag);
    }

    // Buffers only grow: a block size of 100 asks for 128 samples, and a later 64 keeps them. The
    // rebuilt kernel is taken at a later block; until then the active one goes on with its old
    // block size, which works because the convolver accepts any call length.
    const auto capacity = static_cast<std::size_t> (nextPowerOfTwo (newBlockSize));
    if (scratch.getSize() < capacity)
        scratch.allocate (capacity);
    if (convolverFadeLength > 0 && fadeScratch.getSize() < capacity)
        fadeScratch.allocate (capacity);
    delayCrossfader.setBlockSize (newBlockSize);
}

template <typename T, int V> void IRCabinetProcessor<T, V>::resetState()
{
    resonanceFilter.reset();
    // The whole convolution state goes: a non-finite sample would otherwise
    // stay in the input history after a reset.
    active->convolver.clearState();
    // During a fade the outgoing convolver is still heard, so its history has to go as well.
    if (fadingOut != nullptr)
        fadingOut->convolver.clearState();
    delayCrossfader.reset();
    highPass.reset();
    lowPass.reset();
}

//==============================================================================
template <typename T, int V> bool IRCabinetProcessor<T, V>::adoptPendingImpulseResponse() noexcept
{
    giveBackWhenPossible();
    // A kernel is taken only when the one it replaces has somewhere to go. During a fade the
    // delivery stays where it is and is picked up once the fade has ended.
    if (pendingReturn != nullptr || fadingOut != nullptr || !kernels.hasDelivery() || !kernels.canGiveBack())
        return false;
    Kernel* next = kernels.take();
    if (next == nullptr)
        return false;
    // Ownership leaves the unique_ptr before reset(), so the old kernel is not destroyed on this
    // thread. If giving it back fails, it is parked and tried again at the next call.
    Kernel* previous = active.release();
    active.reset (next);
    if (!kernels.giveBack (previous))
        pendingReturn = previous;
    return true;
}

template <typename T, int V> void IRCabinetProcessor<T, V>::giveBackWhenPossible() noexcept
{
    if (pendingReturn != nullptr && kernels.giveBack (pendingReturn))
        pendingReturn = nullptr;
}

template <typename T, int V> void IRCabinetProcessor<T, V>::takeConvolver() noexcept
{
    giveBackWhenPossible();
    if (pendingReturn != nullptr || fadingOut != nullptr || !kernels.hasDelivery() || !kernels.canGiveBack())
        return;

    // A fade needs a second buffer as large as scratch for the incoming signal; without one the
    // new response is switched in at the block boundary.
    if (convolverFadeLength <= 0 || fadeScratch.getSize() < scratch.getSize())
    {
        adoptPendingImpulseResponse();
        return;
    }

    Kernel* next = kernels.take();
    if (next == nullptr)
        return;
    // The old kernel keeps its input history and goes on sounding, now owned by fadingOut until
    // endConvolverFade().
    fadingOut = active.release();
    active.reset (next);
    convolverFadePosition = 0;
}

template <typename T, int V> void IRCabinetProcessor<T, V>::applyDelayRequest() noexcept
{
    const std::uint32_t sequence = delaySequence.load (std::memory_order_acquire);
    if (sequence == appliedDelaySequence)
        return;
    // Several setDelay() calls between two blocks collapse into one request that carries the
    // latest values.
    appliedDelaySequence = sequence;

    const bool on = delayOn.load (std::memory_order_relaxed);
    // When the crossfader does not accept the change, it is written to both mixers directly, so
    // that they agree whichever of them runs. The delay time below is handled the same way.
    if (!delayCrossfader.enqueueChange (Mixer::mixChange, on ? 1.0f : 0.0f))
    {
        delayCrossfader.getCurrent().setMix (on ? 1.0f : 0.0f);
        delayCrossfader.getStandby().setMix (on ? 1.0f : 0.0f);
    }
    // Switching off returns before the time is touched, so the mixers keep their length.
    if (!on)
        return;

    const float ms = delayMilliseconds.load (std::memory_order_relaxed);
    if (!delayCrossfader.enqueueChange (Mixer::delayTimeChange, ms))
    {
        delayCrossfader.getCurrent().setDelayTime (ms);
        delayCrossfader.getStandby().setDelayTime (ms);
    }
}

template <typename T, int V> void IRCabinetProcessor<T, V>::applyPendingChanges() noexcept
{
    takeConvolver();
    applyDelayRequest();
    const std::uint32_t sections = sectionSequence.load (std::memory_order_acquire);
    if (sections != appliedSectionSequence)
    {
        appliedSectionSequence = sections;
        redesignSections();
    }
}

// Works in place on output. numSamples must fit in fadeScratch while a fade runs.
template <typename T, int V> void IRCabinetProcessor<T, V>::convolve (T* output, int numSamples) noexcept
{
    if (fadingOut == nullptr)
    {
        active->convolver.process (output, output, numSamples);
        return;
    }

    // Both responses run on the same input; the output fades to the new one.
    T* incoming = fadeScratch.get();
    // The input is copied first because the outgoing convolver overwrites output with its own
    // result.
    std::memcpy (incoming, output, sizeof (T) * static_cast<std::size_t> (numSamples));
    active->convolver.process (incoming, incoming, numSamples);
    fadingOut->convolver.process (output, output, numSamples);
    const float step = 1.0f / static_cast<float> (convolverFadeLength);
    // The last argument is the new response's weight at the start of this block. With a fade
    // length of 480 and blocks of 128 it is 0, 0.267, 0.533 and 0.8; after the fourth block the
    // position is 512 and the fade ends.
    crossfadeBuffers (output, incoming, numSamples, step, 0, static_cast<float> (convolverFadePosition) * step);
    convolverFadePosition += numSamples;
    if (convolverFadePosition >= convolverFadeLength)
        endConvolverFade();
}

template <typename T, int V> void IRCabinetProcessor<T, V>::endConvolverFade() noexcept
{
    if (fadingOut == nullptr)
        return;
    // pendingReturn is free here, since a fade starts only while it is empty and nothing else
    // fills it before the fade ends.
    if (!kernels.giveBack (fadingOut))
        pendingReturn = fadingOut;
    fadingOut = nullptr;
}

// The order matters. The fade ends first because adoptPendingImpulseResponse() refuses while
// fadingOut is set, and the delay request is queued before finishChanges() so that it is completed
// too. Section changes are not applied here; their counter still differs at the next
// processMono().
template <typename T, int V> void IRCabinetProcessor<T, V>::skipBlock()
{
    endConvolverFade();
    adoptPendingImpulseResponse();
    applyDelayRequest();
    delayCrossfader.finishChanges();
}

template <typename T, int V> void IRCabinetProcessor<T, V>::processMono (const T* input, T* output, int numSamples)
{
    applyPendingChanges();

    T* filtered = scratch.get();
    if (numSamples <= 0 || filtered == nullptr)
    {
        delayCrossfader.process (output, output, std::max (numSamples, 0));
        active->convolver.process (output, output, std::max (numSamples, 0));
        return;
    }

    // The filtered signal goes to scratch because the blend below still needs the dry input, which
    // may be the same array as output. The filter runs even at a mix of 0, so its state follows
    // the signal when the resonance is turned up.
    resonanceFilter.processBlock (input, filtered, numSamples);

    const T mix = static_cast<T> (resonanceMix.load (std::memory_order_relaxed));
    // output = filtered x mix + input x (1 - mix)
    juce::FloatVectorOperations::multiply (output, input, T (1) - mix, numSamples);
    // With a mix of 0.25 the sum is 0.75 x input + 0.25 x filtered.
    juce::FloatVectorOperations::addWithMultiply (output, filtered, mix, numSamples);

    delayCrossfader.process (output, output, numSamples);

    const T gain = static_cast<T> (getInputGain());
    juce::FloatVectorOperations::multiply (output, gain, numSamples);

    convolve (output, numSamples);

    // Runs after the convolver crossfade, so a change of response passes through one continuous
    // pair of filter states.
    processInSeries (highPass, lowPass, output, numSamples);

    const T level = static_cast<T> (outputGain.load (std::memory_order_relaxed));
    juce::FloatVectorOperations::multiply (output, level, numSamples);
}

// The header declares this instantiation extern, so the member definitions above are compiled here
// for float and variant 1; another combination would need its own line.
template class IRCabinetProcessor<float, 1>;

} // namespace Ferrox
