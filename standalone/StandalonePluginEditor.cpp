/*
 * Runs the standalone program's window: it builds the holder, wraps the processor's editor in a
 * content component, restores the window's position and tears all this down in reverse. Sizes flow
 * outwards: the editor's size, plus the bar's height when shown, sets the content's size, and the
 * window fits itself to the content. The notification bar follows the holder's mute value and the
 * device manager's change messages. The content reaches the processor, mute value and device
 * manager through the window's holder, so the holder must be built before the content and outlive
 * it.
 */
#include "standalone/StandalonePluginEditor.h"

#include "standalone/StandalonePluginWrapper.h"
#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"

#include <algorithm>

namespace Ferrox::juce_ext
{

namespace
{
const char* const windowXKey = "windowX";
const char* const windowYKey = "windowY";

/** Whether some display shows part of the area. */
bool isOnSomeDisplay (const juce::Rectangle<int>& area)
{
    // Tested against the total area, so a part under a panel or dock still counts; keepOnScreen
    // later moves the window into the user area.
    for (const juce::Displays::Display& display : juce::Desktop::getInstance().getDisplays().displays)
        if (display.totalArea.intersects (area))
            return true;
    return false;
}
} // namespace

StandalonePluginEditor::StandalonePluginEditor (const juce::String& title, juce::Colour backgroundColour,
    juce::PropertySet* settings, const juce::Array<StandalonePluginHolder::PluginInOuts>& channelConfigurations,
    const juce::String& preferredDefaultDeviceName, StandalonePluginHolder::Factories factories)
    : juce::DocumentWindow (
        title, backgroundColour, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false)
{
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    // With JUCE's own title bar getTitleBarHeight() is not zero, which placeWindow needs: an empty
    // strip would intersect no display.
    setUsingNativeTitleBar (false);
    setResizable (false, false);

    ioSetupButton.addListener (this);
    ioSetupButton.setTriggeredOnMouseDown (true);

    // Must come before the content, whose constructor takes the processor's editor from the
    // holder. Building the holder also opens the audio device and restores the processor's state.
    holder = std::make_unique<StandalonePluginHolder> (
        settings, channelConfigurations, preferredDefaultDeviceName, std::move (factories));

    // The true makes the window take the content's size, which placeWindow then reads to centre or
    // clamp it.
    setContentOwned (new MainContentComponent (*this, &ioSetupButton), true);
    placeWindow();
    // Only now on the desktop: the window never appears before it has its
    // size and place.
    addToDesktop();
}

// The order matters: the position is read while the window is intact, the player lets go of the
// processor before its editor is deleted, and the content goes before the holder, because its
// destructor still uses the holder's processor, mute value and device manager. The holder's own
// destructor saves the device state.
StandalonePluginEditor::~StandalonePluginEditor()
{
    holder->settings->setValue (windowXKey, getX());
    holder->settings->setValue (windowYKey, getY());
    holder->player.setProcessor (nullptr);
    clearContentComponent();
    holder.reset();
}

void StandalonePluginEditor::placeWindow()
{
    const int x = holder->settings->getIntValue (windowXKey, noSavedPosition);
    const int y = holder->settings->getIntValue (windowYKey, noSavedPosition);
    // A position whose title bar no display shows (a screen since removed)
    // would leave the window out of reach.
    if (x == noSavedPosition || y == noSavedPosition || !isOnSomeDisplay ({ x, y, getWidth(), getTitleBarHeight() }))
        centreWithSize (getWidth(), getHeight());
    else
        setBoundsConstrained ({ x, y, getWidth(), getHeight() });
    keepOnScreen();
}

// Clamps the top left corner to the user area. On an area from 0 to 1920, a window 800 wide at x =
// 1900 moves to min(1900, 1120) = 1120. One 2000 wide gets min(x, -80), which max then raises to
// 0, so the left edge wins.
void StandalonePluginEditor::keepOnScreen()
{
    const juce::Displays::Display* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getBounds());
    if (display == nullptr)
        return;
    // Moved, never shrunk: a window larger than the area keeps its top left
    // (and with it the title bar) in view.
    const juce::Rectangle<int> area = display->userArea;
    const int x = std::max (area.getX(), std::min (getX(), area.getRight() - getWidth()));
    const int y = std::max (area.getY(), std::min (getY(), area.getBottom() - getHeight()));
    // A move alone does not call resized() again, so the call from there does not recurse.
    if (x != getX() || y != getY())
        setTopLeftPosition (x, y);
}

