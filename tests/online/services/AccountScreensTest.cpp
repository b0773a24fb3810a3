/*
 * Exercises the sign-in and verification screens at two depths. The Screens tests put a fake
 * service behind a real account manager, script its next answer, operate the controls and check
 * the messages, alerts and request fields that follow. The HostWindow tests use a test server over
 * HTTP with the session manager and configuration database running, up to failing requests.
 * Requests finish asynchronously, so the tests keep the message loop running until a condition
 * holds instead of reading a result straight after a click.
 */
#include "online/services/account/AccountScreens.h"

#include "online/services/client/ServiceAddresses.h"
#include "online/services/storage/ConfigNamespace.h"
#include "online/services/storage/DbStorage.h"
#include "tests/online/services/AccountTestSupport.h"
#include "tests/support/MessageGapTimer.h"
#include "tests/support/ui/GuiTestSupport.h"

#include <optional>

namespace
{
using namespace FerroxTest;

// Being at namespace scope, this registers the environment before the tests run, as GoogleTest
// requires. GoogleTest owns the object and deletes it.
const auto* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxGuiTest::Environment (FerroxGuiTest::Skin::none));

// Searches depth first and returns the first descendant with both this name and this type; root
// itself is not considered. A component with the right name but another type is passed over,
// though its children are still searched. A miss throws, so the test fails with the name instead
// of going on with a null reference.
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

// Runs the message loop in slices of 5 ms until the condition holds or the time is up, so it
// belongs on the message thread. A condition that already holds returns at once without handling a
// message. One that is never true makes this a fixed wait, used below to show that nothing
// happens.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!condition() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    // Asked once more, so that a change during the last slice still counts.
    return condition();
}

// The first alert among the top-level windows, or null if none is open. The pointer is good only
// until the alert closes, so callers look it up afresh.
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
    // No alert within 3 s gives an empty string, which fails the caller's comparison with the
    // expected text.
    if (alert == nullptr)
        return {};
    // Read before the click, because the alert must not be used once it has closed.
    const auto description = alert->getDescription();
    bool hasClose = false;
    for (auto* c : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (c))
            hasClose = hasClose || button->getButtonText() == "Close";
    alert->triggerButtonClick ("Close");
    // Waits for the alert to go, or the next call could find this one again and return its text.
    pumpUntil ([] { return findAlert() == nullptr; }, 3000);
    // A missing button is reported through the text, so callers need no check of their own.
    return hasClose ? description : "(no Close button) " + description;
}

// Keeps the messages in the order they arrive, so a test can check the sequence as well as the
// presence of one.
struct Messages : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { received.add (message); }
    juce::StringArray received;
};

// A real account manager with a fake service behind it and files in a temporary folder. The folder
// is declared before the account, so it is destroyed after it. The screens are locals of the tests
// and go before any of these members.
class Screens : public ::testing::Test
{
protected:
    Screens()
    {
        auto fake = std::make_unique<FakeAccountService>();
        // The raw pointer is taken before ownership moves to the account manager. It lets a test
        // script answers and read counts for as long as account lives.
        service = fake.get();
        account = std::make_unique<AccountManager> (folder.getChildFile (".account"), std::move (fake));
    }

    TemporaryFolder temp;
    juce::File folder = toJuceFile (temp.getPath());
    FakeAccountService* service = nullptr;
    std::unique_ptr<AccountManager> account;
    Messages messages;
};

