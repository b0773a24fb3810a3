/*
 * Turns the loaded banks into popup menu items and keeps one table entry per command item, so that
 * a chosen identifier leads back to a command and the names it applies to. build() empties the
 * table and refills it together with the menu, so an identifier from an earlier menu no longer
 * means the same entry. addAccountItem() appends to that same table and therefore has to come
 * after build(). find() then looks up the identifier that the menu reported.
 */
#include "ui/editor/PresetMenu.h"

using Ferrox::ProgramBank;
using Ferrox::String;

namespace
{
/** Runs a function in place of reporting the item's identifier. */
class ChosenAgainCallback : public juce::PopupMenu::CustomCallback
{
public:
    explicit ChosenAgainCallback (std::function<void()> f) : function (std::move (f)) { }

    bool menuItemTriggered() override
    {
        // Posted rather than called, so the function runs from a later message, once the menu has
        // finished handling the click. The message holds its own copy, so this callback object may
        // be gone by then. An empty function is skipped because calling one would throw.
        if (function)
            juce::MessageManager::callAsync (function);
        // False makes the menu finish with result 0, as if nothing had been chosen.
        return false;
    }

private:
    std::function<void()> function;
};

juce::PopupMenu::Item makeItem (int id, const juce::String& text, bool enabled)
{
    juce::PopupMenu::Item item (text);
    item.itemID = id;
    item.isEnabled = enabled;
    return item;
}
} // namespace

int PresetMenu::add (Command command, const String& bankName, const String& presetName)
{
    entries.push_back ({ command, bankName, presetName });
    // The size after the push is the identifier: the first entry gets 1, the second 2. 0 is never
    // handed out, since JUCE reports it for a dismissed menu.
    return static_cast<int> (entries.size());
}

const PresetMenu::Entry* PresetMenu::find (int itemId) const
{
    // With three entries, identifiers 1 to 3 are valid and 3 reads index 2; 0, from a dismissed
    // menu, gives null. The returned pointer leads into the vector, so the next build() or added
    // item can invalidate it.
    if (itemId < 1 || itemId > static_cast<int> (entries.size()))
        return nullptr;
    return &entries[static_cast<size_t> (itemId - 1)];
}

