#include "ui/editor/CorvexAudioApplicationEditor.h"

const char* const CorvexAudioApplicationEditor::messageSource = "CorvexAudioApplicationEditor";

CorvexAudioApplicationEditor::CorvexAudioApplicationEditor (juce::AudioProcessor& application)
    : Ferrox::juce_ext::AudioApplicationEditor (application, Ferrox::String ("CorvexAudioApplicationEditor"))
{
    setOpaque (true);
    setSize (1200, 675);
}

CorvexAudioApplicationEditor::~CorvexAudioApplicationEditor()
{
    stopTimer();
    broadcastMessage (editorClosing, messageSource, nullptr);
}

void CorvexAudioApplicationEditor::refreshModuleViews()
{
    ++moduleViewRefreshes;
    repaint();
}

void CorvexAudioApplicationEditor::toggleTunerVisibility()
{
    tunerVisible = !tunerVisible;
}

void CorvexAudioApplicationEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff161616));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (28.0f));
    g.drawFittedText (getAudioProcessor()->getName(), getLocalBounds(), juce::Justification::centred, 1);
}