// The whole text has to match: a space before or after the address is refused, not trimmed. The
// domain needs a dot with something on either side of it, and a plus sign is not accepted.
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

    // No address is longer than 254 bytes; the pattern recursed once per
    // character and a long text overflowed the stack.
    const auto address = [] (std::size_t bytes) { return std::string (bytes - 12, 'a') + "@example.com"; };
    EXPECT_TRUE (LoginComponent::isValidEmail (address (254)));
    EXPECT_FALSE (LoginComponent::isValidEmail (address (255)));
    EXPECT_FALSE (LoginComponent::isValidEmail (address (100000)));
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
    // triggerClick only posts the click, so the loop has to run before there is anything to check.
    // A request would be counted within this time.
    pumpUntil ([] { return false; }, 300);
    EXPECT_EQ (service->authentications.load(), 0);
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
        // Hiding and showing the screen gives the inputs back, which the previous round left
        // switched off after its success.
        screen.setVisible (true);
        service->next.verified = c.verified;
        service->next.verificationId = c.verified ? "" : "v1";
        email.setText ("Al@Example.COM", false);
        // A single space counts as a password and must be sent as it is, neither trimmed nor
        // refused as empty.
        password.setText (" ", false);
        // Return in a field signs in as "Log In" does.
        email.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // The fake can answer so fast that the busy state has passed already; the message then
        // shows that the request was made.
        ASSERT_TRUE (pumpUntil ([&] { return screen.isBusy() || !messages.received.isEmpty(); }));
        EXPECT_FALSE (login.isEnabled());
        // The red outline from the empty attempt must be gone once the fields are accepted.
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
        // After a success the inputs stay off although the request is over; showing the screen
        // again switches them on.
        EXPECT_FALSE (login.isEnabled());
        EXPECT_FALSE (email.isEnabled());
    }

    // Shown again: the stored credentials, the inputs on.
    screen.setVisible (false);
    screen.setVisible (true);
    EXPECT_TRUE (login.isEnabled());
    // The address comes back in lower case, as it was sent, not as it was typed.
    EXPECT_EQ (email.getText(), "al@example.com");
    EXPECT_EQ (password.getText(), " ");
    screen.removeActionListener (&messages);
}

TEST_F (Screens, AFailedLoginShowsTheErrorAndGivesTheInputsBack)
{
    LoginComponent screen (*account);
    screen.addActionListener (&messages);
    // The screen sits in a window on the desktop, as it would for a user. The window does not own
    // it: the screen is a local declared earlier, so it outlives the window.
    auto window = std::make_unique<juce::DocumentWindow> ("t", juce::Colours::black, 0);
    window->setContentNonOwned (&screen, true);
    window->setVisible (true);

    auto& email = child<juce::TextEditor> (screen, "textEditorEmail");
    auto& password = child<juce::TextEditor> (screen, "textEditorPassword");
    auto& login = child<juce::TextButton> (screen, "buttonLogin");
    // Two kinds of failure: the request itself fails, or it succeeds and the answer carries an
    // error. In the first case the alert shows the request's own text, even though errorMessage is
    // set too.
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
        // The password stays in the field, so that the user can correct it and try again.
        EXPECT_EQ (password.getText(), "secret");
        EXPECT_FALSE (screen.isBusy());
    }
    // A failure is told by the alert alone; listeners hear nothing.
    EXPECT_TRUE (messages.received.isEmpty());
    // Detaches the screen while both still exist.
    window->clearContentComponent();
    screen.removeActionListener (&messages);
}

