#include "online/services/account/AccountScreens.h"

#include "tests/online/services/AccountTestSupport.h"
#include "tests/support/ui/GuiTestSupport.h"

namespace
{
using namespace FerroxTest;

const auto* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxGuiTest::Environment (FerroxGuiTest::Skin::none));

template <typename Type> Type& child (juce::Component& root, const juce::String& name)
{
    std::function<juce::Component*(juce::Component&)> search = [&] (juce::Component& c) -> juce::Component*
    {
        for (auto* k : c.getChildren())
        {
            if (k->getName() == name && dynamic_cast<Type*> (k) != nullptr)
                return k;
            if (auto* found = search (*k))
                return found;
        }
        return nullptr;
    };
    auto* found = dynamic_cast<Type*> (search (root));
    if (found == nullptr)
        throw std::runtime_error ("no child " + name.toStdString());
    return *found;
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!condition() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return condition();
}

juce::AlertWindow* findAlert()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            return alert;
    return nullptr;
}

/** The alert's title and text ("Error. <text>"); closes it. */
juce::String takeAlert()
{
    pumpUntil ([] { return findAlert() != nullptr; }, 3000);
    auto* alert = findAlert();
    if (alert == nullptr)
        return {};
    const auto description = alert->getDescription();
    bool hasClose = false;
    for (auto* c : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (c))
            hasClose = hasClose || button->getButtonText() == "Close";
    alert->triggerButtonClick ("Close");
    pumpUntil ([] { return findAlert() == nullptr; }, 3000);
    return hasClose ? description : "(no Close button) " + description;
}

struct Messages : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { received.add (message); }
    juce::StringArray received;
};

class Screens : public ::testing::Test
{
protected:
    Screens()
    {
        auto fake = std::make_unique<FakeAccountService>();
        service = fake.get();
        account = std::make_unique<AccountManager> (folder.getChildFile (".account"), std::move (fake));
    }

    TemporaryFolder temp;
    juce::File folder = toJuceFile (temp.getPath());
    FakeAccountService* service = nullptr;
    std::unique_ptr<AccountManager> account;
    Messages messages;
};

TEST (LoginEmail, AcceptsOnlyTheWholeAddressForm)
{
    struct Case
    {
        const char* email;
        bool valid;
    };
    for (const auto& c : std::vector<Case> { { "al@example.com", true }, { "Al.B-c_d@Mail.Example.co", true },
             { "a@b.c.d", true }, { "", false }, { "al+x@example.com", false }, { "al@example", false },
             { "al@example.", false }, { "al@ex@ample.com", false }, { " al@example.com", false },
             { "al@example.com ", false }, { "al@.com", false }, { "al@exa mple.com", false } })
        EXPECT_EQ (LoginComponent::isValidEmail (c.email), c.valid) << c.email;
}

TEST_F (Screens, LoginChecksTheFieldsSendsTheAddressInLowerCaseAndReportsTheOutcome)
{
    LoginComponent screen (*account);
    screen.addActionListener (&messages);
    screen.setVisible (true);
    auto& email = child<juce::TextEditor> (screen, "textEditorEmail");
    auto& password = child<juce::TextEditor> (screen, "textEditorPassword");
    auto& login = child<juce::TextButton> (screen, "buttonLogin");
    EXPECT_EQ (screen.getWidth(), 480);
    EXPECT_EQ (login.getButtonText(), "Log In");
    EXPECT_EQ (password.getPasswordCharacter(), (juce::juce_wchar) 0x2022);

    // Empty fields: both outlined red, nothing sent.
    login.triggerClick();
    pumpUntil ([] { return false; }, 300);
    EXPECT_EQ (service->authentications, 0);
    EXPECT_EQ (email.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffff0000));
    EXPECT_EQ (password.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffff0000));

    struct Case
    {
        bool verified;
        const char* message;
    };
    for (const auto& c : { Case { true, "LoginSucceeded" }, Case { false, "LoginRequiresVerification" } })
    {
        messages.received.clear();
        screen.setVisible (false);
        screen.setVisible (true);
        service->next.verified = c.verified;
        service->next.verificationId = c.verified ? "" : "v1";
        email.setText ("Al@Example.COM", false);
        password.setText (" ", false);
        // Return in a field signs in as "Log In" does.
        email.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (pumpUntil ([&] { return screen.isBusy() || !messages.received.isEmpty(); }));
        EXPECT_FALSE (login.isEnabled());
        EXPECT_NE (email.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffff0000));

        // Showing the screen again during the request keeps the inputs off.
        screen.setVisible (false);
        screen.setVisible (true);
        EXPECT_FALSE (email.isEnabled());

        ASSERT_TRUE (pumpUntil ([&] { return messages.received.size() == 1; })) << c.message;
        EXPECT_EQ (messages.received[0], c.message);
        EXPECT_EQ (service->lastRequest.email, "al@example.com");
        EXPECT_EQ (service->lastRequest.password, " ");
        EXPECT_FALSE (service->lastRequest.remember);
        EXPECT_FALSE (login.isEnabled());
        EXPECT_FALSE (email.isEnabled());
    }

    // Shown again: the stored credentials, the inputs on.
    screen.setVisible (false);
    screen.setVisible (true);
    EXPECT_TRUE (login.isEnabled());
    EXPECT_EQ (email.getText(), "al@example.com");
    EXPECT_EQ (password.getText(), " ");
    screen.removeActionListener (&messages);
}

