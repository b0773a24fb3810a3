#pragma once

#include "core/File.h"
#include "core/String.h"
#include "programs/ProgramBank.h"
#include "programs/ProgramBankPersistenceManager.h"
#include "tests/framework/juce_ext/TestApplication.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/ui/editor/ScriptedPrompter.h"
#include "ui/editor/PresetController.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace FerroxTest
{

/** Private special folders and JUCE's message thread for the whole program. */
class EditorFlowEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = std::make_unique<TemporaryFolder>();
        folder->overrideSpecialFolders();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        juce.reset();
        folder.reset();
    }

private:
    std::unique_ptr<TemporaryFolder> folder;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

/** Writes to files fail past that many bytes while it exists (a full disk
    in the middle of a write). */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
};

/** A banks folder of its own, the test application's layout and helpers to
    write and read bank files as another instance would. */
class BankFolderTest : public ::testing::Test
{
protected:
    BankFolderTest()
    {
        descriptor.setName ("Test Application");
        descriptor.setNumParameters (4);
        banksPath = folder.getPath() / "Banks";
        std::filesystem::create_directories (banksPath);
        banksFolder = Ferrox::File (Ferrox::String (banksPath.string()));
    }

    /** A stored preset of the test layout whose "Gain" is gain. */
    Ferrox::Program makePreset (const std::string& name, float gain = 0.5f) const
    {
        Ferrox::Program preset (templateProgram);
        preset.setName (Ferrox::String (name));
        preset.setParameterValue (0, gain);
        preset.storeSavedValues();
        return preset;
    }

    /** A bank holding these presets (name, gain) in this order. */
    Ferrox::ProgramBank makeBank (const std::string& name, std::initializer_list<std::pair<const char*, float>> presets)
    {
        Ferrox::ProgramBank bank (Ferrox::String (name), templateProgram, &descriptor);
        for (const auto& [presetName, gain] : presets)
            bank.addProgram (makePreset (presetName, gain), false);
        // The constructor's own preset goes unless the list has one of its name.
        bool keepsTemplate = false;
        for (const auto& entry : presets)
            keepsTemplate = keepsTemplate || templateProgram.getName().equalsIgnoreCase (Ferrox::String (entry.first));
        if (!keepsTemplate)
            bank.removeProgram (0);
        bank.setCurrentProgramIndex (0);
        return bank;
    }

    std::filesystem::path bankPath (const std::string& fileName) const { return banksPath / (fileName + ".bank"); }

    /** Writes the bank as another instance would, into <fileName>.bank. */
    void writeBankFile (const Ferrox::ProgramBank& bank, std::string fileName = {})
    {
        if (fileName.empty())
            fileName = bank.getName().toStdString();
        Ferrox::ProgramBank copy (bank);
        ASSERT_TRUE (Ferrox::JSONProgramBankPersistenceManager()
                         .save (Ferrox::File (Ferrox::String (bankPath (fileName).string())), copy)
                         .wasOk());
    }

    void writeBankFile (const std::string& name, std::initializer_list<std::pair<const char*, float>> presets)
    {
        writeBankFile (makeBank (name, presets));
    }

    /** The bank a file holds; its name is empty when it holds none. */
    Ferrox::ProgramBank readBankFile (const std::string& fileName)
    {
        Ferrox::ProgramBank bank (Ferrox::String(), templateProgram, &descriptor);
        Ferrox::JSONProgramBankPersistenceManager().load (
            Ferrox::File (Ferrox::String (bankPath (fileName).string())), bank, nullptr);
        return bank;
    }

    static std::vector<std::string> presetNames (const Ferrox::ProgramBank& bank)
    {
        std::vector<std::string> names;
        for (int i = 0; i < bank.getNumPrograms(); ++i)
            names.push_back (bank.getProgram (i).getName().toStdString());
        return names;
    }

    std::vector<std::string> filePresetNames (const std::string& fileName)
    {
        return presetNames (readBankFile (fileName));
    }

