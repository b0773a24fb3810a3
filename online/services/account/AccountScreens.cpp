#include "online/services/account/AccountScreens.h"

#include "online/services/account/AccountManager.h"
#include "online/services/client/ServiceAddresses.h"

#include <mutex>
#include <regex>
#include <string>

namespace
{
const juce::Colour red (0xffff0000);
const char* const instructions = "Login using your Quillon account credentials";
const juce::Colour linkBlue (0xff5bacd4);

juce::Font sansSerif (float height, const char* style)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), style, height);
}

void setupLabel (juce::Label& label, float height, const char* style, juce::Justification justification)
{
    label.setFont (sansSerif (height, style));
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
}

void setupTextEditor (juce::TextEditor& editor)
{
    editor.setMultiLine (false);
    editor.setReturnKeyStartsNewLine (false);
    editor.setReadOnly (false);
    editor.setScrollbarsShown (false);
    editor.setCaretVisible (true);
    editor.setText ({}, false);
}

juce::Font editorFont (juce::Component& component)
{
    const juce::Font base (16.0f);
    return juce::Font (component.getLookAndFeel().getTypefaceForFont (base)).withHeight (16.0f);
}

/** The busy indicator's place: 16 x 16 on the right end of the button. */
juce::Rectangle<int> busyBounds (const juce::Rectangle<int>& button)
{
    const int cx = button.getX() + 2 * (button.getWidth() / 2) - 16;
    const int cy = button.getY() + button.getHeight() / 2;
    return { cx - 8, cy - 8, 16, 16 };
}

std::mutex openerLock;
std::function<void (const juce::URL&)> pageOpener;
} // namespace

namespace AccountScreens
{
double& getBusyProgress()
{
    static double busyValue = 100.0;
    return busyValue;
}

void showError (juce::Component* associated, const juce::String& text)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error", text, "Close", associated);
}

void openPage (const juce::URL& page)
{
    std::function<void (const juce::URL&)> opener;
    {
        const std::lock_guard<std::mutex> guard (openerLock);
        opener = pageOpener;
    }
    if (opener)
        opener (page);
    else if (page.isWellFormed())
        page.launchInDefaultBrowser();
}

void setPageOpener (std::function<void (const juce::URL&)> opener)
{
    const std::lock_guard<std::mutex> guard (openerLock);
    pageOpener = std::move (opener);
}
} // namespace AccountScreens

//==============================================================================
const char* const LoginComponent::loginSucceededMessage = "LoginSucceeded";
const char* const LoginComponent::loginRequiresVerificationMessage = "LoginRequiresVerification";

LoginComponent::LoginComponent (AccountManager& accountToUse)
    : LoginComponent (accountToUse, ServiceAddresses::getWebSiteAddress())
{
}

