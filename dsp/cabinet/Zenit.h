#pragma once

#include "core/Result.h"
#include "core/String.h"
#include "core/Variant.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"

namespace Ferrox
{

/** The cabinet that plays the user's own impulse-response file: two inputs,
    two outputs. The file's path is the metadata "IRPath" followed by the
    channel number; parameter names carry the channel number too, except
    "Consolidate". */
template <typename T, int NumChannels, int Variant> class Zenit : public ProgrammableSpecializedAudioProcessor<T>
{
public:
    static_assert (NumChannels == 1, "one impulse-response channel");

    /** Per-channel parameters, in registration order; "Consolidate" follows them. */
    enum ChannelParameters
    {
        statusParameter = 0,
        inputLevelParameter,
        resonanceParameter,
        highPassParameter,
        lowPassParameter,
        delayParameter,
        panningParameter,
        outputLevelParameter,
        phaseParameter,
        soloParameter,
        numChannelParameters
    };

    static constexpr int consolidateParameter = numChannelParameters * NumChannels;
    static constexpr int numParameters = consolidateParameter + 1;

    /** The largest number of frames read from an impulse-response file. */
    static constexpr int maxFrames = 20000;

    Zenit (const String& name, float sampleRate);
    ~Zenit() override;

    /** The IR path key of a channel: "IRPath" and the channel number. */
    static String irPathKey (int channel);

    /** The channel number of an IR path key, or -1. */
    static int irChannelFromKey (const String& key);

    Result validateMetadataValue (const String& key, const Ferrox::Variant& value) override;
    void metadataChanged (const String& key, const Ferrox::Variant& value) override;
    void parameterChanged (int index, float value) override;

    using ProgrammableSpecializedAudioProcessor<T>::processMono;
    using ProgrammableSpecializedAudioProcessor<T>::processMonoToDualMono;
    using ProgrammableSpecializedAudioProcessor<T>::processStereo;
    using ProgrammableSpecializedAudioProcessor<T>::processDualMono;

protected:
    void processMono (const T* input, T* output, int numSamples) override;
    void processMonoToDualMono (const T* input, T* output1, T* output2, int numSamples) override;
    void processStereo (const T* input1, const T* input2, T* output1, T* output2, int numSamples) override;
    void processDualMono (const T* input1, const T* input2, T* output1, T* output2, int numSamples) override;
};

extern template class Zenit<float, 1, 1>;

} // namespace Ferrox
