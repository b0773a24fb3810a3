// The username sign-up and the profile step that follows it.
#include "framework/juce_ext/MessageThreadLock.h"
#include "online/services/account/AccountManager.h"
#include "online/services/account/AutoLoginManager.h"
#include "online/services/client/SharelaneSession.h"
#include "online/sharing/CorvexSharelane.h"
#include "online/sharing/UserProfileEditor.h"
#include "ui/controls/AlertManager.h"
#include "ui/controls/MyThreadWithProgressWindowSelfDestruct.h"
#include "ui/controls/PopupAlertsLookAndFeel.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"

// Called from callbacks that hold no manager, so it must not use member state. Without an editor
// window above the component the message is dropped silently.
void SharelaneManager::showWarningAlert (juce::Component& component, const juce::String& message)
{
    if (auto* editor = findParentCorvexAudioApplicationEditor (&component))
        AlertManager::showMessage (juce::MessageBoxIconType::WarningIcon, "Error", message, "Close", editor, nullptr,
            &PopupAlertsLookAndFeel::getInstance(), false, 8);
}

// Opens the sign-up window for a host component and replaces one already open. The manager owns
// both window and form and listens to the host, because the window sits on the editor and would
// otherwise stay there after the host is deleted.
void SharelaneManager::showRegisterWindow (juce::Component& component, std::function<void()> onSignedIn)
{
    // A different host is let go before the new one is taken. For the same host nothing is
    // removed, and the addComponentListener below does not register twice, since JUCE's listener
    // lists skip duplicates.
    if (registerHost != nullptr && registerHost != &component)
        registerHost->removeComponentListener (this);

    // Over the editor window, like every window of the flows: a small
    // calling component would clip it.
    auto* editor = findParentCorvexAudioApplicationEditor (&component);
    // Without an editor window the calling component itself becomes the parent.
    auto* parent = editor != nullptr ? static_cast<juce::Component*> (editor) : &component;

    // The new window replaces the old one first, then the new form the old.
    registerAlertWindow.reset (AlertManager::createAlertWindow (
        juce::MessageBoxIconType::NoIcon, {}, {}, parent, &PopupAlertsLookAndFeel::getInstance()));
    registerWindow = std::make_unique<RegisterWindow>();
    registerWindow->setSize (350, 340);

    component.addComponentListener (this);
    registerHost = &component;
    registerAlertWindow->addCustomComponent (registerWindow.get());
    showRegisterModal (std::move (onSignedIn));
}

// Starts one round of the sign-up: centres the window, shows it and sends the answer to
// submitRegistration. It is used for the first showing and after a refused or empty name, with the
// same form, so the typed name is still there.
void SharelaneManager::showRegisterModal (std::function<void()> onSignedIn)
{
    if (registerAlertWindow == nullptr)
        return;

    auto* window = registerAlertWindow.get();
    window->centreAroundComponent (window->getParentComponent(), window->getWidth(), window->getHeight());
    juce::Component::SafePointer<juce::Component> safeHost (registerHost);
    // Becomes null when the window is deleted. A plain pointer could by chance equal the address
    // of a later window and let an old answer pass the comparison in submitRegistration.
    juce::Component::SafePointer<juce::Component> safeWindow (window);
    juce::WeakReference<SharelaneManager> self (this);
    window->enterModalState (true,
        juce::ModalCallbackFunction::create (
            [self, safeHost, safeWindow, onSignedIn = std::move (onSignedIn)] (int result)
            {
                if (self != nullptr)
                    self->submitRegistration (result, safeHost, safeWindow.getComponent(), onSignedIn);
            }),
        false);
}

// Closes the sign-up together with its host. The listener is not removed, as the host is already
// being destroyed; the window goes before the form it refers to.
void SharelaneManager::componentBeingDeleted (juce::Component& component)
{
    if (&component != registerHost)
        return;
    registerHost = nullptr;
    registerAlertWindow.reset();
    registerWindow.reset();
}

// Ends the sign-up while the host may live on, so the listener has to be removed here, unlike in
// componentBeingDeleted. With nothing open it changes nothing.
void SharelaneManager::closeRegisterWindow()
{
    if (registerHost != nullptr)
        registerHost->removeComponentListener (this);
    registerHost = nullptr;
    registerAlertWindow.reset();
    registerWindow.reset();
}

