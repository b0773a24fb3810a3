#pragma once

#include "online/services/client/SharelaneClient.h"
#include "online/services/reports/ReportHandler.h"
#include "online/sharing/CorvexSharelaneImpl.h"
#include "online/sharing/ProfileImageCache.h"
#include "online/sharing/RegisterWindow.h"

#include <cstdint>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AccountManager;
class AutoLoginManager;

/** The sharing flows of one processor: its view of the application, its
    service client and its holds on the process's shared online objects.
    The flows run on the message thread; each request runs on a worker
    behind a progress window over the editor window that holds the calling
    component, and its result is shown only while that component (and the
    manager) still exist. */
class SharelaneManager : public juce::ActionBroadcaster, public juce::ComponentListener
{
public:
    /** Sent after a successful upload or overwrite. */
    static const char* const listNeedsUpdateMessage;

    /** Takes the implementation; obtains the shared account session. */
    explicit SharelaneManager (std::unique_ptr<CorvexSharelaneImpl> impl);
    ~SharelaneManager() override;

    CorvexSharelaneImpl& getPlugin() const noexcept { return *impl; }
    const SharelaneClient& getClient() const noexcept { return *client; }
    const std::shared_ptr<AutoLoginManager>& getAutoLoginManager() const noexcept { return autoLoginManager; }
    AccountManager& getAccountManager() const noexcept { return *accountManager; }
    /** The process's profile-image cache, held while the manager lives. */
    const std::shared_ptr<ProfileImageCache>& getProfileImageCache() const noexcept { return profileImageCache; }

    /** The process's usage-report handler, obtained on the first call. */
    std::shared_ptr<IPluginProcReportHandler> getReportHandler();

    /** The sign-in gate: runs the continuation at once while the interactive
        session has more than 3 minutes left, else signs in on a worker
        ("Authenticating") and posts it on success. Failures are shown in an
        "Error" alert; the continuation then never runs. */
    void ensureUserIsLogged (juce::Component& component, std::function<void()> onSignedIn, bool offerSignUp);

    /** Uploads the program as the signed-in user (or on behalf of the given
        user, which only the caller's code may name), offering to overwrite
        a preset of the same name. */
    void uploadProgramToSharelane (std::shared_ptr<SharelanePluginInterface::ProgramInterface> program,
        juce::Component& component, bool hidden, std::optional<std::string> impersonateUserId);

    /** Uploads the programs (a bank, in its order) as one folder: each is
        checked and prepared as a single upload would be, the first refusal
        ends it with its alert; then the warnings are asked, the "Upload
        Folder" dialog takes the folder's name (proposed: folderName) and
        description, and the folder is sent on a worker. */
    void uploadFolderToSharelane (std::string folderName,
        std::vector<std::shared_ptr<SharelanePluginInterface::ProgramInterface>> programs, juce::Component& component,
        bool hidden, std::optional<std::string> impersonateUserId);

    /** Has the shared session's configuration store made on its pool, ahead
        of its first use. */
    void preInitSyncConfigManager();

    /** The username sign-up for the component, over the editor window that
        holds it; replaces one already open, and closes when the component
        is deleted. A name the service takes leads to
        the profile step, after which the continuation runs. */
    void showRegisterWindow (juce::Component& component, std::function<void()> onSignedIn);
    /** Shows the sign-up window again (modal, centred over its host), with
        what was typed; nothing when there is none. */
    void showRegisterModal (std::function<void()> onSignedIn);
    /** After a sign-up: fetches the profile ("Loading") and offers the
        profile form with "Save" and "Skip"; the continuation runs after
        either. */
    void requestUserInfoEditForSignUp (juce::Component& component, std::function<void()> onSignedIn);

    /** The sign-up window and its form, null while none is open. */
    juce::AlertWindow* getRegisterAlertWindow() const noexcept { return registerAlertWindow.get(); }
    RegisterWindow* getRegisterWindow() const noexcept { return registerWindow.get(); }

    /** The host of the sign-up window going away takes the window with it. */
    void componentBeingDeleted (juce::Component& component) override;

    /** Sends the profile changes as the signed-in user (signing in first
        when needed) on a worker behind "Uploading" over the editor window
        holding the component. */
    void saveUserProfile (juce::Component& component, SharelaneClient::ProfileUpdateRequest update);

