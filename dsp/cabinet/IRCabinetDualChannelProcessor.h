#pragma once

#include "dsp/cabinet/IRCabinetProcessor.h"
#include "framework/SpecializedAudioProcessor.h"

#include <atomic>

namespace Ferrox
{

/** Two IR cabinet channels behind one processor with two inputs and two
    outputs; a linear balance spreads them over the outputs in the modes
    that use it (1 and 3). Sample rate, block size and reset reach both
    channels in every mode. */
template <typename T, int Variant> class IRCabinetDualChannelProcessor : public SpecializedAudioProcessor<T>
{
public:
    using Channel = IRCabinetProcessor<T, Variant>;

    explicit IRCabinetDualChannelProcessor (float sampleRate);
    ~IRCabinetDualChannelProcessor() override;

    Channel& getChannel (int index) noexcept { return index == 0 ? first : second; }

    /** Share of the second output, 0 ... 1; any thread. */
    void setBalance (float b) noexcept { balance.store (b, std::memory_order_relaxed); }
    float getBalance() const noexcept { return balance.load (std::memory_order_relaxed); }

    void skipBlock() override
    {
        first.skipBlock();
        second.skipBlock();
    }

    using SpecializedAudioProcessor<T>::processMono;
    using SpecializedAudioProcessor<T>::processMonoToDualMono;
    using SpecializedAudioProcessor<T>::processStereo;
    using SpecializedAudioProcessor<T>::processDualMono;

protected:
    void prepare (float newSampleRate) override;
    void blockSizeApplied (int newBlockSize) override;
    void resetState() override;
    void processMono (const T* input, T* output, int numSamples) override;
    void processMonoToDualMono (const T* input, T* output1, T* output2, int numSamples) override;
    void processStereo (const T* input1, const T* input2, T* output1, T* output2, int numSamples) override;
    void processDualMono (const T* input1, const T* input2, T* output1, T* output2, int numSamples) override;

private:
    Channel first;
    Channel second;
    std::atomic<float> balance { 0.0f };
};

extern template class IRCabinetDualChannelProcessor<float, 1>;

} // namespace Ferrox
