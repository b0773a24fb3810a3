/*
 * Carries out the user's commands on presets and banks: loading, stepping, copying, saving,
 * renaming and removing. A command that needs an answer opens a dialog through the prompter and
 * goes on in a callback, which finds its preset or bank again by name, since either may have
 * changed in the meantime. Commands that store work on the bank file first and change the list of
 * presets or banks in memory only once that has succeeded. Loading, stepping, reverting and
 * pasting run inside publishingHostValues, which tells the host which parameters moved.
 */
#include "ui/editor/PresetController.h"

#include <vector>

using Ferrox::File;
using Ferrox::Program;
using Ferrox::ProgramBank;
using Ferrox::String;

namespace
{
const juce::String errorTitle ("Error");
const juce::String warningTitle ("Warning");

// Takes the spaces off a typed name, so that an entry of spaces alone counts as empty in the
// checks of the callers.
String trimmedName (const juce::String& text)
{
    return String (text).trim (U' ');
}

/** The index of the preset of that name that is unsaved, -1 when there is none. */
int findUnsavedPreset (const ProgramBank& bank, const String& name)
{
    // An index of -1 must not reach getProgram, so the sign is tested first. A saved preset of the
    // same name also gives -1, which keeps the callers from removing it.
    const int index = bank.getProgramIndex (name);
    return index >= 0 && bank.getProgram (index).isUnsaved() ? index : -1;
}
} // namespace

//==============================================================================
PresetClipboard& PresetClipboard::getShared()
{
    // Created on the first call and kept until the process ends, so controllers built without a
    // clipboard of their own share one and can paste each other's presets.
    static PresetClipboard clipboard;
    return clipboard;
}

void PresetClipboard::copy (const Program& source)
{
    // Only the first copy creates a Program; later ones put their values into the same object, so
    // a pointer to the clipboard's preset stays valid.
    if (program == nullptr)
        program = std::make_unique<Program> (source);
    else
        program->applyValuesFrom (source);
}

//==============================================================================
PresetController::PresetController (Ferrox::juce_ext::AudioApplication& app, PresetPrompter& prompterToUse,
    Hooks hooksToUse, const File& banksFolder, PresetClipboard* clipboardToUse)
    : application (app)
    , prompter (prompterToUse)
    , hooks (std::move (hooksToUse))
    , store (banksFolder.getFullPathName().isNull() ? File (app.getDescriptor().getBanksFolder()) : banksFolder,
          app.getBackwardCompatibilityHandler())
    , clipboard (clipboardToUse != nullptr ? *clipboardToUse : PresetClipboard::getShared())
{
}

// Null when the application has no current program, so callers test the result before they use it.
Program* PresetController::currentPreset()
{
    return application.getCurrentProgramIfAny();
}

// Lets a dialog's answer check that the preset it was opened for is still the current one. The
// comparison is exact; null means that the user has moved on or the preset was renamed.
Program* PresetController::currentPresetNamed (const String& name)
{
    auto* preset = currentPreset();
    return preset != nullptr && preset->getName() == name ? preset : nullptr;
}

//==============================================================================
// Dialogs.

void PresetController::openNameDialog (const juce::String& title, const juce::String& message,
    const juce::String& editorName, const juce::String& initialText, std::function<void (const String&)> answer)
{
    Prompt prompt;
    prompt.icon = juce::MessageBoxIconType::QuestionIcon;
    prompt.title = title;
    prompt.message = message;
    prompt.firstButton = "OK";
    prompt.secondButton = "Cancel";
    prompt.textEditorName = editorName;
    prompt.initialText = initialText;
    // The callback holds this, so the controller must still exist when the prompter runs it.
    prompter.openDialog (prompt,
        [this, answer = std::move (answer)] (int result, const juce::String& text)
        {
            // Result 1 is the first button; any other result closes the dialog and drops the
            // answer.
            if (result != 1)
            {
                prompter.hideDialog();
                return;
            }
            // The dialog is still open here. The answer has to hide it or go on to another prompt,
            // which is why the storing methods call hideDialog themselves.
            answer (trimmedName (text));
        });
}

