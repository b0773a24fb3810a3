// The window's own dialogs on a virtual display: each bank and preset flow
// opened from the preset menu, answered by clicking, pictured at display
// scales 1 and 2; dialogs that outlive the window; opening and closing the
// window; the cost of an idle window.
#include "programs/ProgramBankPersistenceManager.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "tests/ui/editor/FlowTestSupport.h"
#include "ui/controls/CorvexLookAndFeel.h"

using Ferrox::String;

namespace EditorTest
{
namespace
{
using FerroxGuiTest::runMessageLoop;

// Null when nothing is modal, and also when the modal component is not an alert.
juce::AlertWindow* modalAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

// Compares the visible text of the alert's direct children, so a changed button caption makes it
// return null.
juce::Button* buttonOf (juce::AlertWindow& alert, const juce::String& text)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

/** Clicks a button of the modal alert and lets its answer arrive. */
void answer (const juce::String& buttonText, const juce::String& typed = {})
{
    // A failed ASSERT leaves just this function; the calling test goes on with its next step.
    auto* alert = modalAlert();
    ASSERT_NE (alert, nullptr) << "no alert is open for " << buttonText;
    // Tries both names because bank and preset dialogs name their field differently. Without typed
    // text the field keeps what it holds, so a plain "OK" accepts the suggested name.
    for (const char* name : { "BankName", "PresetName" })
        if (auto* editor = alert->getTextEditor (name); editor != nullptr && typed.isNotEmpty())
            editor->setText (typed);
    auto* button = buttonOf (*alert, buttonText);
    ASSERT_NE (button, nullptr) << buttonText;
    FerroxGuiTest::Mouse::click (*button);
    // JUCE delivers the result of a modal component asynchronously, so the loop has to run before
    // the effect can be checked.
    runMessageLoop (40);
}

// Gives each test an application with two banks and an editor showing in a desktop window. The
// tests rely on the names set up here: "Clean" is a preset name already in use, "Jazz" a bank name
// already in use.
class EditorDialogsTest : public EditorWindowTest
{
protected:
    void SetUp() override
    {
        app = makeApplication();
        auto& banks = app->getProgramBankAggregator();
        auto& bank = banks.getCurrentBank();
        Ferrox::Program second (bank.getCurrentProgram());
        second.setName (String ("Clean"));
        bank.addProgram (second, false);
        // Copied after "Clean" was added, so both banks hold that preset.
        Ferrox::ProgramBank jazz (bank);
        jazz.setName (String ("Jazz"));
        banks.addBank (jazz, false);
        editor = openEditor (*app);
        window = std::make_unique<FerroxGuiTest::DesktopWindow> (*editor, 1200, 675);
    }

    void TearDown() override
    {
        // The desktop window shows the editor and therefore goes first. The loop then lets pending
        // messages run while the application still exists.
        window.reset();
        editor.reset();
        runMessageLoop (20);
    }

    /** Chooses the menu item of that text (in the order of the menu, the
        first one found), as the selector reports a choice. */
    void choose (const juce::String& text, const juce::String& parent = {})
    {
        editor->updatePresetSelector (false);
        juce::PopupMenu* menu = editor->getPresetSelector().getRootMenu();
        // Narrows the search to one submenu, since texts such as "Rename" and "Delete" occur under
        // both the current bank and the current preset. A parent that is not found leaves the
        // whole menu searched.
        if (parent.isNotEmpty())
            for (juce::PopupMenu::MenuItemIterator it (*menu, true); it.next();)
                if (it.getItem().text == parent && it.getItem().subMenu != nullptr)
                    menu = it.getItem().subMenu.get();
        for (juce::PopupMenu::MenuItemIterator it (*menu, true); it.next();)
            if (it.getItem().text == text && it.getItem().itemID != 0)
            {
                // The synchronous notification runs the selector's handler inside this call; the
                // loop after it lets the dialog appear.
                editor->getPresetSelector().setSelectedId (it.getItem().itemID, juce::sendNotificationSync);
                runMessageLoop (40);
                return;
            }
        ADD_FAILURE() << "no menu item " << text;
    }

    void picture (const juce::String& name)
    {
        runMessageLoop (30);
        // Every box of the window in the dark scheme of the dialogs.
        if (auto* alert = modalAlert())
        {
            EXPECT_EQ (
                &alert->getLookAndFeel(), static_cast<juce::LookAndFeel*> (&CorvexDarkLookAndFeel::getInstance()))
                << name;
            const auto box = alert->createComponentSnapshot (alert->getLocalBounds(), true, 1.0f);
            EXPECT_LT (box.getPixelAt (box.getWidth() - 8, 8).getBrightness(), 0.35f) << name;
        }
        // Saves one picture per scale: "create-bank" gives "dialog-create-bank@1" and
        // "dialog-create-bank@2".
        for (const float scale : { 1.0f, 2.0f })
            FerroxGuiTest::saveScreenshot (*editor, "dialog-" + name + "@" + juce::String ((int) scale), scale);
    }

