// The folder upload: the bank's programs checked and prepared, the warnings,
// the "Upload Folder" dialog and the submission against the test server;
// and the failures of the sign-in and of both uploads.
#include "framework/transport/ServiceTransport.h"
#include "online/services/account/AutoLoginManager.h"
#include "tests/online/sharing/SharingFlowSupport.h"

#include <nlohmann/json.hpp>

using namespace SharingFlowTest;

namespace
{
using Programs = std::vector<std::shared_ptr<SharelanePluginInterface::ProgramInterface>>;

// The search covers the editor's direct children by component name, so a dialog that is hidden or
// has lost its modal state still counts. Zero therefore means that the dialog has left the editor,
// which is more than modalAlert can tell.
int countFolderDialogs (juce::Component& editor)
{
    int found = 0;
    for (auto* child : editor.getChildren())
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (child);
            alert != nullptr && alert->getName() == "Upload Folder")
            ++found;
    return found;
}

// The figure is that of the optimised program: unoptimised painting of the
// editor under the progress window alone can take longer.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool measuresGaps = false;
#else
constexpr bool measuresGaps = true;
#endif

/** The server holds every answer this long. A wait for it on the message
    thread shows as a gap of nearly all of it; a loaded machine running the
    suite in parallel can delay a tick by a few hundred milliseconds. */
constexpr int heldMs = 800;

/** The longest wait between two ticks of a 10 ms timer on the message thread. */
struct GapMeter : juce::Timer
{
    // Watching begins with the declaration, so the place where a test declares its meter decides
    // what is measured.
    GapMeter() { startTimer (10); }
    // The timer stops while the object is still whole, before its members and its base go.
    ~GapMeter() override { stopTimer(); }
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        // Zero marks that there was no tick yet, so the time before the first one is not taken for
        // a gap. Ticks at 1000, 1010 and 1310 ms give 10 and then 300.
        if (last > 0.0)
            longestMs = std::max (longestMs, now - last);
        last = now;
    }
    double last = 0.0;
    // A stall enters this figure with the tick that follows it; one still going on is not in it
    // yet.
    double longestMs = 0.0;
};

class FolderUpload : public SharingFlow
{
protected:
    // Where signInAccount alone leaves the session to be opened later, this opens it and waits for
    // the worker. The fatal assertion returns from this helper alone: the calling test goes on
    // after a failure.
    void signIn()
    {
        signInAccount();
        manager->ensureUserIsLogged (caller, {}, true);
        waitUntilNoWorkers();
        ASSERT_TRUE (interactiveSession.isUsable());
    }

    /** Fills the open dialog and presses Upload. */
    static void submit (juce::AlertWindow& dialog, const juce::String& name, const juce::String& description)
    {
        // The dialog must be the modal one when this is called, as press is told the text of the
        // button and not which window to look in.
        dialog.getTextEditor ("BankName")->setText (name);
        descriptionOf (dialog)->setText (description);
        press ("Upload");
    }

    // The list grows over the whole test. After several uploads a test has to compare it with an
    // earlier count, not with one.
    std::vector<TestServer::Request> folderRequests() const
    {
        return server.getRequests ("/v1/presets/folders_one_shot", "POST");
    }
};
} // namespace

