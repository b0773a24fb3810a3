/*
 * Runs one or two mono cabinet channels per call, depending on the channel mode, and weights their
 * outputs with a linear balance where the mode uses it. Each process method passes the whole block
 * to a channel through ProcessorDispatch in mono mode, lets it write straight into an output
 * array, and applies the balance there in place. The channels share no signal state, so one that a
 * mode leaves out takes no input during that block.
 */
#include "dsp/cabinet/IRCabinetDualChannelProcessor.h"

#include "framework/ProcessorDispatch.h"

#include <algorithm>

namespace Ferrox
{

template <typename T, int V>
IRCabinetDualChannelProcessor<T, V>::IRCabinetDualChannelProcessor (float sampleRate)
    : SpecializedAudioProcessor<T> (2, 2, sampleRate), first (44100.0f), second (44100.0f)
{
    first.setSampleRate (sampleRate);
    second.setSampleRate (sampleRate);
}

template <typename T, int V> IRCabinetDualChannelProcessor<T, V>::~IRCabinetDualChannelProcessor() = default;

template <typename T, int V> void IRCabinetDualChannelProcessor<T, V>::prepare (float newSampleRate)
{
    first.setSampleRate (newSampleRate);
    second.setSampleRate (newSampleRate);
}

template <typename T, int V> void IRCabinetDualChannelProcessor<T, V>::blockSizeApplied (int newBlockSize)
{
    first.setBlockSize (newBlockSize);
    second.setBlockSize (newBlockSize);
}

template <typename T, int V> void IRCabinetDualChannelProcessor<T, V>::resetState()
{
    first.reset();
    second.reset();
}

template <typename T, int V>
void IRCabinetDualChannelProcessor<T, V>::processMono (const T* input, T* output, int numSamples)
{
    ProcessorDispatch::run<float> (first, ChannelMode::Mono, input, nullptr, output, nullptr, numSamples);
}

template <typename T, int V>
void IRCabinetDualChannelProcessor<T, V>::processMonoToDualMono (const T* input, T* output1, T* output2, int numSamples)
{
    ProcessorDispatch::run<float> (first, ChannelMode::Mono, input, nullptr, output1, nullptr, numSamples);
    const T b = static_cast<T> (getBalance());
    for (int i = 0; i < numSamples; ++i)
    {
        // output2 must be taken before output1 is scaled, or it would get the factor (1 - b) as
        // well. With b = 0.25 the one channel goes out at 0.75 and 0.25.
        output2[i] = output1[i] * b;
        output1[i] *= T (1) - b;
    }
}

// The balance only scales here and never mixes the channels: at b = 0 output2 is silent, whatever
// input2 holds. output1 is written before input2 is read, so those two must not be the same array.
template <typename T, int V>
void IRCabinetDualChannelProcessor<T, V>::processStereo (
    const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    ProcessorDispatch::run<float> (first, ChannelMode::Mono, input1, nullptr, output1, nullptr, numSamples);
    ProcessorDispatch::run<float> (second, ChannelMode::Mono, input2, nullptr, output2, nullptr, numSamples);
    const T b = static_cast<T> (getBalance());
    for (int i = 0; i < numSamples; ++i)
    {
        output1[i] *= T (1) - b;
        output2[i] *= b;
    }
}

template <typename T, int V>
void IRCabinetDualChannelProcessor<T, V>::processDualMono (
    const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    ProcessorDispatch::run<float> (first, ChannelMode::Mono, input1, nullptr, output1, nullptr, numSamples);
    ProcessorDispatch::run<float> (second, ChannelMode::Mono, input2, nullptr, output2, nullptr, numSamples);
}

template class IRCabinetDualChannelProcessor<float, 1>;

} // namespace Ferrox