TEST_F (Screens, WithoutAnAccountServiceTheScreenSaysSigningInIsNotAvailableAndNothingIsSent)
{
    const juce::String sentence = "Signing in is not available in this build.";
    // An address of nothing but spaces counts as none.
    for (const char* address : { "", "  " })
        EXPECT_FALSE (HttpAccountServiceClient (address).isConfigured()) << "'" << address << "'";
    EXPECT_TRUE (HttpAccountServiceClient ("https://accounts.example.com").isConfigured());

    // The build's default: no address at all.
    AccountManager unconfigured (folder.getChildFile (".none"), std::make_unique<HttpAccountServiceClient> (""));
    LoginComponent screen (unconfigured);
    auto window = std::make_unique<juce::DocumentWindow> ("t", juce::Colours::black, 0);
    window->setContentNonOwned (&screen, true);
    window->setVisible (true);
    EXPECT_EQ (child<juce::Label> (screen, "labelInstructions").getText(), sentence);
    auto& email = child<juce::TextEditor> (screen, "textEditorEmail");
    auto& password = child<juce::TextEditor> (screen, "textEditorPassword");
    auto& login = child<juce::TextButton> (screen, "buttonLogin");
    email.setText ("al@example.com", false);
    password.setText ("secret", false);
    // A click as from the mouse, which a disabled button must ignore.
    FerroxGuiTest::Mouse::click (login);
    pumpUntil ([] { return findAlert() != nullptr; }, 600);
    // The streamed takeAlert runs only if the check fails. It then closes the alert and puts its
    // text into the failure message.
    EXPECT_EQ (findAlert(), nullptr) << takeAlert();
    EXPECT_FALSE (login.isEnabled());
    EXPECT_FALSE (email.isEnabled());
    EXPECT_FALSE (password.isEnabled());
    window->clearContentComponent();

    // The account refuses every request itself, with the same sentence.
    service->configured = false;
    bool verified = false;
    EXPECT_EQ (
        account->sendAuthenticateRequest ("al@example.com", "secret", false, verified).getErrorMessage(), sentence);
    // Credentials are stored first, so that the next two calls are refused for the missing service
    // and not for missing credentials.
    ASSERT_TRUE (account->setCredentials ({ "al@example.com", "secret", false, {} }).wasOk());
    EXPECT_EQ (account->checkStoredCredentials (false).getErrorMessage(), sentence);
    EXPECT_EQ (account->submitVerificationCode ("123456").getErrorMessage(), sentence);
    // The counts stay at zero: the refusal comes before the service is called at all.
    EXPECT_EQ (service->authentications.load(), 0);
    EXPECT_EQ (service->verifications, 0);

    // With a service, the screen asks for the credentials as before.
    service->configured = true;
    // A new screen on the same account, made after the service has been switched on.
    LoginComponent configured (*account);
    configured.setVisible (true);
    EXPECT_EQ (
        child<juce::Label> (configured, "labelInstructions").getText(), "Login using your Quillon account credentials");
    EXPECT_TRUE (child<juce::TextButton> (configured, "buttonLogin").isEnabled());
}

// A site is usable only with a scheme and a host: a bare host name and a bare scheme both leave
// the links off. Spaces around the address and a slash at its end are removed before the page's
// path is added, so no double slash appears.
TEST_F (Screens, TheLinksOpenTheSitesFullPagesAndWithoutASiteAreOffAndLaunchNothing)
{
    const juce::String recover = "/account/login?return_url=%2Faccount#recover";
    const juce::String registration = "/account/register";
    struct Case
    {
        std::optional<juce::String> site; // none: the build's, which has none
        std::vector<juce::String> launched;
    };
    const Case cases[] = {
        { {}, {} },
        { "", {} },
        { "www.example.com", {} },
        { "https://", {} },
        { "https://www.example.com",
            { "https://www.example.com" + recover, "https://www.example.com" + registration } },
        { " http://127.0.0.1:8080/ ", { "http://127.0.0.1:8080" + recover, "http://127.0.0.1:8080" + registration } },
    };
    EXPECT_TRUE (ServiceAddresses::getWebSiteAddress().isEmpty());
    for (const auto& c : cases)
    {
        const juce::String name = c.site ? "'" + *c.site + "'" : "the build's";
        std::vector<juce::String> launched;
        // The opener is shared by all screens, and this one refers to the local vector. It has to
        // be taken out again before the vector goes at the end of the round.
        AccountScreens::setPageOpener ([&] (const juce::URL& url) { launched.push_back (url.toString (true)); });
        auto screen = c.site ? std::make_unique<LoginComponent> (*account, *c.site)
                             : std::make_unique<LoginComponent> (*account);
        screen->setVisible (true);
        auto& forgot = child<juce::HyperlinkButton> (*screen, "Forgot your password?");
        auto& create = child<juce::HyperlinkButton> (*screen, "Create account");
        const bool site = !c.launched.empty();
        EXPECT_EQ (forgot.isEnabled(), site) << name;
        EXPECT_EQ (create.isEnabled(), site) << name;
        if (!c.site || c.site->startsWith ("https://www"))
            FerroxGuiTest::saveScreenshot (*screen, site ? "login-links-on" : "login-links-off", 1.0f);
        // Clicked however they are, and then a mouse click as a user's.
        screen->buttonClicked (&forgot);
        screen->buttonClicked (&create);
        FerroxGuiTest::Mouse::click (forgot);
        pumpUntil ([&] { return launched.size() >= c.launched.size() + (site ? 1 : 0); }, site ? 3000 : 200);
        AccountScreens::setPageOpener (nullptr);
        auto expected = c.launched;
        // The mouse click opens the recovery page a second time, so a usable site gives three
        // launches: recovery, registration, recovery.
        if (site)
            expected.push_back (c.launched.front());
        EXPECT_EQ (launched, expected) << name;
        EXPECT_EQ (service->authentications.load(), 0);
    }
}

