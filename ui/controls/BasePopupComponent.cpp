/*
 * Makes a pop-up modal and dims the editor behind it as it becomes visible, and undoes both when
 * it is hidden. The dimmer is a sibling of the pop-up, added to the same parent and placed just
 * behind it.
 */
#include "ui/controls/BasePopupComponent.h"

#include "ui/controls/CorvexLookAndFeel.h"

void BackgroundDimmer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.5f));
}

BasePopupComponent::BasePopupComponent (juce::AudioProcessor& application, const juce::String& name)
    : Ferrox::juce_ext::AudioApplicationEditor (application, Ferrox::String (name))
{
}

BasePopupComponent::~BasePopupComponent() = default;

void BasePopupComponent::popupVisibilityChanged() { }

void BasePopupComponent::visibilityChanged()
{
    if (isShowing())
    {
        enterModalState (true, nullptr, false);

        juce::AudioProcessorEditor* editor = nullptr;
        // The walk does not stop at the first match, so the outermost editor wins; it starts at
        // the parent, leaving this pop-up out.
        for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
            if (auto* e = dynamic_cast<juce::AudioProcessorEditor*> (c))
                editor = e;
        if (editor == nullptr)
            return;

        auto* parent = getParentComponent();
        parent->addAndMakeVisible (dimmer);
        dimmer.setSize (editor->getWidth(), editor->getHeight());
        dimmer.setCentrePosition (editor->getWidth() / 2, editor->getHeight() / 2);
        dimmer.toBehind (this);
        popupVisibilityChanged();
        return;
    }

    // The hook runs first, while the pop-up is still modal and the dimmer still attached.
    popupVisibilityChanged();
    if (auto* parent = dimmer.getParentComponent())
        parent->removeChildComponent (&dimmer);
    exitModalState (0);
}

void BasePopupComponent::paint (juce::Graphics& g)
{
    g.setColour (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), getCornerSize());
}
