// The sign-in gate and the program upload, driven through their alerts
// against the test server.
#include "tests/online/sharing/SharingFlowSupport.h"

using namespace SharingFlowTest;

namespace
{
// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest owns the object from then on; nothing here may delete the pointer.
const auto* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxGuiTest::Environment (FerroxGuiTest::Skin::frameCoded));
} // namespace

TEST_F (SharingFlow, TheGateAsksForAnAccountFirst)
{
    bool ran = false;
    manager->ensureUserIsLogged (
        caller, [&] { ran = true; }, true);
    EXPECT_EQ (waitForAlert(), "Error. Please log-in through the account section first.");
    EXPECT_FALSE (ran);
    // Zero requests show that the refusal is decided locally: without stored credentials the gate
    // stops before it uses the network.
    EXPECT_EQ (server.countRequests ("/v1/login"), 0u);
}

TEST_F (SharingFlow, TheGateSignsInOnceAndThenPassesAtOnce)
{
    signInAccount();
    int ran = 0;
    manager->ensureUserIsLogged (
        caller, [&] { ++ran; }, true);
    EXPECT_EQ (ran, 0) << "the sign-in runs on a worker";
    // Polls in 10 ms slices for a nominal 15 s. The continuation needs the message loop to run, so
    // a plain sleep here would never see it.
    for (int waited = 0; waited < 15000 && ran == 0; waited += 10)
        runMessageLoop (10);
    EXPECT_EQ (ran, 1);
    EXPECT_TRUE (interactiveSession.isUsable());
    EXPECT_EQ (interactiveSession.getEmail(), email);
    // Both methods are added up, so the check holds for either way of signing in. The same total
    // after two more passes shows that the session was reused.
    EXPECT_EQ (server.countRequests ("/v1/login", "POST") + server.countRequests ("/v1/login", "GET"), 1u);

    manager->ensureUserIsLogged (
        caller, [&] { ++ran; }, true);
    EXPECT_EQ (ran, 2) << "a valid session passes at once";
    // An empty continuation is allowed. Calling an empty std::function throws, so the gate has to
    // test it first.
    manager->ensureUserIsLogged (caller, {}, true);
    EXPECT_EQ (server.countRequests ("/v1/login", "POST") + server.countRequests ("/v1/login", "GET"), 1u);
}

