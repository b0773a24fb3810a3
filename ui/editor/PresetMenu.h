#pragma once

#include "core/String.h"
#include "programs/ProgramBankAggregator.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

/** The preset selector's menu: "Load" with a submenu of presets per bank,
    "Edit" with the current preset's and the current bank's commands, and
    "Create". Item identifiers are handed out as the menu is built and name
    an entry of its table, so any number of banks and presets fit. */
class PresetMenu
{
public:
    enum class Command
    {
        loadPreset,
        newPreset,
        revert,
        renamePreset,
        savePreset,
        deletePreset,
        copyPreset,
        pastePreset,
        newBank,
        renameBank,
        deleteBank,
        saveIntoBank,
        openAccount
    };

    struct Entry
    {
        Command command;
        /** The preset's bank (loadPreset), the target bank (saveIntoBank). */
        Ferrox::String bankName;
        Ferrox::String presetName;
    };

    /** Presets per column of a bank's submenu. */
    static constexpr int presetsPerColumn = 20;

    /** Fills the menu (which should be empty) from the banks; the current
        preset's item, when chosen again, runs chosenAgain instead of
        reporting its identifier (a combo box ignores a choice of its
        selected item). */
    void build (juce::PopupMenu& menu, const Ferrox::ProgramBankAggregator& banks, bool canPaste,
        std::function<void()> chosenAgain);

    /** Adds the "Account" section to the menu built last: the signed-in
        account's e-mail, ticked, or "Sign In..."; either opens the account
        window. */
    void addAccountItem (juce::PopupMenu& menu, const juce::String& signedInAccount);

    /** The entry of an identifier of the last menu built; null for any other. */
    const Entry* find (int itemId) const;

    /** The identifier of the current preset's item; 0 when there is none. */
    int getCurrentPresetId() const noexcept { return currentPresetId; }

private:
    int add (Command command, const Ferrox::String& bankName = {}, const Ferrox::String& presetName = {});

    std::vector<Entry> entries;
    int currentPresetId = 0;
};
