// The bank and preset flows against a real banks folder, answered
// synchronously; a second instance on the same folder plays the other
// program that stores into the same files between load and store.
#include "tests/ui/editor/FlowTestSupport.h"

using Ferrox::Program;
using Ferrox::ProgramBank;
using Ferrox::String;
using Ferrox::Variant;

namespace FerroxTest
{
namespace
{
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new EditorFlowEnvironment());

using Names = std::vector<std::string>;

/** Makes the current preset one that exists in memory only, as a restored
    host state leaves it. */
void addUnsavedPreset (FlowInstance& instance, const std::string& name, float gain)
{
    Program preset (instance.currentPreset());
    preset.setName (String (name));
    preset.setParameterValue (0, gain);
    preset.storeSavedValues();
    preset.setUnsaved (true);
    instance.currentBank().addProgram (preset, true);
    instance.application->selectProgram (instance.currentBank().getCurrentProgramIndex(), true);
}

void recordUndoableChange (FlowInstance& instance)
{
    instance.application->setMetadataValue (String ("Routing"), Variant (String ("Stereo")));
    ASSERT_TRUE (instance.application->getUndoRedoHandler().canUndo());
}

//==============================================================================
TEST_F (PresetFlowTest, TwoInstancesOnOneFolderKeepEachOthersPresets)
{
    writeBankFile ("Rock", { { "A", 0.1f }, { "B", 0.2f } });
    auto one = start();
    auto two = start();

    two->select ("Rock", "B");
    two->controller->addPreset();
    two->prompter.answerDialog (1, "X");
    one->select ("Rock", "A");
    one->edit (0.8f);
    one->controller->savePreset();
    two->edit (0.6f);
    two->controller->savePreset();

    const ProgramBank stored = readBankFile ("Rock");
    EXPECT_EQ (presetNames (stored), (Names { "A", "B", "X" }));
    EXPECT_FLOAT_EQ (stored.getProgram (0).getParameterValue (0), 0.8f);
    EXPECT_FLOAT_EQ (stored.getProgram (2).getParameterValue (0), 0.6f);
    EXPECT_EQ (stored.getCurrentProgramIndex(), 0);
    EXPECT_EQ (one->notices, (std::vector<int> { PresetController::beforeSave }));
    EXPECT_FALSE (one->currentPreset().isModified());
    // The bank in memory is not reloaded.
    EXPECT_EQ (presetNames (one->currentBank()), (Names { "A", "B" }));
}

TEST_F (PresetFlowTest, SaveGoesIntoTheFilesPresetOfThatNameOrIsAppended)
{
    writeBankFile ("Rock", { { "A", 0.1f }, { "B", 0.2f } });
    auto one = start();
    // Another instance renamed A to lower case, then one where B is gone.
    writeBankFile ("Rock", { { "a", 0.1f }, { "B", 0.2f } });
    one->select ("Rock", "A");
    one->edit (0.8f);
    one->controller->savePreset();
    EXPECT_EQ (filePresetNames ("Rock"), (Names { "a", "B" }));
    EXPECT_FLOAT_EQ (readBankFile ("Rock").getProgram (0).getParameterValue (0), 0.8f);

    writeBankFile ("Rock", { { "A", 0.1f } });
    one->select ("Rock", "B");
    one->edit (0.3f);
    one->controller->savePreset();
    EXPECT_EQ (filePresetNames ("Rock"), (Names { "A", "B" }));

    // Without a file the whole bank is written, then the change.
    std::filesystem::remove (bankPath ("Rock"));
    one->edit (0.4f);
    one->controller->savePreset();
    EXPECT_EQ (filePresetNames ("Rock"), (Names { "A", "B" }));
    EXPECT_TRUE (one->prompter.shown.empty());
}

TEST_F (PresetFlowTest, AFileThatIsNoBankOfThisProductIsNamedAndLeftUnchanged)
{
    struct Flow
    {
        const char* what;
        const char* damaged;
        std::function<void (FlowInstance&)> run;
    };
    const Flow flows[] = {
        { "saving the preset", "Rock",
            [] (FlowInstance& i)
            {
                i.edit (0.8f);
                i.controller->savePreset();
            } },
        { "saving the preset", "Rock",
            [] (FlowInstance& i)
            {
                i.controller->addPreset();
                i.prompter.answerDialog (1, "New");
            } },
        { "saving the preset", "Rock",
            [] (FlowInstance& i)
            {
                i.controller->renamePreset();
                i.prompter.answerDialog (1, "Renamed");
            } },
        { "removing the preset", "Rock",
            [] (FlowInstance& i)
            {
                i.controller->removePreset();
                i.prompter.answerDialog (1);
            } },
        { "saving the preset", "Jazz",
            [] (FlowInstance& i)
            {
                i.controller->savePresetIntoBank (String ("Jazz"));
                i.prompter.answerDialog (1, "Into");
            } },
    };
    Ferrox::AudioApplicationDescriptor otherProduct;
    otherProduct.setName ("Other Product");
    const std::pair<std::function<void (const std::string&)>, std::string> damages[] = {
        { [this] (const std::string& name) { std::ofstream (bankPath (name)) << "{ \"Name\" : "; },
            "Unexpected value." },
        { [this, &otherProduct] (const std::string& name)
            {
                ProgramBank foreign (String (name), templateProgram, &otherProduct);
                Ferrox::JSONProgramBankPersistenceManager().save (
                    Ferrox::File (String (bankPath (name).string())), foreign);
            },
            "Application name doesn't match." },
    };
    for (const auto& [damage, reason] : damages)
        for (const auto& flow : flows)
        {
            SCOPED_TRACE (std::string (flow.what) + " into " + flow.damaged);
            writeBankFile ("Rock", { { "A", 0.1f }, { "B", 0.2f } });
            writeBankFile ("Jazz", { { "J", 0.3f } });
            auto one = start();
            one->select ("Rock", "A");
            damage (flow.damaged);
            const std::string before = fileBytes (flow.damaged);
            flow.run (*one);
            EXPECT_EQ (fileBytes (flow.damaged), before);
            ASSERT_FALSE (one->prompter.messageTexts().empty());
            EXPECT_EQ (one->prompter.messageTexts().back(),
                "Error while " + std::string (flow.what) + ".\nThe bank file cannot be read and was left unchanged:\n\n"
                    + bankPath (flow.damaged).string() + "\n\nReason: " + reason);
            EXPECT_EQ (presetNames (one->currentBank()), (Names { "A", "B" }));
            EXPECT_EQ (one->currentBankName(), "Rock");
        }
}

TEST_F (PresetFlowTest, SaveOfAReadOnlyPresetTouchesNoFile)
{
    auto one = start();
    one->currentPreset().setReadOnly (true);
    one->edit (0.8f);
    one->controller->savePreset();
    EXPECT_TRUE (allEntries() == (Names { "Banks" }));
    EXPECT_TRUE (one->currentPreset().isModified());
}

TEST_F (PresetFlowTest, AFailedSaveSaysWhereAndKeepsThePresetModified)
{
    writeBankFile ("Rock", { { "A", 0.1f } });
    auto one = start();
    const std::string before = fileBytes ("Rock");
    one->edit (0.8f);
    testing::internal::CaptureStdout();
    {
        ScopedFileSizeLimit limit (before.size() / 2);
        one->controller->savePreset();
    }
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ (fileBytes ("Rock"), before);
    EXPECT_TRUE (one->currentPreset().isModified());
    ASSERT_EQ (one->prompter.lastKind(), ScriptedPrompter::message);
    EXPECT_EQ (one->prompter.last().title, "Error");
    EXPECT_EQ (one->prompter.last().firstButton, "OK");
    EXPECT_EQ (one->prompter.last().message.toStdString(), storageError ("saving the preset", "File too large"));
    EXPECT_EQ (one->prompter.messageTexts().size(), 1u);
    EXPECT_EQ (log,
        "[ERROR] The bank file \"" + bankPath ("Rock").string()
            + "\" could not be written (File too large): nothing was saved, and the file is left as it was.\r\n");
    one->prompter.dismissMessage();
    EXPECT_EQ (one->prompter.dialogsOpened, 0);
}

//==============================================================================
TEST_F (PresetFlowTest, SaveIntoBankStoresACleanCopyAndMakesItCurrent)
{
    writeBankFile ("Rock", { { "A", 0.1f } });
    writeBankFile ("Jazz", { { "C", 0.3f } });
    auto one = start();
    one->select ("Rock", "A");
    recordUndoableChange (*one);
    one->edit (0.8f);

    one->controller->savePresetIntoBank (String ("Jazz"));
    EXPECT_EQ (one->notices, (std::vector<int> { PresetController::beforeNewPreset }));
    const Prompt& dialog = one->prompter.last();
    EXPECT_EQ (dialog.title, "Set preset name");
    EXPECT_EQ (dialog.message, "Enter the preset name:");
    EXPECT_EQ (dialog.textEditorName, "PresetName");
    EXPECT_EQ (dialog.initialText, "A");
    EXPECT_EQ (dialog.firstButton, "OK");
    EXPECT_EQ (dialog.secondButton, "Cancel");
    EXPECT_EQ (dialog.icon, juce::MessageBoxIconType::QuestionIcon);
    one->prompter.answerDialog (1, "  Lead  ");

    EXPECT_EQ (filePresetNames ("Jazz"), (Names { "C", "Lead" }));
    EXPECT_EQ (one->currentBankName(), "Jazz");
    EXPECT_EQ (one->currentPresetName(), "Lead");
    EXPECT_FALSE (one->currentPreset().isModified());
    EXPECT_FLOAT_EQ (one->application->getParameters()[0]->getValue(), 0.8f);
    EXPECT_FLOAT_EQ (one->gainOf ("Rock", "A"), 0.1f);
    EXPECT_FALSE (one->banks().getBank (one->bankIndex ("Rock")).getCurrentProgram().isModified());
    EXPECT_FALSE (one->application->getUndoRedoHandler().canUndo());
    EXPECT_FALSE (one->prompter.dialogVisible);
}

TEST_F (PresetFlowTest, SaveIntoBankAsksBeforeOverwritingAndRefusesANameAnotherInstanceStored)
{
    writeBankFile ("Rock", { { "A", 0.1f } });
    writeBankFile ("Jazz", { { "C", 0.3f } });
    auto one = start();
    one->select ("Rock", "A");

    one->controller->savePresetIntoBank (String ("Jazz"));
    one->prompter.answerDialog (1, "c");
    ASSERT_EQ (one->prompter.lastKind(), ScriptedPrompter::question);
    EXPECT_EQ (one->prompter.last().title, "Warning");
    EXPECT_EQ (one->prompter.last().message,
        "A Preset named 'c' already exists in the selected bank, do you wish to overwrite it?");
    EXPECT_EQ (one->prompter.last().firstButton, "Yes");
    EXPECT_EQ (one->prompter.last().secondButton, "No");
    one->prompter.answerQuestion (0);
    EXPECT_EQ (one->prompter.dialogsOpened, 2);
    EXPECT_EQ (one->prompter.last().initialText, "A");
    one->prompter.answerDialog (1, "c");
    one->prompter.answerQuestion (1);
    EXPECT_EQ (filePresetNames ("Jazz"), (Names { "c" }));
    EXPECT_EQ (one->currentPresetName(), "c");

    // Stored by another instance meanwhile: refused, nothing written.
    writeBankFile ("Jazz", { { "c", 0.1f }, { "Y", 0.4f } });
    const std::string before = fileBytes ("Jazz");
    one->select ("Rock", "A");
    one->controller->savePresetIntoBank (String ("Jazz"));
    one->prompter.answerDialog (1, "y");
    EXPECT_EQ (one->prompter.messageTexts().back(),
        "A preset named 'y' has already been stored by another instance, please choose another name.");
    EXPECT_EQ (fileBytes ("Jazz"), before);
    EXPECT_FALSE (one->prompter.dialogVisible);
    EXPECT_EQ (one->currentBankName(), "Rock");
}

TEST_F (PresetFlowTest, EmptyNamesAreRefusedAndTheDialogOpensAgain)
{
    writeBankFile ("Rock", { { "A", 0.1f } });
    writeBankFile ("Jazz", { { "C", 0.3f } });
    auto one = start();
    one->select ("Rock", "A");

    struct Case
    {
        const char* flow;
        std::function<void()> open;
        const char* message;
        const char* initialText;
    };
    const Case cases[] = {
        { "save into", [&] { one->controller->savePresetIntoBank (String ("Jazz")); }, "Preset name cannot be empty.",
            "A" },
        { "new preset", [&] { one->controller->addPreset(); }, "Preset name cannot be empty.", "New Preset" },
        { "rename preset", [&] { one->controller->renamePreset(); }, "Preset name cannot be empty.", "A" },
        { "new bank", [&] { one->controller->addBank(); }, "Bank name cannot be empty.", "My Bank" },
        { "rename bank", [&] { one->controller->renameBank(); }, "Bank name cannot be empty.", "Rock" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flow);
        const int opened = one->prompter.dialogsOpened;
        c.open();
        one->prompter.answerDialog (1, "   ");
        EXPECT_EQ (one->prompter.last().message, c.message);
        EXPECT_TRUE (one->prompter.dialogVisible);
        one->prompter.dismissMessage();
        EXPECT_EQ (one->prompter.dialogsOpened, opened + 2);
        EXPECT_EQ (one->prompter.last().initialText, c.initialText);
        one->prompter.answerDialog (0);
        EXPECT_FALSE (one->prompter.dialogVisible);
    }
    EXPECT_EQ (allEntries(), (Names { "Banks", "Banks/Jazz.bank", "Banks/Rock.bank" }));
    EXPECT_EQ (presetNames (one->currentBank()), (Names { "A" }));
}

//==============================================================================
TEST_F (PresetFlowTest, NewPresetHoldsTheValuesInEffectAndTheOldOneItsSavedValues)
{
    writeBankFile ("Rock", { { "A", 0.1f }, { "B", 0.2f } });
    auto one = start();
    one->select ("Rock", "A");
    recordUndoableChange (*one);
    one->edit (0.8f);

    one->controller->addPreset();
    EXPECT_EQ (one->notices, (std::vector<int> { PresetController::beforeNewPreset }));
    EXPECT_EQ (one->prompter.last().title, "Create preset");
    EXPECT_EQ (one->prompter.last().message, "Enter the new preset name:");
    EXPECT_EQ (one->prompter.last().textEditorName, "PresetName");
    one->prompter.answerDialog (1, " \tLead ");

    EXPECT_EQ (filePresetNames ("Rock"), (Names { "A", "B", "\tLead" }));
    EXPECT_EQ (one->currentPresetName(), "\tLead");
    EXPECT_FALSE (one->currentPreset().isModified());
    EXPECT_FLOAT_EQ (one->currentPreset().getParameterValue (0), 0.8f);
    EXPECT_FLOAT_EQ (one->gainOf ("Rock", "A"), 0.1f);
    EXPECT_FALSE (one->application->getUndoRedoHandler().canUndo());
    EXPECT_FALSE (one->prompter.dialogVisible);
}

TEST_F (PresetFlowTest, NewPresetOverTheCurrentOneAsksAndRefusesANameAnotherInstanceStored)
{
    writeBankFile ("Rock", { { "A", 0.1f } });
    auto one = start();
    one->edit (0.8f);
    one->controller->addPreset();
    one->prompter.answerDialog (1, "a");
    EXPECT_EQ (one->prompter.last().message,
        "A Preset named 'a' already exists in the current bank, do you wish to overwrite it?");
    one->prompter.answerQuestion (1);
    EXPECT_EQ (filePresetNames ("Rock"), (Names { "a" }));
    EXPECT_EQ (presetNames (one->currentBank()), (Names { "a" }));
    EXPECT_FALSE (one->currentPreset().isModified());

    writeBankFile ("Rock", { { "a", 0.1f }, { "X", 0.5f } });
    const std::string before = fileBytes ("Rock");
    one->controller->addPreset();
    one->prompter.answerDialog (1, "x");
    EXPECT_EQ (one->prompter.messageTexts().back(),
        "A preset named 'x' has already been stored by another instance, please choose another name.");
    EXPECT_EQ (fileBytes ("Rock"), before);
    EXPECT_EQ (presetNames (one->currentBank()), (Names { "a" }));
}

TEST_F (PresetFlowTest, NewPresetFromAnUnsavedOneLeavesItInMemoryOnly)
{
    writeBankFile ("Rock", { { "A", 0.1f } });
    auto one = start();
    addUnsavedPreset (*one, "Restored", 0.6f);
    one->edit (0.7f);
    one->controller->addPreset();
    one->prompter.answerDialog (1, "Kept");
    EXPECT_EQ (filePresetNames ("Rock"), (Names { "A", "Kept" }));
    EXPECT_EQ (presetNames (one->currentBank()), (Names { "A", "Restored", "Kept" }));
    EXPECT_FLOAT_EQ (one->gainOf ("Rock", "Restored"), 0.6f);
}

//==============================================================================
TEST_F (PresetFlowTest, RenameToTheSameNameInOtherCaseChangesNothing)
{
    writeBankFile ("Rock", { { "A", 0.1f } });
    auto one = start();
    const std::string before = fileBytes ("Rock");
    one->controller->renamePreset();
    EXPECT_EQ (one->prompter.last().title, "Edit preset name");
    EXPECT_EQ (one->prompter.last().message, "Enter the new preset name:");
    EXPECT_EQ (one->prompter.last().initialText, "A");
    one->prompter.answerDialog (1, " a ");
    EXPECT_FALSE (one->prompter.dialogVisible);
    EXPECT_EQ (one->currentPresetName(), "A");
    EXPECT_EQ (fileBytes ("Rock"), before);
}

TEST_F (PresetFlowTest, AnOverwritingRenameReplacesTheOtherPresetOnlyOnceStored)
{
    writeBankFile ("Rock", { { "A", 0.1f }, { "B", 0.2f }, { "C", 0.3f } });
    auto one = start();
    one->select ("Rock", "A");
    one->controller->renamePreset();
    one->prompter.answerDialog (1, "b");
    ASSERT_EQ (one->prompter.lastKind(), ScriptedPrompter::question);

    // The write fails: B stays, in memory and in the file.
    const std::string before = fileBytes ("Rock");
    {
        ScopedFileSizeLimit limit (before.size() / 2);
        one->prompter.answerQuestion (1);
    }
    EXPECT_EQ (one->prompter.messageTexts().back(), storageError ("saving the preset", "File too large"));
    EXPECT_EQ (presetNames (one->currentBank()), (Names { "A", "B", "C" }));
    EXPECT_EQ (fileBytes ("Rock"), before);

    one->prompter.dismissMessage();
    one->prompter.answerDialog (1, "b");
    one->prompter.answerQuestion (1);
    EXPECT_EQ (presetNames (one->currentBank()), (Names { "b", "C" }));
    EXPECT_EQ (one->currentPresetName(), "b");
    EXPECT_FLOAT_EQ (one->currentPreset().getParameterValue (0), 0.1f);
    const ProgramBank stored = readBankFile ("Rock");
    EXPECT_EQ (presetNames (stored), (Names { "b", "C" }));
    EXPECT_EQ (stored.getCurrentProgramIndex(), 0);
}

TEST_F (PresetFlowTest, ARenameWhosePresetWentAwayMeanwhileDoesNothing)
{
    writeBankFile ("Rock", { { "A", 0.1f }, { "B", 0.2f } });
    auto one = start();
    one->select ("Rock", "A");
    one->controller->renamePreset();
    one->select ("Rock", "B");
    const std::string before = fileBytes ("Rock");
    one->prompter.answerDialog (1, "Z");
    EXPECT_EQ (presetNames (one->currentBank()), (Names { "A", "B" }));
    EXPECT_EQ (fileBytes ("Rock"), before);
    EXPECT_FALSE (one->prompter.dialogVisible);
}

TEST_F (PresetFlowTest, RenamingAPresetTheFileLacksAddsItThereUnderTheNewName)
{
    writeBankFile ("Rock", { { "A", 0.1f } });
    auto one = start();
    addUnsavedPreset (*one, "Restored", 0.6f);
    one->edit (0.7f);
    one->controller->renamePreset();
    one->prompter.answerDialog (1, "Named");
    const ProgramBank stored = readBankFile ("Rock");
    EXPECT_EQ (presetNames (stored), (Names { "A", "Named" }));
    EXPECT_FLOAT_EQ (stored.getProgram (1).getParameterValue (0), 0.7f);
    EXPECT_EQ (one->currentPresetName(), "Named");
    EXPECT_TRUE (one->currentPreset().isUnsaved());
    EXPECT_TRUE (one->currentPreset().isModified());
}

//==============================================================================
TEST_F (PresetFlowTest, DeleteSelectsTheNeighbourAndStoresItsIndex)
{
    struct Case
    {
        const char* deleted;
        std::initializer_list<std::pair<const char*, float>> file;
        Names memoryAfter;
        const char* currentAfter;
        Names fileAfter;
        int defaultProgram;
    };
    const Case cases[] = {
        { "A", { { "A", 0.1f }, { "B", 0.2f }, { "C", 0.3f } }, { "B", "C" }, "B", { "B", "C" }, 0 },
        { "C", { { "A", 0.1f }, { "B", 0.2f }, { "C", 0.3f } }, { "A", "B" }, "B", { "A", "B" }, 1 },
        // The file keeps the order presets were added in; memory is sorted.
        { "B", { { "C", 0.3f }, { "A", 0.1f }, { "B", 0.2f } }, { "A", "C" }, "A", { "C", "A" }, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.deleted);
        writeBankFile (makeBank ("Rock", c.file));
        auto one = start();
        one->select ("Rock", c.deleted);
        one->controller->removePreset();
        EXPECT_EQ (one->prompter.last().title, "Remove preset");
        EXPECT_EQ (one->prompter.last().message, juce::String ("Are you sure to delete '") + c.deleted + "'?");
        EXPECT_EQ (one->prompter.last().firstButton, "OK");
        EXPECT_EQ (one->prompter.last().secondButton, "Cancel");
        one->prompter.answerDialog (1);
        EXPECT_EQ (presetNames (one->currentBank()), c.memoryAfter);
        EXPECT_EQ (one->currentPresetName(), c.currentAfter);
        EXPECT_FLOAT_EQ (one->application->getParameters()[0]->getValue(), one->currentPreset().getParameterValue (0));
        const ProgramBank stored = readBankFile ("Rock");
        EXPECT_EQ (presetNames (stored), c.fileAfter);
        EXPECT_EQ (stored.getCurrentProgramIndex(), c.defaultProgram);
        EXPECT_FALSE (one->prompter.dialogVisible);
    }
}

TEST_F (PresetFlowTest, DeleteOfAPresetTheFileLacksChangesMemoryOnly)
{
    writeBankFile ("Rock", { { "A", 0.1f }, { "B", 0.2f } });
    auto one = start();
    writeBankFile ("Rock", { { "A", 0.1f }, { "X", 0.3f } });
    const std::string before = fileBytes ("Rock");
    one->select ("Rock", "B");
    one->controller->removePreset();
    one->prompter.answerDialog (1);
    EXPECT_EQ (presetNames (one->currentBank()), (Names { "A" }));
    EXPECT_EQ (fileBytes ("Rock"), before);
    EXPECT_TRUE (one->prompter.messageTexts().empty());
}

TEST_F (PresetFlowTest, AFailedDeleteAsksAgainAndAGoneOneIsLeftAlone)
{
    writeBankFile ("Rock", { { "A", 0.1f }, { "B", 0.2f } });
    auto one = start();
    one->select ("Rock", "B");
    one->controller->removePreset();
    {
        ScopedFileSizeLimit limit (fileBytes ("Rock").size() / 2);
        one->prompter.answerDialog (1);
    }
    EXPECT_EQ (one->prompter.messageTexts().back(), storageError ("removing the preset", "File too large"));
    EXPECT_EQ (presetNames (one->currentBank()), (Names { "A", "B" }));
    one->prompter.dismissMessage();
    EXPECT_EQ (one->prompter.last().title, "Remove preset");

    // Another preset became current while the question was open.
    one->select ("Rock", "A");
    one->prompter.answerDialog (1);
    EXPECT_EQ (presetNames (one->currentBank()), (Names { "A", "B" }));
    EXPECT_EQ (filePresetNames ("Rock"), (Names { "A", "B" }));
}

//==============================================================================
TEST_F (PresetFlowTest, NewBankIsWrittenAppendedAndCurrent)
{
    writeBankFile ("Rock", { { "A", 0.1f } });
    auto one = start();
    recordUndoableChange (*one);
    one->edit (0.8f);
    one->controller->addBank();
    EXPECT_EQ (one->notices, (std::vector<int> { PresetController::beforeNewBank }));
    EXPECT_EQ (one->prompter.last().title, "Create new Bank");
    EXPECT_EQ (one->prompter.last().message, "Enter the new Bank name:");
    EXPECT_EQ (one->prompter.last().textEditorName, "BankName");
    EXPECT_EQ (one->prompter.last().initialText, "My Bank");
    one->prompter.answerDialog (1, "  Metal ");

    const ProgramBank stored = readBankFile ("Metal");
    EXPECT_EQ (presetNames (stored), (Names { "A" }));
    EXPECT_EQ (stored.getCurrentProgramIndex(), 0);
    EXPECT_FLOAT_EQ (stored.getProgram (0).getParameterValue (0), 0.8f);
    EXPECT_EQ (one->bankIndex ("Metal"), one->banks().getNumBanks() - 1);
    EXPECT_EQ (one->currentBankName(), "Metal");
    EXPECT_FALSE (one->currentPreset().isModified());
    // The stored preset stays in its bank, still modified.
    EXPECT_TRUE (one->banks().getBank (one->bankIndex ("Rock")).getCurrentProgram().isModified());
    EXPECT_FALSE (one->application->getUndoRedoHandler().canUndo());
    EXPECT_FALSE (one->prompter.dialogVisible);
}

TEST_F (PresetFlowTest, NewBankRefusesTakenNamesAndFilesItDoesNotOwn)
{
    writeBankFile ("My Bank", { { "A", 0.1f } });
    auto one = start();
    // A file of that name that holds no loaded bank.
    writeBankFile (makeBank ("Other", { { "Z", 0.1f } }), "Ghost");
    const std::string ghost = fileBytes ("Ghost");
    for (const char* name : { "my bank", "Ghost", "ghost" })
    {
        SCOPED_TRACE (name);
        one->controller->addBank();
        one->prompter.answerDialog (1, name);
        EXPECT_EQ (one->prompter.last().message.toStdString(),
            std::string ("A Bank named '") + name
                + "' already exists, please remove it and try again or choose another name."
                + (name[0] == 'm' ? std::string() : takenByFile ("Ghost", "holds the bank 'Other'")));
        one->prompter.dismissMessage();
        EXPECT_EQ (one->prompter.last().initialText, "My Bank");
        one->prompter.answerDialog (0);
    }
    EXPECT_EQ (one->banks().getNumBanks(), 1);
    EXPECT_EQ (fileBytes ("Ghost"), ghost);
}

TEST_F (PresetFlowTest, ANameTakenByABankFileThatDidNotLoadNamesTheFile)
{
    writeBankFile ("Mine", { { "A", 0.1f } });
    std::ofstream (bankPath ("Default")) << "{ \"Name\" : \"Default\", \"Applica";
    const std::string damaged = fileBytes ("Default");
    auto one = start();
    ASSERT_EQ (one->banks().getNumBanks(), 1);

    const std::function<void()> flows[]
        = { [&] { one->controller->addBank(); }, [&] { one->controller->renameBank(); } };
    for (const auto& open : flows)
        for (const char* name : { "Default", "default" })
        {
            SCOPED_TRACE (name);
            open();
            one->prompter.answerDialog (1, name);
            EXPECT_EQ (one->prompter.last().message.toStdString(),
                std::string ("A Bank named '") + name
                    + "' already exists, please remove it and try again or choose another name."
                    + takenByFile ("Default", "cannot be read (Expected terminating \" char.)"));
            one->prompter.dismissMessage();
            one->prompter.answerDialog (0);
        }
    EXPECT_EQ (fileBytes ("Default"), damaged);
    EXPECT_EQ (one->banks().getNumBanks(), 1);
    EXPECT_EQ (one->currentBankName(), "Mine");
}

TEST_F (PresetFlowTest, AnUnsavedPresetMovesIntoTheNewBankOnlyOnceItIsWritten)
{
    writeBankFile ("Rock", { { "A", 0.1f } });
    auto one = start();
    addUnsavedPreset (*one, "Restored", 0.6f);

    one->controller->addBank();
    {
        ScopedFileSizeLimit limit (100);
        one->prompter.answerDialog (1, "Metal");
    }
    EXPECT_EQ (one->prompter.messageTexts().back(), storageError ("saving the bank", "File too large"));
    EXPECT_EQ (presetNames (one->currentBank()), (Names { "A", "Restored" }));
    EXPECT_EQ (one->banks().getNumBanks(), 1);
    EXPECT_FALSE (fileExists ("Metal"));

    one->prompter.dismissMessage();
    one->prompter.answerDialog (1, "Metal");
    EXPECT_EQ (presetNames (one->banks().getBank (one->bankIndex ("Rock"))), (Names { "A" }));
    EXPECT_EQ (one->currentBankName(), "Metal");
    EXPECT_EQ (one->currentPresetName(), "Restored");
    EXPECT_FALSE (one->currentPreset().isUnsaved());
    EXPECT_EQ (filePresetNames ("Metal"), (Names { "Restored" }));
}

//==============================================================================
TEST_F (PresetFlowTest, RenamedBankTakesItsFileAlongAndKeepsTheCurrentPresetsEdits)
{
    writeBankFile ("Rock", { { "A", 0.1f }, { "B", 0.2f } });
    auto one = start();
    one->select ("Rock", "B");
    one->edit (0.9f);
    one->select ("Rock", "A");
    one->edit (0.8f);
    // Another instance stored X meanwhile.
    writeBankFile ("Rock", { { "A", 0.1f }, { "B", 0.2f }, { "X", 0.3f } });

    one->controller->renameBank();
    EXPECT_EQ (one->prompter.last().title, "Edit bank name");
    EXPECT_EQ (one->prompter.last().message, "Enter the new bank name:");
    EXPECT_EQ (one->prompter.last().initialText, "Rock");
    one->prompter.answerDialog (1, "Metal");

    EXPECT_FALSE (fileExists ("Rock"));
    const ProgramBank stored = readBankFile ("Metal");
    EXPECT_EQ (presetNames (stored), (Names { "A", "B", "X" }));
    EXPECT_EQ (stored.getCurrentProgramIndex(), 0);
    for (int i = 0; i < stored.getNumPrograms(); ++i)
        EXPECT_EQ (stored.getProgram (i).getBankName().toStdString(), "Metal");
    EXPECT_EQ (one->currentBankName(), "Metal");
    EXPECT_EQ (one->currentPresetName(), "A");
    EXPECT_FLOAT_EQ (one->currentPreset().getParameterValue (0), 0.8f);
    EXPECT_TRUE (one->currentPreset().isModified());
    EXPECT_FLOAT_EQ (one->gainOf ("Metal", "B"), 0.2f);
    EXPECT_FALSE (one->prompter.dialogVisible);
}

TEST_F (PresetFlowTest, ARenamedBankChangesInMemoryOnlyOnceItsNewFileIsWritten)
{
    writeBankFile ("Rock", { { "A", 0.1f }, { "B", 0.2f } });
    auto one = start();
    one->select ("Rock", "B");
    one->edit (0.9f);
    one->select ("Rock", "A");
    const std::string before = fileBytes ("Rock");

    one->controller->renameBank();
    {
        ScopedFileSizeLimit limit (before.size() / 2);
        one->prompter.answerDialog (1, "Metal");
    }
    EXPECT_EQ (one->prompter.messageTexts().back(), storageError ("saving the bank", "File too large"));
    EXPECT_EQ (one->currentBankName(), "Rock");
    EXPECT_FLOAT_EQ (one->gainOf ("Rock", "B"), 0.9f);
    EXPECT_EQ (fileBytes ("Rock"), before);
    EXPECT_FALSE (fileExists ("Metal"));
    one->prompter.dismissMessage();
    EXPECT_EQ (one->prompter.last().initialText, "Rock");
}

TEST_F (PresetFlowTest, RenameBankRefusesTakenNamesAndLeavesItsOwnNameAlone)
{
    writeBankFile ("Rock", { { "A", 0.1f } });
    writeBankFile ("Jazz", { { "C", 0.1f } });
    auto one = start();
    one->select ("Rock", "A");
    writeBankFile (makeBank ("Other", { { "Z", 0.1f } }), "Ghost");
    for (const char* name : { "JAZZ", "Ghost" })
    {
        SCOPED_TRACE (name);
        one->controller->renameBank();
        one->prompter.answerDialog (1, name);
        EXPECT_EQ (one->prompter.last().message.toStdString(),
            std::string ("A Bank named '") + name
                + "' already exists, please remove it and try again or choose another name."
                + (name[0] == 'J' ? std::string() : takenByFile ("Ghost", "holds the bank 'Other'")));
        one->prompter.dismissMessage();
        one->prompter.answerDialog (0);
    }
    one->controller->renameBank();
    one->prompter.answerDialog (1, "ROCK");
    EXPECT_FALSE (one->prompter.dialogVisible);
    EXPECT_EQ (one->currentBankName(), "Rock");
    EXPECT_EQ (allEntries(), (Names { "Banks", "Banks/Ghost.bank", "Banks/Jazz.bank", "Banks/Rock.bank" }));
}

TEST_F (PresetFlowTest, BankNamesNeverWriteOrDeleteOutsideTheFolder)
{
    writeBankFile ("Rock", { { "A", 0.1f } });
    // Files beside the banks folder that a name could point at.
    std::ofstream (folder.getPath() / "x.bank") << "keep";
    std::filesystem::create_directories (folder.getPath() / "x");
    std::ofstream (folder.getPath() / "x" / "y.bank") << "keep";
    auto one = start();
    for (const char* name : { "../x", "a/b", "/x/y", ".." })
    {
        SCOPED_TRACE (name);
        one->controller->addBank();
        one->prompter.answerDialog (1, name);
        ASSERT_EQ (one->currentBankName(), name);
        one->controller->renameBank();
        one->prompter.answerDialog (1, juce::String (name) + "2");
        ASSERT_EQ (one->currentBankName(), std::string (name) + "2");
        one->controller->removeBank();
        one->prompter.answerDialog (1);
        EXPECT_EQ (one->bankIndex (std::string (name) + "2"), -1);
    }
    EXPECT_EQ (allEntries(), (Names { "Banks", "Banks/Rock.bank", "x", "x.bank", "x/y.bank" }));
}

//==============================================================================
TEST_F (PresetFlowTest, RemovingABankSelectsItsNeighbour)
{
    struct Case
    {
        const char* removed;
        const char* currentAfter;
    };
    for (const auto& c : { Case { "First", "Second" }, Case { "Third", "Second" }, Case { "Second", "First" } })
    {
        SCOPED_TRACE (c.removed);
        writeBankFile ("First", { { "A", 0.1f } });
        writeBankFile ("Second", { { "B", 0.2f } });
        writeBankFile ("Third", { { "C", 0.3f } });
        auto one = start();
        one->select (c.removed, presetNames (one->banks().getBank (one->bankIndex (c.removed)))[0]);
        one->controller->removeBank();
        EXPECT_EQ (one->prompter.last().title, "Remove bank");
        EXPECT_EQ (one->prompter.last().message.toStdString(),
            std::string ("Are you sure to delete '") + c.removed + "'?\nCurrent settings will be discarded.");
        EXPECT_EQ (one->prompter.last().firstButton, "Yes");
        EXPECT_EQ (one->prompter.last().secondButton, "No");
        one->prompter.answerDialog (1);
        EXPECT_EQ (one->currentBankName(), c.currentAfter);
        EXPECT_EQ (one->bankIndex (c.removed), -1);
        EXPECT_FALSE (fileExists (c.removed));
        EXPECT_FLOAT_EQ (one->application->getParameters()[0]->getValue(), one->currentPreset().getParameterValue (0));
    }
}

TEST_F (PresetFlowTest, RemovingABankDeletesOnlyAFileThatHoldsIt)
{
    // A.bank holds the bank B, and B.bank the bank C.
    writeBankFile (makeBank ("B", { { "A", 0.1f } }), "A");
    writeBankFile (makeBank ("C", { { "A", 0.1f } }), "B");
    auto one = start();
    one->select ("B", "A");
    one->controller->removeBank();
    one->prompter.answerDialog (1);
    EXPECT_EQ (one->bankIndex ("B"), -1);
    EXPECT_TRUE (fileExists ("A"));
    EXPECT_TRUE (fileExists ("B"));
    EXPECT_EQ (readBankFile ("B").getName().toStdString(), "C");

    // The last bank is never removed.
    one->controller->removeBank();
    EXPECT_EQ (one->prompter.dialogsOpened, 1);
    EXPECT_EQ (one->banks().getNumBanks(), 1);
}

//==============================================================================
TEST_F (PresetFlowTest, LeavingAModifiedPresetDropsItsEditsWithoutAsking)
{
    writeBankFile ("Rock", { { "A", 0.1f }, { "B", 0.2f }, { "C", 0.3f } });
    auto one = start();
    one->select ("Rock", "A");
    one->edit (0.8f);
    one->controller->loadPreset (String ("Rock"), String ("B"));
    EXPECT_EQ (one->currentPresetName(), "B");
    EXPECT_FLOAT_EQ (one->gainOf ("Rock", "A"), 0.1f);
    EXPECT_FALSE (one->banks().getBank (0).getProgram (0).isModified());

    // Chosen again, the current preset is applied again without its edits.
    one->edit (0.9f);
    one->controller->loadPreset (String ("Rock"), String ("B"));
    EXPECT_FLOAT_EQ (one->application->getParameters()[0]->getValue(), 0.2f);
    EXPECT_TRUE (one->prompter.shown.empty());

    // Stepping wraps around within the bank.
    one->controller->stepPreset (+1);
    EXPECT_EQ (one->currentPresetName(), "C");
    one->controller->stepPreset (+1);
    EXPECT_EQ (one->currentPresetName(), "A");
    one->controller->stepPreset (-1);
    EXPECT_EQ (one->currentPresetName(), "C");
}

TEST_F (PresetFlowTest, APresetChangeTellsTheHostTheValuesItMoved)
{
    writeBankFile ("Rock", { { "A", 0.1f }, { "B", 0.2f }, { "C", 0.2f } });
    auto one = start();
    one->select ("Rock", "A");
    HostListener host;
    one->application->addListener (&host);
    one->controller->stepPreset (+1);
    one->controller->loadPreset (String ("Rock"), String ("C"));
    one->application->removeListener (&host);
    // B moved "Gain" from 0.1 to 0.2; C moved nothing.
    EXPECT_EQ (host.changes, (std::vector<std::pair<int, float>> { { 0, 0.2f } }));
    EXPECT_EQ (host.gestures, 0);
}

TEST_F (PresetFlowTest, LeavingAnUnsavedPresetAsksAndDropsItOnYes)
{
    writeBankFile ("Rock", { { "A", 0.1f }, { "B", 0.2f } });
    writeBankFile ("Jazz", { { "C", 0.3f } });
    auto one = start();
    one->select ("Rock", "A");
    addUnsavedPreset (*one, "Restored", 0.6f);

    // Choosing it again asks nothing and changes nothing.
    one->controller->loadPreset (String ("Rock"), String ("Restored"));
    EXPECT_TRUE (one->prompter.shown.empty());
    EXPECT_EQ (one->currentPresetName(), "Restored");

    for (const auto& step : std::vector<std::function<void()>> { [&] { one->controller->stepPreset (+1); },
             [&] { one->controller->stepPreset (-1); },
             [&] { one->controller->loadPreset (String ("Jazz"), String ("C")); } })
    {
        step();
        ASSERT_EQ (one->prompter.lastKind(), ScriptedPrompter::question);
        EXPECT_EQ (one->prompter.last().title, "Warning");
        EXPECT_EQ (one->prompter.last().message,
            "Current preset is not saved and will be discarded, do you wish to continue?");
        one->prompter.answerQuestion (0);
        EXPECT_EQ (one->currentPresetName(), "Restored");
    }

    one->controller->loadPreset (String ("Jazz"), String ("C"));
    one->prompter.answerQuestion (1);
    EXPECT_EQ (one->currentBankName(), "Jazz");
    EXPECT_EQ (presetNames (one->banks().getBank (one->bankIndex ("Rock"))), (Names { "A", "B" }));
}

TEST_F (PresetFlowTest, RevertCopyAndPaste)
{
    writeBankFile ("Rock", { { "A", 0.1f }, { "B", 0.2f }, { "C", 0.3f } });
    auto one = start();
    one->select ("Rock", "A");
    one->edit (0.8f);
    one->controller->revertPreset();
    EXPECT_FALSE (one->currentPreset().isModified());
    EXPECT_FLOAT_EQ (one->application->getParameters()[0]->getValue(), 0.1f);

    EXPECT_EQ (one->controller->getClipboard().get(), nullptr);
    one->controller->pastePreset();
    EXPECT_FALSE (one->currentPreset().isModified());
    one->controller->copyPreset();
    one->select ("Rock", "B");
    one->controller->copyPreset();
    ASSERT_NE (one->controller->getClipboard().get(), nullptr);
    EXPECT_EQ (one->controller->getClipboard().get()->getName().toStdString(), "A");
    one->select ("Rock", "C");
    one->controller->pastePreset();
    EXPECT_EQ (one->currentPresetName(), "C");
    EXPECT_TRUE (one->currentPreset().isModified());
    EXPECT_FLOAT_EQ (one->application->getParameters()[0]->getValue(), 0.2f);
}

} // namespace
} // namespace FerroxTest
