// The sign-in gate and the program upload, driven through their alerts
// against the test server.
#include "online/services/account/AccountManager.h"
#include "online/services/account/AccountServiceClient.h"
#include "online/services/client/SharelaneSession.h"
#include "online/sharing/CorvexSharelane.h"
#include "online/sharing/LumivexProgram.h"
#include "tests/framework/juce_ext/TestApplication.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestServer.h"
#include "tests/support/ui/GuiTestSupport.h"
#include "ui/controls/MyThreadWithProgressWindowSelfDestruct.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"

#include <gtest/gtest.h>

using FerroxGuiTest::runMessageLoop;
using FerroxTest::TestServer;

namespace
{
const auto* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxGuiTest::Environment (FerroxGuiTest::Skin::frameCoded));

const char* const email = "player@example.com";
const char* const password = "guitar-password";

struct TestProcessor : CorvexSharingProcessor
{
    explicit TestProcessor (Ferrox::juce_ext::AudioApplication& a) : application (a) { }
    Ferrox::juce_ext::AudioApplication& getSharingApplication() noexcept override { return application; }
    void loadProgram (const Ferrox::Program&) override { }
    int getAmplifierModel() const noexcept override { return -1; }
    Ferrox::juce_ext::AudioApplication& application;
};

/** The product's side with the test server's address and the test's account. */
struct TestImpl : CorvexSharelaneImpl
{
    TestImpl (CorvexSharingProcessor& p, std::string address, AccountManager& a)
        : CorvexSharelaneImpl (p), baseAddress (std::move (address)), account (a)
    {
    }
    SharelaneClient::Settings getClientSettings() override
    {
        auto settings = CorvexSharelaneImpl::getClientSettings();
        return SharelaneClient::Settings ("mirelle_oskel_varden", juce::String (baseAddress), settings.productName,
            "1.2.2", "1.2.2", juce::File (settings.sessionFilePath), juce::File (settings.databaseFilePath),
            juce::File (settings.imageCacheFolderPath));
    }
    AccountManager* getAccountManager() override { return &account; }
    std::string baseAddress;
    AccountManager& account;
};

struct Messages : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { received.add (message); }
    juce::StringArray received;
};

juce::AlertWindow* modalAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

/** Waits (delivering messages) until an alert other than a progress window
    is up; its title and message, or "" after the time-out. */
juce::String waitForAlert (int timeoutMs = 15000)
{
    for (int waited = 0; waited < timeoutMs; waited += 10)
    {
        if (auto* alert = modalAlert(); alert != nullptr && alert->getNumButtons() > 0)
            return alert->getDescription();
        runMessageLoop (10);
    }
    return {};
}

void press (const juce::String& buttonText)
{
    auto* alert = modalAlert();
    ASSERT_NE (alert, nullptr);
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == buttonText)
        {
            button->triggerClick();
            runMessageLoop (50);
            return;
        }
    FAIL() << "no button " << buttonText;
}

void waitUntilNoWorkers()
{
    for (int waited = 0; waited < 15000 && MyThreadWithProgressWindowSelfDestruct::getNumLiveWorkers() > 0;
         waited += 10)
        runMessageLoop (10);
}

class SharingFlow : public ::testing::Test
{
protected:
    SharingFlow()
    {
        server.addAccount (email, password);
        server.addSharingUser (email, "player");
        // The background services, which sign in on their own when the
        // account changes, stay signed out: only the gate signs in here.
        server.script ("", "/v1/login_v2", { 401, "{}" });
        interactiveSession.clear();
        editor.setSize (600, 400);
        editor.addAndMakeVisible (caller);
        caller.setBounds (10, 10, 50, 20);
        makeManager();
    }
    ~SharingFlow() override
    {
        waitUntilNoWorkers();
        while (auto* alert = modalAlert())
        {
            alert->exitModalState (0);
            runMessageLoop (20);
        }
        manager.reset();
        interactiveSession.clear();
        runMessageLoop (20);
    }

    void makeManager()
    {
        manager = std::make_unique<SharelaneManager> (
            std::make_unique<TestImpl> (processor, server.getBaseAddress(), account));
        manager->addActionListener (&messages);
    }

    void signInAccount()
    {
        AccountCredentials credentials;
        credentials.email = email;
        credentials.password = password;
        credentials.verified = true;
        ASSERT_TRUE (account.setCredentials (credentials));
    }