void PresetController::openQuestion (const juce::String& title, const juce::String& message, const juce::String& yes,
    const juce::String& no, std::function<void()> answer)
{
    Prompt prompt;
    prompt.icon = juce::MessageBoxIconType::QuestionIcon;
    prompt.title = title;
    prompt.message = message;
    prompt.firstButton = yes;
    prompt.secondButton = no;
    prompter.openDialog (prompt,
        [this, answer = std::move (answer)] (int result, const juce::String&)
        {
            // As in the name dialog, only the first button runs the answer, and the answer then
            // hides the dialog.
            if (result != 1)
            {
                prompter.hideDialog();
                return;
            }
            answer();
        });
}

// Callers pass as retry the command that opened the dialog, so that the user can enter the name
// again; an empty function means there is nothing to repeat.
void PresetController::showError (const juce::String& message, std::function<void()> retry)
{
    Prompt prompt;
    prompt.icon = juce::MessageBoxIconType::WarningIcon;
    prompt.title = errorTitle;
    prompt.message = message;
    prompt.firstButton = "OK";
    prompter.tell (prompt, std::move (retry));
}

juce::String PresetController::storageError (const char* what, const String& reason) const
{
    juce::String message = juce::String ("Error while ") + what
        + ".\nPlease check your user permissions for the bank folder:\n\n"
        + store.getFolder().getFullPathName().toJuceString();
    // The reason is added only when there is one; callers such as the bank removal pass none and
    // get the hint about permissions alone.
    if (!reason.isNullOrEmpty())
        message << "\n\nReason: " << reason.toJuceString();
    return message;
}

juce::String PresetController::unstoredError (
    BankFileStore::Outcome outcome, const char* what, const String& bankName) const
{
    // An unreadable file is a matter of its content and not of permissions, so the message
    // describes that file instead of sending the user to check the folder.
    if (outcome != BankFileStore::Outcome::unreadable)
        return storageError (what, store.getFailureReason());
    return juce::String ("Error while ") + what + ".\n" + store.describeUnreadableFile (bankName).toJuceString();
}

void PresetController::evaluateProgramIsTemporary (
    const Program& preset, std::function<void()> proceed, std::function<void()> cancel)
{
    // A saved preset needs no question, so proceed runs before this method returns. Callers must
    // therefore not count on code after the call running first.
    if (!preset.isUnsaved())
    {
        proceed();
        return;
    }
    Prompt prompt;
    prompt.icon = juce::MessageBoxIconType::WarningIcon;
    prompt.title = warningTitle;
    prompt.message = "Current preset is not saved and will be discarded, do you wish to continue?";
    prompt.firstButton = "Yes";
    prompt.secondButton = "No";
    prompter.ask (prompt,
        [proceed = std::move (proceed), cancel = std::move (cancel)] (int result)
        {
            // Neither callback receives the preset, so it need not outlive the question. The
            // cancel function may be empty and is tested, because calling an empty std::function
            // throws; proceed is called untested and must be set.
            if (result == 1)
                proceed();
            else if (cancel)
                cancel();
        });
}

void PresetController::evaluateProgramOverwrite (const String& presetName, int bankIndex, bool isCurrentBank,
    std::function<void()> overwrite, std::function<void()> keep)
{
    // An index outside the list counts as no clash, just like a bank without that name. The range
    // is tested first because getBank is evaluated only when the index fits.
    if (bankIndex < 0 || bankIndex >= banks().getNumBanks()
        || !banks().getBank (bankIndex).containsProgram (presetName))
    {
        overwrite();
        return;
    }
    Prompt prompt;
    prompt.icon = juce::MessageBoxIconType::WarningIcon;
    prompt.title = warningTitle;
    prompt.message = "A Preset named '" + presetName.toJuceString() + "' already exists in the "
        + (isCurrentBank ? "current" : "selected") + " bank, do you wish to overwrite it?";
    prompt.firstButton = "Yes";
    prompt.secondButton = "No";
    prompter.ask (prompt,
        [overwrite = std::move (overwrite), keep = std::move (keep)] (int result)
        {
            if (result == 1)
                overwrite();
            else if (keep)
                keep();
        });
}

