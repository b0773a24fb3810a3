#pragma once

// The views below the editor window's header, its footer, the new-version
// pop-up and the version check, as the window uses them. For now these are
// plain stand-ins: each view shows its name, the footer switches the views
// and shows or hides a tuner placeholder, and the version check always
// reports the installed version as the latest.

#include "framework/juce_ext/AudioApplication.h"
#include "framework/juce_ext/AudioApplicationEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A 1600 x 900 view showing a caption; it counts its updates. */
class EditorViewStandIn : public Ferrox::juce_ext::AudioApplicationEditor
{
public:
    EditorViewStandIn (Ferrox::juce_ext::AudioApplication& application, const juce::String& componentName,
        const juce::String& caption);
    ~EditorViewStandIn() override;

    /** Shows the modules now in the view's slots. */
    void updateFromProcessor();
    int getNumUpdates() const noexcept { return numUpdates; }

    /** The viewport that shows the view (the stompbox and effects views). */
    void setViewport (juce::Viewport* viewportShowingTheView);
    juce::Viewport* getViewport() const noexcept { return viewport; }

    void paint (juce::Graphics& g) override;

private:
    juce::String caption;
    juce::Viewport* viewport = nullptr;
    int numUpdates = 0;
};

class StompboxesComponent : public EditorViewStandIn
{
public:
    StompboxesComponent (Ferrox::juce_ext::AudioApplication& application, const juce::String& componentName);
};

class AmplifierComponent : public EditorViewStandIn
{
public:
    AmplifierComponent (Ferrox::juce_ext::AudioApplication& application, const juce::String& componentName);
};

class EffectsComponent : public EditorViewStandIn
{
public:
    EffectsComponent (Ferrox::juce_ext::AudioApplication& application, const juce::String& componentName);
};

/** The footer over the whole window: its view buttons switch the window's
    views; elsewhere clicks go through to what lies below. */
class FooterComponent : public Ferrox::juce_ext::AudioApplicationEditor
{
public:
    FooterComponent (Ferrox::juce_ext::AudioApplication& application, const juce::String& componentName);
    ~FooterComponent() override;

    /** Shows the tuner when it is hidden, hides it when it is shown. */
    void toggleTunerVisibility();
    bool isTunerVisible() const { return tunerView.isVisible(); }

    juce::Button& getViewButton (int view) { return viewButtons[view]; }

    void slowRefresh() override;
    void layout() override;
    void buttonClicked (juce::Button* button) override;

private:
    juce::TextButton viewButtons[4];
    juce::Label tunerView;
};

/** The new-version pop-up (600 x 300), hidden until the badge shows it. */
class UpdatedVersionAvailableComponent : public Ferrox::juce_ext::AudioApplicationEditor
{
public:
    UpdatedVersionAvailableComponent (
        Ferrox::juce_ext::AudioApplication& application, const juce::String& componentName);
    ~UpdatedVersionAvailableComponent() override;

    void paint (juce::Graphics& g) override;
};

/** The process's check for a newer version of the product. */
class CorvexVersionChecker
{
public:
    static CorvexVersionChecker& getInstance();

    /** True while no newer version is known. */
    bool isUpToDate() const noexcept { return true; }
};
