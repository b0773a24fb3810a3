// The folder upload of the sharing manager: a bank's programs checked and
// prepared, the warnings asked, the "Upload Folder" dialog, the submission.
#include "core/Utf8.h"
#include "online/services/account/AutoLoginManager.h"
#include "online/services/client/SharelaneSession.h"
#include "online/sharing/CorvexSharelane.h"
#include "online/sharing/SharelaneFlowSteps.h"
#include "ui/controls/MyThreadWithProgressWindowSelfDestruct.h"

using SharelaneFlowSteps::askOkCancel;
using SharelaneFlowSteps::editorOf;
using SharelaneFlowSteps::postWhileAlive;

// Checks the whole folder before anything is asked. Once ensureUserIsLogged runs the body, it
// turns the programs into requests in order, collects their warnings and hands both to
// showFolderUploadConfirmationOrProceed. One refused program ends the upload with its message, so
// no folder is submitted with that program left out. An empty program list raises no warning and
// goes straight on to the dialog.
void SharelaneManager::uploadFolderToSharelane (std::string folderName,
    std::vector<std::shared_ptr<SharelanePluginInterface::ProgramInterface>> programs, juce::Component& component,
    bool hidden, std::optional<std::string> impersonateUserId)
{
    // The body may run after a login, when the manager or the component may be gone. It therefore
    // holds weak references and tests both when it starts, instead of using the reference
    // parameter.
    juce::WeakReference<SharelaneManager> self (this);
    juce::Component::SafePointer<juce::Component> safeComponent (&component);
    auto body = [self, safeComponent, folderName, programs, hidden, impersonateUserId]() mutable
    {
        auto* manager = self.get();
        auto* target = safeComponent.getComponent();
        if (manager == nullptr || target == nullptr)
            return;

        // Read inside the body, after the login, so that it is the id of the user signed in now
        // and not of whoever was there when the upload was asked for.
        const auto userId = interactiveSession.getUserId().toStdString();
        std::vector<std::string> warnings;
        UploadRequests requests;
        for (auto& program : programs)
        {
            // Every program of a folder is sent visible; the flag is the folder's.
            auto request = std::make_shared<SharelaneClient::PostPresetRequest>();
            std::optional<std::string> warning;
            // An empty refusal means the program was accepted; a warning is separate and does not
            // stop the loop. If the second of three programs is refused, the third is not looked
            // at and the request made for the first is dropped.
            if (const auto refusal
                = manager->prepareUploadRequest (program, userId, impersonateUserId, false, *request, warning);
                refusal.isNotEmpty())
            {
                showAlert (*target, "Error", refusal);
                return;
            }
            if (warning.has_value())
                warnings.push_back (std::move (*warning));
            requests.push_back (std::move (request));
        }
        // The target goes along twice: as a weak reference that is tested again after each
        // question, and as a plain reference for use during this call.
        manager->showFolderUploadConfirmationOrProceed (folderName, std::move (warnings),
            juce::WeakReference<juce::Component> (target), std::move (requests), *target, hidden, impersonateUserId);
    };
    ensureUserIsLogged (component, std::move (body), true);
}

// Asks one warning per call and is called again from the answer with the list one shorter. With
// warnings A and B, the first call asks B and keeps A, the second asks A, and the third finds none
// left and creates the dialog. The component passed must be the one the weak reference watches.
void SharelaneManager::showFolderUploadConfirmationOrProceed (std::string folderName, std::vector<std::string> warnings,
    juce::WeakReference<juce::Component> caller, UploadRequests requests, juce::Component& component, bool hidden,
    std::optional<std::string> impersonateUserId)
{
    if (caller.get() == nullptr)
        return;
    if (warnings.empty())
    {
        createFolderUploadDialog (
            std::move (folderName), std::move (requests), component, hidden, std::move (impersonateUserId));
        return;
    }

    // Asked from the last to the first.
    const auto warning = Ferrox::Utf8::toJuceStringRepaired (warnings.back());
    // Taken off before the lambda below copies the list; otherwise the same question would come
    // back after every Yes.
    warnings.pop_back();
    juce::WeakReference<SharelaneManager> self (this);
    askOkCancel (component, "Warning", warning, "Yes", "No",
        [self, folderName, warnings, caller, requests, hidden, impersonateUserId] (int result)
        {
            auto* target = caller.get();
            // An answer other than Yes drops the requests and ends the upload without a message,
            // as does a manager or component deleted while the question was open.
            if (result != 1 || self == nullptr || target == nullptr)
                return;
            self->showFolderUploadConfirmationOrProceed (
                folderName, warnings, caller, requests, *target, hidden, impersonateUserId);
        });
}

