// The sign-in gate and the program upload of the sharing manager.
#include "core/Utf8.h"
#include "online/services/account/AccountManager.h"
#include "online/services/client/SharelaneSession.h"
#include "online/sharing/CorvexSharelane.h"
#include "online/sharing/SharelaneFlowSteps.h"
#include "ui/controls/AlertManager.h"
#include "ui/controls/MyThreadWithProgressWindowSelfDestruct.h"
#include "ui/controls/PopupAlertsLookAndFeel.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"

using SharelaneFlowSteps::askOkCancel;
using SharelaneFlowSteps::editorOf;
using SharelaneFlowSteps::postWhileAlive;

namespace
{
// Searched for, case-sensitively, in the error text of a failed upload: sendUpload() offers to
// overwrite only when it is found, so it has to match the wording of that error.
const char* const conflictText = "already exists for your user";
} // namespace

// Shows nothing when the component is not inside an editor window. It needs no manager instance,
// so posted steps can call it after the manager is gone.
void SharelaneManager::showAlert (juce::Component& component, const juce::String& title, const juce::String& message)
{
    if (auto* editor = editorOf (component))
        AlertManager::showMessage (juce::MessageBoxIconType::NoIcon, title, message, "OK", editor, nullptr,
            &PopupAlertsLookAndFeel::getInstance(), false, 8);
}

// Runs onSignedIn at once when the session is usable, otherwise later on the message thread after
// a login on a worker thread. When the login fails or the component or manager is gone, onSignedIn
// is not called, so callers must not count on it.
void SharelaneManager::ensureUserIsLogged (
    juce::Component& component, std::function<void()> onSignedIn, bool offerSignUp)
{
    if (interactiveSession.isUsable())
    {
        if (onSignedIn)
            onSignedIn();
        return;
    }

    const auto email = accountManager->getEmail();
    if (email.isEmpty())
    {
        showAlert (component, "Error", "Please log-in through the account section first.");
        return;
    }

    juce::Component::SafePointer<juce::Component> safeComponent (&component);
    juce::WeakReference<SharelaneManager> self (this);
    // The task works with its own copies of core and accountManager, because the manager may be
    // deleted while the requests run. The weak reference is only carried along here and tested on
    // the message thread.
    auto task = [requestCore = core, account = accountManager, safeComponent, self, email, offerSignUp,
                    onSignedIn = std::move (onSignedIn)]
    {
        // The access token is read only after this check has succeeded; a failure ends the flow
        // with its message.
        const auto checked = account->checkStoredCredentials (true);
        if (checked.failed())
        {
            postWhileAlive (safeComponent,
                [message = checked.getErrorMessage()] (juce::Component& c) { showAlert (c, "Error", message); });
            return;
        }

        SharelaneClient::LoginResponse response;
        const auto login = requestCore->client.login (account->getAccessToken(), response);
        if (login.wasOk())
        {
            // The session is filled before the next step is posted, so onSignedIn can already read
            // the user id from it.
            interactiveSession.setFromToken (response.token, email, response.username);
            // A token without its user and expiry signs nobody in.
            if (interactiveSession.getUserId().isEmpty())
            {
                postWhileAlive (safeComponent,
                    [] (juce::Component& c) { showAlert (c, "Error", "Couldn't parse authorization header."); });
                return;
            }
            postWhileAlive (safeComponent,
                [self, onSignedIn] (juce::Component&)
                {
                    // The component may outlive the manager, so its being alive is not enough to
                    // continue.
                    if (self != nullptr && onSignedIn)
                        onSignedIn();
                });
            return;
        }

        // No user of the sharing service yet: the sign-up, when offered.
        if (response.statusCode == 404)
        {
            // Without the offer a 404 ends the flow silently. With it, onSignedIn is handed on to
            // the sign-up window.
            if (offerSignUp)
                postWhileAlive (safeComponent,
                    [self, onSignedIn] (juce::Component& c)
                    {
                        if (self != nullptr)
                            self->showRegisterWindow (c, onSignedIn);
                    });
            return;
        }

        postWhileAlive (safeComponent,
            [message = login.getErrorMessage()] (juce::Component& c) { showAlert (c, "Error", message); });
    };

    auto* worker
        = new MyThreadWithProgressWindowSelfDestruct ("Authenticating", std::move (task), true, &component, true);
    worker->launchThread (juce::Thread::Priority::normal);
}