    std::shared_ptr<SharelanePluginInterface::ProgramInterface> preset (const std::string& name)
    {
        const std::string text = R"({"Name":")" + name + R"(","Parameters":{"Gain":0.5},"name":")" + name + "\"}";
        return manager->getPlugin().createProgram (juce::MemoryBlock (text.data(), text.size()), "full_signal_chain");
    }

    TestServer server;
    FerroxTest::TemporaryFolder folder;
    AccountManager account { juce::File (juce::String (folder.getPath().string())).getChildFile (".account"),
        std::make_unique<HttpAccountServiceClient> (juce::String (server.getAccountServiceAddress())) };
    Ferrox::AudioApplicationDescriptor descriptor;
    FerroxTest::TestApplication application { &descriptor };
    TestProcessor processor { application };
    CorvexAudioApplicationEditor editor { application };
    FerroxGuiTest::DesktopWindow window { editor, 600, 400 };
    juce::Component caller;
    Messages messages;
    std::unique_ptr<SharelaneManager> manager;
};
} // namespace

TEST_F (SharingFlow, TheGateAsksForAnAccountFirst)
{
    bool ran = false;
    manager->ensureUserIsLogged (
        caller, [&] { ran = true; }, true);
    EXPECT_EQ (waitForAlert(), "Error. Please log-in through the account section first.");
    EXPECT_FALSE (ran);
    EXPECT_EQ (server.countRequests ("/v1/login"), 0u);
}

TEST_F (SharingFlow, TheGateSignsInOnceAndThenPassesAtOnce)
{
    signInAccount();
    int ran = 0;
    manager->ensureUserIsLogged (
        caller, [&] { ++ran; }, true);
    EXPECT_EQ (ran, 0) << "the sign-in runs on a worker";
    for (int waited = 0; waited < 15000 && ran == 0; waited += 10)
        runMessageLoop (10);
    EXPECT_EQ (ran, 1);
    EXPECT_TRUE (interactiveSession.isUsable());
    EXPECT_EQ (interactiveSession.getEmail(), email);
    EXPECT_EQ (server.countRequests ("/v1/login", "POST") + server.countRequests ("/v1/login", "GET"), 1u);

    manager->ensureUserIsLogged (
        caller, [&] { ++ran; }, true);
    EXPECT_EQ (ran, 2) << "a valid session passes at once";
    manager->ensureUserIsLogged (caller, {}, true);
    EXPECT_EQ (server.countRequests ("/v1/login", "POST") + server.countRequests ("/v1/login", "GET"), 1u);
}

