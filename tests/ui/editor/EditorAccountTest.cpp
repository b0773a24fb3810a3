#include "online/services/account/AccountScreens.h"
#include "online/services/client/ServiceAddresses.h"
#include "tests/support/TestServer.h"
#include "tests/ui/editor/EditorTestSupport.h"

namespace
{
using namespace EditorTest;

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (!condition() && juce::Time::getMillisecondCounter() < end)
        runMessageLoop (10);
    return condition();
}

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
    ASSERT_TRUE (addressFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (addressFile.replaceWithText (server.getAccountServiceAddress()));

    auto app = makeApplication (true);
    auto editor = openEditor (*app);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // With its data in place the window says nothing of it.
    EXPECT_FALSE (editor->getMissingResourcesLabel().isVisible());

    const auto* item = findAccountItem (*editor);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->text, "Sign In...");
    EXPECT_FALSE (item->isTicked);
    EXPECT_TRUE (item->isEnabled);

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
    ASSERT_TRUE (email != nullptr && password != nullptr && signIn != nullptr);
    email->setText ("player@example.com");
    password->setText ("a long password");
    FerroxGuiTest::Mouse::click (*signIn);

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
