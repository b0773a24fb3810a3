/*
 * Shows the MIDI bindings on two pages that share one area, and moves the global bindings to and
 * from files. The tab buttons switch pages by changing the visibility of child components, so
 * nothing is rebuilt on a switch; the tables are refreshed when the pop-up is shown and after a
 * successful import. Import and export run in two stages: an asynchronous file chooser, then a
 * method taking the chosen file, which can also be called directly without a dialog. The bindings
 * themselves are held by the application's MIDI learn handler, and failures go through
 * reportError.
 */
#include "ui/editor/MidiSettingsComponent.h"

#include "core/File.h"
#include "programs/MidiLearnHandler.h"
#include "programs/PluginProperties.h"
#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/controls/SkinImages.h"

namespace
{
constexpr int baseWidth = 900;
constexpr int baseHeight = 780;

// The extension is used without its dot: the callers put "." or "*." in front of it.
juce::String bindingsExtension()
{
    return PluginProperties::getInstance().getMidiBindingsFileExtension().toJuceString();
}
} // namespace

MidiSettingsComponent::MidiSettingsComponent (Ferrox::juce_ext::AudioApplication& app)
    : BasePopupComponent (app, "MidiSettingsView")
    , application (app)
    , closeButton (getCommonsImage ("IconClose.png"), 0.75f, {})
    , globalTable (app, Ferrox::MidiBinding::globalScope, 860, 280)
    , presetTable (app, Ferrox::MidiBinding::presetScope, 860, 576)
    , specialTable (app, Ferrox::MidiBinding::globalScope, 860, 280)
{
    // The stock dialog parts (tables, buttons, the error box) in the dark scheme.
    setLookAndFeel (&CorvexDarkLookAndFeel::getInstance());
    // This default can be replaced from outside or emptied, so callers test it before use. The box
    // is asynchronous, so the call returns before the user presses OK. Passing this as the
    // associated component gives the box the look-and-feel set above.
    reportError = [this] (const juce::String& message)
    { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error", message, "OK", this); };

    titleLabel.setText ("MIDI Bindings", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (juce::Font (getBoldTypeface()).withHeight (20.0f));

    globalTab.setButtonText ("Global Bindings");
    presetTab.setButtonText ("Preset Bindings");
    // With toggling on, a click on the selected tab would switch it off. The selected tab
    // therefore ignores the mouse, and the two show methods swap which tab does so.
    globalTab.setClickingTogglesState (true);
    presetTab.setClickingTogglesState (true);
    globalTab.setToggleState (true, juce::dontSendNotification);
    globalTab.setInterceptsMouseClicks (false, true);

    importButton.setButtonText ("Import");
    exportButton.setButtonText ("Export");
    noteLabel.setText (
        "* Remember to save the current Preset to persist the MIDI Bindings", juce::dontSendNotification);

    globalTab.setSize (400, 48);
    presetTab.setSize (400, 48);
    importButton.setSize (100, 36);
    exportButton.setSize (100, 36);
    noteLabel.setSize (800, 36);

    closeButton.onClick = [this] { setVisible (false); };
    closeButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));

    for (juce::Component* c : std::initializer_list<juce::Component*> { &titleLabel, &closeButton, &globalTab,
             &presetTab, &importButton, &exportButton, &globalTable, &specialTable })
        juce::Component::addAndMakeVisible (c);
    // Added without being made visible, so that the pop-up starts in the same state
    // showGlobalBindings sets up.
    juce::Component::addChildComponent (presetTable);
    juce::Component::addChildComponent (noteLabel);

    globalTab.onClick = [this] { showGlobalBindings(); };
    presetTab.onClick = [this] { showPresetBindings(); };
    exportButton.onClick = [this] { exportGlobalBindings(); };
    importButton.onClick = [this] { importGlobalBindings(); };

    // The window is built with no parent and added here as a child, so tips are drawn inside the
    // pop-up instead of in a desktop window of their own.
    juce::Component::addAndMakeVisible (tooltipWindow);
    titleLabel.setAccessible (false);
    closeButton.setTitle ("Close window");

    setBaseSize (baseWidth, baseHeight);
}

MidiSettingsComponent::~MidiSettingsComponent()
{
    // Detaches the shared look-and-feel, which this component doesn't own, before the component is
    // destroyed.
    setLookAndFeel (nullptr);
}

void MidiSettingsComponent::refreshTables()
{
    globalTable.refresh();
    specialTable.refresh();
    presetTable.refresh();
}

void MidiSettingsComponent::popupVisibilityChanged()
{
    // Nothing is refreshed on hiding; the tables catch up the next time the pop-up is shown.
    if (isVisible())
        refreshTables();
}

// Sets the full state of the page instead of flipping it, so calling it twice does no harm. Any
// component added to one page needs a line both here and in showPresetBindings.
void MidiSettingsComponent::showGlobalBindings()
{
    globalTab.setInterceptsMouseClicks (false, true);
    presetTab.setInterceptsMouseClicks (true, true);
    // Setting the states without notification keeps the tabs' onClick handlers from running, which
    // would otherwise call the show methods again.
    globalTab.setToggleState (true, juce::dontSendNotification);
    presetTab.setToggleState (false, juce::dontSendNotification);
    presetTable.setVisible (false);
    globalTable.setVisible (true);
    specialTable.setVisible (true);
    importButton.setVisible (true);
    exportButton.setVisible (true);
    noteLabel.setVisible (false);
}