    /** The "Error" (or other one-button) alert of the flows over the editor
        window holding the component; nothing outside an editor window. */
    static void showAlert (juce::Component& component, const juce::String& title, const juce::String& message);
    /** The "Error" alert with the warning icon and "Close" of the profile
        requests. */
    static void showWarningAlert (juce::Component& component, const juce::String& message);

private:
    /** What a request's worker uses; it outlives the manager while a
        request runs. */
    struct RequestCore
    {
        explicit RequestCore (const SharelaneClient::Settings& settings) : client (settings) { }
        SharelaneClient client;
    };

    /** Checks the program's owner, stamps the acting user, asks the
        product's side to veto, warn, prepare and serialise it and fills the
        request; the refusal's text, empty when the request is ready. */
    juce::String prepareUploadRequest (std::shared_ptr<SharelanePluginInterface::ProgramInterface>& program,
        const std::string& userId, const std::optional<std::string>& impersonateUserId, bool hidden,
        SharelaneClient::PostPresetRequest& request, std::optional<std::string>& warning);
    void sendUpload (juce::Component& component, const SharelaneClient::PostPresetRequest& request, bool overwrite);

    using UploadRequests = std::vector<std::shared_ptr<SharelaneClient::PostPresetRequest>>;
    void showFolderUploadConfirmationOrProceed (std::string folderName, std::vector<std::string> warnings,
        juce::WeakReference<juce::Component> caller, UploadRequests requests, juce::Component& component, bool hidden,
        std::optional<std::string> impersonateUserId);
    void createFolderUploadDialog (std::string folderName, UploadRequests requests, juce::Component& component,
        bool hidden, std::optional<std::string> impersonateUserId);
    void showFolderUploadModal (
        UploadRequests requests, juce::Component& component, bool hidden, std::optional<std::string> impersonateUserId);
    void performFolderUpload (juce::String folderName, juce::String description, UploadRequests requests,
        juce::Component& component, bool hidden, std::optional<std::string> impersonateUserId);
    void deleteFolderUploadDialog();

    void submitRegistration (int result, juce::Component::SafePointer<juce::Component> host,
        const juce::Component* window, std::function<void()> onSignedIn);
    void finishRegistration (const juce::Result& result, const SharelaneClient::LoginResponse& response,
        const juce::String& email, juce::Component::SafePointer<juce::Component> host,
        std::function<void()> onSignedIn);
    void showRegisterError (const juce::String& message, bool showAgain, std::function<void()> onSignedIn);
    void closeRegisterWindow();

    std::unique_ptr<CorvexSharelaneImpl> impl;
    std::shared_ptr<RequestCore> core;
    const SharelaneClient* client = nullptr;
    std::shared_ptr<ProfileImageCache> profileImageCache;
    // The folder dialog and its description field (a custom component the
    // dialog does not own); the field goes first.
    std::unique_ptr<juce::AlertWindow> folderUploadDialog;
    std::unique_ptr<juce::TextEditor> folderDescriptionEditor;

    std::unique_ptr<juce::AlertWindow> registerAlertWindow;
    std::unique_ptr<RegisterWindow> registerWindow;
    /** The component the sign-up was opened for; the manager listens to it
        while the window is open and learns of its deletion. */
    juce::Component* registerHost = nullptr;
    std::shared_ptr<IPluginProcReportHandler> reportHandler;
    std::shared_ptr<AutoLoginManager> autoLoginManager;
    AccountManager* accountManager = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SharelaneManager)
};

/** What a processor reports to the online services: one usage record per
    processed block, filed into the shared report handler's queue. */
class CorvexSharelaneBridge
{
public:
    explicit CorvexSharelaneBridge (CorvexSharingProcessor& processor);
    ~CorvexSharelaneBridge();

    /** Audio thread, first in every block: files a record; allocates nothing,
        takes no lock and leaves the buffer as it is. */
    void reportProcessedBlock (const juce::AudioBuffer<float>& buffer, double sampleRate) noexcept;

    SharelaneManager& getManager() const noexcept { return *manager; }
    IPluginProcReportHandler& getReportHandler() const noexcept { return *reportHandler; }
    std::uint32_t getPluginInstanceId() const noexcept { return instanceId; }

    /** The record a block would file now. */
    PluginProcReport makeReport (int numSamples, double sampleRate) const noexcept;

private:
    CorvexSharingProcessor* processor;
    std::unique_ptr<SharelaneManager> manager;
    std::shared_ptr<IPluginProcReportHandler> reportHandler;
    std::unique_ptr<IPluginProcReportHandler::Producer> producer;
    std::uint32_t instanceId;
};
