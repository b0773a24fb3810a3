#pragma once

#include "standalone/StandalonePluginHolder.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace Ferrox::juce_ext
{

/** The content of the "Audio/MIDI Settings" dialog: JUCE's device selector
    and, when the default configuration can feed back, a "Mute audio input"
    toggle bound to the holder's muteInput. */
class StandalonePluginHolder::SettingsComponent : public juce::Component
{
public:
    SettingsComponent (StandalonePluginHolder& holder, juce::AudioDeviceManager& deviceManager, int minInputs,
        int maxInputs, int minOutputs, int maxOutputs);
    ~SettingsComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::AudioDeviceSelectorComponent& getDeviceSelector() noexcept { return deviceSelector; }
    juce::ToggleButton& getMuteInputToggle() noexcept { return muteInputToggle; }
    juce::Label& getFeedbackLabel() noexcept { return feedbackLabel; }

private:
    StandalonePluginHolder& owner;
    juce::AudioDeviceSelectorComponent deviceSelector;
    juce::Label feedbackLabel;
    juce::ToggleButton muteInputToggle;

    JUCE_DECLARE_NON_COPYABLE (SettingsComponent)
};

} // namespace Ferrox::juce_ext
