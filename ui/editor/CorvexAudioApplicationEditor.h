#pragma once

#include "core/File.h"
#include "core/MessageBroadcaster.h"
#include "framework/juce_ext/AudioApplication.h"
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "ui/controls/ConfigurableControl.h"
#include "ui/controls/FilmStripControls.h"
#include "ui/controls/IconButtons.h"
#include "ui/editor/CorvexCabinetView.h"
#include "ui/editor/DesktopViewer.h"
#include "ui/editor/EditorViews.h"
#include "ui/editor/PresetController.h"
#include "ui/editor/PresetMenu.h"
#include "ui/editor/PresetPrompter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

/** A header button in the skin's look: the look-and-feel's button with the
    icon over it and no text (its text is its name), the whole faded while
    it is disabled. */
class HeaderIconButton : public IconButton
{
public:
    using IconButton::IconButton;

    /** How opaque a disabled button is drawn. */
    static constexpr float disabledOpacity = 0.35f;

    void paint (juce::Graphics& g) override;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

/** The editor window: a 1600 x 900 design shown at 0.5 to 1 of its size,
    with the header (presets, tempo, routing and its lock, resize, user
    manual, new-version badge, version), four views of which one shows, the
    footer that switches them and the new-version pop-up. Its timer keeps
    the header in step with the application and refreshes the views; the
    preset menu and its dialogs run the bank and preset flows. It tells its
    listeners (the module controller) before a flow stores the current
    preset and when it closes. Message thread only. */
class CorvexAudioApplicationEditor : public Ferrox::juce_ext::AudioApplicationEditor,
                                     public Ferrox::MessageBroadcaster,
                                     private PresetPrompter
{
public:
    static const char* const messageSource;

    enum MessageType : std::int32_t
    {
        /** Types 0 to 2: the modules are to be written into the current
            preset now, before a new bank, a new preset or a save. */
        storeModulesBeforeNewBank = 0,
        storeModulesBeforeNewPreset = 1,
        storeModulesBeforeSave = 2,
        /** The editor is closing. */
        editorClosing = 3
    };

    /** The views by index. */
    enum View
    {
        stompboxes = 0,
        amplifier = 1,
        cabinet = 2,
        effects = 3
    };

    /** What the window takes from its surroundings; tests replace parts. */
    struct Environment
    {
        /** The standalone program's window (tempo and "TAP" shown); by
            default, whether the application runs as the standalone program. */
        std::optional<bool> standalone;
        /** Milliseconds on a monotonic clock, for the taps. */
        std::function<std::int64_t()> tapClock;
        /** Opens a document with the desktop's viewer (by default a
            DesktopViewer of the window's) and tells once, at once or later
            on the message thread, whether it was opened. */
        std::function<void (const juce::File&, std::function<void (bool opened)>)> openDocument;
        /** Asks the bank and preset questions and tells the window's
            messages; by default the window's own dialogs. Not owned. */
        PresetPrompter* prompter = nullptr;
        /** The banks folder; by default the application's. */
        Ferrox::File banksFolder;
    };

    static constexpr int baseWidth = 1600;
    static constexpr int baseHeight = 900;

    /** Free space in the header row, in design units, for a button that the
        window around the editor adds (the standalone's "I/O SETUP"). */
    static juce::Rectangle<int> getHostButtonArea() noexcept { return { 880, 36, 112, 36 }; }
    /** Takes such a button (not owned) into the header: drawn with the
        header's controls, under the footer and the pop-ups, which dim and
        cover it as they do them. Its owner places it. */
    void addHostButton (juce::Component& button);

    explicit CorvexAudioApplicationEditor (Ferrox::juce_ext::AudioApplication& application);
    CorvexAudioApplicationEditor (Ferrox::juce_ext::AudioApplication& application, Environment environment);
    ~CorvexAudioApplicationEditor() override;

    /** Shows view 0 to 3 and keeps its name in the session. */
    void setView (int view);
    int getActiveView() const noexcept { return activeView; }

    /** Brings the views and the preset selector's text up to date after the
        modules changed. */
    virtual void refreshModuleViews();
    /** Shows the tuner when hidden, hides it when shown. */
    virtual void toggleTunerVisibility();

    /** Refreshes the preset selector: only its text, or its whole menu. */
    void updatePresetSelector (bool textOnly);
    /** Carries out the item of the preset menu with that identifier. */
    void handlePresetMenuChoice (int itemId);

    /** The window's dialog of the bank and preset flows; null when none. */
    juce::AlertWindow* getDialog() const noexcept { return alertWindow.get(); }
    PresetController& getPresetController() noexcept { return presetController; }
    const PresetMenu& getPresetMenu() const noexcept { return presetMenu; }

    // The header, for tests and tools that drive it.
    ComboBoxWithClickCallback& getPresetSelector() noexcept { return presetSelector; }
    IconButton& getPreviousPresetButton() noexcept { return previousPresetButton; }
    IconButton& getNextPresetButton() noexcept { return nextPresetButton; }
    IconButton& getResizeButton() noexcept { return resizeButton; }
    juce::TextButton& getUserManualButton() noexcept { return userManualButton; }
    juce::TextButton& getUndoButton() noexcept { return undoButton; }
    juce::TextButton& getRedoButton() noexcept { return redoButton; }
    TextButtonMidiAware& getTapTempoButton() noexcept { return tapTempoButton; }
    FilmStripIconButton& getRoutingLockButton() noexcept { return routingLockButton; }
    IconButton& getNewVersionButton() noexcept { return newVersionButton; }
    juce::Label& getTempoValueLabel() noexcept { return tempoValueLabel; }
    juce::Label& getVersionLabel() noexcept { return versionLabel; }
    ComboBoxWithClickCallback& getRoutingSelector() noexcept { return routingSelector; }
    juce::Component& getView (int view);
    FooterComponent& getFooter() noexcept { return footer; }
    UpdatedVersionAvailableComponent& getUpdatedVersionView() noexcept { return updatedVersionView; }
    /** Shown over the views when the resources were not found. */
    juce::Label& getMissingResourcesLabel() noexcept { return missingResourcesLabel; }
    /** The account window, made when the preset menu first opens it; null
        before. */
    juce::Component* getAccountWindow() const noexcept { return accountWindow.get(); }

    void paint (juce::Graphics& g) override;
    void slowRefresh() override;
    void layout() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    /** Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    // PresetPrompter: the window's alert windows.
    void openDialog (const Prompt& prompt, std::function<void (int, const juce::String&)> answer) override;
    void hideDialog() override;
    void ask (const Prompt& prompt, std::function<void (int)> answer) override;
    void tell (const Prompt& prompt, std::function<void()> dismissed) override;

    void setUpHeader();
    void prepareRoutingSelector();
    void stepScale();
    void tempoEdited();
    void tapTempo();
    void toggleRoutingLock();
    void openUserManual();
    /** Says, in a message box, that the manual could not be opened and where
        it is. */
    void tellManualNotOpened (const juce::File& manual);
    /** Shows in one message box what the application's notices hold (what
        failed before the window opened, or away from its dialogs), once
        the previous such box is closed. */
    void showUserNotices();
    /** One step of the application's undo history, then the views follow. */
    void undoOrRedo (bool undo);
    void openAccountWindow();
    void notifyListeners (int type);
    PresetPrompter& getPrompter();
    double getScale() const;

    Ferrox::juce_ext::AudioApplication& application;
    Environment environment;
    DesktopViewer desktopViewer;
    bool standalone;

    juce::ImageComponent logoImage;
    ComboBoxWithClickCallback presetSelector;
    HeaderIconButton previousPresetButton;
    HeaderIconButton nextPresetButton;
    IconButton resizeButton;
    HeaderIconButton undoButton;
    HeaderIconButton redoButton;
    juce::TextButton userManualButton;
    TextButtonMidiAware tapTempoButton;
    FilmStripIconButton routingLockButton;
    IconButton newVersionButton;
    juce::Label presetsLabel;
    juce::Label tempoLabel;
    juce::Label tempoValueLabel;
    juce::Label routingLabel;
    juce::Label versionLabel;
    ComboBoxWithClickCallback routingSelector;
    juce::TooltipWindow tooltipWindow;
    juce::Label missingResourcesLabel;
    juce::Viewport stompboxesViewport;
    juce::Viewport effectsViewport;
    StompboxesComponent stompboxesView;
    AmplifierComponent amplifierView;
    std::unique_ptr<CorvexCabinetView> cabinetView;
    EffectsComponent effectsView;
    int activeView = amplifier;
    FooterComponent footer;
    UpdatedVersionAvailableComponent updatedVersionView;
    juce::ResizableCornerComponent resizeCorner;
    juce::ComponentBoundsConstrainer sizeConstrainer;
    ConfigurableControl::ConfigurationMenuItemStatusChecker defaultMenuItemStatusChecker { {}, {} };
    MidiConfigurableControl::PrepareRequest presetLearnRequestHook;
    std::unique_ptr<juce::AlertWindow> alertWindow;
    std::unique_ptr<juce::Component> accountWindow;
    double shownTempo = 0.0;
    bool showingUserNotices = false;

    PresetMenu presetMenu;
    PresetController presetController;
};

/** The model whose display name is the text (letter case counts); the first
    model when none has it. */
int getModelFromName (const juce::String& name);
