#pragma once

#include "core/MessageBroadcaster.h"
#include "core/Variant.h"
#include "framework/juce_ext/AudioProcessorEditor.h"

#include <cstdint>

namespace Ferrox::juce_ext
{
class AudioApplicationEditor;
}

/** The base of every module panel: a processor editor that tells its
    listeners (the controller) what the user did, through its broadcaster.
    Every message carries the source text messageSource and a Payload. */
class CorvexModuleEditor : public Ferrox::juce_ext::AudioProcessorEditor, public Ferrox::MessageBroadcaster
{
public:
    /** The source of every message of a panel; listeners compare the pointer. */
    static const char* const messageSource;

    enum MessageType : std::int32_t
    {
        /** A control changed: value is the new normalised value. */
        controlChanged = 0,
        /** The program was modified. */
        programModified = 1,
        /** MIDI learn requested for the control, in preset scope. */
        midiLearnInPreset = 2,
        /** MIDI learn requested for the control, in global scope. */
        midiLearnGlobal = 3
    };

    struct Payload
    {
        std::int32_t localIndex = -1;
        /** The new value (type 0) or the binding's minimum (types 2 and 3). */
        float value = 0.0f;
        /** The binding's maximum (types 2 and 3). */
        float maximum = 1.0f;
        Ferrox::Variant data;
        bool tap = false;
    };

    /** The application editor may be null; panels get theirs from the controller. */
    explicit CorvexModuleEditor (Ferrox::juce_ext::AudioApplicationEditor* applicationEditor);
    ~CorvexModuleEditor() override;

    void notifyControlChanged (int localIndex, float value);
    void notifyProgramModified();
    void requestMidiLearn (
        int localIndex, float minimum, float maximum, const Ferrox::Variant& data, bool tap, bool globalScope);

    void paint (juce::Graphics& g) override;
};
