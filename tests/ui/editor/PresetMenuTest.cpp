/*
 * Builds preset menus from banks held by an aggregator and checks their texts, ticks, enabled
 * states and item ids. A test changes the banks, calls build() of the fixture, then reaches an
 * item through a path of texts such as "Current bank", "Rename". The id of an item is the link
 * back: find() turns it into an entry with a command, a bank name and a preset name. The menu
 * shows the banks as they were at the build, so a test builds again after a change before it
 * checks the items.
 */
#include "ui/editor/PresetMenu.h"

#include "tests/ui/editor/FlowTestSupport.h"

#include <set>

using Ferrox::ProgramBank;
using Ferrox::ProgramBankAggregator;
using Ferrox::String;

namespace FerroxTest
{
namespace
{
// GoogleTest takes ownership of the environment, so nothing here deletes it. The initialiser
// registers it before the tests run, and nobody reads the pointer afterwards.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new EditorFlowEnvironment());

/** The item of that text in the menu (not in its submenus); null when none. */
const juce::PopupMenu::Item* itemNamed (const juce::PopupMenu& menu, const juce::String& text)
{
    // The iterator gives references to the items held in the menu, so the returned pointer is good
    // until that menu is changed or rebuilt. With equal texts the first one wins.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

// Follows the texts from the top menu down, one submenu for each step. The path needs at least one
// text, and each item before the last must have a submenu. A text that is not found throws, which
// fails the test with the name of the missing item.
const juce::PopupMenu::Item& item (const juce::PopupMenu& menu, std::initializer_list<const char*> path)
{
    const juce::PopupMenu* current = &menu;
    const juce::PopupMenu::Item* found = nullptr;
    for (const char* text : path)
    {
        found = itemNamed (*current, text);
        if (found == nullptr)
            throw std::runtime_error (std::string ("no item ") + text);
        current = found->subMenu.get();
    }
    return *found;
}

// Lists one level in menu order with "---" for a separator, so a single comparison checks both the
// texts and the grouping.
std::vector<std::string> texts (const juce::PopupMenu& menu)
{
    std::vector<std::string> result;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        result.push_back (it.getItem().isSeparator ? "---" : it.getItem().text.toStdString());
    return result;
}

class PresetMenuTest : public BankFolderTest
{
protected:
    ProgramBankAggregator banks { &descriptor };
    PresetMenu presetMenu;
    juce::PopupMenu menu;

    // Starts from an empty menu so that no items of an earlier build remain. References obtained
    // from item() before this call must not be used after it.
    void build (bool canPaste = false)
    {
        menu = juce::PopupMenu();
        presetMenu.build (menu, banks, canPaste, {});
    }

    bool enabled (std::initializer_list<const char*> path) { return item (menu, path).isEnabled; }
};

TEST_F (PresetMenuTest, EveryItemHasItsOwnIdentifierHoweverManyBanksAndPresets)
{
    // More banks and presets than a scheme of 1000 presets per bank holds.
    for (int b = 0; b < 101; ++b)
        banks.addBank (makeBank ("Bank " + std::to_string (b), { { "A", 0.5f } }), false);
    auto& big = banks.getBank (100);
    for (int p = 0; p < 1000; ++p)
        big.addProgram (makePreset ("P" + std::to_string (p)), false);
    banks.setCurrentBankIndex (100);
    // Preset "A" has index 0 and P0 has index 1, so index 1000 is P999, the last preset of the
    // last bank.
    big.setCurrentProgramIndex (1000);
    build();

    std::set<int> ids;
    int numItems = 0;
    // The second argument makes the iterator enter the submenus too, where the presets are.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& i = it.getItem();
        // JUCE reports 0 when a menu is closed without a choice, so 0 marks items that cannot be
        // chosen and find (0) has to give null.
        if (i.itemID == 0)
            continue;
        ++numItems;
        ids.insert (i.itemID);
        const auto* entry = presetMenu.find (i.itemID);
        ASSERT_NE (entry, nullptr) << i.text;
        if (entry->command == PresetMenu::Command::loadPreset)
        {
            EXPECT_EQ (entry->presetName.toJuceString(), i.text);
        }
    }
    // The set drops repeated ids, so equal counts prove that no id was given twice.
    EXPECT_EQ (static_cast<int> (ids.size()), numItems);
    const auto* current = presetMenu.find (presetMenu.getCurrentPresetId());
    ASSERT_NE (current, nullptr);
    EXPECT_EQ (current->bankName.toStdString(), "Bank 100");
    EXPECT_EQ (current->presetName.toStdString(), "P999");
    EXPECT_EQ (presetMenu.find (0), nullptr);
    EXPECT_EQ (presetMenu.find (numItems + 1), nullptr);
}

TEST_F (PresetMenuTest, ALongBankShowsInColumnsOfTwentyAndTheCurrentPresetIsTicked)
{
    ProgramBank bank = makeBank ("Long", {});
    for (int p = 0; p < 45; ++p)
        bank.addProgram (makePreset ("P" + std::to_string (100 + p)), false);
    // The names start at P100, so index 44 is P144.
    bank.setCurrentProgramIndex (44);
    banks.addBank (makeBank ("Short", { { "A", 0.5f } }), false);
    banks.addBank (bank, true);
    build();

    const auto& submenu = item (menu, { "Long" });
    EXPECT_TRUE (submenu.isTicked);
    EXPECT_FALSE (item (menu, { "Short" }).isTicked);
    // Counts the items of each column, and a break opens the next count. 45 presets give 20, 20
    // and 5; a break after the last preset would add a 0 and fail.
    std::vector<int> columns { 0 };
    for (juce::PopupMenu::MenuItemIterator it (*submenu.subMenu); it.next();)
    {
        ++columns.back();
        if (it.getItem().shouldBreakAfter)
            columns.push_back (0);
    }
    EXPECT_EQ (columns, (std::vector<int> { 20, 20, 5 }));
    EXPECT_TRUE (item (menu, { "Long", "P144" }).isTicked);
    EXPECT_FALSE (item (menu, { "Long", "P100" }).isTicked);
}

TEST_F (PresetMenuTest, CommandsFollowTheCurrentPresetAndBank)
{
    banks.addBank (makeBank ("Rock", { { "A", 0.5f }, { "B", 0.5f } }), true);
    build();
    EXPECT_EQ (texts (menu),
        (std::vector<std::string> { "Load", "Rock", "---", "Edit", "Current preset", "Current bank", "---", "Create",
            "New Preset", "New Bank" }));
    EXPECT_EQ (texts (*item (menu, { "Current preset" }).subMenu),
        (std::vector<std::string> { "Rename", "Revert", "Save", "Save into Bank", "Delete", "---", "Copy", "Paste" }));
    EXPECT_EQ (texts (*item (menu, { "Current bank" }).subMenu), (std::vector<std::string> { "Rename", "Delete" }));

    struct Case
    {
        // Refers to a temporary array that lives as long as the check() call, so a Case must not
        // be kept for later.
        std::initializer_list<const char*> path;
        bool expected;
    };
    const auto check = [this] (std::initializer_list<Case> cases)
    {
        for (const auto& c : cases)
        {
            // Names the last text of the path in a failure, since the cases share one expectation
            // line.
            SCOPED_TRACE (*(c.path.end() - 1));
            EXPECT_EQ (enabled (c.path), c.expected);
        }
    };

    // Unmodified, one bank, nothing copied.
    check ({ { { "Current preset", "Rename" }, true }, { { "Current preset", "Revert" }, false },
        { { "Current preset", "Save" }, false }, { { "Current preset", "Delete" }, true },
        { { "Current preset", "Paste" }, false }, { { "Current bank", "Delete" }, false },
        { { "Current bank", "Rename" }, true }, { { "New Preset" }, true } });

    // The changed parameter allows Revert, while the read-only flag holds back Rename, Save and
    // Delete. The second bank makes the current one deletable, and build (true) enables Paste.
    auto& preset = banks.getCurrentBank().getCurrentProgram();
    preset.setParameterValue (0, 0.9f);
    preset.setReadOnly (true);
    banks.addBank (makeBank ("Jazz", { { "C", 0.5f } }), false);
    build (true);
    check ({ { { "Current preset", "Rename" }, false }, { { "Current preset", "Revert" }, true },
        { { "Current preset", "Save" }, false }, { { "Current preset", "Delete" }, false },
        { { "Current preset", "Paste" }, true }, { { "Current bank", "Delete" }, true } });

    preset.setReadOnly (false);
    build();
    check ({ { { "Current preset", "Save" }, true } });

    banks.getCurrentBank().setReadOnly (true);
    build();
    check ({ { { "New Preset" }, false }, { { "Current bank", "Rename" }, false },
        { { "Current bank", "Delete" }, false }, { { "New Bank" }, true } });

    // Leaves "A" as the single preset. Clearing the read-only flag rules that out as the reason
    // for the disabled Delete.
    banks.getCurrentBank().removeProgram (1);
    banks.getCurrentBank().setReadOnly (false);
    build();
    check ({ { { "Current preset", "Delete" }, false } });
}

TEST_F (PresetMenuTest, SaveIntoBankListsTheOtherWritableBanksThenNewBank)
{
    banks.addBank (makeBank ("Rock", { { "A", 0.5f } }), true);
    auto locked = makeBank ("Locked", { { "L", 0.5f } });
    locked.setReadOnly (true);
    banks.addBank (locked, false);
    banks.addBank (makeBank ("Jazz", { { "C", 0.5f } }), false);
    build();
    // Rock is missing because it is the current bank, and Locked because it is read-only.
    const auto& into = *item (menu, { "Current preset", "Save into Bank" }).subMenu;
    EXPECT_EQ (texts (into), (std::vector<std::string> { "Jazz", "---", "New Bank..." }));
    const auto* entry = presetMenu.find (item (menu, { "Current preset", "Save into Bank", "Jazz" }).itemID);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->command, PresetMenu::Command::saveIntoBank);
    EXPECT_EQ (entry->bankName.toStdString(), "Jazz");
    EXPECT_EQ (presetMenu.find (item (menu, { "Current preset", "Save into Bank", "New Bank..." }).itemID)->command,
        PresetMenu::Command::newBank);

    // Index 2 is Jazz, after Rock and Locked, so no bank is left to save into and the separator
    // and "New Bank..." remain.
    banks.removeBank (2);
    build();
    EXPECT_EQ (texts (*item (menu, { "Current preset", "Save into Bank" }).subMenu),
        (std::vector<std::string> { "---", "New Bank..." }));
}

} // namespace
} // namespace FerroxTest