LoginComponent::LoginComponent (AccountManager& accountToUse, const juce::String& webSiteAddress)
    : account (accountToUse)
{
    setName ("LoginComponent");

    // A page address without a host would reach the desktop as a path.
    const juce::URL site (webSiteAddress.trim());
    const auto scheme = site.getScheme();
    if ((scheme.equalsIgnoreCase ("https") || scheme.equalsIgnoreCase ("http")) && site.getDomain().isNotEmpty())
        webSite = webSiteAddress.trim().trimCharactersAtEnd ("/");

    setupTextEditor (textEditorEmail);
    textEditorEmail.setTooltip ("Enter your E-Mail address");
    textEditorEmail.setPopupMenuEnabled (true);
    textEditorEmail.setBounds (136, 120, 208, 32);

    setupLabel (labelEmailAddress, 15.0f, "Regular", juce::Justification::centredLeft);
    labelEmailAddress.setBounds (136, 96, 150, 24);
    setupLabel (labelTitle, 28.0f, "Bold", juce::Justification::centred);
    labelTitle.setBounds (8, 8, 464, 40);
    setupLabel (labelPassword, 15.0f, "Regular", juce::Justification::centredLeft);
    labelPassword.setBounds (136, 152, 150, 24);

    setupTextEditor (textEditorPassword);
    textEditorPassword.setTooltip ("Enter your password");
    textEditorPassword.setPopupMenuEnabled (false);
    textEditorPassword.setBounds (136, 176, 208, 32);

    buttonLogin.setName ("buttonLogin");
    buttonLogin.addListener (this);
    buttonLogin.setBounds (176, 232, 128, 32);

    for (auto* link : { &buttonForgotPassword, &buttonCreateAccount })
    {
        link->setColour (juce::HyperlinkButton::textColourId, linkBlue);
        link->addListener (this);
    }
    buttonForgotPassword.setBounds (136, 280, 206, 20);
    buttonCreateAccount.setBounds (136, 304, 206, 20);

    labelInstructions.setText (instructions, juce::dontSendNotification);
    setupLabel (labelInstructions, 15.0f, "Regular", juce::Justification::centred);
    labelInstructions.setBounds (8, 56, 464, 32);

    textEditorEmail.onReturnKey = [this] { validateAndAttemptLogin(); };
    textEditorPassword.onReturnKey = [this] { validateAndAttemptLogin(); };

    for (juce::Component* c :
        std::initializer_list<juce::Component*> { &textEditorEmail, &labelEmailAddress, &labelTitle, &labelPassword,
            &textEditorPassword, &buttonLogin, &buttonForgotPassword, &buttonCreateAccount, &labelInstructions })
        addAndMakeVisible (c);
    addChildComponent (progressBar);
    setInputsEnabled (true);

    setSize (480, 360);
}

LoginComponent::~LoginComponent()
{
    // A running sign-in ends first; what it posts then finds no screen.
    threadPool.removeAllJobs (false, -1);
}

bool LoginComponent::isValidEmail (const juce::String& email)
{
    static const std::regex pattern (
        R"(([a-zA-Z0-9_.-]+)@([a-zA-Z0-9_.-]+)([\.])([a-zA-Z0-9_.-]+)(?:([\.])([a-zA-Z0-9_.-]+))?)",
        std::regex::ECMAScript);
    // No address is longer; the pattern recurses per character, so a long
    // text would exhaust the stack.
    constexpr std::size_t longestAddress = 254;
    const std::string text = email.toStdString();
    return !text.empty() && text.size() <= longestAddress && std::regex_match (text, pattern);
}

void LoginComponent::setInputsEnabled (bool enabled)
{
    for (juce::Component* c :
        std::initializer_list<juce::Component*> { &textEditorEmail, &textEditorPassword, &buttonLogin })
        c->setEnabled (enabled);
    for (auto* link : { &buttonForgotPassword, &buttonCreateAccount })
        link->setEnabled (enabled && webSite.isNotEmpty());
}

void LoginComponent::fillFields()
{
    if (busy)
        return;
    setInputsEnabled (true);
    const auto credentials = account.getCredentials();
    textEditorEmail.setText (credentials.email, false);
    textEditorPassword.setText (credentials.password, false);

    // A build without an account service says so, rather than letting every
    // sign-in fail as if the connection were at fault.
    const bool available = account.isServiceAvailable();
    labelInstructions.setText (
        available ? instructions : AccountServiceClient::notAvailableMessage, juce::dontSendNotification);
    for (juce::Component* c :
        std::initializer_list<juce::Component*> { &textEditorEmail, &textEditorPassword, &buttonLogin })
        c->setEnabled (available);
}

void LoginComponent::visibilityChanged()
{
    fillFields();
}

void LoginComponent::parentHierarchyChanged()
{
    fillFields();
}

void LoginComponent::lookAndFeelChanged()
{
    const auto font = editorFont (*this);
    for (auto* editor : { &textEditorEmail, &textEditorPassword })
    {
        editor->setFont (font);
        editor->setIndents (4, 7);
        // Text filled in before the change keeps its colour otherwise.
        editor->applyColourToAllText (editor->findColour (juce::TextEditor::textColourId));
    }
    for (auto* link : { &buttonForgotPassword, &buttonCreateAccount })
    {
        link->setFont (font, true, juce::Justification::centred);
        link->setColour (
            juce::HyperlinkButton::textColourId, getLookAndFeel().findColour (juce::HyperlinkButton::textColourId));
    }
}