void MidiSettingsComponent::showPresetBindings()
{
    presetTab.setInterceptsMouseClicks (false, true);
    globalTab.setInterceptsMouseClicks (true, true);
    presetTab.setToggleState (true, juce::dontSendNotification);
    globalTab.setToggleState (false, juce::dontSendNotification);
    presetTable.setVisible (true);
    globalTable.setVisible (false);
    specialTable.setVisible (false);
    importButton.setVisible (false);
    exportButton.setVisible (false);
    // The note is centred at the same height as the import and export buttons, so it is shown when
    // they are hidden.
    noteLabel.setVisible (true);
}

void MidiSettingsComponent::layout()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    titleLabel.setSize (798, 32);
    closeButton.setSize (28, 28);
    constexpr int W = baseWidth;
    constexpr int H = baseHeight;
    helper->setScaledCentredPosition (titleLabel, W / 2, 20);
    helper->setScaledCentredPosition (closeButton, W - 20, 20);
    helper->setScaledCentredPosition (globalTab, 240, 74);
    helper->setScaledCentredPosition (presetTab, W - 240, 74);
    helper->setScaledCentredPosition (exportButton, W - 80, 740);
    helper->setScaledCentredPosition (importButton, W - 200, 740);
    // Positions are centres in the 900 x 780 base size. The special table, 280 high at 260, covers
    // 120 to 400, and the global table at 2 * 260 + 36 = 556 covers 416 to 696. The preset table,
    // 576 high at 410, covers 122 to 698, the same area as both. A change to a table height in the
    // constructor has to be matched here.
    helper->setScaledCentredPosition (specialTable, W / 2, H / 3);
    helper->setScaledCentredPosition (globalTable, W / 2, 2 * (H / 3) + 36);
    helper->setScaledCentredPosition (presetTable, W / 2, H / 2 + 20);
    helper->setScaledCentredPosition (noteLabel, W / 2, 740);
    helper->setScaledFontHeight (titleLabel, 24.0f);
    helper->setScaledFontHeight (noteLabel, 15.0f);
}

// Both choosers open in the folder that holds the global bindings file.
juce::File MidiSettingsComponent::getBindingsFolder() const
{
    return PluginProperties::getInstance().getGlobalMidiBindingsFile().toJuceFile().getParentDirectory();
}

void MidiSettingsComponent::exportGlobalBindings()
{
    // The chooser is a member because it has to outlive this call: launchAsync returns at once and
    // the callback comes later. Starting another import or export replaces it.
    chooser = std::make_unique<juce::FileChooser> (
        "Save Global MIDI Bindings to file...", getBindingsFolder(), "*." + bindingsExtension(), true, false, nullptr);
    juce::Component::SafePointer<MidiSettingsComponent> safeThis (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
            | juce::FileBrowserComponent::warnAboutOverwriting,
        [safeThis] (const juce::FileChooser& fc)
        {
            // Cancelling gives an empty file, and safeThis turns null if the pop-up is deleted
            // first; in both cases nothing is exported.
            const juce::File file = fc.getResult();
            if (safeThis != nullptr && file != juce::File())
                safeThis->exportGlobalBindingsTo (file);
        });
}

void MidiSettingsComponent::importGlobalBindings()
{
    chooser = std::make_unique<juce::FileChooser> ("Select a Global MIDI Bindings file to import...",
        getBindingsFolder(), "*." + bindingsExtension(), true, false, nullptr);
    // Guards the callback as in exportGlobalBindings, since the pop-up may be gone by the time a
    // file is chosen.
    juce::Component::SafePointer<MidiSettingsComponent> safeThis (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [safeThis] (const juce::FileChooser& fc)
        {
            const juce::File file = fc.getResult();
            if (safeThis != nullptr && file != juce::File())
                safeThis->importGlobalBindingsFrom (file);
        });
}

Ferrox::Result MidiSettingsComponent::exportGlobalBindingsTo (const juce::File& chosen)
{
    // An application without a handler has no bindings to write, so this returns success without
    // creating a file or reporting anything.
    auto* handler = application.getMidiLearnHandler();
    if (handler == nullptr)
        return Ferrox::Result::success();
    // The extension is appended to the whole name and replaces nothing, so "live.set" becomes
    // "live.set.zvmb".
    const juce::File file = chosen.hasFileExtension (bindingsExtension())
        ? chosen
        : chosen.getSiblingFile (chosen.getFileName() + "." + bindingsExtension());
    const auto result = handler->exportGlobalBindings (Ferrox::File (Ferrox::String (file.getFullPathName())));
    if (!result.wasOk() && reportError)
        reportError (result.getMessage().toJuceString());
    return result;
}

Ferrox::Result MidiSettingsComponent::importGlobalBindingsFrom (const juce::File& file)
{
    auto* handler = application.getMidiLearnHandler();
    if (handler == nullptr)
        return Ferrox::Result::success();
    const auto result = handler->importGlobalBindings (Ferrox::File (Ferrox::String (file.getFullPathName())));
    // Returning here skips both the save and the table refresh, so a failed import isn't written
    // out as the global bindings for the next session.
    if (!result.wasOk())
    {
        if (reportError)
            reportError (result.getMessage().toJuceString());
        return result;
    }
    // What was imported is what the next session starts with.
    handler->saveGlobalBindings();
    // The tables don't follow the handler by themselves here, so they are refreshed once the new
    // bindings are in place.
    globalTable.refresh();
    specialTable.refresh();
    presetTable.refresh();
    return result;
}