// Returns true when nothing was stored and the user has been told; the caller must then return
// before it changes the bank in memory. Both a written file and a file deliberately left as it was
// count as success.
bool PresetController::reportUnstored (
    BankFileStore::Outcome outcome, const String& presetName, const String& bankName, std::function<void()> retry)
{
    switch (outcome)
    {
    case BankFileStore::Outcome::abandoned:
        showPresetNameTaken (presetName);
        prompter.hideDialog();
        return true;
    case BankFileStore::Outcome::unreadable:
    case BankFileStore::Outcome::failed:
        showError (unstoredError (outcome, "saving the preset", bankName), std::move (retry));
        return true;
    case BankFileStore::Outcome::written:
    case BankFileStore::Outcome::keptFile:
        break;
    }
    return false;
}

void PresetController::showPresetNameTaken (const String& presetName)
{
    showError ("A preset named '" + presetName.toJuceString()
            + "' has already been stored by another instance, please choose another name.",
        {});
}

void PresetController::publishingHostValues (const std::function<void()>& change)
{
    // Applying a preset sets the host parameters without telling the host,
    // which would then go on showing (and holding) the old values.
    const auto& parameters = application.getParameters();
    // The values are read before the change runs, since afterwards there is nothing left to
    // compare with.
    std::vector<float> before;
    before.reserve (static_cast<size_t> (parameters.size()));
    for (auto* parameter : parameters)
        before.push_back (parameter->getValue());
    change();
    // Only the net difference is sent. A parameter that goes from 0.5 to 0.2 and back to 0.5
    // within the change sends nothing, so a restore followed by a new selection does not show the
    // host the step between. The two limits keep both lists in range should their lengths differ.
    for (int i = 0; i < parameters.size() && i < static_cast<int> (before.size()); ++i)
        if (const float value = parameters[i]->getValue(); value != before[static_cast<size_t> (i)])
            parameters[i]->sendValueChangedMessageToListeners (value);
}

//==============================================================================
// Loading and stepping.

void PresetController::loadPreset (const String& bankName, const String& presetName)
{
    auto* old = currentPreset();
    const int bankIndex = banks().getBankIndex (bankName);
    // Nothing is loaded, but the selector text is refreshed, so that it shows the preset in use
    // again and not the one just picked.
    if (old == nullptr || bankIndex < 0 || banks().getBank (bankIndex).getProgramIndex (presetName) < 0)
    {
        hooks.refreshSelectorText();
        return;
    }

    // Read now and captured by value, because the old preset may be gone or changed by the time
    // the user answers.
    const bool oldUnsaved = old->isUnsaved();
    // Leaving an unsaved preset for itself would drop the preset it stays on.
    if (oldUnsaved && bankIndex == banks().getCurrentBankIndex() && old->getName().equalsIgnoreCase (presetName))
    {
        hooks.refreshSelectorText();
        return;
    }

    // Names are kept instead of the pointer or an index: both of those can go stale while the
    // question is open.
    const String oldName = old->getName();
    const String oldBankName = old->getBankName();
    evaluateProgramIsTemporary (
        *old,
        [this, bankName, presetName, oldName, oldBankName, oldUnsaved]
        {
            // Bank and preset are looked up afresh; if either has disappeared since the question
            // was asked, the current preset stays.
            const int b = banks().getBankIndex (bankName);
            if (b < 0)
                return;
            const int p = banks().getBank (b).getProgramIndex (presetName);
            if (p < 0)
                return;

            publishingHostValues (
                [&]
                {
                    // A saved preset gets its stored values back before it is left, which drops
                    // its edits. An unsaved one is removed further down, so there is nothing to
                    // restore.
                    if (!oldUnsaved)
                        if (auto* now = currentPreset())
                            now->restoreSavedValues (true);
                    // The bank has to be selected before the program, because p counts within that
                    // bank.
                    application.selectBank (b);
                    application.selectProgram (p, !oldUnsaved);
                });
            if (oldUnsaved)
            {
                // The unsaved preset goes only after the new one is selected, so the preset in use
                // is not removed under the application. Its bank is found by name, since the new
                // preset may be in a different one.
                const int holder = banks().getBankIndex (oldBankName);
                if (holder >= 0)
                {
                    auto& bank = banks().getBank (holder);
                    const int index = findUnsavedPreset (bank, oldName);
                    // With x at 0 and the unsaved y at 1, loading x makes 0 current and then
                    // removes 1. An index that is still the current one of the current bank is
                    // left in place.
                    if (index >= 0
                        && !(holder == banks().getCurrentBankIndex() && index == bank.getCurrentProgramIndex()))
                        bank.removeProgram (index);
                }
            }
            hooks.refreshSelectorText();
        },
        [this] { hooks.refreshSelectorText(); });
}

