#pragma once

#include "core/HashMap.h"
#include "core/MessageBroadcaster.h"
#include "core/String.h"
#include "core/Variant.h"
#include "framework/juce_ext/AudioProcessorEditor.h"
#include "programs/ParameterBinder.h"

#include <cstdint>

namespace Ferrox::juce_ext
{
class AudioApplicationEditor;
}

/** The base of every module panel. A panel binds its knobs and switches to
    the local parameters of its module (addMakeVisibleAndBind); a user's move
    of a bound control sets the module's processors, and every accepted
    change goes to the listeners (the controller) as a message whose source
    is messageSource and whose payload is a Payload. MIDI learn requests of
    the bound controls go the same way. Each user action on a control (a
    press until its release, moved or not, a wheel turn, a typed value, a
    double-click, a click that changes a value) is one gesture: its changes
    are sent between a gestureStarted and a gestureEnded message of the
    parameter, so that the host sees the touch and the action is one undo
    step (none when it changes nothing). pollProcessor keeps the bound
    controls in step with the processors without sending anything. Message
    thread only. */
class CorvexModuleEditor : public Ferrox::juce_ext::AudioProcessorEditor, public Ferrox::MessageBroadcaster
{
public:
    /** The source of every message of a panel; listeners compare the pointer. */
    static const char* const messageSource;

    enum MessageType : std::int32_t
    {
        /** A parameter changed: value is the new normalised value. */
        controlChanged = 0,
        /** A metadata value changed: key and data. */
        programModified = 1,
        /** MIDI learn requested for a parameter, in preset scope. */
        midiLearnInPreset = 2,
        /** MIDI learn requested for a parameter, in global scope. */
        midiLearnGlobal = 3,
        /** A user's change of a parameter begins: its host parameter opens
            a change gesture. */
        gestureStarted = 4,
        /** That change is over: the gesture closes. */
        gestureEnded = 5
    };

    /** Lives on the sender's stack during one delivery. */
    struct Payload
    {
        std::int32_t localIndex = -1;
        /** The new value (type 0) or the binding's minimum (types 2 and 3). */
        float value = 0.0f;
        /** The binding's maximum (types 2 and 3). */
        float maximum = 1.0f;
        /** The new metadata value (type 1) or the binding's data (types 2 and 3). */
        Ferrox::Variant data;
        bool tap = false;
        /** The metadata key (type 1). */
        Ferrox::String key;
    };

    /** The application editor may be null (the controller hands one over);
        the parameter count is not used; the binder is the shared one that
        binds nothing unless given. */
    explicit CorvexModuleEditor (Ferrox::juce_ext::AudioApplicationEditor* applicationEditor, int numParameters = 0,
        Ferrox::ParameterBinder* binder = &Ferrox::FalseParameterBinder::getInstance());
    ~CorvexModuleEditor() override;

    /** Binds a control to a local parameter (a second call replaces its
        index), adds it in front (hidden unless visible) and listens to it. A
        MIDI-aware control with learnable set offers MIDI learn for it. */
    void addMakeVisibleAndBind (juce::Slider* slider, int parameterIndex, bool visible, bool learnable);
    void addMakeVisibleAndBind (juce::Button* button, int parameterIndex, bool visible, bool learnable);

    /** The local index a control is bound to, or -1. */
    int getBoundIndex (juce::Slider* slider) const;
    int getBoundIndex (juce::Button* button) const;

    /** Opens and closes a gesture on a local parameter. Gestures on one
        index nest: the listeners hear gestureStarted when the outermost
        opens and gestureEnded when it closes. */
    void beginParameterGesture (int localIndex);
    void endParameterGesture (int localIndex);
    bool isGestureOpen (int localIndex) const;

    // Ferrox::juce_ext::AudioProcessorEditor: the base operation, then on
    // success the message. An accepted change with the gesture flag set and
    // no gesture open on its index is sent as a gesture of its own.
    void pollProcessor (bool force) override;
    Ferrox::Result setParameterValue (int localIndex, double value, bool notifyHost) override;
    Ferrox::Result setParameterPlainValue (int localIndex, double value) override;
    Ferrox::Result setMetadataValue (const Ferrox::String& key, const Ferrox::Variant& value) override;
    /** Gives every bound knob the component's default as its double-click
        value, and every bound control its parameter's name as title. */
    void directComponentAdded (Ferrox::ProgrammableComponent* component) override;

    /** Off the screen (its window closed under a held button), the panel
        lets go of every button held down, so that the release the window
        never saw clicks nothing; its knobs let go of their own. */
    void parentHierarchyChanged() override;

    void sliderValueChanged (juce::Slider* slider) override;
    /** JUCE brackets a drag, a wheel turn, a double-click and typed text
        with these: the gesture of the slider's parameter. */
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void handleMidiLearnRequest (const MidiLearnRequest& request) override;

    // The messages themselves.
    void notifyControlChanged (int localIndex, float value);
    void notifyGesture (int localIndex, bool starting);
    void notifyProgramModified (const Ferrox::String& key = {}, const Ferrox::Variant& value = {});
    void requestMidiLearn (
        int localIndex, float minimum, float maximum, const Ferrox::Variant& data, bool tap, bool globalScope);

private:
    Ferrox::HashMap<juce::Slider*, std::int32_t> sliderMap;
    Ferrox::HashMap<juce::Button*, std::int32_t> buttonMap;
    /** How deep the gestures on each index are nested. */
    Ferrox::HashMap<std::int32_t, std::int32_t> openGestures;
};
