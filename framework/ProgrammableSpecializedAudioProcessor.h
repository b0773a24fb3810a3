#pragma once

#include "core/String.h"
#include "framework/SpecializedAudioProcessor.h"
#include "programs/ProgrammableComponent.h"

namespace Ferrox
{

/** A typed processor with its own parameters and metadata: the component
    base holds them and calls the change hooks that the block overrides to
    update its processing. */
template <typename T>
class ProgrammableSpecializedAudioProcessor : public SpecializedAudioProcessor<T>, public ProgrammableComponent
{
public:
    ProgrammableSpecializedAudioProcessor (
        int numInputChannels, int numOutputChannels, float sampleRate, const String& name, int numParameters)
        : SpecializedAudioProcessor<T> (numInputChannels, numOutputChannels, sampleRate)
        , ProgrammableComponent (name, numParameters)
    {
    }

    ~ProgrammableSpecializedAudioProcessor() override = default;

protected:
    String describeForLog() const override { return getName(); }
};

extern template class ProgrammableSpecializedAudioProcessor<float>;
extern template class ProgrammableSpecializedAudioProcessor<double>;

} // namespace Ferrox