TEST_F (Screens, VerificationChecksTheCodeLengthAndSubmitsItTrimmed)
{
    ASSERT_TRUE (account->setCredentials ({ "al@example.com", "pw", false, "access" }).wasOk());
    // The account is still unverified and the answer carries the id "v1". The id is in nothing
    // else the test sets up, so finding it in the verification request shows that submitting a
    // code authenticates first and passes the id on.
    service->next = { {}, {}, "access", false, "v1" };
    service->nextVerification = { {}, {}, true, false };

    AccountVerificationComponent screen (*account);
    screen.addActionListener (&messages);
    screen.setVisible (true);
    auto& code = child<juce::TextEditor> (screen, "textEditorVerificationCode");
    auto& verify = child<juce::TextButton> (screen, "buttonVerify");

    // None, five and seven characters: the code must have exactly six.
    for (const auto* rejected : { "", "12345", "1234567" })
    {
        code.setText (juce::String::fromUTF8 (rejected), false);
        verify.triggerClick();
        pumpUntil ([] { return false; }, 100);
        EXPECT_EQ (code.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffff0000)) << rejected;
    }
    EXPECT_EQ (service->authentications.load(), 0);

    struct Case
    {
        const char* typed;
        const char* sent;
    };
    // The length is checked before trimming: a space and five digits count as six and pass, and
    // five digits are sent. The last code is twelve bytes long but six characters, so characters
    // are counted, not bytes.
    for (const auto& c : { Case { "abcdef", "abcdef" }, Case { " 12345", "12345" },
             Case { "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xc3\xa9\xc3\xa8",
                 "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xc3\xa9\xc3\xa8" } })
    {
        messages.received.clear();
        screen.setVisible (false);
        screen.setVisible (true);
        code.setText (juce::String::fromUTF8 (c.typed), false);
        verify.triggerClick();
        // Waits for both messages, whichever of the two comes first.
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
        // As with the sign-in, the inputs stay off after a success until the screen is shown
        // again.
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
    // The inputs return only after the alert has been dealt with. Clicking the button before that
    // would do nothing.
    ASSERT_TRUE (pumpUntil ([&] { return verify.isEnabled(); }));

    ASSERT_TRUE (account->setCredentials ({ "al@example.com", "pw", false, "access" }).wasOk());
    service->next = { {}, {}, "access", false, "v1" };
    struct Case
    {
        bool pending;
        bool expires;
    };
    // The answer tells whether the verification is still pending. If it is, the user may try
    // another code; if not, listeners also get the message that the session expired.
    for (const auto& c : { Case { true, false }, Case { false, true } })
    {
        messages.received.clear();
        service->nextVerification = { "wrong_code", "The code is not right", false, c.pending };
        code.setText ("654321", false);
        verify.triggerClick();
        EXPECT_EQ (takeAlert(), "Error. The code is not right");
        // The end of the busy state marks the request as finished, so the check for the expiry
        // message below does not come too early.
        ASSERT_TRUE (
            pumpUntil ([&] { return messages.received.contains (AccountVerificationComponent::busyEndedMessage); }));
        pumpUntil ([&] { return verify.isEnabled(); });
        EXPECT_TRUE (verify.isEnabled());
        EXPECT_TRUE (code.isEnabled());
        // The rejected code stays in the field for correction.
        EXPECT_EQ (code.getText(), "654321");
        EXPECT_EQ (messages.received.contains ("VerificationSessionExpired"), c.expires);
    }
    window->clearContentComponent();
    screen.removeActionListener (&messages);
}

