// The username sign-up and the profile form, driven through their windows
// against the test server.
#include "online/sharing/UserProfileEditor.h"
#include "tests/online/sharing/SharingFlowSupport.h"
#include "tests/support/MessageGapTimer.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

// POSIX leaves the declaration of this variable to the program. filesHolding() walks it to find
// the test program's folders.
extern char** environ;

namespace
{
// Registered during static initialisation, before the tests start, and owned by GoogleTest
// afterwards.
const auto* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxGuiTest::Environment (FerroxGuiTest::Skin::frameCoded));
} // namespace

using namespace SharingFlowTest;
using Kind = TestServer::Answer::Kind;

namespace
{
const char* const newcomer = "newcomer@example.com";

// Polls the condition between 10 ms slices of message loop, so that windows and callbacks can make
// progress meanwhile. The time-out counts slices, not clock time: a slice that overruns makes the
// wait longer. The final check catches a condition that came true in the last slice.
bool waitFor (const std::function<bool()>& condition, int timeoutMs = 15000)
{
    for (int waited = 0; waited < timeoutMs; waited += 10)
    {
        if (condition())
            return true;
        runMessageLoop (10);
    }
    return condition();
}

// Looks at direct children only and returns the first match in their order, or null. A component
// nested deeper is not found.
template <typename T> T* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<T*> (child))
            return found;
    return nullptr;
}

// Starts a server merely to learn a free port, then destroys it. With no listener left on that
// port, a connection fails at once instead of running into the time-out.
std::string deadAddress()
{
    int port = 0;
    {
        TestServer gone;
        port = gone.getPort();
    }
    return "http://127.0.0.1:" + std::to_string (port);
}

/** A 400 x 300 picture: 50 red columns, a green 300 x 300 square, 50 blue
    columns. */
juce::File writeWidePicture (const juce::File& folder)
{
    juce::Image image (juce::Image::RGB, 400, 300, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::red);
    g.setColour (juce::Colours::lime);
    g.fillRect (50, 0, 300, 300);
    g.setColour (juce::Colours::blue);
    g.fillRect (350, 0, 50, 300);
    const auto file = folder.getChildFile ("wide.png");
    // FileOutputStream appends to an existing file, so a picture left by an earlier call has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

/** Every file below the special folders of the test program that holds the
    text. */
juce::StringArray filesHolding (const std::string& secret)
{
    juce::StringArray found;
    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        const juce::String entry (*variable);
        // Takes variables named FERROX_..._DIR, apart from the common application data folder. For
        // "FERROX_X_DIR=/tmp/a" the name is tested up to the "=" and "/tmp/a" is searched with its
        // subfolders.
        if (!entry.startsWith ("FERROX_") || !entry.upToFirstOccurrenceOf ("=", false, false).endsWith ("_DIR")
            || entry.startsWith ("FERROX_COMMON_APPLICATION_DATA_DIR"))
            continue;
        const juce::File folder (entry.fromFirstOccurrenceOf ("=", false, false));
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            // Built with an explicit size, because a binary file may hold zero bytes that would
            // end a C string early. The search is for the exact bytes, and an empty text would
            // match each file, so callers must pass a non-empty one.
            const std::string content (static_cast<const char*> (bytes.getData()), bytes.getSize());
            if (content.find (secret) != std::string::npos)
                found.add (file.getFullPathName());
        }
    }
    return found;
}

class SignUpFlow : public SharingFlow
{
protected:
    SignUpFlow()
    {
        // The newcomer gets an account but no user name at the sharing service, which is why the
        // gate's sign-in ends in a 404 and leads to the sign-up.
        server.addAccount (newcomer, password);
        // Room for the profile dialog at its size.
        editor.setSize (900, 640);
    }
    // The order matters. Workers end first, because they may still open alerts; then the loop
    // dismisses alerts until none is left, since closing one can reveal another.
    ~SignUpFlow() override
    {
        // The next test starts without this one's stored session.
        waitUntilNoWorkers();
        while (auto* alert = modalAlert())
        {
            alert->exitModalState (0);
            runMessageLoop (20);
        }
        // The path is read while the manager still exists, so a test that deletes its manager must
        // call makeManager() before it ends. The file is removed only once that manager is gone.
        const juce::File sessionFile (manager->getClient().getSettings().sessionFilePath);
        manager.reset();
        sessionFile.deleteFile();
        interactiveSession.clear();
        autoLoginSession.clear();
    }

