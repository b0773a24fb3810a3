/*
 * Drives the account window from the preset menu as a user would: it looks up the menu entry,
 * hands its id to the editor and then works the window with clicks and keys. One test signs in
 * against a local test server and follows the menu entry from its signed-out to its signed-in
 * text. The other checks that a single dark window is reused, hides on its close button or Escape,
 * and is gone once the editor is destroyed. Results arrive through the message loop, so the tests
 * have to run it between an action and its check.
 */
#include "online/services/account/AccountManager.h"
#include "online/services/account/AccountScreens.h"
#include "online/services/client/ServiceAddresses.h"
#include "tests/support/TestServer.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/controls/CorvexLookAndFeel.h"

namespace
{
using namespace EditorTest;

// Runs the message loop in slices of 10 ms until the condition holds or the time is up. The
// condition is evaluated once more at the end, so the result describes the state on return, even
// after a timeout.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (!condition() && juce::Time::getMillisecondCounter() < end)
        runMessageLoop (10);
    return condition();
}

// Searches depth first by component name, not by visible text. The first match wins, the root
// itself is not compared, and null means that nothing matched.
juce::Component* findChild (juce::Component& root, const juce::String& name)
{
    for (auto* child : root.getChildren())
    {
        if (child->getName() == name)
            return child;
        if (auto* found = findChild (*child, name))
            return found;
    }
    return nullptr;
}

/** The account item of the preset menu as the selector's click builds it. */
const juce::PopupMenu::Item* findAccountItem (CorvexAudioApplicationEditor& editor)
{
    // Refreshes the menu first, so text and tick reflect the present account state. The returned
    // pointer refers to an item inside the selector's menu, so look it up again after a later
    // refresh instead of keeping it.
    editor.updatePresetSelector (false);
    for (juce::PopupMenu::MenuItemIterator it (*editor.getPresetSelector().getRootMenu()); it.next();)
        if (const auto* entry = editor.getPresetMenu().find (it.getItem().itemID))
            if (entry->command == PresetMenu::Command::openAccount)
                return &it.getItem();
    return nullptr;
}
} // namespace

TEST_F (EditorWindowTest, ThePresetMenusAccountEntrySignsInAgainstTheServiceAndShowsTheAccount)
{
    FerroxTest::TestServer server;
    server.addAccount ("player@example.com", "a long password");
    // The account service of the process is the test server's.
    const juce::File addressFile = getAccountServiceAddressOverrideFile();
    // Put in place before the application is made, so that the address is there whenever it is
    // read. These are assertions because the sign-in below depends on reaching the test server.
    ASSERT_TRUE (addressFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (addressFile.replaceWithText (server.getAccountServiceAddress()));

    auto app = makeApplication (true);
    auto editor = openEditor (*app);
    // Gives the editor a native window and thus a position on the screen, which the centring check
    // below compares with.
    editor->addToDesktop (0);
    editor->setVisible (true);

    // With its data in place the window says nothing of it.
    EXPECT_FALSE (editor->getMissingResourcesLabel().isVisible());

    const auto* item = findAccountItem (*editor);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->text, "Sign In...");
    EXPECT_FALSE (item->isTicked);
    EXPECT_TRUE (item->isEnabled);

    // Passes the id straight to the handler, so no pop-up menu has to be opened and clicked.
    editor->handlePresetMenuChoice (item->itemID);
    auto* window = dynamic_cast<AccountWindow*> (editor->getAccountWindow());
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isOnDesktop());
    // Over the editor.
    EXPECT_EQ (window->getBounds().getCentre(), editor->getScreenBounds().getCentre());

    FerroxGuiTest::saveScreenshot (*window, "account-window", 1.0f);

    auto& login = window->getLoginScreen();
    auto* email = dynamic_cast<juce::TextEditor*> (findChild (login, "textEditorEmail"));
    auto* password = dynamic_cast<juce::TextEditor*> (findChild (login, "textEditorPassword"));
    auto* signIn = dynamic_cast<juce::Button*> (findChild (login, "buttonLogin"));
    // The casts give null both for a missing child and for one of another type, so one assertion
    // covers the two cases before the pointers are used.
    ASSERT_TRUE (email != nullptr && password != nullptr && signIn != nullptr);
    email->setText ("player@example.com");
    password->setText ("a long password");
    FerroxGuiTest::Mouse::click (*signIn);

    // The click just starts the sign-in; its answer comes later through the message loop. The
    // window hiding itself is the sign of success.
    ASSERT_TRUE (pumpUntil ([&] { return !window->isVisible(); }));
    EXPECT_EQ (app->getSignedInAccount(), "player@example.com");
    item = findAccountItem (*editor);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->text, "Signed in as player@example.com");
    EXPECT_TRUE (item->isTicked);

    // Opened again, it shows its sign-in screen over the editor.
    editor->handlePresetMenuChoice (item->itemID);
    window = dynamic_cast<AccountWindow*> (editor->getAccountWindow());
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_FALSE (window->isShowingVerification());
    editor.reset();
}