void StandalonePluginEditor::resized()
{
    juce::DocumentWindow::resized();
    keepOnScreen();

    // In the free space the editor's header keeps for it, at the editor's
    // scale; the button is the editor's child.
    auto* content = getMainContent();
    // There is no content yet when the window is resized early in its construction, so the button
    // is left alone then.
    auto* editor = content != nullptr ? content->getEditor() : nullptr;
    if (editor == nullptr)
        return;
    // The width alone gives the scale for both axes: an editor 1.5 times as wide as baseWidth puts
    // a button coordinate of 40 at 60.
    const float s
        = static_cast<float> (editor->getWidth()) / static_cast<float> (CorvexAudioApplicationEditor::baseWidth);
    const auto area = CorvexAudioApplicationEditor::getHostButtonArea();
    const auto scaled = [s] (int v) { return juce::roundToInt (static_cast<float> (v) * s); };
    ioSetupButton.setBounds (
        scaled (area.getX()), scaled (area.getY()), scaled (area.getWidth()), scaled (area.getHeight()));
}

void StandalonePluginEditor::closeButtonPressed()
{
    if (auto* program = dynamic_cast<StandalonePluginWrapper*> (juce::JUCEApplicationBase::getInstance()))
        program->quitRequestedInWindow();
    else if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}

// Leaves the processor's own state out; saveProcessorState of the holder writes that.
void StandalonePluginEditor::storeSettings()
{
    holder->settings->setValue (windowXKey, getX());
    holder->settings->setValue (windowYKey, getY());
    holder->saveDeviceState();
}

StandalonePluginHolder* StandalonePluginEditor::getHolder()
{
    return holder.get();
}

StandalonePluginEditor::MainContentComponent* StandalonePluginEditor::getMainContent() const
{
    return dynamic_cast<MainContentComponent*> (getContentComponent());
}

void StandalonePluginEditor::buttonClicked (juce::Button*)
{
    holder->showSettingsDialog();
}

//==============================================================================
StandalonePluginEditor::MainContentComponent::MainContentComponent (
    StandalonePluginEditor& window, juce::TextButton* ioSetupButtonToUse)
    : owner (window)
    , notificationBar (this)
    , editor (window.getHolder()->processor->createEditorIfNeeded())
    , ioSetupButton (ioSetupButtonToUse)
{
    jassert (editor != nullptr); // the processor always has an editor
    // Part of the header of the product's editor, dimmed with it under its
    // pop-ups; over any other editor.
    if (auto* header = dynamic_cast<CorvexAudioApplicationEditor*> (editor.get()))
        header->addHostButton (*ioSetupButton);
    else
        editor->addAndMakeVisible (ioSetupButton);
    editor->addComponentListener (this);
    updateSize();
    addAndMakeVisible (*editor);
    addChildComponent (notificationBar);

    StandalonePluginHolder& holder = *owner.getHolder();
    if (holder.hasPotentialFeedbackLoop)
        holder.muteInput.addListener (this);
    holder.deviceManager.addChangeListener (this);
    // The holder opened its device before these listeners existed, so the first state has to be
    // read here.
    updateNotification();
}

// The listener goes first, so that the editor's end can't call back into this component. The
// processor must hear of the deletion while the editor still exists.
StandalonePluginEditor::MainContentComponent::~MainContentComponent()
{
    StandalonePluginHolder& holder = *owner.getHolder();
    editor->removeComponentListener (this);
    holder.processor->editorBeingDeleted (editor.get());
    editor.reset();
    holder.muteInput.removeListener (this);
    holder.deviceManager.removeChangeListener (this);
}