// Returns an empty string when the request is ready, otherwise the text of the refusal; the
// request may then be half filled and must not be sent. The program is passed by reference and may
// be replaced by its prepared form, even by null.
juce::String SharelaneManager::prepareUploadRequest (
    std::shared_ptr<SharelanePluginInterface::ProgramInterface>& program, const std::string& userId,
    const std::optional<std::string>& impersonateUserId, bool hidden, SharelaneClient::PostPresetRequest& request,
    std::optional<std::string>& warning)
{
    auto& plugin = *impl;
    const juce::String serializationFailure = "Cannot upload file - error during serialization.";
    if (program == nullptr)
        return serializationFailure;

    const auto owner = program->getUserId();
    // A program without an owner passes. With user "a" acting for "b", owners "a" and "b" pass and
    // "c" is refused; without impersonation only "a" does.
    if (!owner.empty() && owner != userId && !(impersonateUserId.has_value() && owner == *impersonateUserId))
        return "Cannot upload Preset - it was originally made by another user.";

    // The acting user stays stamped whatever follows.
    const auto actingUser = impersonateUserId.value_or (userId);
    program->setUserId (actingUser, impersonateUserId.has_value());

    // The plugin judges the program after it is stamped with the acting user but before it is
    // prepared; the warning is taken at the same point and does not stop the upload by itself.
    if (auto veto = plugin.validateProgramForUpload (*program, actingUser); veto.isNotEmpty())
        return veto;
    warning = plugin.getUploadWarning (*program);

    request.hidden = hidden;
    request.impersonate_user_id = impersonateUserId;
    request.entity_type = Ferrox::Utf8::toJuceStringRepaired (plugin.getEntityType (*program));
    // The entity type above comes from the program as given; bytes, name and metadata come from
    // the prepared one. A null result is reported as a serialization failure.
    program = plugin.prepareProgramForUpload (program);
    auto bytes = program != nullptr ? plugin.serializeProgram (*program) : std::nullopt;
    if (!bytes.has_value())
        return serializationFailure;
    request.file_data = std::move (*bytes);
    request.name = Ferrox::Utf8::toJuceStringRepaired (plugin.getProgramName (*program));
    request.file_name = request.name + ".ph";
    request.entity_metadata = juce::var (plugin.createEntityMetadata (*program));
    return {};
}

void SharelaneManager::uploadProgramToSharelane (std::shared_ptr<SharelanePluginInterface::ProgramInterface> program,
    juce::Component& component, bool hidden, std::optional<std::string> impersonateUserId)
{
    juce::WeakReference<SharelaneManager> self (this);
    juce::Component::SafePointer<juce::Component> safeComponent (&component);
    // Mutable because prepareUploadRequest() may replace the captured program. Everything is
    // checked here rather than before the sign-in, during which the manager or the component can
    // go away.
    auto body = [self, safeComponent, program, hidden, impersonateUserId]() mutable
    {
        auto* manager = self.get();
        auto* target = safeComponent.getComponent();
        if (manager == nullptr || target == nullptr || program == nullptr)
            return;

        SharelaneClient::PostPresetRequest request;
        std::optional<std::string> warning;
        // Read only now, since the sign-in may just have set it.
        const auto userId = interactiveSession.getUserId().toStdString();
        if (const auto refusal
            = manager->prepareUploadRequest (program, userId, impersonateUserId, hidden, request, warning);
            refusal.isNotEmpty())
        {
            showAlert (*target, "Error", refusal);
            return;
        }

        if (!warning.has_value())
        {
            manager->sendUpload (*target, request, false);
            return;
        }
        // The callback holds its own copy of the finished request, so a "Yes" sends exactly what
        // was prepared; any other answer sends nothing.
        askOkCancel (*target, "Warning", Ferrox::Utf8::toJuceStringRepaired (*warning), "Yes", "No",
            [self, safeComponent, request] (int result)
            {
                if (result == 1 && self != nullptr && safeComponent != nullptr)
                    self->sendUpload (*safeComponent, request, false);
            });
    };
    ensureUserIsLogged (component, std::move (body), true);
}

// Sends the request on a worker thread and reports the result on the message thread. A name
// conflict on a first attempt leads to a question and, if confirmed, to a second call with
// overwrite set; that call never asks again, so the cycle ends there.
void SharelaneManager::sendUpload (
    juce::Component& component, const SharelaneClient::PostPresetRequest& request, bool overwrite)
{
    auto* editor = editorOf (component);
    if (editor == nullptr)
        return;

    juce::WeakReference<SharelaneManager> self (this);
    juce::Component::SafePointer<juce::Component> safeComponent (&component);
    auto work = [requestCore = core, self, safeComponent, request, overwrite]
    {
        std::int32_t status = 0;
        const auto result = overwrite ? requestCore->client.overwritePreset (request, &status)
                                      : requestCore->client.uploadPreset (request, &status);
        // The error text alone carries the outcome: it is empty for a successful juce::Result.
        postWhileAlive (safeComponent,
            [self, request, overwrite, error = result.getErrorMessage()] (juce::Component& c)
            {
                // A processor deleted meanwhile: the result is dropped.
                if (self == nullptr)
                    return;
                if (error.isEmpty())
                {
                    showAlert (
                        c, "Success", overwrite ? "Preset overwritten successfully." : "Preset uploaded successfully.");
                    // Sent only after a success, so listeners refresh their list when something
                    // has changed.
                    self->sendActionMessage (listNeedsUpdateMessage);
                    return;
                }
                // A failed overwrite ends here even if its error contains the conflict text.
                if (overwrite || !error.contains (conflictText))
                {
                    showAlert (c, "Error", error);
                    return;
                }
                // The reference is only good during this callback, while the answer comes later,
                // so the component is held weakly again.
                juce::Component::SafePointer<juce::Component> again (&c);
                askOkCancel (c, "Warning", error, "Overwrite", "Cancel",
                    [self, again, request] (int answer)
                    {
                        if (answer == 1 && self != nullptr && again != nullptr)
                            self->sendUpload (*again, request, true);
                    });
            });
    };
    auto* worker = new MyThreadWithProgressWindowSelfDestruct (
        overwrite ? "Overwriting..." : "Uploading", std::move (work), true, editor, true);
    worker->launchThread (juce::Thread::Priority::normal);
}