TEST_F (EditorWindowTest, TheAccountWindowIsOneDarkWindowThatItsCloseButtonAndEscapeClose)
{
    // Stored credentials fill the fields before the window turns dark.
    ASSERT_TRUE (getProcessAccountManager().setCredentials ({ "player@example.com", "a password", false, {} }).wasOk());
    auto app = makeApplication (true);
    auto editor = openEditor (*app);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // Counts the windows that exist, hidden ones included. That is why the count stays 1 after
    // closing and drops to 0 when the editor goes.
    const auto countAccountWindows = []
    {
        int n = 0;
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            n += dynamic_cast<AccountWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr ? 1 : 0;
        return n;
    };

    // Uses EXPECT with a null check because ASSERT returns without a value, which a lambda that
    // returns a pointer cannot do.
    const auto open = [&]
    {
        const auto* item = findAccountItem (*editor);
        EXPECT_NE (item, nullptr);
        if (item != nullptr)
            editor->handlePresetMenuChoice (item->itemID);
        runMessageLoop (40);
        return dynamic_cast<AccountWindow*> (editor->getAccountWindow());
    };
    auto* window = open();
    ASSERT_NE (window, nullptr);
    // The menu item again brings the same window back, never a second one.
    EXPECT_EQ (open(), window);
    EXPECT_EQ (countAccountWindows(), 1);

    // Dark like the other dialogs: its look-and-feel, its ground, its text.
    EXPECT_EQ (&window->getLookAndFeel(), static_cast<juce::LookAndFeel*> (&CorvexDarkLookAndFeel::getInstance()));
    const auto picture = FerroxGuiTest::saveScreenshot (*window, "account-window-dark", 1.0f);
    // Samples a spot 12 pixels in from the lower left corner, where the window's ground shows.
    EXPECT_LT (picture.getPixelAt (12, picture.getHeight() - 12).getBrightness(), 0.35f);
    auto* title = dynamic_cast<juce::Label*> (findChild (window->getLoginScreen(), "labelTitle"));
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (title->findColour (juce::Label::textColourId), juce::Colours::white);
    auto* email = findChild (window->getLoginScreen(), "textEditorEmail");
    ASSERT_NE (email, nullptr);
    // Cuts 4 pixels off each side to leave out the field's outline. The ground is dark, so a
    // bright pixel in the rest has to come from the text.
    const auto field = email->createComponentSnapshot (email->getLocalBounds().reduced (4), true, 1.0f);
    float brightest = 0.0f;
    for (int y = 0; y < field.getHeight(); ++y)
        for (int x = 0; x < field.getWidth(); ++x)
            brightest = std::max (brightest, field.getPixelAt (x, y).getBrightness());
    EXPECT_GT (brightest, 0.8f) << "the stored e-mail is drawn dark on the dark field";

    // Its close button, in its own title bar.
    auto* close = window->getCloseButton();
    ASSERT_NE (close, nullptr);
    EXPECT_TRUE (close->isShowing());
    FerroxGuiTest::Mouse::click (*close);
    runMessageLoop (40);
    EXPECT_FALSE (window->isVisible());

    // Escape, wherever the focus is in the window: a text field or the window.
    auto& login = window->getLoginScreen();
    for (juce::Component* focus : std::initializer_list<juce::Component*> {
             findChild (login, "textEditorEmail"), findChild (login, "textEditorPassword"), window })
    {
        ASSERT_NE (focus, nullptr);
        // Each pass has to open the window again, since the close before it hid the window.
        // Getting the same pointer shows that closing did not destroy it.
        EXPECT_EQ (open(), window);
        ASSERT_TRUE (window->isVisible());
        focus->grabKeyboardFocus();
        runMessageLoop (20);
        ASSERT_NE (window->getPeer(), nullptr);
        // Enters through the native window's peer, which offers the key to the focused component
        // first and then to its parents, so a text field that swallowed Escape would make this
        // fail.
        window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        runMessageLoop (40);
        EXPECT_FALSE (window->isVisible()) << focus->getName();
    }
    EXPECT_EQ (countAccountWindows(), 1);
    // Destroyed here, not at the end of the scope, so that the count after it can show that the
    // account window went too.
    editor.reset();
    EXPECT_EQ (countAccountWindows(), 0);
}