// Only the account is prepared here, not the session, so the upload has to sign in by itself
// before its dialog can open.
TEST_F (FolderUpload, SendsTheBankAsOneFolderWithItsNotes)
{
    signInAccount();
    Programs programs { preset ("Clean"), preset ("Crunch") };
    manager->uploadFolderToSharelane ("My Bank", programs, caller, true, std::nullopt);

    auto* dialog = waitForDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getParentComponent(), &editor);
    EXPECT_EQ (dialog->getTextEditorContents ("BankName"), "My Bank");
    auto* description = descriptionOf (*dialog);
    ASSERT_NE (description, nullptr);
    EXPECT_TRUE (description->isMultiLine());
    // Return in the description starts a new line instead of uploading.
    description->setText ("Line one");
    // The message loop runs between the edits so that anything the text change has posted is
    // handled before the caret moves.
    runMessageLoop (20);
    // The caret is put at the end outright, since Return has to break the text after "Line one"
    // for the notes to read as expected below.
    description->moveCaretToEnd();
    EXPECT_TRUE (description->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    description->insertTextAtCaret ("Line two");
    runMessageLoop (20);
    // Had Return pressed Upload, this dialog would no longer be the modal window.
    EXPECT_EQ (modalAlert(), dialog);
    press ("Upload");

    EXPECT_EQ (waitForAlert(), "Success. Folder uploaded successfully.");
    EXPECT_EQ (countFolderDialogs (editor), 0);
    press ("OK");
    waitUntilNoWorkers();
    // Action messages are posted and not called straight through, so the loop has to run before
    // the received list can be read.
    runMessageLoop (50);
    EXPECT_TRUE (messages.received.contains (SharelaneManager::listNeedsUpdateMessage));

    const auto requests = folderRequests();
    // The count is asserted fatally because the next line takes the first element, which an empty
    // list does not have.
    ASSERT_EQ (requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ (request.part ("product_type")->content, "mirelle_oskel_varden");
    EXPECT_EQ (request.part ("name")->content, "My Bank");
    EXPECT_EQ (request.part ("hidden")->content, "true");
    // A part that was not sent is a null pointer. No user to act for was given, so the field has
    // to be left out, not sent empty.
    EXPECT_EQ (request.part ("impersonate_user_id"), nullptr);
    // The metadata is compared as parsed JSON, so spacing does not matter. The Return typed above
    // arrives as one newline.
    EXPECT_EQ (nlohmann::json::parse (request.part ("entity_metadata")->content),
        nlohmann::json ({ { "Notes", "Line one\nLine two" } }));

    const auto presets = nlohmann::json::parse (request.part ("presets")->content);
    ASSERT_EQ (presets.size(), 2u);
    const auto userId = interactiveSession.getUserId().toStdString();
    // An empty id would make the search below meaningless: find returns 0 for an empty string, and
    // every file would seem to carry the user.
    ASSERT_FALSE (userId.empty());
    const char* const names[] = { "Clean", "Crunch" };
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (names[i]);
        // The entry of a preset names the request part that holds its file, numbered from 0 in
        // bank order: "Clean" points to fpn_0, "Crunch" to fpn_1.
        const auto partName = "fpn_" + std::to_string (i);
        EXPECT_EQ (presets[i]["name"], names[i]);
        EXPECT_EQ (presets[i]["entity_type"], "full_signal_chain");
        EXPECT_EQ (presets[i]["file_parameter_name"], partName);
        EXPECT_TRUE (presets[i]["entity_metadata"].is_object());
        const auto* file = request.part (partName);
        ASSERT_NE (file, nullptr);
        EXPECT_TRUE (file->isFile);
        EXPECT_EQ (file->fileName, std::string (names[i]) + ".ph");
        // Each file carries the acting user and no secret.
        EXPECT_NE (file->content.find (userId), std::string::npos);
        for (const auto& secret :
            { std::string (password), std::string (email), interactiveSession.getToken().toStdString() })
            EXPECT_EQ (file->content.find (secret), std::string::npos);
        // The id is written into the very program objects the caller passed in, not just into the
        // files made from them.
        EXPECT_EQ (programs[(size_t) i]->getUserId(), userId);
    }
    ASSERT_EQ (server.getFolders().size(), 1u);
    EXPECT_EQ (server.getFolders()[0].presets.size(), 2u);
}