// Handles the answer of one round: 1 submits the name, and another result closes the window. The
// registration runs on a worker thread, and its outcome returns to the message thread in
// finishRegistration.
void SharelaneManager::submitRegistration (int result, juce::Component::SafePointer<juce::Component> host,
    const juce::Component* window, std::function<void()> onSignedIn)
{
    // The answer of a window that was replaced or closed meanwhile.
    if (window == nullptr || window != registerAlertWindow.get())
        return;
    if (result != 1 || host == nullptr)
    {
        closeRegisterWindow();
        return;
    }

    const auto name = registerWindow->usernameEditor.getText();
    // Hidden and not closed, because an empty or refused name shows this same window again;
    // enterModalState makes it visible.
    registerAlertWindow->setVisible (false);
    if (name.isEmpty())
    {
        showRegisterError ("Please enter user name", true, std::move (onSignedIn));
        return;
    }

    // Both are copied here, before the thread starts, so the worker does not read the account
    // manager. The email is carried along to finishRegistration, which stores it with the session.
    const auto accessToken = accountManager->getAccessToken();
    const auto email = accountManager->getEmail();
    juce::WeakReference<SharelaneManager> self (this);
    auto work = [requestCore = core, self, host, accessToken, name, email, onSignedIn = std::move (onSignedIn)]
    {
        SharelaneClient::LoginResponse response;
        const auto registered = requestCore->client.registerUser ({ accessToken, name }, response);
        // The manager's weak reference is tested only in this callback, on the message thread.
        juce::MessageManager::callAsync (
            [self, host, registered, response, email, onSignedIn]
            {
                if (self != nullptr)
                    self->finishRegistration (registered, response, email, host, onSignedIn);
            });
    };
    auto* worker = new MyThreadWithProgressWindowSelfDestruct (
        "Registering", std::move (work), true, registerAlertWindow->getParentComponent(), true);
    worker->launchThread (juce::Thread::Priority::normal);
}

// Takes the outcome on the message thread. After a success both sessions are filled and saved
// before the profile step begins, because that step goes through ensureUserIsLogged. If the host
// is gone by then, the sign-in is kept but the profile step is not started.
void SharelaneManager::finishRegistration (const juce::Result& result, const SharelaneClient::LoginResponse& response,
    const juce::String& email, juce::Component::SafePointer<juce::Component> host, std::function<void()> onSignedIn)
{
    if (result.wasOk())
    {
        // The user name is the one in the service's response, not the text that was typed.
        interactiveSession.setFromToken (response.token, email, response.username);
        autoLoginSession.setFromToken (response.token, email, response.username);
        autoLoginManager->saveSession();
        if (host != nullptr)
            requestUserInfoEditForSignUp (*host, std::move (onSignedIn));
        closeRegisterWindow();
        return;
    }

    // A refused name can be changed and sent again; any other failure ends
    // the sign-up. A host deleted meanwhile took the window with it.
    if (host == nullptr || registerAlertWindow == nullptr)
        return;
    // 409 is HTTP's Conflict and 400 its Bad Request. After a 409 the message leads back to the
    // form; after a 500 the message is shown and the window is closed.
    const bool showAgain = response.statusCode == 409 || response.statusCode == 400;
    // Must come before closeRegisterWindow, since showRegisterError reads the parent from the
    // window.
    showRegisterError (result.getErrorMessage(), showAgain, std::move (onSignedIn));
    if (!showAgain)
        closeRegisterWindow();
}

// Needs an open registerAlertWindow, whose parent carries the message. With showAgain false the
// callback stays null and closing the message leads nowhere.
void SharelaneManager::showRegisterError (const juce::String& message, bool showAgain, std::function<void()> onSignedIn)
{
    auto* parent = registerAlertWindow->getParentComponent();
    juce::ModalComponentManager::Callback* callback = nullptr;
    if (showAgain)
    {
        juce::WeakReference<SharelaneManager> self (this);
        callback = juce::ModalCallbackFunction::create (
            [self, onSignedIn = std::move (onSignedIn)] (int)
            {
                // No host means the sign-up was closed or its host deleted while the message was
                // open.
                if (self != nullptr && self->registerHost != nullptr)
                    self->showRegisterModal (onSignedIn);
            });
    }
    AlertManager::showMessage (juce::MessageBoxIconType::NoIcon, "Error", message, "OK", parent, callback,
        &PopupAlertsLookAndFeel::getInstance(), false, 8);
}

