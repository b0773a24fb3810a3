#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

class AccountManager;

/** What the account screens share: the busy value their progress bars show
    (outside 0..1, so the bar only spins), the error alert and the opening of
    web pages, which tests replace. */
namespace AccountScreens
{
double& getBusyProgress();

/** A warning alert "Error" with the text and one button "Close". */
void showError (juce::Component* associated, const juce::String& text);

/** Opens the address in the default browser unless a test replaced it. */
void openPage (const juce::URL& page);
void setPageOpener (std::function<void (const juce::URL&)> opener);
} // namespace AccountScreens

/** Sign-in with e-mail and password. Broadcasts "LoginSucceeded" for a
    verified account and "LoginRequiresVerification" for an unverified one;
    a failure shows an alert. The request runs on a pool of its own. */
class LoginComponent : public juce::Component, public juce::ActionBroadcaster, public juce::Button::Listener
{
public:
    static const char* const loginSucceededMessage;
    static const char* const loginRequiresVerificationMessage;

    /** The links open their pages on the build's web site. */
    explicit LoginComponent (AccountManager& account);
    /** The links open their pages on that site ("https://host"); without
        one (empty, or no http or https address with a host) they are off. */
    LoginComponent (AccountManager& account, const juce::String& webSiteAddress);
    ~LoginComponent() override;

    /** The whole text is one address of the accepted form, at most 254
        bytes long. */
    static bool isValidEmail (const juce::String& email);

    bool isBusy() const noexcept { return busy; }

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    void validateAndAttemptLogin();
    bool validateFields();
    void fillFields();
    /** The five inputs; the links only with a web site. */
    void setInputsEnabled (bool enabled);
    void openSitePage (const juce::String& path);
    void finish (bool failed, const juce::String& error, const char* message);

    juce::ThreadPool threadPool { 4 };
    juce::ProgressBar progressBar { AccountScreens::getBusyProgress() };
    AccountManager& account;
    /** Without a trailing "/"; empty when there is no site to open. */
    juce::String webSite;

    juce::TextEditor textEditorEmail { "textEditorEmail" };
    juce::Label labelEmailAddress { "labelEmailAddress", "Email" };
    juce::Label labelTitle { "labelTitle", "Access your account" };
    juce::Label labelPassword { "labelPassword", "Password" };
    juce::TextEditor textEditorPassword { "textEditorPassword", (juce::juce_wchar) 0x2022 };
    juce::TextButton buttonLogin { "Log In" };
    juce::HyperlinkButton buttonForgotPassword { "Forgot your password?", {} };
    juce::HyperlinkButton buttonCreateAccount { "Create account", {} };
    juce::Label labelInstructions { "labelInstructions" };

    /** A sign-in is under way: nothing enables the inputs until it ends. */
    bool busy = false;

    JUCE_DECLARE_NON_COPYABLE (LoginComponent)
};

/** Confirms a new device with the code the service e-mailed. Broadcasts
    busyStartedMessage and busyEndedMessage around each attempt,
    "VerificationSucceeded" when the device is confirmed and
    "VerificationSessionExpired" after a failure that ended the pending
    verification. */
class AccountVerificationComponent : public juce::Component,
                                     public juce::ActionBroadcaster,
                                     public juce::Button::Listener
{
public:
    static const char* const busyStartedMessage;
    static const char* const busyEndedMessage;
    static const char* const verificationSucceededMessage;
    static const char* const verificationSessionExpiredMessage;

    explicit AccountVerificationComponent (AccountManager& account);
    ~AccountVerificationComponent() override;

    bool isBusy() const noexcept { return busy; }

    void buttonClicked (juce::Button* button) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void resized() override;

private:
    bool validateVerificationCode();
    void resetVerificationForm();

    juce::ThreadPool threadPool { 4 };
    juce::ProgressBar progressBar { AccountScreens::getBusyProgress() };
    AccountManager& accountManager;

    juce::TextButton buttonVerify { "buttonVerify" };
    juce::Label labelVerificationCode { "labelVerificationCode" };
    juce::TextEditor textEditorVerificationCode { "textEditorVerificationCode" };
    juce::Label labelTitle { "labelTitle" };
    juce::Label labelInstructions { "labelInstructions" };
    juce::Label labelVerificationCodeFormat { "labelVerificationCodeFormat" };

    /** Attempts under way: nothing enables the inputs until they end. */
    int busy = 0;

    JUCE_DECLARE_NON_COPYABLE (AccountVerificationComponent)
};

/** A window that signs the account in: the sign-in screen, then the
    verification screen when the service asks for one; it closes itself
    when the account is signed in. Its own title bar holds a close button;
    that button and Escape close (hide) it. */
class AccountWindow : public juce::DocumentWindow, private juce::ActionListener
{
public:
    explicit AccountWindow (AccountManager& account);
    ~AccountWindow() override;

    /** Called once the account is signed in, just before the window closes
        itself (asynchronously). */
    std::function<void()> onSignedIn;

    LoginComponent& getLoginScreen() noexcept { return login; }
    AccountVerificationComponent& getVerificationScreen() noexcept { return verification; }
    bool isShowingVerification() const noexcept { return verification.isVisible(); }

    /** Shows the sign-in screen in place of the verification screen. */
    void showSignInScreen();

    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress& key) override;
    /** The window takes its background from the look-and-feel. */
    void lookAndFeelChanged() override;

private:
    class Content;

    void actionListenerCallback (const juce::String& message) override;
    void signedIn();

    LoginComponent login;
    AccountVerificationComponent verification;
    std::unique_ptr<Content> content;
};