void PresetController::stepPreset (int direction)
{
    auto* old = currentPreset();
    // With a single preset there is nowhere to step, so the user is not asked about unsaved
    // changes either.
    if (old == nullptr || currentBank().getNumPrograms() < 2)
        return;

    const String bankName = currentBank().getName();
    const String oldName = old->getName();
    const bool oldUnsaved = old->isUnsaved();
    evaluateProgramIsTemporary (*old,
        [this, direction, bankName, oldName, oldUnsaved]
        {
            auto* now = currentPreset();
            // A step counts from the position in the bank where it began, so it is dropped if
            // another bank has become current since.
            if (now == nullptr || !currentBank().getName().equalsIgnoreCase (bankName))
                return;
            const int n = currentBank().getNumPrograms();
            const int c = currentBank().getCurrentProgramIndex();
            if (n < 2)
                return;
            // Steps wrap at both ends: with 3 presets, forward from 2 gives 0 and backward from 0
            // gives 2. The unsaved preset still counts in n here, as it is removed only after the
            // selection.
            const int target = direction < 0 ? (c <= 0 ? n - 1 : c - 1) : (c >= n - 1 ? 0 : c + 1);

            publishingHostValues (
                [&]
                {
                    if (!oldUnsaved)
                        now->restoreSavedValues (true);
                    application.selectProgram (target, false);
                });
            if (oldUnsaved)
            {
                auto& bank = currentBank();
                const int index = findUnsavedPreset (bank, oldName);
                // Indexes are looked up again after the selection, and the preset now current is
                // spared.
                if (index >= 0 && index != bank.getCurrentProgramIndex())
                    bank.removeProgram (index);
            }
            hooks.refreshSelectorText();
        },
        {});
}

void PresetController::revertPreset()
{
    auto* preset = currentPreset();
    if (preset == nullptr)
        return;
    publishingHostValues (
        [&]
        {
            preset->restoreSavedValues (true);
            // Selecting the same index again makes the application take over the restored values;
            // restoring them in the preset object alone does not go through the application.
            application.selectProgram (currentBank().getCurrentProgramIndex(), true);
        });
}

void PresetController::copyPreset()
{
    // Comes before the copy, because the clipboard takes its values from the preset object.
    application.synchroniseParameters();
    if (auto* preset = currentPreset())
        clipboard.copy (*preset);
}

void PresetController::pastePreset()
{
    auto* preset = currentPreset();
    // An empty clipboard leaves the preset as it is.
    if (preset == nullptr || clipboard.get() == nullptr)
        return;
    application.synchroniseParameters();
    publishingHostValues (
        [&]
        {
            preset->applyValuesFrom (*clipboard.get());
            application.selectProgram (currentBank().getCurrentProgramIndex(), true);
        });
}

//==============================================================================
// Saving.

void PresetController::savePreset()
{
    // Notified before the parameters are synchronised, and also when the preset then turns out to
    // be read-only and nothing is saved.
    hooks.notify (beforeSave);
    application.synchroniseParameters();
    auto* live = currentPreset();
    if (live == nullptr || live->isReadOnly())
        return;

    // The file receives this copy, so what is written does not depend on the live preset while the
    // store works.
    const Program preset (*live);
    const auto outcome = store.store (currentBank(),
        [&preset] (ProgramBank& stored)
        {
            // The bank handed in by the store can differ from the one in memory. If it no longer
            // has a preset of this name, the preset is added instead of being updated.
            const int index = stored.getProgramIndex (preset.getName());
            if (index >= 0)
                stored.getProgram (index).applyValuesFrom (preset);
            else
                stored.addProgram (preset, false);
            return BankFileStore::Change::write;
        });

    if (outcome == BankFileStore::Outcome::written)
    {
        // The current values become the saved ones only once the file is written. After a failure
        // the old saved values remain, so revertPreset still returns to them.
        if (auto* now = currentPreset())
            now->storeSavedValues();
    }
    else
    {
        showError (unstoredError (outcome, "saving the preset", currentBank().getName()), {});
    }
}

