// The product's side of the sharing interface: records, entity types and
// shared presets into banks.
#include "core/JSON.h"
#include "online/sharing/CorvexSharelaneImpl.h"
#include "online/sharing/LumivexProgram.h"
#include "tests/online/sharing/SharingTestSupport.h"
#include "tests/support/FileContent.h"
#include "tests/support/TestServer.h"

#include <fstream>
#include <sstream>

using namespace FerroxTest;
using Ferrox::String;

namespace
{
// Inserting an empty file's buffer sets the stream's fail bit, but str() still gives "". An empty
// file and a missing one therefore read alike.
std::string readBytes (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

juce::MemoryBlock block (const std::string& text)
{
    return juce::MemoryBlock (text.data(), text.size());
}

// Gives each test a new application with the sharing implementation on top, and a banks folder
// emptied before and after. The helpers turn the current program into a preset file and that file
// into a record, the form in which the import and load calls take it.
class SharelaneImpl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Done before the application is made, so it can't find bank files left by an earlier
        // test.
        std::filesystem::remove_all (AppEnvironment::getBanksFolder());
        app = makeApplication();
        impl = std::make_unique<CorvexSharelaneImpl> (*app);
    }
    void TearDown() override
    {
        // The implementation was built on the application and so goes first; the folder is emptied
        // when neither is left.
        impl.reset();
        app.reset();
        std::filesystem::remove_all (AppEnvironment::getBanksFolder());
    }

    /** A shared preset's file: the current program under that name, its
        first parameter at the value. */
    std::string presetFile (const std::string& name, float value)
    {
        // A copy is renamed and changed, so making a preset file leaves the bank's own program as
        // it is.
        Ferrox::Program program (app->getProgramBankAggregator().getCurrentBank().getCurrentProgram());
        program.setName (String (name));
        program.setParameterValue (0, value);
        program.storeSavedValues();
        Ferrox::Variant json (Ferrox::Variant::Type::Object);
        program.writeToVariant (json);
        // The program is written by Ferrox's JSON code and read again by nlohmann's, because the
        // record is an nlohmann document.
        auto document = nlohmann::json::parse (Ferrox::JSON::toString (json).toStdString());
        document["name"] = name;
        return document.dump();
    }

    // The bytes go through createProgram as a downloaded preset's would, so the record also
    // carries the session user's members.
    std::shared_ptr<SharelanePluginInterface::ProgramInterface> record (const std::string& name, float value)
    {
        return impl->createProgram (block (presetFile (name, value)), CorvexSharelaneImpl::entityType);
    }

    std::filesystem::path bankFile (const std::string& name) const
    {
        return AppEnvironment::getBanksFolder() / (name + ".bank");
    }

    std::unique_ptr<CorvexAudioApplication> app;
    std::unique_ptr<CorvexSharelaneImpl> impl;
};
} // namespace

TEST (LumivexRecord, ConstructionStampsTheSessionUserAndKeepsOtherMembers)
{
    // An empty session, so the user stamped on each record is empty text.
    autoLoginSession.setFromToken ({}, {}, {});
    struct Case
    {
        const char* document;
        const char* name;
    };
    // A null document becomes an object with the default name. In the last case the file's own
    // "someone" gives way to the session's empty user, while its name "Lead" stays.
    for (const auto& c : { Case { "null", "Untitled" }, Case { R"({"x":1})", "Untitled" },
             Case { R"({"name":"Lead","userId":"someone","x":[1,2]})", "Lead" } })
    {
        LumivexProgram program (nlohmann::json::parse (c.document));
        EXPECT_EQ (program.data["name"], c.name) << c.document;
        EXPECT_EQ (program.getUserId(), "");
        EXPECT_EQ (program.getUserName(), "");
        EXPECT_EQ (program.getIdFromSL(), "");
    }
    LumivexProgram program (nlohmann::json::parse (R"({"name":"Lead","x":[1,2],"IdFromSL":7})"));
    EXPECT_EQ (program.data["x"], nlohmann::json::parse ("[1,2]"));
    // A member of another type reads as empty text instead of throwing.
    EXPECT_EQ (program.getIdFromSL(), "");
    // Replaces the number 7 with text, after which the getter returns it.
    program.setIdFromSL ("p-1");
    EXPECT_EQ (program.getIdFromSL(), "p-1");
    // Only an object or null can become a record. The constructor throws for an array, while
    // createProgram, given one, returns null.
    EXPECT_THROW (LumivexProgram (nlohmann::json::parse ("[1]")), nlohmann::json::type_error);
}