    // Stores credentials only; no session exists until the gate or the sign-up makes one. The
    // function returns void because ASSERT_TRUE needs that, and a failure in it does not stop the
    // calling test by itself.
    void signInNewcomer()
    {
        AccountCredentials credentials;
        credentials.email = newcomer;
        credentials.password = password;
        credentials.verified = true;
        ASSERT_TRUE (account.setCredentials (credentials));
    }

    bool waitForSignUpWindow()
    {
        return waitFor (
            [this]
            {
                // Existence is not enough: the window stays alive but hidden while an error alert
                // is up. Asking for modal and visible lets the same wait serve for its return.
                auto* window = manager->getRegisterAlertWindow();
                return window != nullptr && window->isCurrentlyModal() && window->isVisible();
            });
    }

    void typeAndSave (const juce::String& name)
    {
        auto* form = manager->getRegisterWindow();
        ASSERT_NE (form, nullptr);
        form->usernameEditor.setText (name);
        // triggerClick() only posts the click, so the short message loop after it is what delivers
        // it.
        form->saveButton.triggerClick();
        runMessageLoop (20);
    }

    /** The profile dialog once it is up, or null. */
    UserProfileEditor* waitForProfileForm()
    {
        UserProfileEditor* form = nullptr;
        waitFor (
            [&]
            {
                auto* alert = modalAlert();
                // A modal alert without the form inside, such as another window of the flow, does
                // not end the wait. The dialog owns the form, so the pointer is good only while
                // the dialog is open.
                form = alert != nullptr ? findChild<UserProfileEditor> (*alert) : nullptr;
                return form != nullptr;
            });
        return form;
    }

    /** The server holds each request of a check this long, within the
        checks' time-out; a slow answer comes well past it. */
    static constexpr int heldMs = 1600;
    static constexpr int timeoutMs = 2500;
    static constexpr int slowMs = 2 * timeoutMs;

    /** The longest message-thread gap while a held request is in flight:
        from 150 ms after its arrival (the path's count-th request), once
        the progress window has been drawn, for 300 ms. */
    double gapWhileInFlight (const std::string& path, std::size_t count)
    {
        // The count covers the whole log of the path, earlier cases included, so callers pass the
        // count taken before the action plus one.
        EXPECT_TRUE (waitFor ([&] { return server.countRequests (path) >= count; }));
        // Together the two waits take about 450 ms of the 1600 ms for which the server holds the
        // request, so the measurement ends well before the answer. The timer starts after the
        // first wait, which keeps the drawing of the progress window out of the result.
        runMessageLoop (150);
        FerroxTest::MessageGapTimer gaps (10);
        runMessageLoop (300);
        return gaps.getMaxGapMs();
    }

    /** The whole exchange (window, request, answer) must not hold the
        message thread for the time the server holds the request, which a
        wait on the network would, nor may it while the request is in
        flight. The bound is three quarters of the held time: a wait on the
        network shows as the whole of it, while a loaded machine running the
        suite in parallel (under a sanitizer, too) can delay a paint by
        several hundred milliseconds. */
    static void expectFreeMessageThread (double wholeGapMs, double inFlightGapMs)
    {
        // The bound is 1200 ms: a thread blocked for the full 1600 ms fails, while a paint delayed
        // by 500 ms passes.
        EXPECT_LT (wholeGapMs, heldMs * 0.75);
        EXPECT_LT (inFlightGapMs, heldMs * 0.75);
    }

    int signedIn = 0;
    // Captures the fixture, so it must not be called once the fixture is gone; the destructor
    // waits for the workers and deletes the manager for that reason too.
    std::function<void()> onSignedIn = [this] { ++signedIn; };
};

/** A form whose JPEG writer fails. */
struct FailingWriterForm : UserProfileEditor
{
    using UserProfileEditor::UserProfileEditor;
    // Leaves the stream untouched and reports failure, which saveChanges() has to turn into an
    // alert without sending a request.
    bool writePicture (const juce::Image&, juce::OutputStream&) override { return false; }
};
} // namespace

