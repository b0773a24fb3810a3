/*
 * Builds and lays out the audio settings dialog's content: a device selector and, when feedback is
 * possible, a labelled mute toggle above it that shares its value with the holder.
 */
#include "standalone/StandaloneSettingsComponent.h"

#include "ui/controls/CorvexLookAndFeel.h"

namespace Ferrox::juce_ext
{

// Without a processor the selector offers no MIDI choices.
StandalonePluginHolder::SettingsComponent::SettingsComponent (StandalonePluginHolder& holder,
    juce::AudioDeviceManager& deviceManager, int minInputs, int maxInputs, int minOutputs, int maxOutputs)
    : owner (holder)
    , deviceSelector (deviceManager, minInputs, maxInputs, minOutputs, maxOutputs,
          holder.processor != nullptr && holder.processor->acceptsMidi(),
          holder.processor != nullptr && holder.processor->producesMidi(), false, false)
    , feedbackLabel ("Feedback Loop:", "Feedback Loop:")
    , muteInputToggle ("Mute audio input")
{
    setOpaque (true);
    // The device selector and its lists in the dark scheme of the dialogs.
    setLookAndFeel (&CorvexDarkLookAndFeel::getInstance());

    muteInputToggle.setClickingTogglesState (true);
    // The toggle refers to the holder's value and not the reverse, so a click reaches the atomic
    // source that the audio thread reads.
    muteInputToggle.getToggleStateValue().referTo (owner.muteInput);

    addAndMakeVisible (deviceSelector);

    if (owner.hasPotentialFeedbackLoop)
    {
        addAndMakeVisible (feedbackLabel);
        addAndMakeVisible (muteInputToggle);
        feedbackLabel.attachToComponent (&muteInputToggle, true);
    }
}

StandalonePluginHolder::SettingsComponent::~SettingsComponent()
{
    // Detached before the child components are destroyed.
    setLookAndFeel (nullptr);
}

void StandalonePluginHolder::SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void StandalonePluginHolder::SettingsComponent::resized()
{
    juce::Rectangle<int> area = getLocalBounds();

    if (owner.hasPotentialFeedbackLoop)
    {
        const int itemHeight = deviceSelector.getItemHeight();
        const int width = getWidth();
        // Together with the half row below, this clears the toggle's space. For a row height of 24
        // and a width of 500, the toggle lies at x 175, y 12, 300 wide, and the selector starts at
        // its lower edge, y 36. The free left part holds the attached label.
        area.removeFromTop (itemHeight);
        muteInputToggle.setBounds (
            static_cast<int> (0.35 * width), itemHeight / 2, static_cast<int> (0.6 * width), itemHeight);
        area.removeFromTop (itemHeight / 2);
    }

    deviceSelector.setBounds (area);
}

} // namespace Ferrox::juce_ext