// Runs in three stages: a worker fetches the user's details, builds the form under the
// message-thread lock and waits for the picture; the message thread then shows the dialog; its
// answer saves the changes if asked. Manager and host are tested again at the later stages, since
// either may go in between.
void SharelaneManager::requestUserInfoEditForSignUp (juce::Component& component, std::function<void()> onSignedIn)
{
    juce::WeakReference<SharelaneManager> self (this);
    juce::Component::SafePointer<juce::Component> host (&component);
    auto job = [self, host, onSignedIn = std::move (onSignedIn)]
    {
        if (self == nullptr || host == nullptr)
            return;
        auto work = [requestCore = self->core, self, host, onSignedIn]
        {
            SharelaneClient::UserInfoResponse info;
            if (const auto fetched = requestCore->client.getUserInfo (info); fetched.failed())
            {
                juce::MessageManager::callAsync (
                    [host, message = fetched.getErrorMessage()]
                    {
                        if (auto* live = host.getComponent())
                            showWarningAlert (*live, message);
                    });
                return;
            }

            // Owned here until the dialog takes it; dropped on the message
            // thread when the dialog is not shown.
            auto form = std::make_shared<std::unique_ptr<UserProfileEditor>>();
            {
                // Components may be built off the message thread only while it is locked. The
                // inner scope frees the lock before waitForImage; holding it there would stall the
                // message thread for the length of the wait.
                const Ferrox::juce_ext::MessageThreadLock lock (juce::Thread::getCurrentThread());
                if (!lock.lockWasGained() || self == nullptr)
                    return;
                *form = std::make_unique<UserProfileEditor> (info.userInfo, *self);
            }
            (*form)->waitForImage();

            // The lambda has to be copyable for callAsync, which a captured unique_ptr would
            // prevent; hence the shared holder around it.
            const bool posted = juce::MessageManager::callAsync (
                [self, host, form, onSignedIn]() mutable
                {
                    auto* live = host.getComponent();
                    auto* editor = findParentCorvexAudioApplicationEditor (live);
                    if (self == nullptr || editor == nullptr)
                        return;
                    auto* dialog = AlertManager::createAlertWindow (
                        juce::MessageBoxIconType::NoIcon, {}, {}, editor, &PopupAlertsLookAndFeel::getInstance());
                    // A plain pointer for the callback, because release() below empties the holder
                    // when the dialog takes the form over.
                    auto* profile = form->get();
                    dialog->addCustomComponent (profile);
                    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
                    dialog->addButton ("Skip", 0, juce::KeyPress (juce::KeyPress::escapeKey));
                    auto* callback = juce::ModalCallbackFunction::create (
                        [host, profile, onSignedIn] (int result)
                        {
                            if (host == nullptr)
                                return;
                            // Save stores the changes first; Save and Skip both go on to
                            // onSignedIn, which may be empty. With the host gone neither happens.
                            if (result == 1)
                                profile->saveChanges();
                            if (onSignedIn)
                                onSignedIn();
                        });
                    // The dialog deletes the form once it has closed.
                    AlertManager::showAlert (dialog, callback, false, form->release(), 0);
                });
            // The message was not accepted, so the lambda will not run. The form is a component
            // and is deleted under the lock, not left to go with the holder on this worker thread.
            if (!posted)
            {
                const Ferrox::juce_ext::MessageThreadLock lock;
                form->reset();
            }
        };
        auto* worker = new MyThreadWithProgressWindowSelfDestruct ("Loading", std::move (work), true, host, true);
        worker->launchThread (juce::Thread::Priority::normal);
    };
    ensureUserIsLogged (component, std::move (job), true);
}

// Sends the profile update from a worker thread once the user is logged in. Only a failure is
// reported; a success stays silent.
void SharelaneManager::saveUserProfile (juce::Component& component, SharelaneClient::ProfileUpdateRequest update)
{
    juce::WeakReference<SharelaneManager> self (this);
    juce::Component::SafePointer<juce::Component> target (&component);
    auto upload = [self, target, update = std::move (update)]
    {
        // Looked up when the login is done, since the editor may have closed in the meantime.
        auto* editor = findParentCorvexAudioApplicationEditor (target.getComponent());
        if (self == nullptr || editor == nullptr)
            return;
        auto work = [requestCore = self->core, target, update]
        {
            std::int32_t status = 0;
            const auto sent = requestCore->client.uploadProfilePicture (update, &status);
            if (sent.failed())
                juce::MessageManager::callAsync (
                    [target, message = sent.getErrorMessage()]
                    {
                        if (auto* live = target.getComponent())
                            showWarningAlert (*live, message);
                    });
        };
        auto* worker = new MyThreadWithProgressWindowSelfDestruct ("Uploading", std::move (work), true, editor, true);
        worker->launchThread (juce::Thread::Priority::normal);
    };
    ensureUserIsLogged (component, std::move (upload), true);
}
