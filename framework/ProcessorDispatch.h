/*
 * Turns a channel mode known at run time and a sample type known at compile time into one call on
 * a processor. The run template picks the precision first and then the mode, passing just the
 * channels that the mode uses. The two count functions tell callers which of the second channels a
 * mode reads or writes, so they can pass null for the rest.
 */
#pragma once

#include "framework/AudioProcessor.h"

#include <type_traits>

namespace Ferrox::ProcessorDispatch
{

/** Runs the per-mode entry of the sample type T; unused channels may be null. */
template <typename T>
inline void run (AudioProcessor& processor, ChannelMode::Value mode, const T* input1, const T* input2, T* output1,
    T* output2, int numSamples)
{
    // The branch not taken is discarded for the given T, so double pointers never have to convert
    // to the float entries or the reverse. Any type other than double takes the float branch.
    if constexpr (std::is_same_v<T, double>)
    {
        switch (mode)
        {
        case ChannelMode::Mono:
            processor.dispatchMode0Double (input1, output1, numSamples);
            break;
        case ChannelMode::MonoToDualMono:
            processor.dispatchMode1Double (input1, output1, output2, numSamples);
            break;
        case ChannelMode::MonoToStereo:
            processor.dispatchMode2Double (input1, output1, output2, numSamples);
            break;
        case ChannelMode::Stereo:
            processor.dispatchMode3Double (input1, input2, output1, output2, numSamples);
            break;
        case ChannelMode::DualMono:
            processor.dispatchMode4Double (input1, input2, output1, output2, numSamples);
            break;
        // An unlisted mode makes no call, so the outputs keep what they held.
        default:
            break;
        }
    }
    else
    {
        switch (mode)
        {
        case ChannelMode::Mono:
            processor.dispatchMode0Float (input1, output1, numSamples);
            break;
        case ChannelMode::MonoToDualMono:
            processor.dispatchMode1Float (input1, output1, output2, numSamples);
            break;
        case ChannelMode::MonoToStereo:
            processor.dispatchMode2Float (input1, output1, output2, numSamples);
            break;
        case ChannelMode::Stereo:
            processor.dispatchMode3Float (input1, input2, output1, output2, numSamples);
            break;
        case ChannelMode::DualMono:
            processor.dispatchMode4Float (input1, input2, output1, output2, numSamples);
            break;
        default:
            break;
        }
    }
}

/** The number of input channels of a channel mode. */
constexpr int numInputsOf (ChannelMode::Value mode) noexcept
{
    // MonoToStereo, for example, counts 1 input here and 2 outputs below.
    return mode == ChannelMode::Stereo || mode == ChannelMode::DualMono ? 2 : 1;
}

/** The number of output channels of a channel mode. */
constexpr int numOutputsOf (ChannelMode::Value mode) noexcept
{
    return mode == ChannelMode::Mono ? 1 : 2;
}

} // namespace Ferrox::ProcessorDispatch