TEST_F (Screens, TheWindowSignsInThroughTheVerificationAndCloses)
{
    // The sign-in is answered as unverified, which must lead to the code screen; the verification
    // is then answered as successful.
    service->next = { {}, {}, "access", false, "v1" };
    service->nextVerification = { {}, {}, true, false };
    int signedIn = 0;
    AccountWindow window (*account);
    window.onSignedIn = [&] { ++signedIn; };
    window.setVisible (true);

    child<juce::TextEditor> (window, "textEditorEmail").setText ("al@example.com", false);
    child<juce::TextEditor> (window, "textEditorPassword").setText ("pw", false);
    child<juce::TextButton> (window, "buttonLogin").triggerClick();
    // The code field can be used once the window has changed over, so the test waits for that
    // before typing.
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowingVerification(); }));

    child<juce::TextEditor> (window, "textEditorVerificationCode").setText ("123456", false);
    child<juce::TextButton> (window, "buttonVerify").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return signedIn == 1; }));
    EXPECT_FALSE (window.isVisible());
    // The stored credentials have become verified through the second step alone.
    EXPECT_TRUE (account->getCredentials().verified);
}

// The screen's destructor has to wait for the worker, which otherwise would report to a screen
// that no longer exists. The 300 ms leave time to leave the scope while the request is running.
TEST_F (Screens, DestroyingAScreenDuringARequestWaitsAndNothingFollows)
{
    service->next.verified = true;
    service->authenticationTime = std::chrono::milliseconds (300);
    {
        LoginComponent screen (*account);
        screen.addActionListener (&messages);
        child<juce::TextEditor> (screen, "textEditorEmail").setText ("al@example.com", false);
        child<juce::TextEditor> (screen, "textEditorPassword").setText ("pw", false);
        child<juce::TextButton> (screen, "buttonLogin").triggerClick();
        // The screen goes while its request runs on the worker.
        pumpUntil ([&] { return screen.isBusy() && service->authentications == 1; });
    }
    EXPECT_EQ (service->authentications.load(), 1);
    // Gives anything still queued for the message thread the chance to arrive before the test
    // claims silence.
    pumpUntil ([] { return false; }, 200);
    EXPECT_TRUE (messages.received.isEmpty());
    EXPECT_EQ (findAlert(), nullptr);
}

//==============================================================================
/** Another connection to the database file, saving an item every 20 ms
    and keeping the longest save. Its saves skip the disk flush, so that
    what they wait for is the file's lock, not a busy disk. */
class DatabaseWriter
{
public:
    explicit DatabaseWriter (const juce::File& file)
        : storage (DbStorage::create (file.getFullPathName().toStdString()))
    {
        storage->open();
        // The access object is a temporary, so it is released at the end of this statement, before
        // the thread starts to use the storage.
        DbStorage::Access (*storage)->execute ("PRAGMA synchronous = OFF");
        // Started last, when the database is open and the other members exist.
        thread = std::thread (
            [this]
            {
                ConfigNamespace ns ("writer", "w", false, *storage);
                for (std::int64_t n = 1; !stop; ++n)
                {
                    // Only the save is timed, not the 20 ms pause.
                    const auto started = std::chrono::steady_clock::now();
                    ns.setItemAndSave (*storage, "k", n, n);
                    const auto took = std::chrono::steady_clock::now() - started;
                    // Reading and writing back in two steps is enough, as this thread is the only
                    // one that writes the value.
                    longestMs = std::max (longestMs.load(),
                        (std::int64_t) std::chrono::duration_cast<std::chrono::milliseconds> (took).count());
                    ++saves;
                    std::this_thread::sleep_for (std::chrono::milliseconds (20));
                }
            });
    }
    ~DatabaseWriter()
    {
        // The thread uses the members, so it must have ended before they are destroyed. It looks
        // at stop once a round, after finishing its save and pause.
        stop = true;
        thread.join();
    }

