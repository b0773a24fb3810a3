#include "framework/juce_ext/AudioProcessorEditor.h"

#include "framework/juce_ext/AudioApplication.h"
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "framework/juce_ext/HostGesture.h"

#include <cmath>
#include <vector>

namespace Ferrox::juce_ext
{

namespace
{
const String& unknownName()
{
    static const String name ("Unknown");
    return name;
}

/** Sets a host parameter, as one gesture the host is told of when notifying. */
void setHostValue (juce::AudioProcessor& processor, int index, float value, bool notifyHost)
{
    if (notifyHost)
        HostGesture (processor, index).set (value);
    else
        processor.getParameters().getUnchecked (index)->setValue (value);
}
} // namespace

AudioProcessorEditor::AudioProcessorEditor (AudioApplicationEditor* editor, ParameterBinder* binderToUse)
    : applicationEditor (editor), binder (binderToUse)
{
    cacheProcessorState();
}

AudioProcessorEditor::~AudioProcessorEditor()
{
    resizeHelper.reset();
}

void AudioProcessorEditor::setApplicationEditor (AudioApplicationEditor* editor)
{
    applicationEditor = editor;
    cacheProcessorState();
}

juce::AudioProcessor* AudioProcessorEditor::getAudioProcessor() const
{
    return applicationEditor != nullptr ? applicationEditor->getAudioProcessor() : nullptr;
}

void AudioProcessorEditor::cacheProcessorState()
{
    if (auto* processor = getAudioProcessor())
    {
        blockSize = processor->getBlockSize();
        latency = static_cast<float> (processor->getLatencySamples());
        sampleRate = static_cast<float> (processor->getSampleRate());
        tailLength = static_cast<int> (processor->getSampleRate() * processor->getTailLengthSeconds());
    }
}

juce::AudioProcessorParameter* AudioProcessorEditor::getHostParameter (int index) const
{
    auto* processor = getAudioProcessor();
    if (processor == nullptr)
        return nullptr;
    const auto& parameters = processor->getParameters();
    return index >= 0 && index < parameters.size() ? parameters.getUnchecked (index) : nullptr;
}

ProgrammableComponent* AudioProcessorEditor::getFirstDirectComponent() const
{
    return directComponents.isEmpty() ? nullptr : directComponents.get (0);
}

int AudioProcessorEditor::getNumParameters() const
{
    if (bindingMode != drivingComponents)
        return 0;
    const auto* component = getFirstDirectComponent();
    return component != nullptr ? component->getNumParameters() : 0;
}

//==============================================================================
void AudioProcessorEditor::addDirectComponent (ProgrammableComponent* component)
{
    directComponents.add (component);
    directComponentAdded (component);
}

void AudioProcessorEditor::removeAllDirectComponents()
{
    const std::vector<ProgrammableComponent*> removed (directComponents.begin(), directComponents.end());
    directComponents.clear();
    for (auto* component : removed)
        directComponentRemoved (component);
}

String AudioProcessorEditor::getParameterName (int localIndex) const
{
    if (bindingMode == drivingComponents)
    {
        if (auto* component = getFirstDirectComponent();
            component != nullptr && localIndex >= 0 && localIndex < component->getNumParameters())
            return component->getParameter (localIndex).name;
        return unknownName();
    }
    if (bindingMode == boundToApplication && binder != nullptr && binder->isComponentParameterBound (localIndex))
    {
        if (auto* application = dynamic_cast<AudioApplication*> (getAudioProcessor()))
        {
            const int hostIndex = binder->getApplicationParameterIndex (localIndex);
            if (auto* program = application->getCurrentProgramIfAny();
                program != nullptr && hostIndex >= 0 && hostIndex < program->getNumParameters())
                return program->getParameter (hostIndex).name;
        }
    }
    return unknownName();
}

float AudioProcessorEditor::getParameterValue (int localIndex) const
{
    if (bindingMode == drivingComponents)
    {
        if (auto* component = getFirstDirectComponent();
            component != nullptr && localIndex >= 0 && localIndex < component->getNumParameters())
            return component->getParameterValue (localIndex);
        return 0.0f;
    }
    if (bindingMode == boundToApplication && binder != nullptr && binder->isComponentParameterBound (localIndex))
        if (auto* application = dynamic_cast<AudioApplication*> (getAudioProcessor()))
            return application->getCurrentProgramValue (binder->getApplicationParameterIndex (localIndex));
    return 0.0f;
}

//==============================================================================
Result AudioProcessorEditor::setParameterValue (int localIndex, double value, bool notifyHost)
{
    if (bindingMode == drivingComponents)
    {
        bool refused = false;
        for (auto* component : directComponents)
            if (localIndex >= 0 && component->getNumParameters() > localIndex)
                refused = !component->setParameterValue (localIndex, static_cast<float> (value)) || refused;
        return refused ? Result::failure ("KO") : Result::success();
    }

    if (bindingMode == boundToApplication)
    {
        if (binder == nullptr || !binder->isComponentParameterBound (localIndex))
            return Result::failure (String ("Parameter binding not found for index: ") + String (localIndex, "%i"));

        const int index = binder->getApplicationParameterIndex (localIndex);
        if (getHostParameter (index) != nullptr)
            setHostValue (*getAudioProcessor(), index, static_cast<float> (value), notifyHost);
        return Result::success();
    }

    return Result::failure ("KO");
}

Result AudioProcessorEditor::setParameterPlainValue (int localIndex, double value)
{
    if (bindingMode == drivingComponents)
    {
        bool refused = false;
        for (auto* component : directComponents)
            if (localIndex >= 0 && component->getNumParameters() > localIndex)
                refused = !component->setParameterRealValue (localIndex, static_cast<float> (value)) || refused;
        return refused ? Result::failure ("KO") : Result::success();
    }

    if (bindingMode == boundToApplication)
    {
        if (binder != nullptr && binder->isComponentParameterBound (localIndex))
            return Result::failure ("Not supported");
        return Result::failure (String ("Parameter binding not found for index: ") + String (localIndex, "%i"));
    }

    return Result::failure ("KO");
}

Result AudioProcessorEditor::setMetadataValue (const String& key, const Variant& value)
{
    if (bindingMode == drivingComponents)
    {
        bool refused = false;
        for (auto* component : directComponents)
            refused = component->setMetadataValue (key, value).failed() || refused;
        return refused ? Result::failure ("KO") : Result::success();
    }

    if (bindingMode == boundToApplication)
    {
        if (binder == nullptr || !binder->isComponentMetadataBound (key))
            return Result::failure (String ("Metadata binding not found for key: ") + key);
        if (auto* application = dynamic_cast<AudioApplication*> (getAudioProcessor()))
            return application->setMetadataValue (binder->getApplicationMetadataKey (key), value);
        return Result::failure ("KO");
    }

    return Result::failure ("KO");
}

Result AudioProcessorEditor::resetParametersToDefaults (bool notifyHost)
{
    if (bindingMode == drivingComponents)
    {
        for (auto* component : directComponents)
            component->restoreReferenceProgram();
        return Result::success();
    }

    if (bindingMode == boundToApplication)
    {
        for (int j = 0; binder != nullptr && j < binder->getNumBoundParameters(); ++j)
        {
            const int index = binder->getApplicationParameterIndex (j);
            if (auto* parameter = getHostParameter (index))
                setHostValue (*getAudioProcessor(), index, parameter->getDefaultValue(), notifyHost);
        }
        return Result::success();
    }

    return Result::failure ("KO");
}

//==============================================================================
void AudioProcessorEditor::pollProcessor (bool force)
{
    if (!force && !isShowing())
        return;
    auto* processor = getAudioProcessor();
    if (processor == nullptr)
        return;

    ++tickCounter;
    if (refreshDivider == 0 || tickCounter % static_cast<std::uint64_t> (refreshDivider) != 0)
        return;

    const double rate = processor->getSampleRate();
    const int size = processor->getBlockSize();
    const int latencySamples = processor->getLatencySamples();
    const int tail = static_cast<int> (rate * processor->getTailLengthSeconds());

    const auto rateAsFloat = static_cast<float> (rate);
    if (rateAsFloat != sampleRate || std::isnan (rateAsFloat) || std::isnan (sampleRate))
        sampleRateChanged (rateAsFloat);
    if (size != blockSize)
        blockSizeChanged (size);
    if (static_cast<float> (latencySamples) != latency)
        latencyChanged (latencySamples);
    if (tail != tailLength)
        tailLengthChanged (tail);

    sampleRate = rateAsFloat;
    blockSize = size;
    latency = static_cast<float> (latencySamples);
    tailLength = tail;
    updateView();
}

bool AudioProcessorEditor::isNextRefreshSkipped() const noexcept
{
    return refreshDivider == 0 || (tickCounter + 1) % static_cast<std::uint64_t> (refreshDivider) != 0;
}

//==============================================================================
void AudioProcessorEditor::setBaseSize (int width, int height)
{
    if (resizeHelper != nullptr)
        return;
    resizeHelper = std::make_unique<ComponentResizeHelper> (this, width, height);
    setSize (width, height);
}

void AudioProcessorEditor::resetToBaseSize()
{
    if (resizeHelper != nullptr)
        setSize (resizeHelper->getBaseWidth(), resizeHelper->getBaseHeight());
}

void AudioProcessorEditor::resized()
{
    layout();
}

void AudioProcessorEditor::directComponentAdded (ProgrammableComponent*) { }

void AudioProcessorEditor::directComponentRemoved (ProgrammableComponent*) { }

void AudioProcessorEditor::sampleRateChanged (float) { }

void AudioProcessorEditor::blockSizeChanged (int) { }

void AudioProcessorEditor::latencyChanged (int) { }

void AudioProcessorEditor::tailLengthChanged (int) { }

void AudioProcessorEditor::bypassChanged (int) { }

void AudioProcessorEditor::processingStateChanged (int) { }

void AudioProcessorEditor::updateView() { }

void AudioProcessorEditor::layout() { }

} // namespace Ferrox::juce_ext
