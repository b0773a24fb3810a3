#pragma once

#include "core/Result.h"
#include "framework/juce_ext/AudioApplication.h"
#include "ui/controls/BasePopupComponent.h"
#include "ui/controls/IconButtons.h"
#include "ui/editor/MidiSettingsTables.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/** The pop-up of the MIDI bindings, on two pages: "Global Bindings" (the
    special actions above the parameters, with import and export of a
    global bindings file) and "Preset Bindings" (the preset's parameters and
    a reminder to save the preset). Shown, it refreshes its three tables.
    Message thread only. */
class MidiSettingsComponent : public BasePopupComponent
{
public:
    explicit MidiSettingsComponent (Ferrox::juce_ext::AudioApplication& application);
    ~MidiSettingsComponent() override;

    /** Rebuilds the global, the special and the preset table. */
    void refreshTables();

    void showGlobalBindings();
    void showPresetBindings();
    /** Ask for a file (asynchronously) and export to or import from it. */
    void exportGlobalBindings();
    void importGlobalBindings();

    /** Writes the global bindings to the file; ".zvmb" is added to a name
        without it. A failure is reported and returned. */
    Ferrox::Result exportGlobalBindingsTo (const juce::File& file);
    /** Replaces the global bindings with the file's and saves them as the
        global bindings file, then refreshes the tables; a failure is
        reported and returned, the bindings kept. */
    Ferrox::Result importGlobalBindingsFrom (const juce::File& file);

    /** How a failure is told: by default an "Error" box with an "OK" button. */
    std::function<void (const juce::String&)> reportError;

    MidiSettingsTableListBox& getGlobalTable() noexcept { return globalTable; }
    MidiSettingsTableListBox& getPresetTable() noexcept { return presetTable; }
    MidiSettingsSpecialBindingsTableListBox& getSpecialTable() noexcept { return specialTable; }
    juce::TextButton& getGlobalTab() noexcept { return globalTab; }
    juce::TextButton& getPresetTab() noexcept { return presetTab; }
    juce::TextButton& getImportButton() noexcept { return importButton; }
    juce::TextButton& getExportButton() noexcept { return exportButton; }
    juce::Label& getNoteLabel() noexcept { return noteLabel; }
    IconButton& getCloseButton() noexcept { return closeButton; }

    void layout() override;
    void popupVisibilityChanged() override;

private:
    juce::File getBindingsFolder() const;

    Ferrox::juce_ext::AudioApplication& application;
    juce::Label titleLabel;
    IconButton closeButton;
    juce::TextButton globalTab;
    juce::TextButton presetTab;
    juce::TextButton exportButton;
    juce::TextButton importButton;
    MidiSettingsTableListBox globalTable;
    MidiSettingsTableListBox presetTable;
    MidiSettingsSpecialBindingsTableListBox specialTable;
    juce::Label noteLabel;
    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    std::unique_ptr<juce::FileChooser> chooser;
};