void PresetController::savePresetIntoBank (const String& bankName)
{
    hooks.notify (beforeNewPreset);
    auto* preset = currentPreset();
    if (preset == nullptr)
        return;
    // The name leads on to the overwrite question and then to storePresetIntoBank. An empty name
    // or a refused overwrite starts again with this method, which also sends its notification
    // again.
    openNameDialog ("Set preset name", "Enter the preset name:", "PresetName", preset->getName().toJuceString(),
        [this, bankName] (const String& name)
        {
            if (name.isNullOrEmpty())
            {
                showError ("Preset name cannot be empty.", [this, bankName] { savePresetIntoBank (bankName); });
                return;
            }
            const int bankIndex = banks().getBankIndex (bankName);
            if (bankIndex < 0)
            {
                prompter.hideDialog();
                return;
            }
            evaluateProgramOverwrite (
                name, bankIndex, false, [this, name, bankName] { storePresetIntoBank (name, bankName); },
                [this, bankName] { savePresetIntoBank (bankName); });
        });
}

void PresetController::storePresetIntoBank (const String& presetName, const String& bankName)
{
    const int bankIndex = banks().getBankIndex (bankName);
    if (bankIndex < 0 || currentPreset() == nullptr)
    {
        prompter.hideDialog();
        return;
    }
    auto& target = banks().getBank (bankIndex);
    // Taken from the bank in memory, the one the overwrite question was based on: true means that
    // the user has agreed to replace the preset.
    const bool wasInBank = target.containsProgram (presetName);
    application.synchroniseParameters();
    const Program newPreset = Program::copyAsNewProgram (*currentPreset(), presetName);

    const auto outcome = store.store (target,
        [&] (ProgramBank& stored)
        {
            // If "Lead" was not in the bank in memory but is in the stored one, the user was never
            // asked about it, so the write is given up instead of replacing that preset.
            if (!wasInBank && stored.containsProgram (presetName))
                return BankFileStore::Change::abandon;
            stored.addProgram (newPreset, false);
            return BankFileStore::Change::write;
        });

    if (reportUnstored (outcome, presetName, target.getName(), [this, bankName] { savePresetIntoBank (bankName); }))
        return;

    publishingHostValues (
        [&]
        {
            target.addProgram (newPreset, true);
            if (auto* edited = currentPreset())
                edited->restoreSavedValues (true);
            application.selectBank (bankIndex);
            application.selectProgram (currentBank().getCurrentProgramIndex(), true);
        });
    application.getUndoRedoHandler().clear();
    prompter.hideDialog();
}

//==============================================================================
// Creating and renaming presets.

void PresetController::addPreset()
{
    // A retry calls this method again, so the notification is sent for each attempt and not just
    // for the first.
    hooks.notify (beforeNewPreset);
    openNameDialog ("Create preset", "Enter the new preset name:", "PresetName", "New Preset",
        [this] (const String& name)
        {
            if (name.isNullOrEmpty())
            {
                showError ("Preset name cannot be empty.", [this] { addPreset(); });
                return;
            }
            evaluateProgramOverwrite (
                name, banks().getCurrentBankIndex(), true, [this, name] { storeNewPreset (name); },
                [this] { addPreset(); });
        });
}

void PresetController::storeNewPreset (const String& newName)
{
    if (currentPreset() == nullptr)
        return;
    const bool wasInBank = currentBank().containsProgram (newName);
    application.synchroniseParameters();
    // Copied before the old preset is restored, so the edits go into the new preset and the old
    // one falls back to its saved values.
    const Program newPreset = Program::copyAsNewProgram (*currentPreset(), newName);

    const auto outcome = store.store (currentBank(),
        [&] (ProgramBank& stored)
        {
            // A name found only in the stored bank was not covered by the overwrite question, so
            // the write is abandoned.
            if (!wasInBank && stored.containsProgram (newName))
                return BankFileStore::Change::abandon;
            stored.addProgram (newPreset, false);
            return BankFileStore::Change::write;
        });

    if (reportUnstored (outcome, newName, currentBank().getName(), [this] { addPreset(); }))
        return;

    // Has to precede addProgram, which makes the new preset the current one; after that, the
    // restore would reach the wrong preset.
    currentPreset()->restoreSavedValues (true);
    currentBank().addProgram (newPreset, true);
    application.getUndoRedoHandler().clear();
    hooks.refreshSelectorText();
    prompter.hideDialog();
}