void LoginComponent::resized()
{
    progressBar.setBounds (busyBounds (buttonLogin.getBounds()));
}

void LoginComponent::buttonClicked (juce::Button* button)
{
    if (button == &buttonLogin)
        validateAndAttemptLogin();
    else if (button == &buttonForgotPassword)
        openSitePage ("/account/login?return_url=%2Faccount#recover");
    else if (button == &buttonCreateAccount)
        openSitePage ("/account/register");
}

void LoginComponent::openSitePage (const juce::String& path)
{
    if (webSite.isNotEmpty())
        AccountScreens::openPage (juce::URL (webSite + path));
}

bool LoginComponent::validateFields()
{
    const auto email = textEditorEmail.getText();
    const auto password = textEditorPassword.getText();
    auto& lookAndFeel = getLookAndFeel();
    for (auto* editor : { &textEditorEmail, &textEditorPassword })
        for (auto id : { juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId })
            editor->setColour (id, lookAndFeel.findColour (id));

    const bool emailValid = isValidEmail (email);
    const bool passwordValid = password.isNotEmpty();
    if (!emailValid)
    {
        textEditorEmail.setColour (juce::TextEditor::outlineColourId, red);
        textEditorEmail.setColour (juce::TextEditor::focusedOutlineColourId, red);
    }
    if (!passwordValid)
    {
        textEditorPassword.setColour (juce::TextEditor::outlineColourId, red);
        textEditorPassword.setColour (juce::TextEditor::focusedOutlineColourId, red);
    }
    textEditorEmail.repaint();
    textEditorPassword.repaint();
    return emailValid && passwordValid;
}

void LoginComponent::validateAndAttemptLogin()
{
    if (busy || !account.isServiceAvailable() || !validateFields())
        return;

    // The inputs go off at once, so a second press cannot start another.
    busy = true;
    setInputsEnabled (false);
    juce::Component::SafePointer<LoginComponent> screen (this);
    juce::MessageManager::callAsync (
        [screen]
        {
            if (screen != nullptr && screen->busy)
                screen->progressBar.setVisible (true);
        });

    threadPool.addJob (
        [screen, email = textEditorEmail.getText(), password = textEditorPassword.getText(), &account = account]
        {
            juce::Thread::sleep (250);
            bool verified = false;
            const auto result = account.sendAuthenticateRequest (email.toLowerCase().trim(), password, false, verified);
            juce::MessageManager::callAsync (
                [screen, result, verified]
                {
                    if (screen == nullptr)
                        return;
                    if (result.failed())
                        screen->finish (true, result.getErrorMessage(), nullptr);
                    else
                        screen->finish (false, {}, verified ? loginSucceededMessage : loginRequiresVerificationMessage);
                });
        });
}

void LoginComponent::finish (bool failed, const juce::String& error, const char* message)
{
    busy = false;
    progressBar.setVisible (false);
    if (failed)
    {
        AccountScreens::showError (this, error);
        setInputsEnabled (true);
        return;
    }
    sendActionMessage (message);
}

//==============================================================================
const char* const AccountVerificationComponent::busyStartedMessage = "VerificationBusyStarted";
const char* const AccountVerificationComponent::busyEndedMessage = "VerificationBusyEnded";
const char* const AccountVerificationComponent::verificationSucceededMessage = "VerificationSucceeded";
const char* const AccountVerificationComponent::verificationSessionExpiredMessage = "VerificationSessionExpired";