TEST_F (SignUpFlow, LayoutsAtTheirSizes)
{
    RegisterWindow form;
    struct Case
    {
        int height;
        juce::Rectangle<int> title, subtitle, hint, field, note, save, cancel;
    };
    // Between the two heights the buttons keep their positions and shrink from 40 to 35. In the
    // lower form the last one ends at 263 + 35 = 298, just inside 300; at its full height it would
    // end at 303.
    const Case cases[] = {
        { 340, { 20, 5, 309, 13 }, { 20, 28, 309, 40 }, { 20, 101, 309, 13 }, { 20, 116, 309, 40 },
            { 20, 158, 309, 13 }, { 79, 215, 191, 40 }, { 79, 263, 191, 40 } },
        { 300, { 20, 5, 309, 11 }, { 20, 26, 309, 40 }, { 20, 101, 309, 11 }, { 20, 114, 309, 35 },
            { 20, 150, 309, 11 }, { 79, 215, 191, 35 }, { 79, 263, 191, 35 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        // The same form is resized from case to case, so the second layout must not depend on what
        // the first one left behind.
        form.setSize (350, c.height);
        EXPECT_EQ (form.titleLabel.getBounds(), c.title);
        EXPECT_EQ (form.subtitleLabel.getBounds(), c.subtitle);
        EXPECT_EQ (form.hintLabel.getBounds(), c.hint);
        EXPECT_EQ (form.usernameEditor.getBounds(), c.field);
        EXPECT_EQ (form.noteLabel.getBounds(), c.note);
        EXPECT_EQ (form.saveButton.getBounds(), c.save);
        EXPECT_EQ (form.cancelButton.getBounds(), c.cancel);
    }
    EXPECT_EQ (form.titleLabel.getText(), "Join the community");
    EXPECT_EQ (form.hintLabel.getText(), "Use between 6-30 characters.");
    EXPECT_EQ (form.noteLabel.getText(), "This appears in your Varro Exchange profile.");
    EXPECT_EQ (form.usernameEditor.getTextToShowWhenEmpty(), "Create username");
    EXPECT_NEAR (form.subtitleLabel.getFont().getHeight(), 22.0f, 0.01f);

    SharelaneUserInfo info;
    info.bio = "Plays loud";
    UserProfileEditor profile (info, *manager);
    EXPECT_EQ (profile.getWidth(), 350);
    EXPECT_EQ (profile.getHeight(), 285);
    EXPECT_EQ (profile.titleLabel.getBounds(), juce::Rectangle<int> (20, 5, 309, 13));
    EXPECT_EQ (profile.subtitleLabel.getBounds(), juce::Rectangle<int> (75, 28, 200, 40));
    EXPECT_EQ (profile.uploadButton.getBounds(), juce::Rectangle<int> (135, 174, 80, 32));
    EXPECT_EQ (profile.bioEditor.getBounds(), juce::Rectangle<int> (5, 221, 340, 55));
    EXPECT_EQ (profile.subtitleLabel.getText(), "Complete your profile");
    EXPECT_EQ (profile.uploadButton.getTooltip(), "Upload Profile Image");
    EXPECT_EQ (profile.bioEditor.getText(), "Plays loud");
    EXPECT_FALSE (profile.hasBioChanged()) << "the pre-fill is no change";

    // Made wider, only the picture follows: its disc is drawn at 2x.
    profile.setSize (700, 285);
    EXPECT_EQ (profile.uploadButton.getBounds(), juce::Rectangle<int> (135, 174, 80, 32));
    const auto shot = profile.createComponentSnapshot (profile.getLocalBounds());
    // The disc's centre is (175, 119) in the 350 wide layout, so at 2x it lies at (350, 238). The
    // check of the old centre rules out a disc that was drawn without scaling.
    EXPECT_EQ (shot.getPixelAt (350, 238), juce::Colour (0xff222222)) << "the centre of the scaled disc";
    EXPECT_NE (shot.getPixelAt (175, 119), juce::Colour (0xff222222)) << "the centre of the unscaled one";

    // Forms alive at one time share one look-and-feel.
    auto shared = LumivexUserProfileLookAndFeel::getSharedInstance();
    // Compares addresses, not contents. The profile form is still alive, so the instance handed
    // out must be the very one it uses.
    EXPECT_EQ (shared.get(), profile.lookAndFeel.get());
}

TEST_F (SignUpFlow, NewUserSignsUpCompletesTheProfileAndGoesOn)
{
    signInNewcomer();
    const auto pictureFile = writeWidePicture (juce::File (juce::String (folder.getPath().string())));
    // Captured from before the sign-in until the profile is saved, so that the search for secrets
    // at the end covers the output of the whole flow.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();

    manager->ensureUserIsLogged (caller, onSignedIn, true);
    ASSERT_TRUE (waitForSignUpWindow()) << "the gate's 404 opens the sign-up";
    EXPECT_EQ (signedIn, 0);
    FerroxGuiTest::saveScreenshot (*manager->getRegisterAlertWindow(), "SignUpWindow", 1.0f);
    EXPECT_EQ (manager->getRegisterWindow()->getWidth(), 350);
    EXPECT_EQ (manager->getRegisterWindow()->getHeight(), 340);

    typeAndSave ("newcomer");
    auto* form = waitForProfileForm();
    ASSERT_NE (form, nullptr);
    EXPECT_EQ (manager->getRegisterAlertWindow(), nullptr) << "the sign-up window is gone";
    EXPECT_EQ (server.countRequests ("/v1/register", "POST"), 1u);
    EXPECT_EQ (server.countRequests ("/v1/user_info", "GET"), 1u);
    EXPECT_EQ (interactiveSession.getUserName(), "newcomer");
    EXPECT_EQ (interactiveSession.getEmail(), newcomer);
    EXPECT_TRUE (interactiveSession.isUsable());
    EXPECT_EQ (autoLoginSession.getToken(), interactiveSession.getToken());
    EXPECT_TRUE (juce::File (manager->getClient().getSettings().sessionFilePath).existsAsFile())
        << "the session is kept";
    EXPECT_EQ (signedIn, 0) << "the continuation waits for the profile";

    // Stands for the answer of the file chooser, which the test does not open.
    form->pictureChosen (pictureFile);
    ASSERT_TRUE (form->hasImageChanged());
    form->bioEditor.setText ("Fuzz and more fuzz", true);
    FerroxGuiTest::saveScreenshot (*modalAlert(), "ProfileDialog", 1.0f);
    press ("Save");
    // Two requests in total on this path: the GET that filled the form and the POST of the save.
    // Waiting for one would return at once, because of the GET.
    ASSERT_TRUE (server.waitForRequests ("/v1/user_info", 2, std::chrono::seconds (15)));
    waitUntilNoWorkers();
    // Gives a continuation posted by the worker the time to run before it is counted.
    runMessageLoop (50);
    EXPECT_EQ (signedIn, 1);
    EXPECT_EQ (modalAlert(), nullptr) << "a saved profile shows nothing";
    const auto output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();

    const auto posts = server.getRequests ("/v1/user_info", "POST");
    ASSERT_EQ (posts.size(), 1u);
    EXPECT_EQ (posts[0].partNames(), (std::vector<std::string> { "bio", "placeholder", "profile_pic" }));
    EXPECT_EQ (posts[0].part ("bio")->content, "Fuzz and more fuzz");
    EXPECT_EQ (posts[0].part ("placeholder")->content, "");
    const auto* pic = posts[0].part ("profile_pic");
    EXPECT_EQ (pic->fileName, "profile_pic");
    EXPECT_EQ (pic->contentType, "application/octet-stream");
    // The stream reads the bytes in place without a copy, so the recorded posts must outlive it.
    juce::MemoryInputStream jpegBytes (pic->content.data(), pic->content.size(), false);
    const auto sent = juce::JPEGImageFormat().decodeImage (jpegBytes);
    ASSERT_TRUE (sent.isValid());
    EXPECT_EQ (sent.getWidth(), 180);
    EXPECT_EQ (sent.getHeight(), 180);
    // The centred square of the 400 x 300 picture: green to its edges.
    for (const auto& p : { juce::Point<int> (3, 90), juce::Point<int> (176, 90), juce::Point<int> (90, 90) })
    {
        // Had the whole picture been squeezed into 180 columns, red would cover 50 * 180 / 400,
        // about 22 of them, and x = 3 would be red. x = 176 tests the blue side in the same way.
        // The limits leave room because JPEG changes colours slightly.
        const auto c = sent.getPixelAt (p.x, p.y);
        EXPECT_GT (c.getGreen(), 200) << p.toString();
        EXPECT_LT (c.getRed(), 60) << p.toString();
        EXPECT_LT (c.getBlue(), 60) << p.toString();
    }
    EXPECT_EQ (server.getBio ("newcomer"), "Fuzz and more fuzz");

    for (const auto& secret :
        { std::string (password), interactiveSession.getToken().toStdString(), account.getAccessToken().toStdString() })
    {
        // An empty secret would be found at position 0 of the output and in each file, so it is
        // caught here with a clearer failure.
        ASSERT_FALSE (secret.empty());
        EXPECT_EQ (output.find (secret), std::string::npos);
        EXPECT_TRUE (filesHolding (secret).isEmpty()) << filesHolding (secret).joinIntoString (", ");
    }
}

TEST_F (SignUpFlow, RefusedNamesAndFailuresReachTheUser)
{
    struct Case
    {
        const char* name;
        const char* typed;
        TestServer::Answer answer;
        const char* expected;
        bool formComesBack;
        bool down = false;
    };
    TestServer::Answer malformed { 409, "{" };
    malformed.kind = Kind::malformed;
    TestServer::Answer oversized { 201, "" };
    oversized.kind = Kind::oversized;
    // The answer would be a success if it were awaited: 5000 ms against a time-out of 2500 ms
    // makes it a connection error instead.
    TestServer::Answer slow { 201, R"({"username":"late"})" };
    slow.delayMs = slowMs;
    // Registration succeeds by its status, but the header has no bearer scheme, so no session can
    // be taken from it.
    TestServer::Answer noBearer { 201, R"({"username":"x"})" };
    noBearer.headers = { { "authorization", "Token abc" } };
    const char* const connection = "An error has occurred while trying to connect to the Varro Exchange "
                                   "Server.\nPlease check your internet connection and try again.";
    // The form comes back for the cases that the user can mend by typing another name, and for the
    // unreadable 409. After the others the sign-up is over. "malformed" and "oversized" give the
    // same text, yet only the first returns to the form.
    const Case cases[] = {
        { "empty name", "", {}, "Please enter user name", true },
        { "taken", "player", { 409, R"({"detail":"Username already taken"})" }, "Username already taken", true },
        { "refused", "  ", { 400, R"({"detail":"Invalid username"})" }, "Invalid username", true },
        { "malformed", "someone", malformed, "Unexpected response from server", true },
        { "401", "someone", { 401, R"({"detail":"Invalid access token"})" }, "Invalid access token", false },
        { "500", "someone", { 500, "{}" }, "Unexpected server error. Please try again later.", false },
        { "oversized", "someone", oversized, "Unexpected response from server", false },
        { "no bearer", "someone", noBearer, "Couldn't parse authorization header.", false },
        { "slow past the time-out", "someone", slow, connection, false },
        { "down", "someone", {}, connection, false, true },
    };

    const auto dead = deadAddress();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new manager for each case, with the short time-out, and with the dead address for the
        // last one.
        makeManager (c.down ? dead : std::string(), timeoutMs);
        server.clearScripts();
        // With this path answering 401, a sign-in through it cannot succeed and alter the
        // sessions, which are expected to be untouched at the end of the loop.
        server.script ("", "/v1/login_v2", { 401, "{}" });
        // Two blanks count as a typed name: size 2 is above 0, so "refused" goes out and the
        // server rejects it. Only the empty text is stopped in the form.
        const bool sent = !c.down && std::string (c.typed).size() > 0;
        if (sent)
        {
            auto held = c.answer;
            // Raises the delay of the ordinary answers from 0 to 1600 ms so that there is a
            // request in flight to measure; the slow one keeps its 5000 ms.
            held.delayMs = std::max (held.delayMs, heldMs);
            server.script ("POST", "/v1/register", held, 1);
        }
        signedIn = 0;

        manager->showRegisterWindow (caller, onSignedIn);
        ASSERT_TRUE (waitForSignUpWindow());
        // Taken before the click, since the log grows from case to case.
        const auto before = server.countRequests ("/v1/register");
        FerroxTest::MessageGapTimer whole (10);
        typeAndSave (c.typed);
        const auto inFlight = sent ? gapWhileInFlight ("/v1/register", before + 1) : 0.0;
        EXPECT_EQ (waitForAlert(), juce::String ("Error. ") + c.expected);
        if (sent)
            expectFreeMessageThread (whole.getMaxGapMs(), inFlight);
        // Accepts a deleted window as well as a hidden one, because both kinds of failure pass
        // through here.
        EXPECT_FALSE (manager->getRegisterAlertWindow() != nullptr && manager->getRegisterAlertWindow()->isVisible())
            << "hidden while the error is up";
        press ("OK");
        // The returned form has to be cancelled, or its window would still be open when the next
        // case starts.
        if (c.formComesBack)
        {
            ASSERT_TRUE (waitForSignUpWindow());
            EXPECT_EQ (manager->getRegisterWindow()->usernameEditor.getText(), c.typed) << "typed text kept";
            manager->getRegisterWindow()->cancelButton.triggerClick();
            runMessageLoop (50);
        }
        waitUntilNoWorkers();
        EXPECT_EQ (manager->getRegisterAlertWindow(), nullptr);
        EXPECT_EQ (manager->getRegisterWindow(), nullptr);
        EXPECT_EQ (modalAlert(), nullptr);
        EXPECT_EQ (signedIn, 0);
        EXPECT_FALSE (interactiveSession.isUsable()) << "sessions unchanged";
        EXPECT_TRUE (autoLoginSession.getToken().isEmpty());
    }
    // Ten cases less the two that send nothing.
    EXPECT_EQ (server.countRequests ("/v1/register", "POST"), 8u) << "the empty name and the dead server send nothing";
}

TEST_F (SignUpFlow, CancelEscapeReplacementAndDeletion)
{
    // Cancel and Escape close the window; nothing is sent.
    for (const bool escape : { false, true })
    {
        manager->showRegisterWindow (caller, onSignedIn);
        ASSERT_TRUE (waitForSignUpWindow());
        auto& form = *manager->getRegisterWindow();
        form.usernameEditor.setText ("someone");
        if (escape)
            form.usernameEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            form.cancelButton.triggerClick();
        // Closing is not immediate, so the test waits for the manager to drop the window before it
        // opens another.
        ASSERT_TRUE (waitFor ([this] { return manager->getRegisterAlertWindow() == nullptr; }));
    }

    // Opened again, the window and the form are new and the field empty; the
    // old window's late answer leaves the new one alone.
    manager->showRegisterWindow (caller, onSignedIn);
    ASSERT_TRUE (waitForSignUpWindow());
    // A SafePointer turns null when its component is deleted. A raw pointer could not show this,
    // since the new window might get the same address.
    juce::Component::SafePointer<juce::Component> first (manager->getRegisterAlertWindow());
    manager->getRegisterWindow()->usernameEditor.setText ("typed");
    manager->showRegisterWindow (caller, onSignedIn);
    runMessageLoop (50);
    EXPECT_EQ (first.getComponent(), nullptr);
    ASSERT_TRUE (waitForSignUpWindow());
    EXPECT_EQ (manager->getRegisterWindow()->usernameEditor.getText(), "");

    // Return in the field acts as "Save username".
    server.script ("POST", "/v1/register", { 409, R"({"detail":"Username already taken"})" }, 1);
    manager->getRegisterWindow()->usernameEditor.setText ("player");
    manager->getRegisterWindow()->usernameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (waitForAlert(), "Error. Username already taken");
    press ("OK");
    ASSERT_TRUE (waitForSignUpWindow());

    // The host going away takes the windows with it.
    auto host = std::make_unique<juce::Component>();
    editor.addAndMakeVisible (*host);
    host->setBounds (0, 0, 600, 400);
    // Ends the window that came back after the error, so that the next one is opened in the new
    // host.
    manager->getRegisterAlertWindow()->exitModalState (0);
    waitFor ([this] { return manager->getRegisterAlertWindow() == nullptr; });
    manager->showRegisterWindow (*host, onSignedIn);
    ASSERT_TRUE (waitForSignUpWindow());
    host.reset();
    // No message loop runs between the deletion of the host and these checks, so the windows must
    // be gone by the time the host's destructor returns.
    EXPECT_EQ (manager->getRegisterAlertWindow(), nullptr);
    EXPECT_EQ (manager->getRegisterWindow(), nullptr);
    runMessageLoop (50);

    // A manager deleted while its window is open is not called back.
    host = std::make_unique<juce::Component>();
    editor.addAndMakeVisible (*host);
    host->setBounds (0, 0, 600, 400);
    manager->showRegisterWindow (*host, onSignedIn);
    ASSERT_TRUE (waitForSignUpWindow());
    // The manager goes first and the host later, so closing the window with its host must not
    // reach back into the deleted manager.
    manager.reset();
    runMessageLoop (50);
    host.reset();
    runMessageLoop (50);
    EXPECT_EQ (signedIn, 0);
    // The only request is the one sent with the Return key; the windows that were cancelled,
    // replaced or deleted sent none.
    EXPECT_EQ (server.countRequests ("/v1/register", "POST"), 1u);
    // The fixture's destructor reads the session path through the manager, so there has to be one.
    makeManager();
}

TEST_F (SignUpFlow, ProfileStepAndProfileSaving)
{
    signInAccount();
    manager->ensureUserIsLogged (caller, {}, true);
    waitUntilNoWorkers();
    ASSERT_TRUE (interactiveSession.isUsable());

    // The profile cannot be fetched: a warning and no continuation.
    TestServer::Answer held { 500, "{}" };
    held.delayMs = heldMs;
    server.script ("GET", "/v1/user_info", held, 1);
    {
        FerroxTest::MessageGapTimer whole (10);
        manager->requestUserInfoEditForSignUp (caller, onSignedIn);
        // Signing in does not touch this path, so the first request in its log is the one being
        // measured.
        const auto inFlight = gapWhileInFlight ("/v1/user_info", 1);
        EXPECT_EQ (waitForAlert(), "Error. Unexpected server error. Please try again later.");
        expectFreeMessageThread (whole.getMaxGapMs(), inFlight);
    }
    press ("Close");
    waitUntilNoWorkers();
    EXPECT_EQ (signedIn, 0);

    // "Skip", and "Save" without a change, send nothing and go on.
    for (const char* button : { "Skip", "Save" })
    {
        SCOPED_TRACE (button);
        // Each round fetches the profile again, so only POSTs are counted after the loop. The
        // counter is set back in each round, so both buttons must run the continuation exactly
        // once.
        manager->requestUserInfoEditForSignUp (caller, onSignedIn);
        ASSERT_NE (waitForProfileForm(), nullptr);
        press (button);
        waitUntilNoWorkers();
        EXPECT_EQ (signedIn, 1);
        signedIn = 0;
    }
    EXPECT_EQ (server.countRequests ("/v1/user_info", "POST"), 0u);

    // Forms of the test's own inside the editor window.
    const auto pictureFile = writeWidePicture (juce::File (juce::String (folder.getPath().string())));
    SharelaneUserInfo info;
    info.bio = "Old bio";
    struct Case
    {
        const char* name;
        std::function<void (UserProfileEditor&)> edit;
        std::vector<std::string> parts;
        const char* bio;
    };
    // The expected parts follow what was touched, not whether the value differs. A bio typed back
    // to "Old bio" is still sent, and an emptied one is sent as an empty part. A null bio means
    // that there is no such part to read.
    const Case sends[] = {
        { "bio typed back",
            [] (UserProfileEditor& f)
            {
                f.bioEditor.setText ("x", true);
                f.bioEditor.setText ("Old bio", true);
            },
            { "bio", "placeholder" }, "Old bio" },
        { "emptied bio", [] (UserProfileEditor& f) { f.bioEditor.setText ("", true); }, { "bio", "placeholder" }, "" },
        { "picture alone", [&] (UserProfileEditor& f) { f.pictureChosen (pictureFile); },
            { "placeholder", "profile_pic" }, nullptr },
    };
    for (const auto& c : sends)
    {
        SCOPED_TRACE (c.name);
        // Empties the log, so that the single POST found below belongs to this case.
        server.clearRequests();
        UserProfileEditor form (info, *manager);
        editor.addAndMakeVisible (form);
        c.edit (form);
        // A text editor posts its change message, so without this turn of the loop saveChanges()
        // could miss the edit.
        runMessageLoop (20);
        form.saveChanges();
        ASSERT_TRUE (server.waitForRequests ("/v1/user_info", 1, std::chrono::seconds (15)));
        waitUntilNoWorkers();
        const auto posts = server.getRequests ("/v1/user_info", "POST");
        ASSERT_EQ (posts.size(), 1u);
        EXPECT_EQ (posts[0].partNames(), c.parts);
        if (c.bio != nullptr)
        {
            EXPECT_EQ (posts[0].part ("bio")->content, c.bio);
        }
    }

    // A chooser answer that is no picture changes nothing.
    {
        UserProfileEditor form (info, *manager);
        const auto notAPicture = juce::File (juce::String (folder.getPath().string())).getChildFile ("notes.png");
        notAPicture.replaceWithText ("not a picture");
        // Three ways to be no picture: text under a picture's extension, a folder, and a file that
        // does not exist. The first shows that the contents decide, not the name.
        for (const auto& file : { notAPicture, notAPicture.getParentDirectory(), notAPicture.getSiblingFile ("none") })
            form.pictureChosen (file);
        EXPECT_FALSE (form.hasImageChanged());
        EXPECT_EQ (form.getPicture(), nullptr);
    }

    // Failures: one "Error" alert with "Close", the message thread free.
    struct Failure
    {
        const char* name;
        TestServer::Answer answer;
        const char* expected;
        bool down = false;
    };
    TestServer::Answer malformed { 409, "{" };
    malformed.kind = Kind::malformed;
    TestServer::Answer oversized { 409, "" };
    oversized.kind = Kind::oversized;
    TestServer::Answer slow { 200, "{}" };
    slow.delayMs = slowMs;
    const char* const connection = "An error has occurred while trying to connect to the Varro Exchange "
                                   "Server.\nPlease check your internet connection and try again.";
    const Failure failures[] = {
        { "401", { 401, R"({"detail":"Token expired"})" }, "Token expired" },
        { "500", { 500, "{}" }, "Unexpected server error. Please try again later." },
        { "malformed", malformed, "Unexpected response from server" },
        { "oversized", oversized, "Unexpected response from server" },
        { "slow past the time-out", slow, connection },
        { "down", {}, connection, true },
    };
    const auto dead = deadAddress();
    server.clearRequests();
    for (const auto& c : failures)
    {
        SCOPED_TRACE (c.name);
        // The 401 can end the session. The sign-in uses a default manager, because one with the
        // dead address or the short time-out might not get through; the session outlives that
        // manager, which is replaced just below.
        if (!interactiveSession.isUsable())
        {
            makeManager();
            manager->ensureUserIsLogged (caller, {}, true);
            waitUntilNoWorkers();
        }
        makeManager (c.down ? dead : std::string(), timeoutMs);
        if (!c.down)
        {
            auto held = c.answer;
            held.delayMs = std::max (held.delayMs, heldMs);
            server.script ("POST", "/v1/user_info", held, 1);
        }
        const auto before = server.countRequests ("/v1/user_info");
        FerroxTest::MessageGapTimer whole (10);
        {
            UserProfileEditor form (info, *manager);
            editor.addAndMakeVisible (form);
            form.bioEditor.setText ("New", true);
            runMessageLoop (20);
            // The form is destroyed right after this call, while the request is still on its way,
            // so the save must not depend on the form and the alert must appear without it.
            form.saveChanges();
        }
        const auto inFlight = c.down ? 0.0 : gapWhileInFlight ("/v1/user_info", before + 1);
        EXPECT_EQ (waitForAlert(), juce::String ("Error. ") + c.expected);
        if (!c.down)
            expectFreeMessageThread (whole.getMaxGapMs(), inFlight);
        press ("Close");
        waitUntilNoWorkers();
        EXPECT_EQ (modalAlert(), nullptr);
    }
    // Six failures less the dead server, counted from the emptied log before the loop.
    EXPECT_EQ (server.countRequests ("/v1/user_info", "POST"), 5u);

    // A picture that cannot be written sends nothing at all.
    makeManager();
    // The last failure left a manager with the dead address, which was replaced just above; the
    // session may need renewing as well.
    if (!interactiveSession.isUsable())
    {
        manager->ensureUserIsLogged (caller, {}, true);
        waitUntilNoWorkers();
    }
    server.clearRequests();
    {
        FailingWriterForm form (info, *manager);
        editor.addAndMakeVisible (form);
        // The bio is changed too, so there would be something to send. The failed picture must
        // hold back the whole save, not just its own part.
        form.bioEditor.setText ("New", true);
        form.pictureChosen (pictureFile);
        runMessageLoop (20);
        form.saveChanges();
        EXPECT_EQ (waitForAlert(), "Error. Cannot upload file - error during serialization.");
        press ("Close");
        waitUntilNoWorkers();
    }
    EXPECT_EQ (server.countRequests ("/v1/user_info", "POST"), 0u);
}

TEST_F (SignUpFlow, AManagerDeletedMidRegistrationShowsNothing)
{
    TestServer::Answer slow { 201, R"({"username":"late"})" };
    slow.delayMs = 500;
    // A complete answer with a token that carries a user, so only the deleted manager can keep the
    // sign-up from going on.
    slow.headers = { { "authorization", "Bearer " + TestServer::makeToken ("user-late", 4102444800) } };
    server.script ("POST", "/v1/register", slow, 1);
    manager->showRegisterWindow (caller, onSignedIn);
    ASSERT_TRUE (waitForSignUpWindow());
    typeAndSave ("late");
    // Waits for the worker itself instead of a fixed time, so that the manager is deleted during
    // the registration and not before it.
    ASSERT_TRUE (waitFor ([] { return MyThreadWithProgressWindowSelfDestruct::getNumLiveWorkers() == 1; }));
    manager.reset();
    waitUntilNoWorkers();
    runMessageLoop (200);
    EXPECT_EQ (modalAlert(), nullptr);
    EXPECT_EQ (signedIn, 0);
    // Proves that the registration was under way, so the missing alert and continuation mean
    // something.
    EXPECT_EQ (server.countRequests ("/v1/register", "POST"), 1u);
    // Needed by the fixture's destructor, which uses the manager.
    makeManager();
}