void StandalonePluginEditor::MainContentComponent::resized()
{
    juce::Rectangle<int> area = getLocalBounds();
    if (showsNotification)
        notificationBar.setBounds (area.removeFromTop (std::min (barHeight, area.getHeight())));
    editor->setBounds (area);
}

void StandalonePluginEditor::MainContentComponent::valueChanged (juce::Value&)
{
    updateNotification();
}

void StandalonePluginEditor::MainContentComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateNotification();
}

// No device outranks muting when both hold. With neither, the muted text is set but the bar stays
// hidden. Muting counts only when the plugin has both inputs and outputs.
void StandalonePluginEditor::MainContentComponent::updateNotification()
{
    StandalonePluginHolder& holder = *owner.getHolder();
    const bool noDevice = !holder.isDeviceOpen();
    const bool muted = holder.hasPotentialFeedbackLoop && static_cast<bool> (holder.muteInput.getValue());
    notificationBar.setMessage (noDevice ? noDeviceMessage : mutedInputMessage);
    showNotification (noDevice || muted);
}

void StandalonePluginEditor::MainContentComponent::buttonClicked (juce::Button*)
{
    owner.getHolder()->showSettingsDialog();
}

// Moves are ignored: showing the bar pushes the editor down without changing its size.
void StandalonePluginEditor::MainContentComponent::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        updateSize();
}

// The bar has a settings button of its own, so the header's is hidden meanwhile. The flag is set
// before updateSize, which reads it.
void StandalonePluginEditor::MainContentComponent::showNotification (bool shouldShow)
{
    showsNotification = shouldShow;
    notificationBar.setVisible (showsNotification);
    ioSetupButton->setVisible (!showsNotification);
    updateSize();
}

// The inverse of resized(): an editor of 1000 x 600 with the bar gives 1000 x 630, from which
// resized() takes 30 off and hands the editor 600 again, so the two settle at once.
void StandalonePluginEditor::MainContentComponent::updateSize()
{
    setSize (editor->getWidth(), editor->getHeight() + (showsNotification ? barHeight : 0));
}

//==============================================================================
StandalonePluginEditor::MainContentComponent::NotificationArea::NotificationArea (
    juce::Button::Listener* settingsButtonListener)
    : messageLabel ("notification", mutedInputMessage), openSettingsButton ("Audio/MIDI Settings")
{
    // Opaque obliges paint to cover every pixel: the bottom line and the fill above it do so
    // together.
    setOpaque (true);
    setAlwaysOnTop (true);
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::black);
    messageLabel.setJustificationType (juce::Justification::right);
    openSettingsButton.addListener (settingsButtonListener);
    addAndMakeVisible (messageLabel);
    addAndMakeVisible (openSettingsButton);
}

StandalonePluginEditor::MainContentComponent::NotificationArea::~NotificationArea() = default;

void StandalonePluginEditor::MainContentComponent::NotificationArea::paint (juce::Graphics& g)
{
    CorvexLookAndFeel::getInstance();
    juce::Rectangle<int> area = getLocalBounds();
    g.setColour (getWhiteColour().darker (0.5f));
    g.fillRect (area.removeFromBottom (1));
    g.setColour (getWhiteColour().brighter (0.04f).overlaidWith (getAccentColour().withAlpha (0.5f)));
    g.fillRect (area);
}

void StandalonePluginEditor::MainContentComponent::NotificationArea::setMessage (const juce::String& text)
{
    messageLabel.setText (text, juce::dontSendNotification);
}

void StandalonePluginEditor::MainContentComponent::NotificationArea::resized()
{
    // A bar of 1000 x 30 leaves 994 x 24 after the margin: 120 for the button at the right, 874
    // for the label.
    juce::Rectangle<int> area = getLocalBounds().reduced (3);
    openSettingsButton.setBounds (area.removeFromRight (120));
    messageLabel.setBounds (area);
}

} // namespace Ferrox::juce_ext
