/*
 * Ties a panel's sliders and buttons to local parameter indices and turns their changes into
 * broadcast messages. Two maps hold the index of each bound control, and the JUCE callbacks look
 * the control up there before they act. A user's move runs through setParameterValue, which first
 * lets the base class apply the value and broadcasts only if that succeeded. In the other
 * direction, pollProcessor copies parameter values back into the controls silently. A third map
 * counts open gestures per index, so nested begins and ends reach the listeners as one pair.
 */
#include "ui/editor/CorvexModuleEditor.h"

#include "ui/controls/ConfigurableControl.h"

#include <cmath>

const char* const CorvexModuleEditor::messageSource = "CorvexModuleEditor";

namespace
{
MidiLearnTarget learnTargetFor (int parameterIndex)
{
    // The learn range is the full normalised range, 0 to 1, whatever the control's own range is.
    MidiLearnTarget target;
    target.targetId = parameterIndex;
    target.minimum = 0.0f;
    target.maximum = 1.0f;
    return target;
}

template <typename Control> void offerMidiLearn (Control* control, MidiLearnListener* listener, int parameterIndex)
{
    // A control that is not MIDI-aware fails the cast and is left as it is, even when it was bound
    // as learnable.
    if (auto* learnable = dynamic_cast<MidiConfigurableControl*> (control))
        learnable->configureMidiLearn (listener, learnTargetFor (parameterIndex), nullptr);
}
} // namespace

CorvexModuleEditor::CorvexModuleEditor (
    Ferrox::juce_ext::AudioApplicationEditor* applicationEditor, int, Ferrox::ParameterBinder* binder)
    : Ferrox::juce_ext::AudioProcessorEditor (applicationEditor, binder)
{
}

CorvexModuleEditor::~CorvexModuleEditor() = default;

//==============================================================================
void CorvexModuleEditor::addMakeVisibleAndBind (juce::Slider* slider, int parameterIndex, bool visible, bool learnable)
{
    if (slider == nullptr)
        return;
    // The index is stored before the panel starts listening, so a callback from the slider always
    // finds its entry. Binding the same slider again overwrites the index, and JUCE keeps a
    // listener that is added twice only once.
    sliderMap.set (slider, parameterIndex);
    if (visible)
        addAndMakeVisible (slider, -1);
    else
        addChildComponent (slider, -1);
    slider->addListener (this);
    if (learnable)
        offerMidiLearn (slider, this, parameterIndex);
}

void CorvexModuleEditor::addMakeVisibleAndBind (juce::Button* button, int parameterIndex, bool visible, bool learnable)
{
    if (button == nullptr)
        return;
    buttonMap.set (button, parameterIndex);
    if (visible)
        addAndMakeVisible (button, -1);
    else
        addChildComponent (button, -1);
    button->addListener (this);
    if (learnable)
        offerMidiLearn (button, this, parameterIndex);
}

int CorvexModuleEditor::getBoundIndex (juce::Slider* slider) const
{
    // 0 is a valid parameter index, so an unbound slider has to be told apart by -1.
    return sliderMap.containsKey (slider) ? sliderMap.get (slider) : -1;
}

int CorvexModuleEditor::getBoundIndex (juce::Button* button) const
{
    return buttonMap.containsKey (button) ? buttonMap.get (button) : -1;
}

void CorvexModuleEditor::parentHierarchyChanged()
{
    Ferrox::juce_ext::AudioProcessorEditor::parentHierarchyChanged();
    // Also called when the panel is put on screen; held buttons are then left alone.
    if (isShowing())
        return;
    // Only direct children are looked at; a button nested deeper in another component keeps its
    // state.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->isDown())
            button->setState (juce::Button::buttonNormal);
}

//==============================================================================
void CorvexModuleEditor::sliderValueChanged (juce::Slider* slider)
{
    if (!sliderMap.containsKey (slider))
        return;
    // The slider's value is passed on unscaled, just as pollProcessor writes it, so it must
    // already be in the parameter's normalised terms.
    setParameterValue (sliderMap.get (slider), static_cast<float> (slider->getValue()), true);
}

void CorvexModuleEditor::sliderDragStarted (juce::Slider* slider)
{
    if (sliderMap.containsKey (slider))
        beginParameterGesture (sliderMap.get (slider));
}

void CorvexModuleEditor::sliderDragEnded (juce::Slider* slider)
{
    if (sliderMap.containsKey (slider))
        endParameterGesture (sliderMap.get (slider));
}

void CorvexModuleEditor::buttonClicked (juce::Button* button)
{
    if (!buttonMap.containsKey (button))
        return;
    // JUCE flips a toggling button before it calls this, so the state read here is the new one.
    // Nothing has opened a gesture for a click; setParameterValue opens its own.
    setParameterValue (buttonMap.get (button), button->getToggleState() ? 1.0f : 0.0f, true);
}

void CorvexModuleEditor::beginParameterGesture (int localIndex)
{
    // Two begins and two ends on one index count 1, 2, 1, 0: the listeners hear the first begin
    // and the last end, and nothing in between.
    if (openGestures.containsKey (localIndex))
    {
        ++openGestures.get (localIndex);
        return;
    }
    // Counted before the message goes out, so a listener that asks isGestureOpen during the
    // delivery gets true.
    openGestures.set (localIndex, 1);
    notifyGesture (localIndex, true);
}

void CorvexModuleEditor::endParameterGesture (int localIndex)
{
    // An end without a begin is ignored, so the count cannot fall below zero and no stray
    // gestureEnded is sent.
    if (!openGestures.containsKey (localIndex))
        return;
    if (--openGestures.get (localIndex) > 0)
        return;
    // The entry is removed, not left at 0, because isGestureOpen tests only whether the key is
    // present.
    openGestures.remove (localIndex);
    notifyGesture (localIndex, false);
}