TEST (LumivexRecord, UserNameSkipsNamesHoldingAHash)
{
    const juce::String token (TestServer::makeToken ("user-1", 4'000'000'000));
    // "guest#12" holds a hash, so the name falls through to the automatic session's "player". Once
    // the interactive name is "lead", it wins over "player".
    interactiveSession.setFromToken (token, "a@example.com", "guest#12");
    autoLoginSession.setFromToken (token, "a@example.com", "player");
    EXPECT_EQ (getSessionUserName(), "player");
    EXPECT_EQ (getAutoLoginSessionUserIdText(), "user-1");
    interactiveSession.setFromToken (token, "a@example.com", "lead");
    EXPECT_EQ (getSessionUserName(), "lead");
    EXPECT_EQ (LumivexProgram (nlohmann::json()).getUserName(), "lead");
    interactiveSession.setFromToken (token, "a@example.com", {});
    // Now the interactive name is empty and the other holds a hash, so no name is left and the
    // result is empty.
    autoLoginSession.setFromToken (token, "a@example.com", "a#b");
    EXPECT_EQ (getSessionUserName(), "");
    // The sessions are globals that outlive the test; left signed in, they would put this user
    // into records that later tests expect to have an empty one.
    interactiveSession.clear();
    autoLoginSession.clear();
}

TEST_F (SharelaneImpl, EntityTypesAreComparedExactly)
{
    const auto file = block (R"({"name":"Lead"})");
    // One near miss each for letter case, a trailing space, empty text and a shortened name.
    for (const char* type : { "Full_signal_chain", "full_signal_chain ", "", "full_signal" })
    {
        EXPECT_FALSE (impl->isSupportedEntityType (type)) << type;
        EXPECT_EQ (impl->createProgram (file, type), nullptr) << type;
        // The type is refused even though no bank "Shared" exists; with the right type, a bank
        // that doesn't exist is no obstacle.
        EXPECT_EQ (impl->checkPresetNameInBank ("Shared", "Lead", type).getErrorMessage(), "Invalid entity type");
    }
    EXPECT_TRUE (impl->isSupportedEntityType ("full_signal_chain"));
    EXPECT_NE (impl->createProgram (file, "full_signal_chain"), nullptr);
}

TEST_F (SharelaneImpl, RecordsAreReadAndWrittenWithoutThrowing)
{
    // Bytes that are no JSON give no record.
    EXPECT_EQ (impl->createProgram (block ("{\"name\":"), CorvexSharelaneImpl::entityType), nullptr);
    // Valid JSON, but not an object. The next input is an object followed by a comment, which is
    // refused as well.
    EXPECT_EQ (impl->createProgram (block ("[1,2]"), CorvexSharelaneImpl::entityType), nullptr);
    EXPECT_EQ (impl->createProgram (block ("{} // note"), CorvexSharelaneImpl::entityType), nullptr);

    // In a raw literal the escape reaches the JSON parser unchanged, which decodes it to the two
    // UTF-8 bytes c3 a9 expected below.
    auto lead = impl->createProgram (block (R"({ "name" : "Lead \u00e9", "b" : [ 1, 2 ] })"), "full_signal_chain");
    ASSERT_NE (lead, nullptr);
    EXPECT_EQ (impl->getProgramName (*lead), "Lead \xc3\xa9");
    EXPECT_EQ (impl->getEntityType (*lead), "full_signal_chain");
    const auto bytes = impl->serializeProgram (*lead);
    ASSERT_TRUE (bytes.has_value());
    // The output is compact and its keys are sorted, so "b" comes before "name" although it was
    // read after it. The user members are the empty ones stamped on creation, and the accent is
    // written as UTF-8, not as an escape.
    EXPECT_EQ (
        bytes->toString().toStdString(), "{\"b\":[1,2],\"name\":\"Lead \xc3\xa9\",\"userId\":\"\",\"userName\":\"\"}");

    // A name of another type falls back; invalid UTF-8 gives no file.
    auto odd = impl->createProgram (block (R"({"name":5})"), "full_signal_chain");
    EXPECT_EQ (impl->getProgramName (*odd), "Untitled");
    // Put into the document directly, because the parser would refuse such bytes. Writing them is
    // what fails, and the caller gets an empty optional instead of an exception.
    static_cast<LumivexProgram&> (*odd).data["bad"] = std::string ("\xff\xfe");
    EXPECT_FALSE (impl->serializeProgram (*odd).has_value());
}

TEST_F (SharelaneImpl, ImportIntoANewBankWritesItsFileAndLeavesTheCurrentBank)
{
    auto& banks = app->getProgramBankAggregator();
    // Taken before the import, to show that a new bank is added without being switched to.
    const auto currentName = banks.getCurrentBank().getName();
    const int numBanks = banks.getNumBanks();

    ASSERT_TRUE (impl->importPresetIntoBank (*record ("Crunch", 0.25f), "Shared", "Crunch", "full_signal_chain"));
    ASSERT_TRUE (banks.containsBank (String ("Shared")));
    EXPECT_EQ (banks.getNumBanks(), numBanks + 1);
    EXPECT_EQ (banks.getCurrentBank().getName(), currentName);
    auto& shared = banks.getBank (banks.getBankIndex (String ("Shared")));
    EXPECT_EQ (shared.getNumPrograms(), 1);
    EXPECT_NEAR (shared.getProgram (0).getParameterValue (0), 0.25f, 1e-6f);

    ASSERT_TRUE (std::filesystem::exists (bankFile ("Shared")));
    const auto text = readBytes (bankFile ("Shared"));
    EXPECT_NE (text.find ("Crunch"), std::string::npos);
    // The user members belong to the service's record and must not reach the bank file.
    EXPECT_EQ (text.find ("userId"), std::string::npos);

    // Into the existing bank: added, made current, the file rewritten.
    ASSERT_TRUE (impl->importPresetIntoBank (*record ("Lead", 0.75f), "shared", "Lead", "full_signal_chain"));
    // "shared" found the bank "Shared": bank names match without regard to case, so the program
    // joined it as its second.
    EXPECT_EQ (shared.getNumPrograms(), 2);
    EXPECT_EQ (shared.getCurrentProgram().getName(), String ("Lead"));
    EXPECT_NE (readBytes (bankFile ("Shared")).find ("Lead"), std::string::npos);

    // The same name in another case is refused and the file keeps its bytes.
    const auto before = readBytes (bankFile ("Shared"));
    const auto refused = impl->importPresetIntoBank (*record ("LEAD", 0.1f), "Shared", "LEAD", "full_signal_chain");
    // The message quotes the name as asked for, "LEAD", not the stored "Lead". The check below
    // gives the same refusal without trying an import.
    EXPECT_EQ (refused.getErrorMessage(),
        "A Preset named 'LEAD' already exists in the destination Bank.\nPlease select another Bank and try again.");
    EXPECT_EQ (impl->checkPresetNameInBank ("Shared", "lead", "full_signal_chain").getErrorMessage(),
        "A Preset named 'lead' already exists in the destination Bank.\nPlease select another Bank and try again.");
    EXPECT_TRUE (impl->checkPresetNameInBank ("Elsewhere", "Lead", "full_signal_chain").wasOk());
    EXPECT_EQ (readBytes (bankFile ("Shared")), before);
    EXPECT_EQ (shared.getNumPrograms(), 2);

    EXPECT_TRUE (impl->getWritableBankNames ({}).contains ("Shared"));
}

TEST_F (SharelaneImpl, ImportRefusesUnusableNamesAndFiles)
{
    // The start of the message expected in the last check, where writing the file fails.
    const auto saveFailure = juce::String ("Error saving the Preset.\nPlease check your user permissions for the Bank "
                                           "folder:\n\n")
        + juce::String (AppEnvironment::getBanksFolder().string());
    auto& banks = app->getProgramBankAggregator();
    const int numBanks = banks.getNumBanks();

    // A bank's name becomes its file name, so empty text, the parent folder, both kinds of path
    // separator and a control character are refused.
    for (const char* name : { "", "..", "a/b", "..\\up", "tab\there" })
        EXPECT_TRUE (
            impl->importPresetIntoBank (*record ("Crunch", 0.2f), name, "Crunch", "full_signal_chain").failed())
            << name;

    // A file of the new bank's name that holds no loaded bank is neither
    // appended to nor replaced, and the refusal names it and says why.
    std::filesystem::create_directories (AppEnvironment::getBanksFolder());
    // Another instance's bank of that name, made since this one loaded its banks.
    auto& current = banks.getCurrentBank();
    // This bank is only built and written to text, never added to the loaded banks, so its file is
    // valid yet unknown to the application.
    const Ferrox::ProgramBank other (String ("Taken"), current.getCurrentProgram(), current.getApplicationDescriptor());
    Ferrox::Variant otherJson (Ferrox::Variant::Type::Object);
    other.writeToVariant (otherJson);
    struct Case
    {
        std::string bytes;
        const char* which;
    };
    // Three reasons a file can stand in the way: it can't be parsed, it is empty, or it holds a
    // valid bank that isn't loaded.
    const Case cases[] = {
        { "not a bank", "cannot be read (Not a valid JSON root.)" },
        { "", "is empty" },
        { Ferrox::JSON::toString (otherJson).toStdString(), "holds the bank 'Taken'" },
    };
    for (const Case& c : cases)
    {
        // The temporary stream is closed at the end of the statement, so the bytes are on file
        // before the import looks. Truncating removes the previous case's content.
        std::ofstream (bankFile ("Taken"), std::ios::binary | std::ios::trunc) << c.bytes;
        // The import asks for "taken" while the file is "Taken.bank"; they clash despite the case.
        // The message quotes the name asked for and the path of the file found.
        EXPECT_EQ (impl->importPresetIntoBank (*record ("Crunch", 0.2f), "taken", "Crunch", "full_signal_chain")
                       .getErrorMessage(),
            juce::String ("A Bank named 'taken' already exists, please remove it and try again or choose another "
                          "name.\n\nThe name is taken by the file \"")
                + juce::String (bankFile ("Taken").string()) + "\", which " + c.which + ".")
            << c.which;
        EXPECT_EQ (readBytes (bankFile ("Taken")), c.bytes);
        EXPECT_EQ (banks.getNumBanks(), numBanks);
    }

    // An existing bank whose file can't be read keeps the file and its
    // programs; the refusal names the file and says why.
    ASSERT_TRUE (impl->importPresetIntoBank (*record ("Crunch", 0.2f), "Shared", "Crunch", "full_signal_chain"));
    // Breaks only the file; the bank with "Crunch" stays loaded in memory.
    std::ofstream (bankFile ("Shared"), std::ios::binary | std::ios::trunc) << "{ broken";
    EXPECT_EQ (
        impl->importPresetIntoBank (*record ("Lead", 0.2f), "Shared", "Lead", "full_signal_chain").getErrorMessage(),
        juce::String ("Error saving the Preset.\nThe bank file cannot be read and was left unchanged:\n\n")
            + juce::String (bankFile ("Shared").string()) + "\n\nReason: Expected object member declaration.");
    EXPECT_EQ (readBytes (bankFile ("Shared")), "{ broken");
    // Still just "Crunch": a refused import must not leave "Lead" in memory when the file doesn't
    // hold it.
    EXPECT_EQ (banks.getBank (banks.getBankIndex (String ("Shared"))).getNumPrograms(), 1);

    // A bank file that can't be written says why.
    ScopedFileSizeLimit limit (100);
    // The size limit lasts until the end of the scope, so this check comes last. The reason at the
    // end is the system's own text for a write past the limit.
    EXPECT_EQ (
        impl->importPresetIntoBank (*record ("Lead", 0.2f), "Fresh", "Lead", "full_signal_chain").getErrorMessage(),
        saveFailure + "\n\nReason: File too large");
    // The failed write must not leave a bank in memory that has no file.
    EXPECT_FALSE (banks.containsBank (String ("Fresh")));
}

TEST_F (SharelaneImpl, LoadPresetMakesItCurrentWithoutStoringIt)
{
    auto& banks = app->getProgramBankAggregator();
    const int numPrograms = banks.getCurrentBank().getNumPrograms();

    ASSERT_TRUE (impl->loadPreset (*record ("Crunch", 0.625f)));
    // Delivers pending messages, so the checks see the state after anything the load has posted.
    pumpMessages();
    EXPECT_NEAR (banks.getCurrentBank().getCurrentProgram().getParameterValue (0), 0.625f, 1e-6f);
    // Loading replaces the current program's content and appends nothing, so the count stays the
    // same.
    EXPECT_EQ (banks.getCurrentBank().getNumPrograms(), numPrograms);

    // A record the in-house reader refuses changes nothing.
    auto bad = impl->createProgram (block (R"({"name":"x"})"), "full_signal_chain");
    // Set directly because the parser would not let the invalid byte in.
    static_cast<LumivexProgram&> (*bad).data["bad"] = std::string ("\xff");
    EXPECT_EQ (impl->loadPreset (*bad).getErrorMessage(), "Failed to parse Preset: invalid format");
    // Still 0.625 from the first load, so the refusal came before the current program was touched.
    EXPECT_NEAR (banks.getCurrentBank().getCurrentProgram().getParameterValue (0), 0.625f, 1e-6f);
}