TEST_F (FolderUpload, TheDialogChecksItsEntriesAndComesBackWithThem)
{
    signIn();
    // An empty bank goes straight to the dialog.
    manager->uploadFolderToSharelane ("Bank", {}, caller, false, std::nullopt);
    auto* dialog = waitForDialog();
    ASSERT_NE (dialog, nullptr);

    struct Case
    {
        const char* name;
        const char* description;
        const char* expected;
    };
    for (const auto& c : { Case { "", "kept", "Error. Please enter folder name" },
             Case { "Bank", "", "Error. Please enter folder description" } })
    {
        SCOPED_TRACE (c.expected);
        submit (*dialog, c.name, c.description);
        EXPECT_EQ (waitForAlert(), c.expected);
        press ("OK");
        // The same dialog, with what was typed, is modal again.
        EXPECT_EQ (waitForDialog(), dialog);
        // In the first case the name has to come back empty, not as the "Bank" with which the
        // dialog was opened.
        EXPECT_EQ (dialog->getTextEditorContents ("BankName"), c.name);
        EXPECT_EQ (descriptionOf (*dialog)->getText(), c.description);
    }
    EXPECT_TRUE (folderRequests().empty());

    // Entries made of spaces are sent as typed; Return in the name field,
    // which leaves the key to the dialog, presses Upload.
    auto* name = dialog->getTextEditor ("BankName");
    name->setText ("  ");
    descriptionOf (*dialog)->setText (" ");
    runMessageLoop (20);
    const juce::KeyPress returnKey (juce::KeyPress::returnKey);
    EXPECT_FALSE (name->keyPressed (returnKey));
    // The dialog is deleted once it is submitted. The safe pointer turns null at that moment,
    // while the plain pointer would dangle and must not be used again before it is assigned anew.
    juce::Component::SafePointer<juce::AlertWindow> submitted (dialog);
    // This passes on by hand the key that the field declined, as JUCE does for a focused child.
    // The cast goes through Component, where keyPressed is public; the virtual call still reaches
    // the alert window.
    EXPECT_TRUE (static_cast<juce::Component*> (dialog)->keyPressed (returnKey));
    for (int waited = 0; waited < 5000 && submitted != nullptr; waited += 10)
        runMessageLoop (10);
    EXPECT_EQ (waitForAlert(), "Success. Folder uploaded successfully.");
    press ("OK");
    waitUntilNoWorkers();
    auto requests = folderRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].part ("name")->content, "  ");
    EXPECT_EQ (requests[0].part ("hidden")->content, "false");
    EXPECT_EQ (nlohmann::json::parse (requests[0].part ("entity_metadata")->content)["Notes"], " ");
    // A bank without programs sends an empty array; the field itself must not be missing.
    EXPECT_EQ (nlohmann::json::parse (requests[0].part ("presets")->content), nlohmann::json::array());

    // Cancel, and Escape from a field, delete the dialog and send nothing.
    for (const bool escape : { false, true })
    {
        SCOPED_TRACE (escape ? "Escape" : "Cancel");
        manager->uploadFolderToSharelane ("Bank", {}, caller, false, std::nullopt);
        dialog = waitForDialog();
        ASSERT_NE (dialog, nullptr);
        if (escape)
        {
            EXPECT_FALSE (dialog->getTextEditor ("BankName")->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
            EXPECT_FALSE (descriptionOf (*dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
            EXPECT_TRUE (
                static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
            runMessageLoop (50);
        }
        else
            press ("Cancel");
        // The dialog may go a little after the key or the click, so its removal is awaited for up
        // to 5000 ms in steps of 10.
        for (int waited = 0; waited < 5000 && countFolderDialogs (editor) > 0; waited += 10)
            runMessageLoop (10);
        EXPECT_EQ (countFolderDialogs (editor), 0);
        EXPECT_EQ (modalAlert(), nullptr);
    }
    // The one request is the upload made before this loop, so neither way of leaving the dialog
    // added another.
    EXPECT_EQ (folderRequests().size(), 1u);
}

TEST_F (FolderUpload, WarningsAreAskedLastFirstAndRefusalsStopTheFolder)
{
    signIn();
    auto* side = &plugin();
    // No value means no question for that program. The names decide, so the questions can be told
    // apart in the alerts below.
    side->warningFor = [side] (const SharelanePluginInterface::ProgramInterface& program) -> std::optional<std::string>
    {
        const auto name = side->getProgramName (program);
        if (name == "Clean" || name == "Crunch")
            return "Share " + name + "?";
        return std::nullopt;
    };

    // "No" to either question ends the upload without a dialog.
    for (int declined = 0; declined < 2; ++declined)
    {
        SCOPED_TRACE (declined);
        manager->uploadFolderToSharelane ("Bank", { preset ("Clean"), preset ("Crunch") }, caller, false, std::nullopt);
        // The bank lists Clean before Crunch, yet Crunch is asked about first: the questions run
        // from the last program to the first.
        EXPECT_EQ (waitForAlert(), "Warning. Share Crunch?");
        if (declined == 0)
        {
            press ("No");
        }
        else
        {
            press ("Yes");
            EXPECT_EQ (waitForAlert(), "Warning. Share Clean?");
            press ("No");
        }
        // The absence of a dialog is only worth checking after the loop has run long enough for
        // one to open.
        runMessageLoop (100);
        EXPECT_EQ (modalAlert(), nullptr);
        EXPECT_EQ (countFolderDialogs (editor), 0);
    }
    manager->uploadFolderToSharelane ("Bank", { preset ("Clean"), preset ("Crunch") }, caller, false, std::nullopt);
    EXPECT_EQ (waitForAlert(), "Warning. Share Crunch?");
    press ("Yes");
    EXPECT_EQ (waitForAlert(), "Warning. Share Clean?");
    press ("Yes");
    auto* dialog = waitForDialog();
    ASSERT_NE (dialog, nullptr);
    press ("Cancel");

    // The first refusal ends the folder with its alert: the programs before
    // it carry the acting user, those after it are not looked at.
    side->warningFor = nullptr;
    // An empty string lets the program pass; any other text becomes the alert's message after
    // "Error. ".
    side->vetoFor = [side] (const SharelanePluginInterface::ProgramInterface& program)
    { return side->getProgramName (program) == "Vetoed" ? juce::String ("Not this one") : juce::String(); };
    const auto userId = interactiveSession.getUserId().toStdString();
    struct Case
    {
        const char* second;
        const char* owner;
        const char* expected;
    };
    for (const auto& c :
        { Case { "Lead", "someone-else", "Error. Cannot upload Preset - it was originally made by another user." },
            Case { "Vetoed", "", "Error. Not this one" } })
    {
        SCOPED_TRACE (c.expected);
        Programs programs { preset ("Clean"), preset (c.second), preset ("Crunch") };
        // An empty owner means that the program keeps the user id it was made with, so in the
        // second case the veto alone can refuse it.
        if (*c.owner != 0)
            programs[1]->setUserId (c.owner, false);
        manager->uploadFolderToSharelane ("Bank", programs, caller, false, std::nullopt);
        EXPECT_EQ (waitForAlert(), c.expected);
        press ("OK");
        runMessageLoop (50);
        EXPECT_EQ (countFolderDialogs (editor), 0);
        EXPECT_EQ (programs[0]->getUserId(), userId);
        EXPECT_EQ (programs[2]->getUserId(), "");
    }
    EXPECT_TRUE (folderRequests().empty());
}

// A program owned by "someone-else" is refused when no user to act for is given. Here the same
// owner is also the acting user, and the upload goes through.
TEST_F (FolderUpload, ActingForAnotherUserReachesTheRequest)
{
    signIn();
    auto foreign = preset ("Lead");
    foreign->setUserId ("someone-else", false);
    manager->uploadFolderToSharelane ("Theirs", { foreign }, caller, false, std::string ("someone-else"));
    auto* dialog = waitForDialog();
    ASSERT_NE (dialog, nullptr);
    submit (*dialog, "Theirs", "For them");
    EXPECT_EQ (waitForAlert(), "Success. Folder uploaded successfully.");
    press ("OK");
    waitUntilNoWorkers();
    const auto requests = folderRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].part ("impersonate_user_id")->content, "someone-else");
    EXPECT_NE (requests[0].part ("fpn_0")->content.find ("someone-else"), std::string::npos);
}

// The sign-in and both uploads, program and folder, over the failures of the service.
using SharingFailures = FolderUpload;

// SharingFailures is an alias, so these tests run on the FolderUpload fixture but are listed and
// filtered as a suite of their own.
TEST_F (SharingFailures, UploadsEndInTheErrorAlertWithoutStallingTheInterface)
{
    signIn();
    // Nothing listens on port 1 of the loopback address.
    auto downManager
        = std::make_unique<SharelaneManager> (std::make_unique<TestImpl> (processor, "http://127.0.0.1:1", account));
    // The same listener is attached to this manager, so the check that a failed upload announces
    // nothing holds for the unreachable service too.
    downManager->addActionListener (&messages);

    const juce::String connection (SharelaneClient::connectionFailureMessage);
    TestServer::Answer malformed { 400, "{" };
    malformed.kind = TestServer::Answer::Kind::malformed;
    TestServer::Answer oversized { 200, "" };
    oversized.kind = TestServer::Answer::Kind::oversized;
    oversized.oversizedBytes = 9 * 1024 * 1024;
    TestServer::Answer slow { 201, "{}" };
    // Three seconds lie well past the 1000 ms limit set for this case, so the client gives up
    // before the answer comes.
    slow.delayMs = 3000;
    struct Case
    {
        const char* name;
        TestServer::Answer answer;
        juce::String expected;
        bool down = false;
        int timeoutMs = 0;
        bool folderOnly = false;
    };
    // Order matters in the folder round. The unreachable manager could not sign in, so its case
    // has to come while the session is usable, before the 401 empties it.
    const Case cases[] = {
        { "server down", {}, connection, true },
        { "401", { 401, R"({"detail":"Not authenticated"})" }, "Not authenticated" },
        { "500", { 500, "{}" }, SharelaneClient::serverErrorMessage },
        { "malformed", malformed, SharelaneClient::unexpectedResponseMessage },
        { "oversized", oversized, SharelaneClient::unexpectedResponseMessage },
        { "slow past the time-out", slow, connection, false, 1000 },
        // A program upload asks to overwrite instead (tested with it).
        { "a name taken", { 409, R"({"detail":"Bank already exists for your user"})" },
            "Bank already exists for your user", false, 0, true },
    };
    // The seven cases run for the folder and six of them for the program, thirteen uploads in all,
    // on one server and one session.
    for (const bool folder : { false, true })
        for (const auto& c : cases)
        {
            if (c.folderOnly && !folder)
                continue;
            SCOPED_TRACE (std::string (folder ? "folder: " : "program: ") + c.name);
            messages.received.clear();
            const std::string path = folder ? "/v1/presets/folders_one_shot" : "/v1/presets";
            const auto before = server.countRequests (path, "POST");
            if (!c.down)
            {
                // Every answer takes a while: the time the message thread is watched.
                auto answer = c.answer;
                // The slow answer keeps its 3000 ms; the others are raised to at least 800, or
                // there would be no wait in which a stall could show.
                answer.delayMs = std::max (answer.delayMs, heldMs);
                server.script ("POST", path, answer, 1);
            }
            auto& target = c.down ? *downManager : *manager;
            if (folder)
            {
                // The gate signs in again after the 401 emptied the session.
                target.uploadFolderToSharelane ("Bank", { preset ("Clean") }, caller, false, std::nullopt);
                auto* dialog = waitForDialog();
                ASSERT_NE (dialog, nullptr);
                // The limit is shortened after the dialog is open, and so after any new sign-in.
                // It is meant for the upload alone.
                ServiceRequestLimits::setTimeoutOverrideMs (c.timeoutMs);
                submit (*dialog, "Bank", "Notes");
            }
            else
            {
                // The 401 case leaves no usable session behind. The program round signs in here
                // with the normal limit, so that the next case starts with the upload itself.
                if (!interactiveSession.isUsable())
                {
                    manager->ensureUserIsLogged (caller, {}, true);
                    waitUntilNoWorkers();
                }
                ServiceRequestLimits::setTimeoutOverrideMs (c.timeoutMs);
                target.uploadProgramToSharelane (preset ("Clean"), caller, false, std::nullopt);
            }
            // From once the progress window is up until the answer is shown.
            runMessageLoop (100);
            GapMeter gaps;
            EXPECT_EQ (waitForAlert (20000), "Error. " + c.expected);
            if (measuresGaps)
            {
                // The bound is 800 / 2.5 = 320 ms: above the delays of a busy machine, and far
                // below the gap of nearly 800 that a blocked message thread would show.
                EXPECT_LT (gaps.longestMs, heldMs / 2.5);
            }
            // The override is shared by everything in the process, so it is lifted before the next
            // case signs in or sends.
            ServiceRequestLimits::setTimeoutOverrideMs (0);
            press ("OK");
            waitUntilNoWorkers();
            runMessageLoop (50);
            EXPECT_TRUE (messages.received.isEmpty());
            // A request that failed still reached the server exactly once, which also shows that
            // it was not repeated. The unreachable case adds none.
            EXPECT_EQ (server.countRequests (path, "POST"), before + (c.down ? 0u : 1u));
        }
    downManager.reset();
}

// The account is there but no session, and every case ends without one, so each round has to try
// the sign-in afresh.
TEST_F (SharingFailures, TheGateReportsAnUnreachableOrBrokenService)
{
    signInAccount();
    auto downManager
        = std::make_unique<SharelaneManager> (std::make_unique<TestImpl> (processor, "http://127.0.0.1:1", account));
    const juce::String connection (SharelaneClient::connectionFailureMessage);
    TestServer::Answer malformed { 201, "{" };
    malformed.kind = TestServer::Answer::Kind::malformed;
    TestServer::Answer oversized { 201, "" };
    oversized.kind = TestServer::Answer::Kind::oversized;
    oversized.oversizedBytes = 9 * 1024 * 1024;
    TestServer::Answer slow { 201, "{}" };
    slow.delayMs = 3000;
    struct Case
    {
        const char* name;
        TestServer::Answer answer;
        juce::String expected;
        bool down = false;
        int timeoutMs = 0;
    };
    const Case cases[] = {
        { "server down", {}, connection, true },
        { "malformed, no token", malformed, "Couldn't parse authorization header." },
        { "oversized", oversized, SharelaneClient::unexpectedResponseMessage },
        { "slow past the time-out", slow, connection, false, 1000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (!c.down)
        {
            auto answer = c.answer;
            answer.delayMs = std::max (answer.delayMs, heldMs);
            server.script ("", "/v1/login", answer, 1);
        }
        // Unlike in the upload test, the limit is set before the sign-in, because the sign-in is
        // the request under test.
        ServiceRequestLimits::setTimeoutOverrideMs (c.timeoutMs);
        // The action handed to the gate may run after a successful sign-in only. The flag is read
        // once the workers are gone, when it could no longer change.
        bool ran = false;
        (c.down ? *downManager : *manager)
            .ensureUserIsLogged (
                caller, [&] { ran = true; }, true);
        runMessageLoop (100);
        GapMeter gaps;
        EXPECT_EQ (waitForAlert (20000), "Error. " + c.expected);
        if (measuresGaps)
        {
            EXPECT_LT (gaps.longestMs, heldMs / 2.5);
        }
        ServiceRequestLimits::setTimeoutOverrideMs (0);
        press ("OK");
        waitUntilNoWorkers();
        EXPECT_FALSE (ran);
        EXPECT_FALSE (interactiveSession.isUsable());
    }
}

TEST_F (FolderUpload, NothingIsShownOnceTheManagerOrTheCallerIsGone)
{
    signIn();
    TestServer::Answer slow { 201, "{}" };
    slow.delayMs = 500;
    for (const bool deleteManager : { true, false })
    {
        SCOPED_TRACE (deleteManager ? "manager deleted" : "caller deleted");
        messages.received.clear();
        server.script ("POST", "/v1/presets/folders_one_shot", slow, 1);
        const auto before = folderRequests().size();
        // A component of its own stands in for the caller, so that it can be deleted without
        // touching the fixture's.
        auto asking = std::make_unique<juce::Component>();
        editor.addAndMakeVisible (*asking);
        manager->uploadFolderToSharelane ("Bank", { preset ("Clean") }, *asking, false, std::nullopt);
        auto* dialog = waitForDialog();
        ASSERT_NE (dialog, nullptr);
        submit (*dialog, "Bank", "Notes");
        // Exactly one worker must be alive here, or the deletion below would not fall into a
        // running upload. The answer held for 500 ms leaves time for that.
        ASSERT_EQ (MyThreadWithProgressWindowSelfDestruct::getNumLiveWorkers(), 1);
        if (deleteManager)
        {
            manager.reset();
        }
        else
            asking.reset();
        waitUntilNoWorkers();
        runMessageLoop (200);
        EXPECT_EQ (modalAlert(), nullptr);
        EXPECT_TRUE (messages.received.isEmpty());
        // The request still arrives: losing the manager or the caller silences the result and does
        // not take back what was sent.
        EXPECT_EQ (folderRequests().size(), before + 1);
        // The round that deletes the caller needs a manager again, as the first round gave up the
        // fixture's.
        if (deleteManager)
            makeManager();
    }
}

TEST_F (FolderUpload, AManagerDeletedWithItsDialogOpenTakesTheDialogAlong)
{
    signIn();
    manager->uploadFolderToSharelane ("Bank", { preset ("Clean") }, caller, false, std::nullopt);
    ASSERT_NE (waitForDialog(), nullptr);
    manager.reset();
    runMessageLoop (100);
    EXPECT_EQ (countFolderDialogs (editor), 0);
    EXPECT_EQ (modalAlert(), nullptr);
    EXPECT_TRUE (folderRequests().empty());
}

TEST_F (SharingFlow, TheConfigurationStoreIsMadeAheadOfItsFirstUse)
{
    const auto& session = manager->getAutoLoginManager();
    // The queue is drained before each look at the store. Otherwise a job still waiting could make
    // the two readings depend on timing.
    ASSERT_TRUE (session->waitForQueuedJobs (10000));
    // The reading is kept in a variable because the call after it changes the answer.
    const bool madeBefore = session->findSyncConfigManager() != nullptr;
    manager->preInitSyncConfigManager();
    ASSERT_TRUE (session->waitForQueuedJobs (10000));
    EXPECT_FALSE (madeBefore);
    EXPECT_NE (session->findSyncConfigManager(), nullptr);
}