// Builds the dialog and leaves showing it to showFolderUploadModal, so that an incomplete entry
// can bring the same window back without building it anew. The window and the description field
// are members because they must outlive this call.
void SharelaneManager::createFolderUploadDialog (std::string folderName, UploadRequests requests,
    juce::Component& component, bool hidden, std::optional<std::string> impersonateUserId)
{
    auto* editor = editorOf (component);
    if (editor == nullptr)
        return;

    // An earlier dialog and its description field go together before new ones are made, so the
    // manager holds at most one pair.
    deleteFolderUploadDialog();
    folderUploadDialog.reset (AlertManager::createAlertWindow (
        juce::MessageBoxIconType::NoIcon, "Upload Folder", {}, editor, &PopupAlertsLookAndFeel::getInstance()));
    auto& dialog = *folderUploadDialog;
    // "BankName" is also the key by which showFolderUploadModal reads the text and sets the focus;
    // the three uses must stay the same.
    dialog.addTextEditor ("BankName", Ferrox::Utf8::toJuceStringRepaired (folderName), "Folder name", false);

    // Set up as the dialog's own fields are, but taller and multi-line.
    folderDescriptionEditor = std::make_unique<juce::TextEditor> ("Description", (juce::juce_wchar) 0);
    auto& description = *folderDescriptionEditor;
    description.setSelectAllWhenFocused (true);
    // Escape is passed on to the dialog and so reaches Cancel. Return does not press Upload from
    // this field, because setReturnKeyStartsNewLine below makes it insert a line break.
    description.setEscapeAndReturnKeysConsumed (false);
    description.setColour (juce::TextEditor::outlineColourId, dialog.findColour (juce::ComboBox::outlineColourId));
    description.setFont (dialog.getLookAndFeel().getAlertWindowMessageFont());
    // The alert window lays out a custom component by the component's own size, so this must come
    // before addCustomComponent. A dialog 400 wide gives a field of 320 by 70.
    description.setSize (juce::roundToInt (dialog.getWidth() * 0.8), 70);
    description.setTextToShowWhenEmpty ("Description", juce::Colour (0xff656565));
    description.setMultiLine (true, true);
    description.setReturnKeyStartsNewLine (true);
    dialog.addCustomComponent (&description);

    dialog.addButton ("Upload", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    showFolderUploadModal (std::move (requests), component, hidden, std::move (impersonateUserId));
}

// Shows the existing dialog and handles its answer. It runs for a new dialog and again after a
// missing entry, so it must neither expect a fresh window nor reset the typed text.
void SharelaneManager::showFolderUploadModal (
    UploadRequests requests, juce::Component& component, bool hidden, std::optional<std::string> impersonateUserId)
{
    if (folderUploadDialog == nullptr)
        return;
    auto& dialog = *folderUploadDialog;
    auto* parent = dialog.getParentComponent();
    if (parent != nullptr)
        dialog.centreAroundComponent (parent, dialog.getWidth(), dialog.getHeight());

    juce::WeakReference<SharelaneManager> self (this);
    juce::Component::SafePointer<juce::Component> safeParent (parent);
    juce::Component::SafePointer<juce::Component> safeComponent (&component);
    // The list holds shared pointers, so copying it into the callbacks of each round copies no
    // file data.
    auto onResult = [self, safeParent, safeComponent, requests, hidden, impersonateUserId] (int result)
    {
        // The dialog goes with its manager; a parent gone leaves it there.
        auto* manager = self.get();
        if (manager == nullptr || safeParent == nullptr || manager->folderUploadDialog == nullptr)
            return;
        if (result != 1)
        {
            manager->deleteFolderUploadDialog();
            return;
        }

        // Both texts are copied out here, since the dialog and its field are deleted further down.
        const auto name = manager->folderUploadDialog->getTextEditorContents ("BankName");
        const auto description = manager->folderDescriptionEditor->getText();
        // The name is checked first: with both fields empty only its message appears, and the
        // description is asked for on the next try.
        const char* missing = name.isEmpty() ? "Please enter folder name"
            : description.isEmpty()          ? "Please enter folder description"
                                             : nullptr;
        if (missing != nullptr)
        {
            // The same dialog, with what was typed, comes back afterwards.
            auto again = [self, safeParent, safeComponent, requests, hidden, impersonateUserId] (int)
            {
                if (self != nullptr && safeParent != nullptr && safeComponent != nullptr)
                    self->showFolderUploadModal (requests, *safeComponent, hidden, impersonateUserId);
            };
            AlertManager::showMessage (juce::MessageBoxIconType::NoIcon, "Error", missing, "OK",
                safeParent.getComponent(), juce::ModalCallbackFunction::create (std::move (again)),
                &PopupAlertsLookAndFeel::getInstance(), false, 8);
            return;
        }
        // This only starts the upload. The dialog is closed without waiting for the outcome, so
        // nothing typed is left to return to after a failure.
        if (safeComponent != nullptr)
            manager->performFolderUpload (name, description, requests, *safeComponent, hidden, impersonateUserId);
        manager->deleteFolderUploadDialog();
    };
    // The last argument keeps JUCE from deleting the window when it closes: folderUploadDialog
    // owns it and may show it again.
    dialog.enterModalState (true, juce::ModalCallbackFunction::create (std::move (onResult)), false);
    // Done after enterModalState, which takes the focus for the dialog itself.
    if (auto* name = dialog.getTextEditor ("BankName"))
        name->grabKeyboardFocus();
}

// Builds and sends the folder on a worker thread. The work reaches the client through its own copy
// of core and only passes the manager's weak reference on; the manager is tested and used in the
// posted reply.
void SharelaneManager::performFolderUpload (juce::String folderName, juce::String description, UploadRequests requests,
    juce::Component& component, bool hidden, std::optional<std::string> impersonateUserId)
{
    auto* editor = editorOf (component);
    if (editor == nullptr)
        return;

    juce::WeakReference<SharelaneManager> self (this);
    juce::Component::SafePointer<juce::Component> safeComponent (&component);
    auto work = [requestCore = core, self, safeComponent, folderName, description, requests, hidden, impersonateUserId]
    {
        SharelaneClient::PostPresetFolderRequest folder;
        folder.name = folderName;
        // The var below takes a counted reference to this object, so the plain new needs no
        // matching delete.
        auto* notes = new juce::DynamicObject();
        notes->setProperty ("Notes", description);
        folder.entity_metadata = juce::var (notes);
        folder.hidden = hidden;
        folder.impersonate_user_id = impersonateUserId;
        for (const auto& request : requests)
        {
            SharelaneClient::FolderPresetEntry entry;
            entry.entity_type = request->entity_type;
            entry.name = request->name;
            entry.entity_metadata = request->entity_metadata;
            // Moved out through the shared pointer, so other holders of this request lose the data
            // too: a list of requests serves for one upload.
            entry.file_data = std::move (request->file_data);
            entry.file_name = request->file_name;
            folder.presets.add (std::move (entry));
        }

        std::int32_t status = 0;
        const auto result = requestCore->client.uploadPresetFolder (folder, &status);
        postWhileAlive (safeComponent,
            [self, error = result.getErrorMessage()] (juce::Component& c)
            {
                // A processor deleted meanwhile: the result is dropped.
                if (self == nullptr)
                    return;
                // An empty error text is what marks success here.
                if (error.isNotEmpty())
                {
                    showAlert (c, "Error", error);
                    return;
                }
                showAlert (c, "Success", "Folder uploaded successfully.");
                // Sent only after a success, since a failed upload gives the listeners no new
                // folder to fetch.
                self->sendActionMessage (listNeedsUpdateMessage);
            });
    };
    auto* worker = new MyThreadWithProgressWindowSelfDestruct ("Uploading", std::move (work), true, editor, true);
    worker->launchThread (juce::Thread::Priority::normal);
}

// The window goes first because it refers to the description field without owning it; the other
// order would leave it with a deleted child for a moment.
void SharelaneManager::deleteFolderUploadDialog()
{
    folderUploadDialog.reset();
    folderDescriptionEditor.reset();
}

// Makes the configuration store ahead of its first use, on the session's thread pool, so the
// caller does not wait for it. The job shares ownership of the session and does not touch this
// manager, which may be deleted before the job runs.
void SharelaneManager::preInitSyncConfigManager()
{
    auto session = autoLoginManager;
    session->getThreadPool().addJob (
        [session]() mutable
        {
            try
            {
                session->getSyncConfigManager();
            }
            catch (const std::exception& error)
            {
                // Made again on its first use, which reports the failure.
                DBG ("configuration store: " << error.what());
            }
            // Gives up the job's share as soon as the work is done instead of when the pool
            // discards the job; the lambda is mutable for this.
            session.reset();
        });
}
