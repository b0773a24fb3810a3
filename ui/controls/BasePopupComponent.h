#pragma once

#include "core/MessageBroadcaster.h"
#include "framework/juce_ext/AudioApplicationEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The half-transparent black layer behind a shown pop-up. */
class BackgroundDimmer : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
};

/** The base of the editor's pop-ups (tuner, MIDI settings, input level, new
    version): a panel with rounded corners that is modal while it is shown,
    over a dimmed editor. Show and hide it with setVisible. */
class BasePopupComponent : public Ferrox::juce_ext::AudioApplicationEditor, public Ferrox::MessageBroadcaster
{
public:
    BasePopupComponent (juce::AudioProcessor& application, const juce::String& name);
    ~BasePopupComponent() override;

    /** Called once after the pop-up was shown (the dimmer in place) and once
        when it is being hidden (before the dimmer goes); empty here. */
    virtual void popupVisibilityChanged();

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;

    const BackgroundDimmer& getDimmer() const noexcept { return dimmer; }

private:
    BackgroundDimmer dimmer;
};
