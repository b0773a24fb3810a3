/*
 * Provides simple views for the editor window: captions in place of the section views, a footer
 * whose four buttons choose the active view, and a pop-up panel. The numbers 0 to 3 tie a footer
 * button, its name and the editor's view together. A click passes that number to the editor found
 * among the parents, and slowRefresh() later reads the active view back to light the matching
 * button, so the buttons decide no selection of their own.
 */
#include "ui/editor/EditorViews.h"

#include "ui/controls/AlertManager.h"
#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"

namespace
{
constexpr int baseWidth = 1600;
constexpr int baseHeight = 900;

const char* const viewNames[] = { "Stomps", "Amp", "Cab", "Effects" };
} // namespace

EditorViewStandIn::EditorViewStandIn (
    Ferrox::juce_ext::AudioApplication& application, const juce::String& componentName, const juce::String& text)
    : Ferrox::juce_ext::AudioApplicationEditor (application, Ferrox::String (componentName)), caption (text)
{
    setOpaque (false);
    setBaseSize (baseWidth, baseHeight);
}

EditorViewStandIn::~EditorViewStandIn() = default;

void EditorViewStandIn::updateFromProcessor()
{
    ++numUpdates;
    repaint();
}

void EditorViewStandIn::setViewport (juce::Viewport* viewportShowingTheView)
{
    viewport = viewportShowingTheView;
}

void EditorViewStandIn::paint (juce::Graphics& g)
{
    // Text scales with the height against the 900 of the design: at 450 pixels s is 0.5 and the
    // 40.0f font becomes 20.
    const float s = static_cast<float> (getHeight()) / static_cast<float> (baseHeight);
    g.setColour (getWhiteColour().withAlpha (0.3f));
    g.setFont (juce::Font (getMediumTypeface()).withHeight (40.0f * s));
    g.drawText (caption, getLocalBounds(), juce::Justification::centred, false);
}

StompboxesComponent::StompboxesComponent (Ferrox::juce_ext::AudioApplication& application, const juce::String& name)
    : EditorViewStandIn (application, name, "STOMPBOXES")
{
}

AmplifierComponent::AmplifierComponent (Ferrox::juce_ext::AudioApplication& application, const juce::String& name)
    : EditorViewStandIn (application, name, "AMPLIFIER")
{
}

EffectsComponent::EffectsComponent (Ferrox::juce_ext::AudioApplication& application, const juce::String& name)
    : EditorViewStandIn (application, name, "EFFECTS")
{
}

//==============================================================================
FooterComponent::FooterComponent (Ferrox::juce_ext::AudioApplication& application, const juce::String& name)
    : Ferrox::juce_ext::AudioApplicationEditor (application, Ferrox::String (name))
{
    setOpaque (false);
    // The footer takes the full base size, so it must let clicks between its children through to
    // the view behind it.
    setInterceptsMouseClicks (false, true);
    for (int i = 0; i < 4; ++i)
    {
        viewButtons[i].setButtonText (juce::String (viewNames[i]).toUpperCase());
        // The light follows the editor's active view in slowRefresh(), not the click itself.
        viewButtons[i].setClickingTogglesState (false);
        viewButtons[i].setSize (120, 36);
        addAndMakeVisible (viewButtons[i]);
    }
    tunerView.setText ("TUNER", juce::dontSendNotification);
    tunerView.setJustificationType (juce::Justification::centred);
    tunerView.setColour (juce::Label::backgroundColourId, getWhiteColour());
    tunerView.setSize (400, 200);
    // Added without being shown; toggleTunerVisibility() makes it appear.
    addChildComponent (tunerView);
    setBaseSize (baseWidth, baseHeight);
}

FooterComponent::~FooterComponent() = default;

void FooterComponent::toggleTunerVisibility()
{
    tunerView.setVisible (!tunerView.isVisible());
}

void FooterComponent::slowRefresh()
{
    // Without an editor among the parents, the four buttons go dark. dontSendNotification keeps
    // the change from reaching listeners as if the user had made it.
    const auto* editor = findParentCorvexAudioApplicationEditor (this);
    for (int i = 0; i < 4; ++i)
        viewButtons[i].setToggleState (editor != nullptr && editor->getActiveView() == i, juce::dontSendNotification);
}

void FooterComponent::layout()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    // The centres run 560, 720, 880, 1040, symmetric about 800, the middle of the 1600 wide
    // design.
    for (int i = 0; i < 4; ++i)
        helper->setScaledCentredPosition (viewButtons[i], 560 + 160 * i, 864);
    helper->setScaledCentredPosition (tunerView, baseWidth / 2, baseHeight / 2);
}

void FooterComponent::buttonClicked (juce::Button* button)
{
    // The editor is looked up at each click, since the footer may not sit in one; then the click
    // does nothing.
    auto* editor = findParentCorvexAudioApplicationEditor (this);
    for (int i = 0; i < 4; ++i)
        if (button == &viewButtons[i] && editor != nullptr)
            editor->setView (i);
}

//==============================================================================
UpdatedVersionAvailableComponent::UpdatedVersionAvailableComponent (
    Ferrox::juce_ext::AudioApplication& application, const juce::String& name)
    : Ferrox::juce_ext::AudioApplicationEditor (application, Ferrox::String (name))
{
    setBaseSize (600, 300);
}

UpdatedVersionAvailableComponent::~UpdatedVersionAvailableComponent() = default;

void UpdatedVersionAvailableComponent::paint (juce::Graphics& g)
{
    g.setColour (getWhiteColour());
    g.fillRoundedRectangle (getLocalBounds().toFloat(), getCornerSize());
    g.setColour (getBlackColour());
    // A tenth of the height: 30 at the base height of 300.
    g.setFont (juce::Font (getMediumTypeface()).withHeight (getHeight() / 10.0f));
    g.drawText ("Version Checker", getLocalBounds(), juce::Justification::centred, false);
}

CorvexVersionChecker& CorvexVersionChecker::getInstance()
{
    static CorvexVersionChecker checker;
    return checker;
}