AccountVerificationComponent::AccountVerificationComponent (AccountManager& account) : accountManager (account)
{
    setName ("AccountVerificationComponent");

    buttonVerify.setButtonText (TRANS ("Verify"));
    buttonVerify.setBounds (176, 280, 128, 32);
    buttonVerify.addListener (this);

    labelVerificationCode.setText (TRANS ("Verification Code"), juce::dontSendNotification);
    setupLabel (labelVerificationCode, 15.0f, "Regular", juce::Justification::centredLeft);
    labelVerificationCode.setBounds (136, 192, 150, 24);

    setupTextEditor (textEditorVerificationCode);
    textEditorVerificationCode.setPopupMenuEnabled (true);
    textEditorVerificationCode.setTooltip (
        TRANS ("Enter the Verification Code that has been sent to your E-Mail address. If you don't receive it within "
               "2 minutes, check your spam folder or request a new one."));
    textEditorVerificationCode.setBounds (136, 216, 208, 32);

    labelTitle.setText (TRANS ("Register your device"), juce::dontSendNotification);
    setupLabel (labelTitle, 28.0f, "Bold", juce::Justification::centred);
    labelTitle.setBounds (8, 8, 464, 40);

    labelInstructions.setText (
        TRANS ("This appears to be your first time logging in from this device.\n"
               "To verify your identity, we will send a verification code to the email address associated with "
               "your account.\n"
               "Please enter the code below and click \"Verify\" to register this device.\n"
               "\n"
               "Please check your spam folder if you haven't received the verification code within 2 minutes."),
        juce::dontSendNotification);
    setupLabel (labelInstructions, 15.0f, "Regular", juce::Justification::topLeft);
    labelInstructions.setBounds (24, 56, 432, 128);

    labelVerificationCodeFormat.setText (TRANS ("Format: xxxxxx"), juce::dontSendNotification);
    setupLabel (labelVerificationCodeFormat, 11.0f, "Regular", juce::Justification::centredLeft);
    labelVerificationCodeFormat.setBounds (136, 248, 208, 24);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &buttonVerify, &labelVerificationCode,
             &textEditorVerificationCode, &labelTitle, &labelInstructions, &labelVerificationCodeFormat })
        addAndMakeVisible (c);
    addChildComponent (progressBar);

    setSize (480, 360);
}

AccountVerificationComponent::~AccountVerificationComponent()
{
    threadPool.removeAllJobs (false, -1);
}

bool AccountVerificationComponent::validateVerificationCode()
{
    const auto code = textEditorVerificationCode.getText();
    const bool valid = code.isNotEmpty() && code.length() == 6;
    const auto colour = valid ? juce::Colour (0xffffffff) : red;
    textEditorVerificationCode.setColour (juce::TextEditor::outlineColourId, colour);
    textEditorVerificationCode.setColour (juce::TextEditor::focusedOutlineColourId, colour);
    textEditorVerificationCode.repaint();
    return valid;
}

void AccountVerificationComponent::resetVerificationForm()
{
    if (busy > 0)
        return;
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &textEditorVerificationCode, &labelVerificationCode, &labelVerificationCodeFormat, &buttonVerify })
        c->setEnabled (true);
    textEditorVerificationCode.setText ({}, false);
}

void AccountVerificationComponent::visibilityChanged()
{
    resetVerificationForm();
}

void AccountVerificationComponent::parentHierarchyChanged()
{
    resetVerificationForm();
}

void AccountVerificationComponent::lookAndFeelChanged()
{
    textEditorVerificationCode.setFont (editorFont (*this));
    textEditorVerificationCode.setIndents (4, 7);
    textEditorVerificationCode.applyColourToAllText (
        textEditorVerificationCode.findColour (juce::TextEditor::textColourId));
}

void AccountVerificationComponent::resized()
{
    progressBar.setBounds (busyBounds (buttonVerify.getBounds()));
}