TEST_F (Screens, AFailedLoginShowsTheErrorAndGivesTheInputsBack)
{
    LoginComponent screen (*account);
    screen.addActionListener (&messages);
    auto window = std::make_unique<juce::DocumentWindow> ("t", juce::Colours::black, 0);
    window->setContentNonOwned (&screen, true);
    window->setVisible (true);

    auto& email = child<juce::TextEditor> (screen, "textEditorEmail");
    auto& password = child<juce::TextEditor> (screen, "textEditorPassword");
    auto& login = child<juce::TextButton> (screen, "buttonLogin");
    for (const auto& failure : { juce::Result::fail ("Could not connect"), juce::Result::ok() })
    {
        service->failure = failure;
        service->next.error = failure.wasOk() ? "invalid" : "";
        service->next.errorMessage = "Wrong e-mail or password";
        email.setText ("al@example.com", false);
        password.setText ("secret", false);
        login.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return findAlert() != nullptr; }));
        EXPECT_EQ (takeAlert(),
            "Error. " + (failure.wasOk() ? juce::String ("Wrong e-mail or password") : failure.getErrorMessage()));
        EXPECT_TRUE (login.isEnabled());
        EXPECT_TRUE (email.isEnabled());
        EXPECT_EQ (password.getText(), "secret");
        EXPECT_FALSE (screen.isBusy());
    }
    EXPECT_TRUE (messages.received.isEmpty());
    window->clearContentComponent();
    screen.removeActionListener (&messages);
}

TEST_F (Screens, TheLinksOpenTheirPagesOnly)
{
    std::vector<juce::String> opened;
    AccountScreens::setPageOpener ([&] (const juce::URL& url) { opened.push_back (url.toString (true)); });
    LoginComponent screen (*account);
    child<juce::HyperlinkButton> (screen, "Forgot your password?").triggerClick();
    child<juce::HyperlinkButton> (screen, "Create account").triggerClick();
    pumpUntil ([&] { return opened.size() == 2; });
    AccountScreens::setPageOpener (nullptr);
    ASSERT_EQ (opened.size(), 2u);
    EXPECT_TRUE (opened[0].endsWith ("/account/login?return_url=%2Faccount#recover")) << opened[0];
    EXPECT_TRUE (opened[1].endsWith ("/account/register")) << opened[1];
    EXPECT_EQ (service->authentications, 0);
}

TEST_F (Screens, VerificationChecksTheCodeLengthAndSubmitsItTrimmed)
{
    ASSERT_TRUE (account->setCredentials ({ "al@example.com", "pw", false, "access" }).wasOk());
    service->next = { {}, {}, "access", false, "v1" };
    service->nextVerification = { {}, {}, true, false };

    AccountVerificationComponent screen (*account);
    screen.addActionListener (&messages);
    screen.setVisible (true);
    auto& code = child<juce::TextEditor> (screen, "textEditorVerificationCode");
    auto& verify = child<juce::TextButton> (screen, "buttonVerify");

    for (const auto* rejected : { "", "12345", "1234567" })
    {
        code.setText (juce::String::fromUTF8 (rejected), false);
        verify.triggerClick();
        pumpUntil ([] { return false; }, 100);
        EXPECT_EQ (code.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffff0000)) << rejected;
    }
    EXPECT_EQ (service->authentications, 0);

    struct Case
    {
        const char* typed;
        const char* sent;
    };
    for (const auto& c : { Case { "abcdef", "abcdef" }, Case { " 12345", "12345" },
             Case { "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xc3\xa9\xc3\xa8",
                 "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xc3\xa9\xc3\xa8" } })
    {
        messages.received.clear();
        screen.setVisible (false);
        screen.setVisible (true);
        code.setText (juce::String::fromUTF8 (c.typed), false);
        verify.triggerClick();
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                return messages.received.contains ("VerificationSucceeded")
                    && messages.received.contains (AccountVerificationComponent::busyEndedMessage);
            }));
        EXPECT_EQ (messages.received[0], AccountVerificationComponent::busyStartedMessage);
        EXPECT_EQ (code.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffffffff));
        EXPECT_EQ (service->lastVerification.code, juce::String::fromUTF8 (c.sent));
        EXPECT_EQ (service->lastVerification.verificationId, "v1");
        EXPECT_FALSE (verify.isEnabled());
        EXPECT_FALSE (code.isEnabled());
    }
    screen.removeActionListener (&messages);
}