TEST_F (SharingFlow, TheGateReportsEachFailure)
{
    signInAccount();
    struct Case
    {
        const char* name;
        TestServer::Answer answer;
        const char* expected;
    };
    TestServer::Answer noSubject { 201, R"({"username":"player"})" };
    noSubject.headers = { { "authorization", "Bearer " + TestServer::makeToken ("", 0).substr (0, 10) } };
    const Case cases[] = {
        { "401", { 401, "{}" }, "Error. Login failed" },
        { "500", { 500, "{}" }, "Error. Unexpected error occurred." },
        { "token without its claims", noSubject, "Error. Couldn't parse authorization header." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.script ("", "/v1/login", c.answer);
        bool ran = false;
        manager->ensureUserIsLogged (
            caller, [&] { ran = true; }, true);
        EXPECT_EQ (waitForAlert(), c.expected);
        press ("OK");
        waitUntilNoWorkers();
        EXPECT_FALSE (ran);
        EXPECT_FALSE (interactiveSession.isUsable());
    }

    // No user of the sharing service: no alert, no continuation.
    interactiveSession.clear();
    server.script ("", "/v1/login", { 404, "{}" });
    bool ran = false;
    manager->ensureUserIsLogged (
        caller, [&] { ran = true; }, true);
    waitUntilNoWorkers();
    runMessageLoop (100);
    EXPECT_EQ (modalAlert(), nullptr);
    EXPECT_FALSE (ran);
}

TEST_F (SharingFlow, UploadThenOverwriteOnConflict)
{
    signInAccount();
    auto crunch = preset ("Crunch");
    manager->uploadProgramToSharelane (crunch, caller, false, std::nullopt);
    EXPECT_EQ (waitForAlert(), "Success. Preset uploaded successfully.");
    press ("OK");
    waitUntilNoWorkers();
    runMessageLoop (50);
    EXPECT_TRUE (messages.received.contains (SharelaneManager::listNeedsUpdateMessage));

    const auto posts = server.getRequests ("/v1/presets", "POST");
    ASSERT_EQ (posts.size(), 1u);
    const auto* file = posts[0].part ("preset_file");
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (file->fileName, "Crunch.ph");
    EXPECT_EQ (posts[0].part ("hidden")->content, "false");
    EXPECT_EQ (posts[0].part ("impersonate_user_id"), nullptr);
    // The file carries the signed-in user, never a secret.
    const auto userId = interactiveSession.getUserId().toStdString();
    EXPECT_FALSE (userId.empty());
    EXPECT_NE (file->content.find (userId), std::string::npos);
    for (const auto& secret :
        { std::string (password), std::string (email), interactiveSession.getToken().toStdString() })
        EXPECT_EQ (file->content.find (secret), std::string::npos);

    // The same name again: the service's conflict, then the overwrite.
    messages.received.clear();
    manager->uploadProgramToSharelane (preset ("Crunch"), caller, true, std::nullopt);
    const auto question = waitForAlert();
    EXPECT_TRUE (question.startsWith ("Warning. ")) << question;
    EXPECT_TRUE (question.contains ("already exists for your user")) << question;
    press ("Overwrite");
    EXPECT_EQ (waitForAlert(), "Success. Preset overwritten successfully.");
    press ("OK");
    waitUntilNoWorkers();
    runMessageLoop (50);
    EXPECT_EQ (server.countRequests ("/v1/presets", "PUT"), 1u);
    EXPECT_TRUE (messages.received.contains (SharelaneManager::listNeedsUpdateMessage));

    // Declining leaves the service alone.
    manager->uploadProgramToSharelane (preset ("Crunch"), caller, true, std::nullopt);
    EXPECT_TRUE (waitForAlert().contains ("already exists for your user"));
    press ("Cancel");
    waitUntilNoWorkers();
    EXPECT_EQ (server.countRequests ("/v1/presets", "PUT"), 1u);
}

TEST_F (SharingFlow, UploadChecksTheOwnerAndReportsServiceFailures)
{
    signInAccount();
    manager->ensureUserIsLogged (caller, {}, true);
    waitUntilNoWorkers();
    ASSERT_TRUE (interactiveSession.isUsable());

    // A preset of another user is refused unless the caller acts for that user.
    auto foreign = preset ("Lead");
    foreign->setUserId ("someone-else", false);
    manager->uploadProgramToSharelane (foreign, caller, false, std::nullopt);
    EXPECT_EQ (waitForAlert(), "Error. Cannot upload Preset - it was originally made by another user.");
    press ("OK");
    manager->uploadProgramToSharelane (foreign, caller, false, std::string ("someone-else"));
    EXPECT_EQ (waitForAlert(), "Success. Preset uploaded successfully.");
    press ("OK");
    waitUntilNoWorkers();
    const auto posts = server.getRequests ("/v1/presets", "POST");
    ASSERT_EQ (posts.size(), 1u);
    EXPECT_EQ (posts[0].part ("impersonate_user_id")->content, "someone-else");

    struct Case
    {
        const char* name;
        TestServer::Answer answer;
    };
    TestServer::Answer malformed { 200, "{" };
    malformed.kind = TestServer::Answer::Kind::malformed;
    TestServer::Answer capitalised { 409, R"({"detail":"Already exists for your user"})" };
    for (const auto& c :
        { Case { "401", { 401, "{}" } }, Case { "500", { 500, "{}" } }, Case { "capitalised conflict", capitalised } })
    {
        SCOPED_TRACE (c.name);
        if (!interactiveSession.isUsable())
        {
            manager->ensureUserIsLogged (caller, {}, true);
            waitUntilNoWorkers();
        }
        server.script ("POST", "/v1/presets", c.answer, 1);
        manager->uploadProgramToSharelane (preset (c.name), caller, false, std::nullopt);
        const auto alert = waitForAlert();
        EXPECT_TRUE (alert.startsWith ("Error. ")) << alert;
        press ("OK");
        waitUntilNoWorkers();
    }
}

TEST_F (SharingFlow, AManagerDeletedMidUploadShowsNothing)
{
    signInAccount();
    manager->ensureUserIsLogged (caller, {}, true);
    waitUntilNoWorkers();
    ASSERT_TRUE (interactiveSession.isUsable());

    TestServer::Answer slow { 201, "{}" };
    slow.delayMs = 500;
    server.script ("POST", "/v1/presets", slow, 1);
    manager->uploadProgramToSharelane (preset ("Crunch"), caller, false, std::nullopt);
    runMessageLoop (50);
    ASSERT_EQ (MyThreadWithProgressWindowSelfDestruct::getNumLiveWorkers(), 1);
    manager.reset();
    waitUntilNoWorkers();
    runMessageLoop (200);
    EXPECT_EQ (modalAlert(), nullptr);
    EXPECT_EQ (server.countRequests ("/v1/presets", "POST"), 1u);
}
