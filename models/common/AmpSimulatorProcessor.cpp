/*
 * Runs one of three circuit routines over a mono block, then scales the result by the gain of the
 * selected mode. The mode indexes a table of member pointers, and calling through them dispatches
 * virtually, so a derived model that overrides a routine is reached without touching the table.
 * The setters only store atomics, which lets them change values while a block runs and take no
 * lock.
 */
#include "models/common/AmpSimulatorProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ferrox
{

// The entries must stay in CircuitMode order, because the mode is used directly as the index.
template <typename T>
AmpSimulatorProcessor<T>::AmpSimulatorProcessor (
    const String& programName, int numParameters, int numInputChannels, int numOutputChannels, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<T> (
        numInputChannels, numOutputChannels, sampleRate, programName, numParameters)
    , modes { { &AmpSimulatorProcessor::processFullAmp, 0.001 }, { &AmpSimulatorProcessor::processPreamp, 1.0 },
        { &AmpSimulatorProcessor::processPowerAmp, 0.001 } }
{
}

template <typename T> AmpSimulatorProcessor<T>::~AmpSimulatorProcessor() = default;

template <typename T> int AmpSimulatorProcessor<T>::getCircuitMode() const
{
    return circuitMode.load (std::memory_order_relaxed);
}

template <typename T> double AmpSimulatorProcessor<T>::getModeGain (int mode) const
{
    // The mode must be 0 to 2 here: it indexes the table as given.
    return modes[mode].gain.load (std::memory_order_relaxed);
}

template <typename T> void AmpSimulatorProcessor<T>::setCircuitMode (int mode)
{
    circuitMode.store (mode, std::memory_order_relaxed);
}

template <typename T> void AmpSimulatorProcessor<T>::setModeGain (int mode, double gain)
{
    modes[mode].gain.store (gain, std::memory_order_relaxed);
}

template <typename T> void AmpSimulatorProcessor<T>::setSpeakerLoad (const SpeakerLoad&) { }

template <typename T> void AmpSimulatorProcessor<T>::processPreamp (const T* input, T* output, int numSamples)
{
    // In-place calls need no copy. The count is tested before the cast, since a negative one would
    // become a huge size.
    if (input != output && numSamples > 0)
        std::memmove (output, input, static_cast<std::size_t> (numSamples) * sizeof (T));
}

template <typename T> void AmpSimulatorProcessor<T>::processPowerAmp (const T* input, T* output, int numSamples)
{
    if (input != output && numSamples > 0)
        std::memmove (output, input, static_cast<std::size_t> (numSamples) * sizeof (T));
}

template <typename T> void AmpSimulatorProcessor<T>::processFullAmp (const T* input, T* output, int numSamples)
{
    processPreamp (input, output, numSamples);
    // Input and output are the same buffer here, so an overriding power amp must be able to work
    // in place.
    processPowerAmp (output, output, numSamples);
}

template <typename T> void AmpSimulatorProcessor<T>::processMono (const T* input, T* output, int numSamples)
{
    // The setter stores any number, so the index is clamped here: 7 runs mode 2 and -1 runs mode
    // 0.
    const int mode = std::clamp (circuitMode.load (std::memory_order_relaxed), 0, numCircuitModes - 1);
    ModeEntry& entry = modes[mode];
    (this->*entry.routine) (input, output, numSamples);

    // Read once, after the routine, so one gain holds for the whole block.
    const T gain = static_cast<T> (entry.gain.load (std::memory_order_relaxed));
    for (int i = 0; i < numSamples; ++i)
        output[i] *= gain;
}

template <typename T> int AmpSimulatorProcessor<T>::circuitModeForValue (float value) noexcept
{
    // Written as a negation so that NaN, which fails every comparison, also selects the full amp.
    if (!(value > 0.0f))
        return fullAmp;
    // 0.2 gives 0.6 and mode 0, 0.5 gives 1.5 and mode 1, 0.7 gives 2.1 and mode 2.
    const int mode = static_cast<int> (std::floor (3.0f * value));
    // Only 1.0 and above reach 3, which has no mode.
    return std::min (mode, static_cast<int> (powerAmpOnly));
}

// The member definitions live in this source file, so another sample type needs its own
// instantiation here to link.
template class AmpSimulatorProcessor<double>;

} // namespace Ferrox