void PresetController::renamePreset()
{
    auto* preset = currentPreset();
    if (preset == nullptr || preset->isReadOnly())
        return;
    const String renamedName = preset->getName();
    openNameDialog ("Edit preset name", "Enter the new preset name:", "PresetName", renamedName.toJuceString(),
        [this, renamedName] (const String& name)
        {
            if (name.isNullOrEmpty())
            {
                showError ("Preset name cannot be empty.", [this] { renamePreset(); });
                return;
            }
            // Names are compared without regard to case, so changing "lead" to "Lead" just closes
            // the dialog, as does a rename whose preset is no longer current.
            if (currentPresetNamed (renamedName) == nullptr || name.equalsIgnoreCase (renamedName))
            {
                prompter.hideDialog();
                return;
            }
            evaluateProgramOverwrite (
                name, banks().getCurrentBankIndex(), true,
                [this, name, renamedName] { storeRenamedPreset (name, renamedName); }, [this] { renamePreset(); });
        });
}

void PresetController::storeRenamedPreset (const String& newName, const String& renamedName)
{
    auto* renamed = currentPresetNamed (renamedName);
    if (renamed == nullptr)
    {
        prompter.hideDialog();
        return;
    }
    const bool overwriting = currentBank().containsProgram (newName);
    // Used when the stored bank has no preset of the old name; the rename then adds this copy
    // under the new name.
    const Program renamedCopy (*renamed);

    const auto outcome = store.store (currentBank(),
        [&] (ProgramBank& stored)
        {
            if (!overwriting && stored.containsProgram (newName))
                return BankFileStore::Change::abandon;
            // The preset being replaced goes first, otherwise the stored bank would hold two
            // presets of the same name.
            if (overwriting)
                if (const int other = stored.getProgramIndex (newName); other >= 0)
                    stored.removeProgram (other);
            // Looked up only after the removal, which can shift it: with the replaced preset at 0
            // and the renamed one at 2, the latter is now at 1.
            if (const int index = stored.getProgramIndex (renamedName); index >= 0)
                stored.getProgram (index).setName (newName);
            else
                stored.addProgram (Program::copyAsNewProgram (renamedCopy, newName), false);
            // An overwriting rename leaves the renamed preset as the bank's current one.
            if (overwriting)
                stored.setCurrentProgramIndex (std::max (0, stored.getProgramIndex (newName)));
            return BankFileStore::Change::write;
        });

    if (reportUnstored (outcome, newName, currentBank().getName(), [this] { renamePreset(); }))
        return;

    auto& bank = currentBank();
    if (overwriting)
    {
        // The bank in memory now gets the same two steps as the stored one: remove the replaced
        // preset, then rename. The current preset is excluded, as it is the one being renamed.
        const int other = bank.getProgramIndex (newName);
        if (other >= 0 && other != bank.getCurrentProgramIndex())
            bank.removeProgram (other);
    }
    // Fetched again instead of using the earlier pointer, because the removal may have moved the
    // programs.
    if (auto* preset = currentPresetNamed (renamedName))
        preset->setName (newName);
    prompter.hideDialog();
    hooks.refreshSelectorText();
}

//==============================================================================
// Removing presets.

void PresetController::removePreset()
{
    auto* preset = currentPreset();
    // A bank keeps at least one preset, so its last one cannot be removed.
    if (preset == nullptr || preset->isReadOnly() || currentBank().getNumPrograms() < 2)
        return;
    const String presetName = preset->getName();
    openQuestion ("Remove preset", "Are you sure to delete '" + presetName.toJuceString() + "'?", "OK", "Cancel",
        [this, presetName] { storePresetRemoval (presetName); });
}