    std::shared_ptr<DbStorage> storage;
    // Atomic, because the test reads the counts and sets stop while the thread is running.
    std::atomic<bool> stop { false };
    std::atomic<std::int64_t> longestMs { 0 }, saves { 0 };
    std::thread thread;
};

/** The host window on the test server, with the account session and its
    configuration store open on the database, as in the product. */
class HostWindow : public ::testing::Test
{
protected:
    static constexpr const char* email = "al@example.com";

    void SetUp() override
    {
        // The sessions are globals that outlast a test, so they are cleared both here and in
        // TearDown; a user left signed in would change the next test.
        interactiveSession.clear();
        autoLoginSession.clear();
        server.emplace();
        server->addSharingUser (email, "al");
        account = std::make_unique<AccountManager> (folder.getChildFile (".account"),
            std::make_unique<HttpAccountServiceClient> (server->getAccountServiceAddress()));
        plugin = std::make_unique<TestPlugin> (server->getBaseAddress(), folder, *account);
        manager = AutoLoginManager::getInstance (*plugin);
        // The configuration store is set up by queued jobs, so it can be asked for only when they
        // are done.
        ASSERT_TRUE (manager->waitForQueuedJobs (10000));
        ASSERT_NE (manager->getSyncConfigManager(), nullptr);
        window = std::make_unique<AccountWindow> (*account);
        window->getLoginScreen().addActionListener (&messages);
        window->getVerificationScreen().addActionListener (&messages);
        window->onSignedIn = [this] { ++signedIn; };
        window->setVisible (true);
    }

    void TearDown() override
    {
        window->getLoginScreen().removeActionListener (&messages);
        window->getVerificationScreen().removeActionListener (&messages);
        // The window goes before the manager, and the sessions are cleared when neither is held
        // here any more.
        window.reset();
        manager.reset();
        interactiveSession.clear();
        autoLoginSession.clear();
    }

    // Fills in the fields and posts the click, then returns before the request has begun. The
    // caller has to run the message loop until the outcome it expects.
    void logIn (const char* password = "pw")
    {
        child<juce::TextEditor> (*window, "textEditorEmail").setText (email, false);
        child<juce::TextEditor> (*window, "textEditorPassword").setText (password, false);
        child<juce::TextButton> (*window, "buttonLogin").triggerClick();
    }

    // Works like logIn, but needs the code screen to have its inputs on: a disabled button ignores
    // the click.
    void verify (const char* code)
    {
        child<juce::TextEditor> (*window, "textEditorVerificationCode").setText (code, false);
        child<juce::TextButton> (*window, "buttonVerify").triggerClick();
    }

    TemporaryFolder temp;
    juce::File folder = toJuceFile (temp.getPath());
    std::optional<TestServer> server;
    std::unique_ptr<AccountManager> account;
    std::unique_ptr<TestPlugin> plugin;
    std::shared_ptr<AutoLoginManager> manager;
    std::unique_ptr<AccountWindow> window;
    Messages messages;
    int signedIn = 0;
};

TEST_F (HostWindow, SignsInAVerifiedAccountAndTheSessionFollows)
{
    server->addAccount (email, "pw");
    logIn();
    ASSERT_TRUE (pumpUntil ([&] { return signedIn == 1; }));
    EXPECT_EQ (messages.received, juce::StringArray { "LoginSucceeded" });
    EXPECT_FALSE (window->isVisible());
    EXPECT_TRUE (account->getCredentials().verified);
    // The session follows in a queued job after the window has reported success, so the address is
    // read only when the queue is empty.
    ASSERT_TRUE (manager->waitForQueuedJobs (10000));
    EXPECT_EQ (getAutoLoginSessionEmail(), email);
    // The store loads the user's namespaces at the session's change.
    EXPECT_TRUE (pumpUntil ([&] { return manager->getSyncConfigManager()->hasNamespace ("local_def"); }));
}

