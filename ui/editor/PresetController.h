#pragma once

#include "core/File.h"
#include "core/String.h"
#include "framework/juce_ext/AudioApplication.h"
#include "programs/Program.h"
#include "programs/ProgramBank.h"
#include "ui/editor/BankFileStore.h"
#include "ui/editor/PresetPrompter.h"

#include <functional>
#include <memory>

/** The preset clipboard: empty until the first copy. The editors of a
    process share one (getShared). Message thread only. */
class PresetClipboard
{
public:
    static PresetClipboard& getShared();

    const Ferrox::Program* get() const noexcept { return program.get(); }
    /** The first copy takes the whole preset; later ones only its values. */
    void copy (const Ferrox::Program& source);

private:
    std::unique_ptr<Ferrox::Program> program;
};

/** The bank and preset flows of the editor's preset menu and header: load,
    step, revert, copy, paste, save, save into another bank, create, rename
    and delete presets and banks. Questions go to the prompter; each flow
    continues from the answer. Every change of a bank file goes through the
    bank file store, and the banks in memory change only after it
    succeeded. A dialog's answer finds its bank and preset again by name and
    stops when they are gone. Message thread only. */
class PresetController
{
public:
    struct Hooks
    {
        /** Tells the editor's listeners that a flow is about to copy or store
            the current preset (codes 0 to 2), so that the module slots are
            written into it first. */
        std::function<void (int code)> notify;
        /** Brings the preset selector's text up to date. */
        std::function<void()> refreshSelectorText;
    };

    /** Codes of Hooks::notify. */
    enum Notice
    {
        beforeNewBank = 0,
        beforeNewPreset = 1,
        beforeSave = 2
    };

    /** The banks folder is the application's unless one is given. The
        clipboard, when null, is the shared one. */
    PresetController (Ferrox::juce_ext::AudioApplication& application, PresetPrompter& prompter, Hooks hooks,
        const Ferrox::File& banksFolder = Ferrox::File(), PresetClipboard* clipboard = nullptr);

    PresetController (const PresetController&) = delete;
    PresetController& operator= (const PresetController&) = delete;

    // Loading and stepping.
    void loadPreset (const Ferrox::String& bankName, const Ferrox::String& presetName);
    /** +1 for the next preset, -1 for the previous one, wrapping around. */
    void stepPreset (int direction);
    void revertPreset();
    void copyPreset();
    void pastePreset();

    // Flows with dialogs.
    void savePreset();
    void savePresetIntoBank (const Ferrox::String& bankName);
    void addPreset();
    void renamePreset();
    void removePreset();
    void addBank();
    void renameBank();
    void removeBank();

    // The shared questions.
    /** Asks before an unsaved preset is dropped; continues at once when it is not unsaved. */
    void evaluateProgramIsTemporary (
        const Ferrox::Program& preset, std::function<void()> proceed, std::function<void()> cancel);
    /** Asks before a preset of that name in that bank is overwritten;
        continues at once when the bank holds none. */
    void evaluateProgramOverwrite (const Ferrox::String& presetName, int bankIndex, bool isCurrentBank,
        std::function<void()> overwrite, std::function<void()> keep);
    void showPresetNameTaken (const Ferrox::String& presetName);

    const PresetClipboard& getClipboard() const noexcept { return clipboard; }
    const BankFileStore& getStore() const noexcept { return store; }

private:
    Ferrox::ProgramBankAggregator& banks() { return application.getProgramBankAggregator(); }
    Ferrox::ProgramBank& currentBank() { return banks().getCurrentBank(); }
    Ferrox::Program* currentPreset();
    /** The current preset, when it is the one of that name. */
    Ferrox::Program* currentPresetNamed (const Ferrox::String& name);

    void openNameDialog (const juce::String& title, const juce::String& message, const juce::String& editorName,
        const juce::String& initialText, std::function<void (const Ferrox::String& name)> answer);
    void openQuestion (const juce::String& title, const juce::String& message, const juce::String& yes,
        const juce::String& no, std::function<void()> answer);
    void showError (const juce::String& message, std::function<void()> retry);
    /** A flow's failed write, with the reason when there is one. */
    juce::String storageError (const char* what, const Ferrox::String& reason = {}) const;
    /** Why a store into that bank's file wrote nothing: the file could not
        be read, or the write failed; with the store's reason. */
    juce::String unstoredError (BankFileStore::Outcome outcome, const char* what, const Ferrox::String& bankName) const;
    /** Tells why a preset store into that bank wrote nothing (its name taken
        by another instance, an unreadable file, a failed write); false when
        it was stored. */
    bool reportUnstored (BankFileStore::Outcome outcome, const Ferrox::String& presetName,
        const Ferrox::String& bankName, std::function<void()> retry);

    void storeRenamedPreset (const Ferrox::String& newName, const Ferrox::String& renamedName);
    void storeNewPreset (const Ferrox::String& newName);
    void storePresetIntoBank (const Ferrox::String& presetName, const Ferrox::String& bankName);
    void storePresetRemoval (const Ferrox::String& presetName);
    void storeNewBank (const Ferrox::String& newName, const Ferrox::String& previousBankName);
    void storeRenamedBank (const Ferrox::String& newName, const Ferrox::String& oldName);
    void storeBankRemoval (const Ferrox::String& bankName);
    /** Runs a change of the current preset, then tells the host the new value
        of every host parameter it moved. */
    void publishingHostValues (const std::function<void()>& change);
    /** The refusal of a bank name that a loaded bank or another file than
        this bank's has; empty when the name is free. A file that has it is
        named, with why it did not load or the bank it holds. */
    juce::String bankNameTaken (const Ferrox::String& name, const Ferrox::String& ownerName);

    Ferrox::juce_ext::AudioApplication& application;
    PresetPrompter& prompter;
    Hooks hooks;
    BankFileStore store;
    PresetClipboard& clipboard;
};