TEST_F (Screens, AFailedVerificationShowsTheErrorAndTellsWhenTheSessionEnded)
{
    AccountVerificationComponent screen (*account);
    screen.addActionListener (&messages);
    auto window = std::make_unique<juce::DocumentWindow> ("t", juce::Colours::black, 0);
    window->setContentNonOwned (&screen, true);
    window->setVisible (true);
    auto& code = child<juce::TextEditor> (screen, "textEditorVerificationCode");
    auto& verify = child<juce::TextButton> (screen, "buttonVerify");

    // No stored credentials: their text, the submission notwithstanding.
    code.setText ("123456", false);
    verify.triggerClick();
    EXPECT_EQ (takeAlert(), "Error. Current credentials not valid");
    ASSERT_TRUE (pumpUntil ([&] { return verify.isEnabled(); }));

    ASSERT_TRUE (account->setCredentials ({ "al@example.com", "pw", false, "access" }).wasOk());
    service->next = { {}, {}, "access", false, "v1" };
    struct Case
    {
        bool pending;
        bool expires;
    };
    for (const auto& c : { Case { true, false }, Case { false, true } })
    {
        messages.received.clear();
        service->nextVerification = { "wrong_code", "The code is not right", false, c.pending };
        code.setText ("654321", false);
        verify.triggerClick();
        EXPECT_EQ (takeAlert(), "Error. The code is not right");
        ASSERT_TRUE (
            pumpUntil ([&] { return messages.received.contains (AccountVerificationComponent::busyEndedMessage); }));
        pumpUntil ([&] { return verify.isEnabled(); });
        EXPECT_TRUE (verify.isEnabled());
        EXPECT_TRUE (code.isEnabled());
        EXPECT_EQ (code.getText(), "654321");
        EXPECT_EQ (messages.received.contains ("VerificationSessionExpired"), c.expires);
    }
    window->clearContentComponent();
    screen.removeActionListener (&messages);
}

TEST_F (Screens, TheWindowSignsInThroughTheVerificationAndCloses)
{
    service->next = { {}, {}, "access", false, "v1" };
    service->nextVerification = { {}, {}, true, false };
    int signedIn = 0;
    AccountWindow window (*account);
    window.onSignedIn = [&] { ++signedIn; };
    window.setVisible (true);

    child<juce::TextEditor> (window, "textEditorEmail").setText ("al@example.com", false);
    child<juce::TextEditor> (window, "textEditorPassword").setText ("pw", false);
    child<juce::TextButton> (window, "buttonLogin").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowingVerification(); }));

    child<juce::TextEditor> (window, "textEditorVerificationCode").setText ("123456", false);
    child<juce::TextButton> (window, "buttonVerify").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return signedIn == 1; }));
    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (account->getCredentials().verified);
}

TEST_F (Screens, DestroyingAScreenDuringARequestWaitsAndNothingFollows)
{
    service->next.verified = true;
    {
        LoginComponent screen (*account);
        screen.addActionListener (&messages);
        child<juce::TextEditor> (screen, "textEditorEmail").setText ("al@example.com", false);
        child<juce::TextEditor> (screen, "textEditorPassword").setText ("pw", false);
        child<juce::TextButton> (screen, "buttonLogin").triggerClick();
        pumpUntil ([&] { return screen.isBusy(); });
    }
    EXPECT_EQ (service->authentications, 1);
    pumpUntil ([] { return false; }, 200);
    EXPECT_TRUE (messages.received.isEmpty());
    EXPECT_EQ (findAlert(), nullptr);
}

} // namespace