TEST_F (HostWindow, AnUnverifiedAccountGoesThroughTheCodeScreen)
{
    server->addAccount (email, "pw", false, "654321");
    logIn();
    ASSERT_TRUE (pumpUntil ([&] { return window->isShowingVerification(); }));
    EXPECT_EQ (messages.received, juce::StringArray { "LoginRequiresVerification" });
    // Signing in must not verify the account by itself; only the right code does.
    EXPECT_FALSE (server->isAccountVerified (email));

    // A wrong code while the verification stays open: the alert, the screen stays.
    verify ("111111");
    const auto wrong = takeAlert();
    EXPECT_TRUE (wrong.startsWith ("Error. ")) << wrong;
    // The second code can be sent only when the button is back after the failure.
    ASSERT_TRUE (pumpUntil ([&] { return child<juce::TextButton> (*window, "buttonVerify").isEnabled(); }));
    EXPECT_TRUE (window->isShowingVerification());

    messages.received.clear();
    verify ("654321");
    ASSERT_TRUE (pumpUntil ([&] { return signedIn == 1; }));
    EXPECT_TRUE (messages.received.contains ("VerificationSucceeded"));
    EXPECT_TRUE (server->isAccountVerified (email));
    EXPECT_TRUE (account->getCredentials().verified);
    EXPECT_FALSE (window->isVisible());
}

// The values index the two lists of names below, so a new failure needs its name at the same place
// in both.
enum class Failure
{
    serverDown,
    unauthorised,
    serverError,
    malformed,
    oversized,
    slow
};

// One failure, which of the two requests it hits, and the text the alert must show for it.
struct ScreenFailure
{
    bool verification;
    Failure failure;
    const char* text;
};

const char* const failureNames[] = { "ServerDown", "Unauthorised", "ServerError", "Malformed", "Oversized", "Slow" };

// GoogleTest finds this by its name and prints the case in words when a test fails, not as raw
// bytes.
void PrintTo (const ScreenFailure& c, std::ostream* out)
{
    *out << (c.verification ? "verification, " : "sign-in, ") << failureNames[(int) c.failure];
}

// Adds the failure as a parameter to the full setup, so each case gets a server, a database and a
// window of its own.
class HostWindowFailure : public HostWindow, public ::testing::WithParamInterface<ScreenFailure>
{
};