void AccountVerificationComponent::buttonClicked (juce::Button* button)
{
    if (button != &buttonVerify || busy > 0 || !validateVerificationCode())
        return;

    const auto code = textEditorVerificationCode.getText().trim();
    ++busy;
    textEditorVerificationCode.setEnabled (false);
    buttonVerify.setEnabled (false);
    juce::Component::SafePointer<AccountVerificationComponent> screen (this);
    juce::MessageManager::callAsync (
        [screen]
        {
            if (screen != nullptr && screen->busy > 0)
                screen->progressBar.setVisible (true);
        });

    // The pool goes before the broadcaster, so the job may use it.
    threadPool.addJob (
        [screen, code, &account = accountManager, broadcaster = static_cast<juce::ActionBroadcaster*> (this)]
        {
            broadcaster->sendActionMessage (busyStartedMessage);
            struct BusyEnd
            {
                juce::ActionBroadcaster* broadcaster;
                ~BusyEnd() { broadcaster->sendActionMessage (busyEndedMessage); }
            } busyEnd { broadcaster };

            juce::Thread::sleep (250);
            const auto credentials = account.checkStoredCredentials (false);
            const auto submission = account.submitVerificationCode (code);
            const bool confirmed = credentials.wasOk() && submission.wasOk();
            const auto error = credentials.failed() ? credentials.getErrorMessage() : submission.getErrorMessage();

            juce::MessageManager::callAsync (
                [screen, confirmed, error, &account]
                {
                    if (screen == nullptr)
                        return;
                    --screen->busy;
                    screen->progressBar.setVisible (false);
                    if (confirmed)
                    {
                        screen->sendActionMessage (verificationSucceededMessage);
                        return;
                    }
                    AccountScreens::showError (screen.getComponent(), error);
                    screen->textEditorVerificationCode.setEnabled (true);
                    screen->buttonVerify.setEnabled (true);
                    if (!account.isVerificationPending())
                        screen->sendActionMessage (verificationSessionExpiredMessage);
                });
        });
}

//==============================================================================
/** Paints the background behind the screens and shows one at a time. */
class AccountWindow::Content : public juce::Component
{
public:
    Content (juce::Component& first, juce::Component& second)
    {
        addAndMakeVisible (first);
        addChildComponent (second);
        setSize (480, 360);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }

    void resized() override
    {
        for (auto* child : getChildren())
            child->setBounds (getLocalBounds());
    }
};

AccountWindow::AccountWindow (AccountManager& account)
    : juce::DocumentWindow ("Account",
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        juce::DocumentWindow::closeButton)
    , login (account)
    , verification (account)
{
    login.addActionListener (this);
    verification.addActionListener (this);
    content = std::make_unique<Content> (login, verification);
    // Its own title bar, so the close button is there with or without a
    // window manager.
    setUsingNativeTitleBar (false);
    setContentNonOwned (content.get(), true);
    setResizable (false, false);
    setWantsKeyboardFocus (true);
    // The text fields take Escape for themselves; here it closes the window.
    for (auto* screen : std::initializer_list<juce::Component*> { &login, &verification })
        for (auto* child : screen->getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (child))
                field->onEscapeKey = [this] { closeButtonPressed(); };
    centreWithSize (getWidth(), getHeight());
}

AccountWindow::~AccountWindow()
{
    login.removeActionListener (this);
    verification.removeActionListener (this);
    clearContentComponent();
}

void AccountWindow::lookAndFeelChanged()
{
    juce::DocumentWindow::lookAndFeelChanged();
    setBackgroundColour (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void AccountWindow::closeButtonPressed()
{
    setVisible (false);
}

bool AccountWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::escapeKey))
    {
        closeButtonPressed();
        return true;
    }
    return juce::DocumentWindow::keyPressed (key);
}

void AccountWindow::showSignInScreen()
{
    verification.setVisible (false);
    login.setVisible (true);
}

void AccountWindow::actionListenerCallback (const juce::String& message)
{
    if (message == LoginComponent::loginRequiresVerificationMessage)
    {
        login.setVisible (false);
        verification.setVisible (true);
    }
    else if (message == LoginComponent::loginSucceededMessage
        || message == AccountVerificationComponent::verificationSucceededMessage)
        signedIn();
    else if (message == AccountVerificationComponent::verificationSessionExpiredMessage)
        showSignInScreen();
}

void AccountWindow::signedIn()
{
    setVisible (false);
    // Opened again, it starts from the sign-in screen.
    showSignInScreen();
    if (onSignedIn)
        onSignedIn();
}