void PresetController::storePresetRemoval (const String& presetName)
{
    auto* preset = currentPresetNamed (presetName);
    // The conditions of removePreset are tested again, since the preset or the bank may have
    // changed while the question was open.
    if (preset == nullptr || preset->isReadOnly() || currentBank().getNumPrograms() < 2)
    {
        prompter.hideDialog();
        return;
    }
    const int index = currentBank().getCurrentProgramIndex();

    const auto outcome = store.store (currentBank(),
        [&presetName] (ProgramBank& stored)
        {
            const int inFile = stored.getProgramIndex (presetName);
            // A preset that is not in the stored bank, such as one not saved yet, leaves the file
            // alone; it is still removed from memory below.
            if (inFile < 0)
                return BankFileStore::Change::keepFile;
            stored.setCurrentProgramIndex (inFile > 0 ? inFile - 1 : 1);
            stored.removeProgram (inFile);
            return BankFileStore::Change::write;
        });

    if (outcome == BankFileStore::Outcome::failed || outcome == BankFileStore::Outcome::unreadable)
    {
        showError (unstoredError (outcome, "removing the preset", currentBank().getName()), [this] { removePreset(); });
        return;
    }

    // A neighbour is selected before the removal: from index 3 it is 2, which keeps its place, and
    // from 0 it is 1, which then moves down to 0. At least two presets are present, so index 1
    // exists.
    publishingHostValues ([&] { application.selectProgram (index > 0 ? index - 1 : 1, false); });
    currentBank().removeProgram (index);
    prompter.hideDialog();
    hooks.refreshSelectorText();
}

//==============================================================================
// Banks.

juce::String PresetController::bankNameTaken (const String& name, const String& ownerName)
{
    // An empty result means that the name is free. The banks in memory are asked first, then the
    // store, which also considers files; ownerName is empty for a new bank and the old name for a
    // rename.
    if (banks().containsBank (name))
        return BankFileStore::nameTakenMessage (name).toJuceString();
    return store.refuseNameOfFile (name, currentBank(), ownerName).toJuceString();
}

void PresetController::addBank()
{
    hooks.notify (beforeNewBank);
    if (currentPreset() == nullptr)
        return;
    const String previousBankName = currentBank().getName();
    openNameDialog ("Create new Bank", "Enter the new Bank name:", "BankName", "My Bank",
        [this, previousBankName] (const String& name) { storeNewBank (name, previousBankName); });
}

void PresetController::storeNewBank (const String& newName, const String& previousBankName)
{
    if (newName.isNullOrEmpty())
    {
        showError ("Bank name cannot be empty.", [this] { addBank(); });
        return;
    }
    if (const auto taken = bankNameTaken (newName, String()); taken.isNotEmpty())
    {
        showError (taken, [this] { addBank(); });
        return;
    }
    const int previousIndex = banks().getBankIndex (previousBankName);
    // The new bank starts with a copy of the previous bank's current preset, so a bank without
    // presets has nothing to offer.
    if (previousIndex < 0 || banks().getBank (previousIndex).getNumPrograms() == 0)
    {
        prompter.hideDialog();
        return;
    }

    auto& previous = banks().getBank (previousIndex);
    application.synchroniseParameters();
    // A reference into the previous bank, valid only until the preset is removed from it below;
    // the new bank therefore gets its own copy first.
    const Program& preset = previous.getCurrentProgram();
    const Program bankPreset = Program::copyAsNewProgram (preset, preset.getName());
    const ProgramBank newBank (newName, bankPreset, previous.getApplicationDescriptor());

    // The file is written before the bank joins the list, so a failure leaves the banks as they
    // were and the user can try another name.
    if (const auto written = store.write (store.getBankFile (newName), newBank); written.failed())
    {
        showError (storageError ("saving the bank", written.getMessage()), [this] { addBank(); });
        return;
    }

    // An unsaved preset moves into the new bank; its old bank keeps a preset.
    if (preset.isUnsaved() && previous.getNumPrograms() > 1)
        previous.removeCurrentProgram();
    banks().addBank (newBank, true);
    application.getUndoRedoHandler().clear();
    hooks.refreshSelectorText();
    prompter.hideDialog();
}

void PresetController::renameBank()
{
    if (currentPreset() == nullptr)
        return;
    const String oldName = currentBank().getName();
    openNameDialog ("Edit bank name", "Enter the new bank name:", "BankName", oldName.toJuceString(),
        [this, oldName] (const String& name) { storeRenamedBank (name, oldName); });
}

