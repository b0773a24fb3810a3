#pragma once

// What the sharing flow tests share: the product's side pointed at the test
// server, the editor window holding the calling component, and waiting for
// and answering the flows' alerts.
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

#include <functional>
#include <gtest/gtest.h>

namespace SharingFlowTest
{
using FerroxGuiTest::runMessageLoop;
using FerroxTest::TestServer;

inline const char* const email = "player@example.com";
inline const char* const password = "guitar-password";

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
        SharelaneClient::Settings ours ("mirelle_oskel_varden", juce::String (baseAddress), settings.productName,
            "1.2.2", "1.2.2", juce::File (settings.sessionFilePath), juce::File (settings.databaseFilePath),
            juce::File (settings.imageCacheFolderPath));
        ours.connectionTimeoutMs = timeoutMs;
        return ours;
    }
    AccountManager* getAccountManager() override { return &account; }
    juce::String validateProgramForUpload (const ProgramInterface& program, const std::string& userId) override
    {
        return vetoFor ? vetoFor (program) : CorvexSharelaneImpl::validateProgramForUpload (program, userId);
    }
    std::optional<std::string> getUploadWarning (const ProgramInterface& program) override
    {
        return warningFor ? warningFor (program) : CorvexSharelaneImpl::getUploadWarning (program);
    }

    std::string baseAddress;
    AccountManager& account;
    int timeoutMs = 10000;
    /** What a test makes the product's side say of a program. */
    std::function<juce::String (const ProgramInterface&)> vetoFor;
    std::function<std::optional<std::string> (const ProgramInterface&)> warningFor;
};

struct Messages : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { received.add (message); }
    juce::StringArray received;
};

inline juce::AlertWindow* modalAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

/** Waits (delivering messages) until an alert other than a progress window
    is up; its title and message, or "" after the time-out. */
inline juce::String waitForAlert (int timeoutMs = 15000)
{
    for (int waited = 0; waited < timeoutMs; waited += 10)
    {
        if (auto* alert = modalAlert(); alert != nullptr && alert->getNumButtons() > 0)
            return alert->getDescription();
        runMessageLoop (10);
    }
    return {};
}

inline void press (const juce::String& buttonText)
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

inline void waitUntilNoWorkers()
{
    for (int waited = 0; waited < 15000 && MyThreadWithProgressWindowSelfDestruct::getNumLiveWorkers() > 0;
         waited += 10)
        runMessageLoop (10);
}

/** Waits (delivering messages) for the modal "Upload Folder" dialog. */
inline juce::AlertWindow* waitForDialog (int timeoutMs = 15000)
{
    for (int waited = 0; waited < timeoutMs; waited += 10)
    {
        if (auto* alert = modalAlert(); alert != nullptr && alert->getName() == "Upload Folder")
            return alert;
        runMessageLoop (10);
    }
    return nullptr;
}

/** The dialog's description field. */
inline juce::TextEditor* descriptionOf (juce::AlertWindow& dialog)
{
    for (auto* child : dialog.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child);
            editor != nullptr && editor->getName() == "Description")
            return editor;
    return nullptr;
}

/** The test server's account with its sharing user; the background
    services, which sign in on their own when the account changes, stay
    signed out: only the gate signs in. */
inline void prepareService (TestServer& server)
{
    server.addAccount (email, password);
    server.addSharingUser (email, "player");
    server.script ("", "/v1/login_v2", { 401, "{}" });
    interactiveSession.clear();
}

/** Lets the workers end, closes the alerts left open, then deletes the manager. */
inline void endFlows (std::unique_ptr<SharelaneManager>& manager)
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

/** The account's stored credentials, as after signing in. */
inline bool storeCredentials (AccountManager& account)
{
    AccountCredentials credentials;
    credentials.email = email;
    credentials.password = password;
    credentials.verified = true;
    return account.setCredentials (credentials);
}

class SharingFlow : public ::testing::Test
{
protected:
    SharingFlow()
    {
        prepareService (server);
        editor.setSize (600, 400);
        editor.addAndMakeVisible (caller);
        caller.setBounds (10, 10, 50, 20);
        makeManager();
    }
    ~SharingFlow() override { endFlows (manager); }

    TestImpl& plugin() { return static_cast<TestImpl&> (manager->getPlugin()); }

    /** The manager, on the test server unless given another address. */
    void makeManager (const std::string& address = {}, int timeoutMs = 10000)
    {
        auto impl
            = std::make_unique<TestImpl> (processor, address.empty() ? server.getBaseAddress() : address, account);
        impl->timeoutMs = timeoutMs;
        manager = std::make_unique<SharelaneManager> (std::move (impl));
        manager->addActionListener (&messages);
    }

    void signInAccount() { ASSERT_TRUE (storeCredentials (account)); }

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
} // namespace SharingFlowTest