TEST_P (HostWindowFailure, ShowsTheErrorGivesTheInputsBackAndBlocksNeitherTheMessageThreadNorTheDatabase)
{
    const auto& c = GetParam();
    // Longer than a second: a lock held for the request would show.
    constexpr int timeoutMs = 1500;
    const ScopedRequestTimeout timeout (timeoutMs);
    // An answer above 1 MiB is cut off as too large.
    const ScopedAnswerCap cap (1024 * 1024);

    // For a failing verification the account starts unverified, or the window would never reach
    // the code screen.
    server->addAccount (email, "pw", !c.verification);
    if (c.verification)
    {
        // This first sign-in must succeed, so it runs before the server is told to fail.
        logIn();
        ASSERT_TRUE (pumpUntil ([&] { return window->isShowingVerification(); }));
    }

    const char* path = c.verification ? "/account/v1/verify" : "/account/v1/authenticate";
    switch (c.failure)
    {
    case Failure::serverDown:
        // With the server gone, the connection itself fails.
        server.reset();
        break;
    case Failure::unauthorised:
        server->script ("POST", path, answer (401, R"({"error":"unauthorized","error_message":"Not allowed"})"));
        break;
    case Failure::serverError:
        server->script ("POST", path, answer (500, R"({"detail":"boom"})"));
        break;
    case Failure::malformed:
        server->script ("POST", path, answerOfKind (TestServer::Answer::Kind::malformed));
        break;
    case Failure::oversized:
        server->script ("POST", path, answerOfKind (TestServer::Answer::Kind::oversized));
        break;
    case Failure::slow:
    {
        auto slow = answer (200, R"({"access_token":"a","verified":true})");
        // Far longer than the time-out of 1500 ms, so the client gives up before the answer comes.
        slow.delayMs = 5000;
        server->script ("POST", path, slow);
        break;
    }
    }

    DatabaseWriter writer (folder.getChildFile (".dbsl"));
    // The writer must have saved once, so that opening the database is over before the request
    // starts.
    ASSERT_TRUE (pumpUntil ([&] { return writer.saves.load() > 0; }));
    // Started just before the request, so the gaps measured belong to it and not to the setup.
    FerroxTest::MessageGapTimer gaps;
    const auto savesBefore = writer.saves.load();
    if (c.verification)
        verify ("123456");
    else
        logIn();
    ASSERT_TRUE (pumpUntil ([] { return findAlert() != nullptr; }));
    // Read before the alert is closed, which keeps the work of closing it out of the measurement.
    const auto maxGap = gaps.getMaxGapMs();
    EXPECT_EQ (takeAlert(), juce::String ("Error. ") + c.text);

    // The inputs of the screen now shown are back (a refusal that ended
    // the verification returns to the sign-in).
    const bool backToSignIn = c.verification && c.failure == Failure::unauthorised;
    ASSERT_TRUE (pumpUntil ([&] { return window->isShowingVerification() == (c.verification && !backToSignIn); }));
    const char* const inputs[] = { "textEditorEmail", "textEditorPassword", "buttonLogin" };
    // These are looked up as plain components, since only their enabled state matters.
    const char* const codeInputs[] = { "textEditorVerificationCode", "buttonVerify" };
    if (window->isShowingVerification())
        for (const auto* name : codeInputs)
            EXPECT_TRUE (pumpUntil ([&] { return child<juce::Component> (*window, name).isEnabled(); })) << name;
    else
        for (const auto* name : inputs)
            EXPECT_TRUE (pumpUntil ([&] { return child<juce::Component> (*window, name).isEnabled(); })) << name;
    EXPECT_EQ (signedIn, 0);

    // Another connection kept saving meanwhile, each save well within 1 s.
    EXPECT_TRUE (pumpUntil ([&] { return writer.saves.load() > savesBefore; }));
    // A lock held for the whole request would block a save for up to 1500 ms in the slow case,
    // well past this limit.
    EXPECT_LT (writer.longestMs.load(), 1000);
    // A request on the message thread would stall the 50 ms timer for the
    // whole time-out; what a loaded machine adds (nearly 400 ms seen in the
    // sanitizer build) stays below half of it.
    std::printf ("longest message-thread gap %.1f ms\n", maxGap);
    EXPECT_LE (maxGap, timeoutMs / 2.0);
}

// Builds 2 * 6 = 12 cases. A refused request shows the server's own text, while a server error
// shows a fixed one and not the detail in the answer. A dead server and a slow one look the same
// to the user, and so do a malformed answer and an oversized one.
std::vector<ScreenFailure> screenFailures()
{
    const char* const connection = SharelaneClient::connectionFailureMessage;
    const char* const unexpected = SharelaneClient::unexpectedResponseMessage;
    const char* const serverError = SharelaneClient::serverErrorMessage;
    std::vector<ScreenFailure> cases;
    for (const bool verification : { false, true })
        for (const auto& [failure, text] :
            std::vector<std::pair<Failure, const char*>> { { Failure::serverDown, connection },
                { Failure::unauthorised, "Not allowed" }, { Failure::serverError, serverError },
                { Failure::malformed, unexpected }, { Failure::oversized, unexpected }, { Failure::slow, connection } })
            cases.push_back ({ verification, failure, text });
    return cases;
}

// GoogleTest allows only letters, digits and underscores in these names and wants each to be
// unique, so the printed form with its comma cannot serve. A slow verification becomes
// "VerificationSlow".
std::string screenFailureName (const ::testing::TestParamInfo<ScreenFailure>& info)
{
    static const char* const names[]
        = { "ServerDown", "Unauthorised", "ServerError", "Malformed", "Oversized", "Slow" };
    return std::string (info.param.verification ? "Verification" : "SignIn") + names[(int) info.param.failure];
}

INSTANTIATE_TEST_SUITE_P (Screens, HostWindowFailure, ::testing::ValuesIn (screenFailures()), screenFailureName);

} // namespace