bool CorvexModuleEditor::isGestureOpen (int localIndex) const
{
    return openGestures.containsKey (localIndex);
}

void CorvexModuleEditor::handleMidiLearnRequest (const MidiLearnRequest& request)
{
    // A request with a scope other than these two is dropped without a message.
    if (request.scope != Ferrox::MidiBinding::presetScope && request.scope != Ferrox::MidiBinding::globalScope)
        return;
    requestMidiLearn (request.target, request.minimum, request.maximum, request.data, request.tap,
        request.scope == Ferrox::MidiBinding::globalScope);
}

//==============================================================================
Ferrox::Result CorvexModuleEditor::setParameterValue (int localIndex, double value, bool notifyHost)
{
    // The base class may refuse the value; the result then goes back to the caller and the
    // listeners hear nothing.
    const auto result = Ferrox::juce_ext::AudioProcessorEditor::setParameterValue (localIndex, value, notifyHost);
    if (!result.wasOk())
        return result;
    // The processors have the value, the host parameter not yet: a gesture
    // opened here starts from the old value.
    const bool ownGesture = notifyHost && getBindingMode() == drivingComponents && !isGestureOpen (localIndex);
    // During a slider drag the gesture is already open, so only controlChanged is sent. A button
    // click gets all three messages in order: gestureStarted, controlChanged, gestureEnded.
    if (ownGesture)
        beginParameterGesture (localIndex);
    notifyControlChanged (localIndex, static_cast<float> (value));
    if (ownGesture)
        endParameterGesture (localIndex);
    return result;
}

Ferrox::Result CorvexModuleEditor::setParameterPlainValue (int localIndex, double value)
{
    const auto result = Ferrox::juce_ext::AudioProcessorEditor::setParameterPlainValue (localIndex, value);
    // The argument is a plain value but the message carries a normalised one, so the value is read
    // back from the parameter. No gesture is opened around this change.
    if (result.wasOk())
        notifyControlChanged (localIndex, getParameterValue (localIndex));
    return result;
}

Ferrox::Result CorvexModuleEditor::setMetadataValue (const Ferrox::String& key, const Ferrox::Variant& value)
{
    const auto result = Ferrox::juce_ext::AudioProcessorEditor::setMetadataValue (key, value);
    if (result.wasOk())
        notifyProgramModified (key, value);
    return result;
}

void CorvexModuleEditor::pollProcessor (bool force)
{
    // When the next refresh is to be skipped, the controls keep what they show, but the base class
    // still gets its poll.
    if (!isNextRefreshSkipped())
    {
        // Without dontSendNotification each update would come back through sliderValueChanged and
        // be written to the parameter as if the user had moved the knob.
        for (const auto& entry : sliderMap)
            entry.key->setValue (static_cast<double> (getParameterValue (entry.value)), juce::dontSendNotification);
        for (const auto& entry : buttonMap)
        {
            // A value that is not a number shows as off.
            const float value = getParameterValue (entry.value);
            // The switch point is inclusive: 0.5 shows as on, 0.49 as off.
            entry.key->setToggleState (value >= 0.5f, juce::dontSendNotification);
        }
    }
    Ferrox::juce_ext::AudioProcessorEditor::pollProcessor (force);
}

void CorvexModuleEditor::directComponentAdded (Ferrox::ProgrammableComponent* component)
{
    if (component == nullptr)
        return;
    // Only controls bound by now are covered; one bound later gets no default or title until this
    // runs again.
    for (const auto& entry : sliderMap)
    {
        auto* slider = entry.key;
        const double low = slider->getMinimum();
        const double high = slider->getMaximum();
        // The default is normalised and has to be mapped to the slider's range: from 0 to 10, a
        // default of 0.25 gives 2.5. With the modifier passed below, an Alt-click resets the knob
        // as well.
        const double normalisedDefault = component->getParameterDefault (entry.value);
        slider->setDoubleClickReturnValue (
            true, low + (high - low) * normalisedDefault, juce::ModifierKeys::altModifier);
        slider->setTitle (getParameterName (entry.value).toJuceString());
    }
    for (const auto& entry : buttonMap)
        entry.key->setTitle (getParameterName (entry.value).toJuceString());
}

//==============================================================================
void CorvexModuleEditor::notifyControlChanged (int localIndex, float value)
{
    Payload payload;
    payload.localIndex = localIndex;
    payload.value = value;
    broadcastMessage (controlChanged, messageSource, &payload);
}

void CorvexModuleEditor::notifyGesture (int localIndex, bool starting)
{
    // Only the index is filled in; value stays at its initial 0 and says nothing about the
    // parameter.
    Payload payload;
    payload.localIndex = localIndex;
    broadcastMessage (starting ? gestureStarted : gestureEnded, messageSource, &payload);
}

void CorvexModuleEditor::notifyProgramModified (const Ferrox::String& key, const Ferrox::Variant& value)
{
    // No parameter is involved, so localIndex stays -1.
    Payload payload;
    payload.key = key;
    payload.data = value;
    broadcastMessage (programModified, messageSource, &payload);
}

void CorvexModuleEditor::requestMidiLearn (
    int localIndex, float minimum, float maximum, const Ferrox::Variant& data, bool tap, bool globalScope)
{
    // The scope is not part of the payload; listeners can tell it only from the message type.
    Payload payload;
    payload.localIndex = localIndex;
    payload.value = minimum;
    payload.maximum = maximum;
    payload.data = data;
    payload.tap = tap;
    broadcastMessage (globalScope ? midiLearnGlobal : midiLearnInPreset, messageSource, &payload);
}
