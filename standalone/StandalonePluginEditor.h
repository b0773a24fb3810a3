#pragma once

#include "standalone/StandalonePluginHolder.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace Ferrox::juce_ext
{

/** The standalone program's one window: owns the holder, shows the
    processor's editor with a notification bar above it (input muted, or no
    audio device open), puts an "I/O SETUP" button into the free space the
    editor's header keeps for it and keeps its position in the settings store
    ("windowX", "windowY"). At start and after every size change the whole
    window lies inside the user area of its display: moved there, never
    clipped. */
class StandalonePluginEditor : public juce::DocumentWindow, private juce::Button::Listener
{
public:
    class MainContentComponent;

    /** The holder's arguments follow the title and the background colour. */
    StandalonePluginEditor (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings,
        const juce::Array<StandalonePluginHolder::PluginInOuts>& channelConfigurations,
        const juce::String& preferredDefaultDeviceName, StandalonePluginHolder::Factories factories = {});
    ~StandalonePluginEditor() override;

    void resized() override;
    /** Asks the application to quit, as the system would (the program's
        own application hears that it came from the window). */
    void closeButtonPressed() override;

    /** Puts the window's position and the holder's device setup and muting
        into the settings store, as the window's end does. */
    void storeSettings();

    virtual StandalonePluginHolder* getHolder();

    juce::TextButton& getIoSetupButton() noexcept { return ioSetupButton; }
    MainContentComponent* getMainContent() const;

    /** The value of "windowX" or "windowY" that means no saved position. */
    static constexpr int noSavedPosition = -100;

private:
    void buttonClicked (juce::Button* button) override;
    void placeWindow();
    void keepOnScreen();

    std::unique_ptr<StandalonePluginHolder> holder;
    juce::TextButton ioSetupButton { "I/O SETUP" };

    JUCE_DECLARE_NON_COPYABLE (StandalonePluginEditor)
};

/** The window's content: the notification bar, shown while the input is
    muted or no audio device is open, above the processor's editor. The
    window fits itself to it. */
class StandalonePluginEditor::MainContentComponent : public juce::Component,
                                                     private juce::Value::Listener,
                                                     private juce::Button::Listener,
                                                     private juce::ComponentListener,
                                                     private juce::ChangeListener
{
public:
    /** A message ("Audio input is muted to avoid feedback loop" unless told
        otherwise) with an "Audio/MIDI Settings" button. */
    class NotificationArea : public juce::Component
    {
    public:
        explicit NotificationArea (juce::Button::Listener* settingsButtonListener);
        ~NotificationArea() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void setMessage (const juce::String& text);

        juce::Label& getMessageLabel() noexcept { return messageLabel; }
        juce::TextButton& getSettingsButton() noexcept { return openSettingsButton; }

    private:
        juce::Label messageLabel;
        juce::TextButton openSettingsButton;

        JUCE_DECLARE_NON_COPYABLE (NotificationArea)
    };

    static constexpr int barHeight = 30;
    static constexpr const char* mutedInputMessage = "Audio input is muted to avoid feedback loop";
    static constexpr const char* noDeviceMessage = "No audio device is open: choose one under Audio/MIDI Settings";

    MainContentComponent (StandalonePluginEditor& window, juce::TextButton* ioSetupButton);
    ~MainContentComponent() override;

    void resized() override;

    NotificationArea& getNotificationBar() noexcept { return notificationBar; }
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    bool isShowingNotification() const noexcept { return showsNotification; }

private:
    void valueChanged (juce::Value& value) override;
    void buttonClicked (juce::Button* button) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    /** The device manager's: a device opened or closed. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The bar for no device before the bar for muting. */
    void updateNotification();
    void showNotification (bool shouldShow);
    void updateSize();

    StandalonePluginEditor& owner;
    NotificationArea notificationBar;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool showsNotification = false;
    juce::TextButton* ioSetupButton;

    JUCE_DECLARE_NON_COPYABLE (MainContentComponent)
};

} // namespace Ferrox::juce_ext