    std::string fileBytes (const std::string& fileName) const
    {
        std::ifstream in (bankPath (fileName), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    bool fileExists (const std::string& fileName) const { return std::filesystem::exists (bankPath (fileName)); }

    /** Every entry below the test's folder, outside the banks folder included. */
    std::vector<std::string> allEntries() const
    {
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator (folder.getPath()))
            entries.push_back (std::filesystem::relative (entry.path(), folder.getPath()).string());
        std::sort (entries.begin(), entries.end());
        return entries;
    }

    TemporaryFolder folder;
    Ferrox::AudioApplicationDescriptor descriptor;
    Ferrox::Program templateProgram = makeTemplateProgram();
    std::filesystem::path banksPath;
    Ferrox::File banksFolder;
};

/** One instance of the product on the banks folder: an application that
    loaded the folder's banks and the preset controller on it, answered by a
    scripted prompter. */
struct FlowInstance
{
    FlowInstance (const Ferrox::AudioApplicationDescriptor& descriptor, const Ferrox::Program& templateProgram,
        const Ferrox::File& banksFolder, PresetClipboard& clipboard)
    {
        application = std::make_unique<TestApplication> (&descriptor);
        application->registerParameters (templateProgram);
        application->loadProgramBanks (banksFolder, ".bank", "Default", templateProgram, true);
        application->applyCurrentProgram();
        PresetController::Hooks hooks;
        hooks.notify = [this] (int code) { notices.push_back (code); };
        hooks.refreshSelectorText = [this] { ++selectorRefreshes; };
        controller = std::make_unique<PresetController> (*application, prompter, hooks, banksFolder, &clipboard);
    }

    Ferrox::ProgramBankAggregator& banks() { return application->getProgramBankAggregator(); }
    Ferrox::ProgramBank& currentBank() { return banks().getCurrentBank(); }
    Ferrox::Program& currentPreset() { return currentBank().getCurrentProgram(); }
    std::string currentBankName() { return currentBank().getName().toStdString(); }
    std::string currentPresetName() { return currentPreset().getName().toStdString(); }
    int bankIndex (const std::string& name) { return banks().getBankIndex (Ferrox::String (name)); }
    /** Makes that preset of that bank current, as a menu choice would. */
    void select (const std::string& bank, const std::string& preset)
    {
        const int b = bankIndex (bank);
        ASSERT_GE (b, 0) << bank;
        application->selectBank (b);
        const int p = currentBank().getProgramIndex (Ferrox::String (preset));
        ASSERT_GE (p, 0) << preset;
        application->selectProgram (p, false);
    }
    /** Changes the current preset's "Gain" as the host would. */
    void edit (float gain) { application->getParameters()[0]->setValueNotifyingHost (gain); }
    float gainOf (const std::string& bank, const std::string& preset)
    {
        auto& b = banks().getBank (bankIndex (bank));
        return b.getProgram (b.getProgramIndex (Ferrox::String (preset))).getParameterValue (0);
    }

    std::unique_ptr<TestApplication> application;
    ScriptedPrompter prompter;
    std::vector<int> notices;
    int selectorRefreshes = 0;
    std::unique_ptr<PresetController> controller;
};

class PresetFlowTest : public BankFolderTest
{
protected:
    std::unique_ptr<FlowInstance> start()
    {
        return std::make_unique<FlowInstance> (descriptor, templateProgram, banksFolder, clipboard);
    }

    /** The storage error of a flow as the user reads it. */
    std::string storageError (const std::string& what, const std::string& reason) const
    {
        return "Error while " + what + ".\nPlease check your user permissions for the bank folder:\n\n"
            + banksPath.string() + "\n\nReason: " + reason;
    }

    /** What the refusal of a bank name taken by a file that holds no loaded
        bank adds: the file, and why it did not load or which bank it holds. */
    std::string takenByFile (const std::string& fileName, const std::string& why) const
    {
        return "\n\nThe name is taken by the file \"" + bankPath (fileName).string() + "\", which " + why + ".";
    }

    PresetClipboard clipboard;
};

} // namespace FerroxTest