void PresetController::storeRenamedBank (const String& newName, const String& oldName)
{
    if (newName.isNullOrEmpty())
    {
        showError ("Bank name cannot be empty.", [this] { renameBank(); });
        return;
    }
    auto* live = currentPreset();
    // A name that differs only in case counts as unchanged, and a bank that is no longer current
    // is not renamed.
    if (live == nullptr || !(currentBank().getName() == oldName) || currentBank().isReadOnly()
        || newName.equalsIgnoreCase (oldName))
    {
        prompter.hideDialog();
        return;
    }
    if (const auto taken = bankNameTaken (newName, oldName); taken.isNotEmpty())
    {
        showError (taken, [this] { renameBank(); });
        return;
    }

    auto& bank = currentBank();
    const File oldFile = store.getBankFile (oldName);
    const File newFile = store.getBankFile (newName);

    // The file is read into a copy, so the live bank stays untouched until the files are dealt
    // with.
    ProgramBank working (bank);
    const auto oldState = BankFileStore::read (oldFile, working);
    // Tested again after reading, because the file can bring a read-only state that the bank in
    // memory did not have.
    if (working.isReadOnly())
    {
        prompter.hideDialog();
        return;
    }

    application.synchroniseParameters();
    // The live preset with its edits is set aside, because the assignment further down replaces
    // the programs of the bank. Its modified state is noted separately, to be set again if the
    // preset has to be added.
    const Program kept (*live);
    const bool keptModified = live->isModified();

    // A second copy for the file alone: the upgrade and the reset to preset 0 do not reach the
    // bank that goes back into memory.
    ProgramBank stored (working);
    stored.setName (newName);
    application.getBackwardCompatibilityHandler().upgradeBank (stored);
    stored.setCurrentProgramIndex (0);
    // The new file is written before the old one is deleted, so a failed write leaves the old file
    // in place.
    if (const auto written = store.write (newFile, stored); written.failed())
    {
        showError (storageError ("saving the bank", written.getMessage()), [this] { renameBank(); });
        return;
    }

    // The old file goes only when it holds this bank.
    const bool ownsOldFile = oldState == BankFileStore::FileState::bank && working.getName().equalsIgnoreCase (oldName);
    // If both names lead to the same file, it has just been written and must stay. If the old file
    // cannot be deleted, the new one is taken away again, so that the bank is not left in two
    // files, and the bank in memory keeps its old name.
    if (ownsOldFile && !(oldFile == newFile) && oldFile.deleteFile().failed())
    {
        newFile.deleteFile();
        showError (storageError ("saving the bank"), [this] { renameBank(); });
        return;
    }

    working.setName (newName);
    // From here on the earlier pointer to the live preset must not be used; its content is in
    // kept.
    bank = working;
    const int index = bank.getProgramIndex (kept.getName());
    if (index < 0)
    {
        // The preset was not in the bank read from the file, for instance because it had not been
        // saved. Adding it with true makes it current, which the next step relies on.
        bank.addProgram (kept, true);
        if (keptModified)
            bank.getCurrentProgram().setModified();
    }
    else
    {
        // The file's version of the preset gets the user's present values back, and the preset
        // becomes current again.
        bank.getProgram (index).applyValuesFrom (kept);
        bank.setCurrentProgramIndex (index);
    }
    hooks.refreshSelectorText();
    prompter.hideDialog();
}

void PresetController::removeBank()
{
    // The last bank cannot be removed, so there is always another one to select.
    if (banks().getNumBanks() < 2 || currentBank().isReadOnly())
        return;
    const String bankName = currentBank().getName();
    openQuestion ("Remove bank",
        "Are you sure to delete '" + bankName.toJuceString() + "'?\nCurrent settings will be discarded.", "Yes", "No",
        [this, bankName] { storeBankRemoval (bankName); });
}

void PresetController::storeBankRemoval (const String& bankName)
{
    const int index = banks().getBankIndex (bankName);
    if (index < 0 || banks().getNumBanks() < 2 || banks().getBank (index).isReadOnly())
    {
        prompter.hideDialog();
        return;
    }

    const File file = store.getBankFile (bankName);
    // A file that does not hold this bank is left alone and the bank is removed from memory only.
    // A failed deletion keeps the bank in the list.
    if (BankFileStore::holdsBank (file, bankName, banks().getBank (index)) && file.deleteFile().failed())
    {
        showError (storageError ("deleting the bank"), [this] { removeBank(); });
        return;
    }

    // Another bank is selected first when the current one goes: bank 2 gives way to 1, and bank 0
    // to 1, which then becomes 0. Removing a different bank changes no parameter, so nothing is
    // published.
    if (index == banks().getCurrentBankIndex())
        publishingHostValues ([&] { application.selectBank (index > 0 ? index - 1 : 1); });
    banks().removeBank (index);
    prompter.hideDialog();
    hooks.refreshSelectorText();
}
