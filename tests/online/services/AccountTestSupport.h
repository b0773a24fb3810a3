#pragma once

#include "online/services/account/AccountManager.h"
#include "online/services/account/AutoLoginManager.h"
#include "tests/online/services/OnlineTestSupport.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <juce_events/juce_events.h>
#include <sys/stat.h>
#include <thread>

namespace FerroxTest
{

/** The online environment with JUCE's message thread on the test thread:
    requests then run on workers (onWorker), as they must. */
class AccountEnvironment : public OnlineEnvironment
{
public:
    void SetUp() override
    {
        OnlineEnvironment::SetUp();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        juce.reset();
        OnlineEnvironment::TearDown();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

inline juce::File toJuceFile (const std::filesystem::path& path)
{
    return juce::File (juce::String::fromUTF8 (path.c_str()));
}

/** The private folder of the test program (the default secret's). */
inline juce::File privateFolder()
{
    return getPrivateProductFolder();
}

inline int modeOf (const juce::File& file)
{
    struct stat status
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 ? (int) (status.st_mode & 07777) : -1;
}

/** An account service that answers from a script and counts its calls. */
class FakeAccountService : public AccountServiceClient
{
public:
    bool isConfigured() const override { return configured; }

    juce::Result authenticate (const AuthenticateRequest& request, AuthenticateResponse& response) override
    {
        ++authentications;
        lastRequest = request;
        std::this_thread::sleep_for (authenticationTime);
        if (!failure.wasOk())
            return failure;
        response = next;
        return juce::Result::ok();
    }

    juce::Result submitVerificationCode (const VerifyRequest& request, VerifyResponse& response) override
    {
        ++verifications;
        lastVerification = request;
        response = nextVerification;
        return juce::Result::ok();
    }

    bool configured = true;
    std::atomic<int> authentications { 0 };
    int verifications = 0;
    std::chrono::milliseconds authenticationTime { 0 };
    AuthenticateRequest lastRequest;
    VerifyRequest lastVerification;
    juce::Result failure = juce::Result::ok();
    AuthenticateResponse next { {}, {}, "access", true, {} };
    VerifyResponse nextVerification;
};

/** Records the account's events. */
struct EventLog : AccountNotifier::Listener
{
    void accountEvent (AccountNotifier&, const AccountEvent& event) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        codes.push_back (event.code);
    }
    std::vector<std::int32_t> get()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return codes;
    }
    std::mutex lock;
    std::vector<std::int32_t> codes;
};

/** The plug-in side as the online services see it, with the test's files
    and the test server's addresses. */
class TestPlugin : public SharelanePluginInterface
{
public:
    TestPlugin (std::string baseAddressToUse, juce::File folderToUse, AccountManager& accountToUse)
        : baseAddress (std::move (baseAddressToUse)), folder (std::move (folderToUse)), account (accountToUse)
    {
    }

    SharelaneClient::Settings getClientSettings() override { return makeTestSettings (baseAddress, folder, version); }
    AccountManager* getAccountManager() override { return &account; }
    std::vector<std::string> getFirstTextList() override { return {}; }
    std::vector<std::string> getSecondTextList() override { return {}; }

    // What only the sharing code asks.
    bool isAvailable() override { return true; }
    std::string getEntityType (const ProgramInterface&) override { return {}; }
    std::string getProgramName (const ProgramInterface&) override { return {}; }
    juce::DynamicObject* createEntityMetadata (const ProgramInterface&) override { return new juce::DynamicObject(); }
    std::optional<juce::MemoryBlock> serializeProgram (const ProgramInterface&) override { return {}; }
    juce::String validateProgramForUpload (const ProgramInterface&, const std::string&) override { return {}; }
    std::optional<std::string> getUploadWarning (const ProgramInterface&) override { return {}; }
    std::shared_ptr<ProgramInterface> prepareProgramForUpload (std::shared_ptr<ProgramInterface> p) override
    {
        return p;
    }
    std::shared_ptr<ProgramInterface> createProgram (const juce::MemoryBlock&, std::string) override { return {}; }
    juce::Result importPresetIntoBank (const ProgramInterface&, std::string, std::string, std::string) override
    {
        return juce::Result::fail ("none");
    }
    juce::Result checkPresetNameInBank (std::string, std::string, std::string) override { return juce::Result::ok(); }
    juce::StringArray getWritableBankNames (std::string) override { return {}; }
    std::string getEntityText (int, std::string) override { return {}; }
    std::vector<std::string> getTextList() override { return {}; }
    bool isSupportedEntityType (std::string) override { return false; }
    juce::Result loadPreset (const ProgramInterface&) override { return juce::Result::fail ("none"); }
    std::string getPresetText (const SharelanePreset&) override { return {}; }
    void* getNullHandle() override { return nullptr; }
    bool isOptionOneEnabled() override { return true; }
    bool isOptionTwoEnabled() override { return true; }

    std::string baseAddress;
    juce::File folder;
    AccountManager& account;
    juce::String version = "1.2.2";
};

/** Collects the action messages delivered on the message thread. */
struct ActionLog : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    /** Delivers what is pending. */
    juce::StringArray deliver()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        return messages;
    }
    juce::StringArray messages;
};

/** Every regular file below the folder, recursively. */
inline std::vector<std::filesystem::path> filesBelow (const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator (folder))
        if (entry.is_regular_file())
            files.push_back (entry.path());
    return files;
}

} // namespace FerroxTest
