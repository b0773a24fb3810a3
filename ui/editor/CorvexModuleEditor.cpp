#include "ui/editor/CorvexModuleEditor.h"

const char* const CorvexModuleEditor::messageSource = "CorvexModuleEditor";

CorvexModuleEditor::CorvexModuleEditor (Ferrox::juce_ext::AudioApplicationEditor* applicationEditor)
    : Ferrox::juce_ext::AudioProcessorEditor (applicationEditor, nullptr)
{
    setBindingMode (drivingComponents);
}

CorvexModuleEditor::~CorvexModuleEditor() = default;

void CorvexModuleEditor::notifyControlChanged (int localIndex, float value)
{
    Payload payload;
    payload.localIndex = localIndex;
    payload.value = value;
    broadcastMessage (controlChanged, messageSource, &payload);
}

void CorvexModuleEditor::notifyProgramModified()
{
    Payload payload;
    broadcastMessage (programModified, messageSource, &payload);
}

void CorvexModuleEditor::requestMidiLearn (
    int localIndex, float minimum, float maximum, const Ferrox::Variant& data, bool tap, bool globalScope)
{
    Payload payload;
    payload.localIndex = localIndex;
    payload.value = minimum;
    payload.maximum = maximum;
    payload.data = data;
    payload.tap = tap;
    broadcastMessage (globalScope ? midiLearnGlobal : midiLearnInPreset, messageSource, &payload);
}

void CorvexModuleEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));
}