void PresetMenu::build (
    juce::PopupMenu& menu, const Ferrox::ProgramBankAggregator& banks, bool canPaste, std::function<void()> chosenAgain)
{
    entries.clear();
    currentPresetId = 0;

    const int currentBankIndex = banks.getCurrentBankIndex();
    // Either current index may lie outside its range, -1 for instance. The pointers below are then
    // null, and the dependent commands are greyed out.
    const bool hasCurrentBank = currentBankIndex >= 0 && currentBankIndex < banks.getNumBanks();
    const ProgramBank* currentBank = hasCurrentBank ? &banks.getBank (currentBankIndex) : nullptr;
    const int currentPresetIndex = currentBank != nullptr ? currentBank->getCurrentProgramIndex() : -1;
    const bool hasCurrentPreset
        = currentBank != nullptr && currentPresetIndex >= 0 && currentPresetIndex < currentBank->getNumPrograms();
    const auto* currentPreset = hasCurrentPreset ? &currentBank->getProgram (currentPresetIndex) : nullptr;

    const bool bankReadOnly = currentBank != nullptr && currentBank->isReadOnly();
    const bool presetModified = currentPreset != nullptr && currentPreset->isModified();
    // A missing preset counts as read-only, which disables Rename, Save and Delete with one flag.
    // bankReadOnly is false without a bank, so the bank commands below test the pointer as well.
    const bool presetReadOnly = currentPreset == nullptr || currentPreset->isReadOnly();

    menu.addSectionHeader ("Load");
    for (int b = 0; b < banks.getNumBanks(); ++b)
    {
        const auto& bank = banks.getBank (b);
        juce::PopupMenu presets;
        bool holdsTicked = false;
        for (int p = 0; p < bank.getNumPrograms(); ++p)
        {
            const auto& preset = bank.getProgram (p);
            const bool ticked = b == currentBankIndex && p == currentPresetIndex;
            auto item = makeItem (
                add (Command::loadPreset, bank.getName(), preset.getName()), preset.getName().toJuceString(), true);
            item.isTicked = ticked;
            if (ticked)
            {
                currentPresetId = item.itemID;
                holdsTicked = true;
                // The item's reference-counted pointer takes ownership of the callback.
                item.customCallback = new ChosenAgainCallback (chosenAgain);
            }
            presets.addItem (std::move (item));
            // Breaks come only between presets: 45 presets break after the 20th and the 40th,
            // while 40 break only after the 20th, as nothing follows the last one.
            if ((p + 1) % presetsPerColumn == 0 && p + 1 < bank.getNumPrograms())
                presets.addColumnBreak();
        }
        // The tick on the submenu shows which bank holds the current preset. Result 0 keeps the
        // bank's own line from being a choice.
        menu.addSubMenu (bank.getName().toJuceString(), presets, true, nullptr, holdsTicked, 0);
    }

    menu.addSeparator();
    menu.addSectionHeader ("Edit");

    juce::PopupMenu intoBank;
    for (int b = 0; b < banks.getNumBanks(); ++b)
    {
        const auto& bank = banks.getBank (b);
        // Banks are compared by name, as the entries also refer to them by name. The current bank
        // is left out because Save covers it.
        if (bank.isReadOnly() || (currentBank != nullptr && bank.getName() == currentBank->getName()))
            continue;
        intoBank.addItem (makeItem (add (Command::saveIntoBank, bank.getName()), bank.getName().toJuceString(), true));
    }
    // The separator stands even at the top of the list.
    juce::PopupMenu::Item separator;
    // Added as an item because addSeparator() does nothing in an empty menu, which is the case
    // here when no other writable bank exists.
    separator.isSeparator = true;
    intoBank.addItem (std::move (separator));
    intoBank.addItem (makeItem (add (Command::newBank), "New Bank...", true));

    juce::PopupMenu presetCommands;
    presetCommands.addItem (makeItem (add (Command::renamePreset), "Rename", !presetReadOnly));
    presetCommands.addItem (makeItem (add (Command::revert), "Revert", presetModified));
    presetCommands.addItem (makeItem (add (Command::savePreset), "Save", presetModified && !presetReadOnly));
    presetCommands.addSubMenu ("Save into Bank", intoBank, true);
    // A bank's last preset can't be deleted from here: two presets enable the item, one disables
    // it. Delete for banks follows the same rule.
    presetCommands.addItem (makeItem (add (Command::deletePreset), "Delete",
        !presetReadOnly && currentBank != nullptr && currentBank->getNumPrograms() >= 2));
    presetCommands.addSeparator();
    presetCommands.addItem (makeItem (add (Command::copyPreset), "Copy", true));
    presetCommands.addItem (makeItem (add (Command::pastePreset), "Paste", canPaste));
    menu.addSubMenu ("Current preset", presetCommands, true);

    juce::PopupMenu bankCommands;
    bankCommands.addItem (makeItem (add (Command::renameBank), "Rename", currentBank != nullptr && !bankReadOnly));
    bankCommands.addItem (makeItem (
        add (Command::deleteBank), "Delete", currentBank != nullptr && !bankReadOnly && banks.getNumBanks() >= 2));
    menu.addSubMenu ("Current bank", bankCommands, true);

    menu.addSeparator();
    menu.addSectionHeader ("Create");
    menu.addItem (makeItem (add (Command::newPreset), "New Preset", currentBank != nullptr && !bankReadOnly));
    menu.addItem (makeItem (add (Command::newBank), "New Bank", true));
}

void PresetMenu::addAccountItem (juce::PopupMenu& menu, const juce::String& signedInAccount)
{
    menu.addSeparator();
    menu.addSectionHeader ("Account");
    const bool signedIn = signedInAccount.isNotEmpty();
    auto item
        = makeItem (add (Command::openAccount), signedIn ? "Signed in as " + signedInAccount : "Sign In...", true);
    item.isTicked = signedIn;
    menu.addItem (std::move (item));
}