    bool fileHolds (const std::string& bank, const std::string& preset)
    {
        const auto file = Ferrox::JSONProgramBankPersistenceManager::getBankFile (
            Ferrox::File (String (banksFolder().string())), String (bank));
        // Starts as a copy of the current bank, so it has presets before anything is read. The
        // state is therefore checked first: after a failed read, a preset found in it would prove
        // nothing about the file.
        Ferrox::ProgramBank read (app->getProgramBankAggregator().getCurrentBank());
        return BankFileStore::read (file, read) == BankFileStore::FileState::bank
            && read.containsProgram (String (preset));
    }

    std::unique_ptr<CorvexAudioApplication> app;
    std::unique_ptr<CorvexAudioApplicationEditor> editor;
    std::unique_ptr<FerroxGuiTest::DesktopWindow> window;
};

TEST_F (EditorDialogsTest, EveryDialogAnswersThroughItsButtonsAndIsPictured)
{
    // Kept because saving into "Jazz" later makes that the current bank.
    const String defaultBank = app->getProgramBankAggregator().getCurrentBank().getName();

    choose ("New Bank");
    ASSERT_NE (editor->getDialog(), nullptr);
    EXPECT_TRUE (editor->getDialog()->isCurrentlyModal());
    EXPECT_EQ (editor->getDialog()->getTextEditorContents ("BankName"), "My Bank");
    picture ("create-bank");
    // Three spaces count as an empty name and bring up a message. The "OK" after it closes the
    // message and returns to the name dialog.
    answer ("OK", "   ");
    picture ("empty-bank-name");
    answer ("OK");
    // Collides with "Jazz" although the case differs. The "Cancel" further down works because
    // closing the message opens the dialog again.
    answer ("OK", "jazz");
    picture ("bank-taken");
    answer ("OK");
    answer ("Cancel");
    EXPECT_FALSE (editor->getDialog()->isVisible());

    choose ("Rename", "Current bank");
    picture ("rename-bank");
    answer ("Cancel");

    choose ("Delete", "Current bank");
    picture ("remove-bank");
    answer ("No");
    EXPECT_EQ (app->getProgramBankAggregator().getNumBanks(), 2);

    choose ("New Preset");
    picture ("create-preset");
    // "Clean" exists since SetUp, so this leads to the overwrite question instead of storing at
    // once.
    answer ("OK", "Clean");
    picture ("overwrite-preset");
    answer ("No");
    EXPECT_TRUE (editor->getDialog()->isCurrentlyModal()) << "No opens the dialog again";
    answer ("OK", "Lead");
    EXPECT_EQ (app->getCurrentProgramIfAny()->getName().toStdString(), "Lead");
    EXPECT_TRUE (fileHolds (defaultBank.toStdString(), "Lead"));
    EXPECT_FALSE (editor->getDialog()->isVisible());

    choose ("Rename", "Current preset");
    picture ("rename-preset");
    answer ("OK", "Lead Two");
    EXPECT_EQ (editor->getPresetSelector().getText(), "Lead Two");

    choose ("Jazz", "Save into Bank");
    picture ("save-into-bank");
    answer ("OK", "Saved");
    EXPECT_EQ (app->getProgramBankAggregator().getCurrentBank().getName().toStdString(), "Jazz");
    EXPECT_TRUE (fileHolds ("Jazz", "Saved"));

    choose ("Delete", "Current preset");
    picture ("remove-preset");
    answer ("OK");
    EXPECT_FALSE (fileHolds ("Jazz", "Saved"));

    // Another instance stored a name meanwhile.
    {
        // A changed copy goes straight to the folder, so "Taken" exists in the file but not in the
        // application's bank. The name check can find it just by looking at the file, again
        // ignoring case.
        Ferrox::ProgramBank other (app->getProgramBankAggregator().getCurrentBank());
        Ferrox::Program taken (other.getCurrentProgram());
        taken.setName (String ("Taken"));
        other.addProgram (taken, false);
        Ferrox::JSONProgramBankPersistenceManager().saveInFolder (
            Ferrox::File (String (banksFolder().string())), other);
    }
    choose ("New Preset");
    answer ("OK", "taken");
    picture ("name-taken");
    answer ("OK");

    // A write that fails.
    choose ("New Preset");
    {
        // 64 bytes are too few for the bank's file. The answer runs the message loop inside this
        // block, so the write meets the limit; the picture comes after the block because it is
        // written to a file as well.
        FerroxTest::ScopedFileSizeLimit limit (64);
        answer ("OK", "Full Disk");
    }
    picture ("storage-error");
    answer ("OK");
    EXPECT_TRUE (editor->getDialog()->isCurrentlyModal()) << "the error's retry opens the dialog again";
    answer ("Cancel");

    // An unsaved preset is asked about before it is dropped.
    app->getProgramBankAggregator().getCurrentBank().getCurrentProgram().setUnsaved (true);
    FerroxGuiTest::Mouse::click (editor->getNextPresetButton());
    runMessageLoop (40);
    picture ("unsaved-preset");
    // Declining keeps the current preset along with its unsaved state.
    answer ("No");
    EXPECT_TRUE (app->getCurrentProgramIfAny()->isUnsaved());
}

TEST_F (EditorDialogsTest, AnswersThatArriveAfterTheWindowClosedChangeNothing)
{
    const int presets = app->getProgramBankAggregator().getCurrentBank().getNumPrograms();
    choose ("Delete", "Current preset");
    ASSERT_NE (modalAlert(), nullptr);
    auto* alert = modalAlert();
    // Turns null when the dialog is deleted, which a raw pointer could not show.
    juce::Component::SafePointer<juce::AlertWindow> dialog (alert);
    window.reset();
    editor.reset();
    // Gives late answers the chance to arrive with the editor already gone; the preset must not be
    // deleted by them.
    runMessageLoop (60);
    EXPECT_EQ (dialog, nullptr) << "the dialog went with the window";
    EXPECT_EQ (app->getController().getEditor(), nullptr);
    EXPECT_EQ (app->getProgramBankAggregator().getCurrentBank().getNumPrograms(), presets);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // A question box of its own, closed with the window.
    editor = openEditor (*app);
    window = std::make_unique<FerroxGuiTest::DesktopWindow> (*editor, 1200, 675);
    app->getProgramBankAggregator().getCurrentBank().getCurrentProgram().setUnsaved (true);
    FerroxGuiTest::Mouse::click (editor->getNextPresetButton());
    runMessageLoop (40);
    ASSERT_NE (modalAlert(), nullptr);
    // Remembered to show below that the pending step to the next preset was not carried out.
    const auto current = app->getCurrentProgramIfAny()->getName();
    window.reset();
    editor.reset();
    runMessageLoop (60);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (app->getCurrentProgramIfAny()->getName(), current);
}

TEST_F (EditorDialogsTest, OpeningAndClosingAHundredTimesLeavesNothingBehind)
{
    // Closes the window from SetUp first, so that the count taken next is the state without an
    // editor.
    window.reset();
    editor.reset();
    const int desktopComponents = juce::Desktop::getInstance().getNumComponents();
    EXPECT_EQ (FerroxGuiTest::openAndCloseEditor (*app, 100, true), 100);
    for (int i = 0; i < 100; ++i)
    {
        // The call returns a raw pointer that the caller owns, so it goes into a unique_ptr at
        // once.
        std::unique_ptr<juce::AudioProcessorEditor> made (app->createEditorIfNeeded());
        auto* main = dynamic_cast<CorvexAudioApplicationEditor*> (made.get());
        ASSERT_NE (main, nullptr);
        made->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        made->setVisible (true);
        // 0 is what a JUCE menu reports when it is dismissed without a choice.
        main->handlePresetMenuChoice (0);
        main->updatePresetSelector (false);
        // Leaves its dialog unanswered, so the editor is destroyed while questions are still
        // pending.
        main->getPresetController().addBank();
        main->getPresetController().evaluateProgramOverwrite (
            main->getPresetSelector().getText(), 0, true, [] {}, [] {});
        runMessageLoop (5);
        made.reset();
    }
    // Lets deferred messages of the last rounds finish before anything is counted.
    runMessageLoop (60);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (app->getController().getEditor(), nullptr);
}

// What an idle window costs in CPU is measured by the editor benchmark; here:
// once shown, it paints nothing while nothing changes.
TEST_F (EditorDialogsTest, AnIdleWindowPaintsNothing)
{
    // Uses the editor that SetUp already put on the desktop. A timer that repaints without a
    // changed value would raise the count above 0.
    EXPECT_EQ (FerroxGuiTest::countIdlePaints (*editor, 1500), 0);
}
} // namespace
} // namespace EditorTest
