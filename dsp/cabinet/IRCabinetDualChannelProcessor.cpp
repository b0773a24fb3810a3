#include "dsp/cabinet/IRCabinetDualChannelProcessor.h"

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
    first.dispatchMode0Float (input, output, numSamples);
}

template <typename T, int V>
void IRCabinetDualChannelProcessor<T, V>::processMonoToDualMono (const T* input, T* output1, T* output2, int numSamples)
{
    first.dispatchMode0Float (input, output1, numSamples);
    const T b = static_cast<T> (getBalance());
    for (int i = 0; i < numSamples; ++i)
    {
        output2[i] = output1[i] * b;
        output1[i] *= T (1) - b;
    }
}

template <typename T, int V>
void IRCabinetDualChannelProcessor<T, V>::processStereo (
    const T* input1, const T* input2, T* output1, T* output2, int numSamples)
{
    first.dispatchMode0Float (input1, output1, numSamples);
    second.dispatchMode0Float (input2, output2, numSamples);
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
    first.dispatchMode0Float (input1, output1, numSamples);
    second.dispatchMode0Float (input2, output2, numSamples);
}

template class IRCabinetDualChannelProcessor<float, 1>;

} // namespace Ferrox
