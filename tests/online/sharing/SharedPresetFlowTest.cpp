// A preset's way round the service: the current program uploaded, the
// stored file taken back into a new bank, loaded, and that bank uploaded as
// a folder.
#include "core/JSON.h"
#include "tests/app/AppTestSupport.h"
#include "tests/online/sharing/SharingFlowSupport.h"

#include <nlohmann/json.hpp>

using namespace SharingFlowTest;

namespace
{
// Binary mode keeps every byte as stored. A file that can't be opened reads as an empty string,
// not as an error, so callers also look for content they expect.
std::string readBytes (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// The length comes from size(), so the block holds the text without a terminating zero.
juce::MemoryBlock block (const std::string& text)
{
    return juce::MemoryBlock (text.data(), text.size());
}

// Two processors in one process, each with its own manager, share one test server and one account.
// Members are initialised in the order declared: the server comes before the account that takes
// its address, and the application before the editor built on it. The managers start out null and
// are made in the constructor body, when all they refer to exists.
class SharedPreset : public ::testing::Test
{
protected:
    SharedPreset()
    {
        prepareService (server);
        std::filesystem::remove_all (FerroxTest::AppEnvironment::getBanksFolder());
        editor.addAndMakeVisible (caller);
        caller.setBounds (10, 10, 50, 20);
        manager
            = std::make_unique<SharelaneManager> (std::make_unique<TestImpl> (*app, server.getBaseAddress(), account));
        otherManager = std::make_unique<SharelaneManager> (
            std::make_unique<TestImpl> (*otherApp, server.getBaseAddress(), account));
        // Uploading has to sign in with these credentials. The check is an EXPECT because a gtest
        // ASSERT returns from its function, which a constructor can't do.
        EXPECT_TRUE (storeCredentials (account));
    }
    ~SharedPreset() override
    {
        otherManager.reset();
        // Waits for the workers, closes alerts left open and deletes the manager while the server,
        // account and application, which are members, still exist.
        endFlows (manager);
        std::filesystem::remove_all (FerroxTest::AppEnvironment::getBanksFolder());
    }

    CorvexSharelaneImpl& plugin() { return manager->getPlugin(); }

    /** The program as the service's record (its JSON document). */
    std::shared_ptr<SharelanePluginInterface::ProgramInterface> recordOf (const Ferrox::Program& program)
    {
        Ferrox::Variant json (Ferrox::Variant::Type::Object);
        program.writeToVariant (json);
        auto document = nlohmann::json::parse (Ferrox::JSON::toString (json).toStdString());
        // The record takes its name from the lower-case "name" member; without one it would be
        // called "Untitled".
        document["name"] = program.getName().toStdString();
        return plugin().createProgram (block (document.dump()), CorvexSharelaneImpl::entityType);
    }

    // Reads a stored file back through the product's own parser into a blank program. The null
    // test comes before the parse, so a missing record fails the test without being dereferenced;
    // the blank program's value is then returned.
    float firstValueOf (const std::string& file)
    {
        Ferrox::Program program (Ferrox::String(), 0);
        const auto record = plugin().createProgram (block (file), CorvexSharelaneImpl::entityType);
        EXPECT_NE (record, nullptr);
        EXPECT_TRUE (record != nullptr && plugin().parsePresetIntoProgram (*record, program).wasOk());
        return program.getParameterValue (0);
    }

    TestServer server;
    FerroxTest::TemporaryFolder folder;
    AccountManager account { juce::File (juce::String (folder.getPath().string())).getChildFile (".account"),
        std::make_unique<HttpAccountServiceClient> (juce::String (server.getAccountServiceAddress())) };
    std::unique_ptr<CorvexAudioApplication> app = FerroxTest::makeApplication();
    CorvexAudioApplicationEditor editor { *app };
    FerroxGuiTest::DesktopWindow window { editor, 600, 400 };
    juce::Component caller;
    std::unique_ptr<SharelaneManager> manager;
    // A second processor of the process, with a manager of its own.
    std::unique_ptr<CorvexAudioApplication> otherApp = FerroxTest::makeApplication();
    std::unique_ptr<SharelaneManager> otherManager;
};
} // namespace

TEST_F (SharedPreset, UploadedImportedLoadedAndSentAgainInItsBank)
{
    auto& banks = app->getProgramBankAggregator();
    Ferrox::Program lead (banks.getCurrentBank().getCurrentProgram());
    lead.setName (Ferrox::String ("Lead"));
    // 0.375 is 3/8, which a float holds exactly, so the same number can be expected after each
    // trip through JSON text.
    lead.setParameterValue (0, 0.375f);
    lead.storeSavedValues();
    manager->uploadProgramToSharelane (recordOf (lead), caller, false, std::nullopt);
    // The progress window is already modal when the upload call returns, before the test delivers
    // any message. It has no buttons, so waitForAlert below passes over it and returns the final
    // alert.
    ASSERT_NE (modalAlert(), nullptr);
    EXPECT_EQ (modalAlert()->getName(), "Authenticating");
    EXPECT_EQ (waitForAlert(), "Success. Preset uploaded successfully.");
    press ("OK");
    // The worker may outlive its alert; what the server holds is read only after it has ended.
    waitUntilNoWorkers();

    // The file the service keeps becomes a program of the new bank "Shared".
    const auto stored = server.getPresets();
    ASSERT_EQ (stored.size(), 1u);
    // Built from the bytes and entity type the server kept, not from the local record, so the
    // import depends on what was really sent.
    const auto shared = plugin().createProgram (block (stored[0].fileData), stored[0].entityType);
    ASSERT_NE (shared, nullptr);
    ASSERT_TRUE (plugin().importPresetIntoBank (*shared, "Shared", "Lead", CorvexSharelaneImpl::entityType));
    ASSERT_TRUE (banks.containsBank (Ferrox::String ("Shared")));
    const auto& bank = banks.getBank (banks.getBankIndex (Ferrox::String ("Shared")));
    ASSERT_TRUE (bank.containsProgram (Ferrox::String ("Lead")));
    const auto bankFile = FerroxTest::AppEnvironment::getBanksFolder() / "Shared.bank";
    // Kept for the comparison at the end of the test. The search for "Lead" also catches a missing
    // file, which would read as empty.
    const auto bankBytes = readBytes (bankFile);
    EXPECT_NE (bankBytes.find ("Lead"), std::string::npos);

    ASSERT_TRUE (plugin().loadPreset (*shared));
    EXPECT_NEAR (banks.getCurrentBank().getCurrentProgram().getParameterValue (0), 0.375f, 1e-6f);

    // That bank as a folder, from the other processor: the session signed
    // in once serves every manager of the process.
    std::vector<std::shared_ptr<SharelanePluginInterface::ProgramInterface>> programs;
    for (int i = 0; i < bank.getNumPrograms(); ++i)
        programs.push_back (recordOf (bank.getProgram (i)));
    otherManager->uploadFolderToSharelane ("Shared", programs, caller, false, std::nullopt);
    auto* dialog = waitForDialog();
    ASSERT_NE (dialog, nullptr);
    // The dialog offers the folder name given to the upload call as its bank name.
    EXPECT_EQ (dialog->getTextEditorContents ("BankName"), "Shared");
    // Has to be filled in before the press, which clicks the button and runs the message loop at
    // once.
    descriptionOf (*dialog)->setText ("Presets shared with me");
    press ("Upload");
    EXPECT_EQ (waitForAlert(), "Success. Folder uploaded successfully.");
    press ("OK");
    waitUntilNoWorkers();

    // Two uploads through two managers; a second sign-in by the other manager would make this 2.
    EXPECT_EQ (server.countRequests ("/v1/login"), 1u);
    const auto folders = server.getFolders();
    ASSERT_EQ (folders.size(), 1u);
    EXPECT_EQ (folders[0].name, "Shared");
    ASSERT_EQ (folders[0].presets.size(), (size_t) bank.getNumPrograms());
    // Looked up by name, so the check doesn't depend on the order or number of presets in the
    // folder.
    const auto sent = std::find_if (folders[0].presets.begin(), folders[0].presets.end(),
        [] (const TestServer::StoredPreset& p) { return p.name == "Lead"; });
    ASSERT_NE (sent, folders[0].presets.end());
    EXPECT_FLOAT_EQ (firstValueOf (sent->fileData), 0.375f);
    EXPECT_EQ (readBytes (bankFile), bankBytes) << "uploading leaves the bank file as it was";
}