TEST_F (SharingFlow, TheGateReportsEachFailure)
{
    signInAccount();
    struct Case
    {
        const char* name;
        TestServer::Answer answer;
        const char* expected;
    };
    TestServer::Answer noSubject { 201, R"({"username":"player"})" };
    // The token is cut to its first 10 characters. The status is still 201, so the failure must
    // come from reading the header, not from the status.
    noSubject.headers = { { "authorization", "Bearer " + TestServer::makeToken ("", 0).substr (0, 10) } };
    const Case cases[] = {
        { "401", { 401, "{}" }, "Error. Login failed" },
        { "500", { 500, "{}" }, "Error. Unexpected error occurred." },
        { "token without its claims", noSubject, "Error. Couldn't parse authorization header." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.script ("", "/v1/login", c.answer);
        bool ran = false;
        manager->ensureUserIsLogged (
            caller, [&] { ran = true; }, true);
        EXPECT_EQ (waitForAlert(), c.expected);
        press ("OK");
        // A continuation that has not run proves something only once the worker has ended, so the
        // wait comes before the checks.
        waitUntilNoWorkers();
        EXPECT_FALSE (ran);
        EXPECT_FALSE (interactiveSession.isUsable());
    }

    // No user of the sharing service, and no sign-up offered: no alert, no
    // continuation.
    interactiveSession.clear();
    server.script ("", "/v1/login", { 404, "{}" });
    bool ran = false;
    manager->ensureUserIsLogged (
        caller, [&] { ran = true; }, false);
    // The absence of an alert needs time to show: the worker ends first, then 100 ms of message
    // loop deliver whatever it may have posted.
    waitUntilNoWorkers();
    runMessageLoop (100);
    EXPECT_EQ (modalAlert(), nullptr);
    EXPECT_FALSE (ran);
}

TEST_F (SharingFlow, UploadThenOverwriteOnConflict)
{
    // Only the account is set, no session. The upload has to pass the sign-in gate by itself, and
    // the user id checked further down comes from that sign-in.
    signInAccount();
    auto crunch = preset ("Crunch");
    manager->uploadProgramToSharelane (crunch, caller, false, std::nullopt);
    EXPECT_EQ (waitForAlert(), "Success. Preset uploaded successfully.");
    press ("OK");
    waitUntilNoWorkers();
    runMessageLoop (50);
    EXPECT_TRUE (messages.received.contains (SharelaneManager::listNeedsUpdateMessage));

    const auto posts = server.getRequests ("/v1/presets", "POST");
    ASSERT_EQ (posts.size(), 1u);
    const auto* file = posts[0].part ("preset_file");
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (file->fileName, "Crunch.ph");
    EXPECT_EQ (posts[0].part ("hidden")->content, "false");
    // std::nullopt leaves the part out altogether instead of sending it empty.
    EXPECT_EQ (posts[0].part ("impersonate_user_id"), nullptr);
    // The file carries the signed-in user, never a secret.
    const auto userId = interactiveSession.getUserId().toStdString();
    // find() on an empty string succeeds at position 0, so an empty id would let the next check
    // pass without proving anything.
    EXPECT_FALSE (userId.empty());
    EXPECT_NE (file->content.find (userId), std::string::npos);
    for (const auto& secret :
        { std::string (password), std::string (email), interactiveSession.getToken().toStdString() })
        EXPECT_EQ (file->content.find (secret), std::string::npos);

    // The same name again: the service's conflict, then the overwrite.
    messages.received.clear();
    // The recorded messages were just emptied, so the update message expected below can only come
    // from the overwrite. No answer is scripted: the conflict arises from the name stored by the
    // first upload.
    manager->uploadProgramToSharelane (preset ("Crunch"), caller, true, std::nullopt);
    const auto question = waitForAlert();
    EXPECT_TRUE (question.startsWith ("Warning. ")) << question;
    EXPECT_TRUE (question.contains ("already exists for your user")) << question;
    press ("Overwrite");
    EXPECT_EQ (waitForAlert(), "Success. Preset overwritten successfully.");
    press ("OK");
    waitUntilNoWorkers();
    runMessageLoop (50);
    EXPECT_EQ (server.countRequests ("/v1/presets", "PUT"), 1u);
    EXPECT_TRUE (messages.received.contains (SharelaneManager::listNeedsUpdateMessage));

    // Declining leaves the service alone.
    manager->uploadProgramToSharelane (preset ("Crunch"), caller, true, std::nullopt);
    EXPECT_TRUE (waitForAlert().contains ("already exists for your user"));
    press ("Cancel");
    waitUntilNoWorkers();
    // The count runs over the whole test, so it stays at the one PUT of the accepted overwrite.
    EXPECT_EQ (server.countRequests ("/v1/presets", "PUT"), 1u);
}

TEST_F (SharingFlow, UploadChecksTheOwnerAndReportsServiceFailures)
{
    signInAccount();
    // Signs in ahead of time, so that the first alert below comes from the owner check.
    manager->ensureUserIsLogged (caller, {}, true);
    waitUntilNoWorkers();
    ASSERT_TRUE (interactiveSession.isUsable());

    // A preset of another user is refused unless the caller acts for that user.
    auto foreign = preset ("Lead");
    foreign->setUserId ("someone-else", false);
    manager->uploadProgramToSharelane (foreign, caller, false, std::nullopt);
    EXPECT_EQ (waitForAlert(), "Error. Cannot upload Preset - it was originally made by another user.");
    press ("OK");
    manager->uploadProgramToSharelane (foreign, caller, false, std::string ("someone-else"));
    EXPECT_EQ (waitForAlert(), "Success. Preset uploaded successfully.");
    press ("OK");
    waitUntilNoWorkers();
    const auto posts = server.getRequests ("/v1/presets", "POST");
    // Two uploads were asked for and one POST arrived, so the refused one never reached the
    // server.
    ASSERT_EQ (posts.size(), 1u);
    EXPECT_EQ (posts[0].part ("impersonate_user_id")->content, "someone-else");

    struct Case
    {
        const char* name;
        TestServer::Answer answer;
    };
    TestServer::Answer malformed { 200, "{" };
    malformed.kind = TestServer::Answer::Kind::malformed;
    // Differs in its capital A from the phrase in the overwrite question. It must end in a plain
    // error, so the conflict is recognised by exact case.
    TestServer::Answer capitalised { 409, R"({"detail":"Already exists for your user"})" };
    for (const auto& c :
        { Case { "401", { 401, "{}" } }, Case { "500", { 500, "{}" } }, Case { "capitalised conflict", capitalised } })
    {
        SCOPED_TRACE (c.name);
        // A failure such as the 401 can cost the session. Signing in again here makes the scripted
        // answer meet the upload alone.
        if (!interactiveSession.isUsable())
        {
            manager->ensureUserIsLogged (caller, {}, true);
            waitUntilNoWorkers();
        }
        server.script ("POST", "/v1/presets", c.answer, 1);
        manager->uploadProgramToSharelane (preset (c.name), caller, false, std::nullopt);
        const auto alert = waitForAlert();
        EXPECT_TRUE (alert.startsWith ("Error. ")) << alert;
        press ("OK");
        waitUntilNoWorkers();
    }
}

TEST_F (SharingFlow, AManagerDeletedMidUploadShowsNothing)
{
    signInAccount();
    manager->ensureUserIsLogged (caller, {}, true);
    waitUntilNoWorkers();
    ASSERT_TRUE (interactiveSession.isUsable());

    TestServer::Answer slow { 201, "{}" };
    slow.delayMs = 500;
    server.script ("POST", "/v1/presets", slow, 1);
    manager->uploadProgramToSharelane (preset ("Crunch"), caller, false, std::nullopt);
    runMessageLoop (50);
    // Makes sure that the manager is deleted while the worker is still waiting for the answer,
    // which the server holds back for 500 ms.
    ASSERT_EQ (MyThreadWithProgressWindowSelfDestruct::getNumLiveWorkers(), 1);
    manager.reset();
    waitUntilNoWorkers();
    runMessageLoop (200);
    EXPECT_EQ (modalAlert(), nullptr);
    // Shows that the request really went out; otherwise the missing alert would prove nothing.
    EXPECT_EQ (server.countRequests ("/v1/presets", "POST"), 1u);
}
