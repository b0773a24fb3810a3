// The editor of a product whose data is not installed.
#include "app/CorvexAudioApplication.h"
#include "programs/PluginProperties.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ui/GuiTestSupport.h"
#include "tests/ui/editor/ScriptedPrompter.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"

namespace
{
// Registered while the program's static objects are initialised, before the tests run, as
// GoogleTest requires. GoogleTest owns the environment and deletes it, so nothing here may do so.
const auto* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxGuiTest::Environment (FerroxGuiTest::Skin::none));
}

TEST (EditorWithoutResources, SaysInTheWindowAndOnceInTheLogWhereTheyWereLookedFor)
{
    const juce::String folder = PluginProperties::getInstance().getResourcesFolder().getFullPathName().toJuceString();
    // The test means something only where the data is absent; on a machine that has it, it stops
    // here.
    ASSERT_FALSE (juce::File (folder).getChildFile ("Commons.rsc").exists());

    ::testing::internal::CaptureStdout();
    std::vector<std::unique_ptr<CorvexAudioApplication>> apps;
    std::vector<std::unique_ptr<CorvexAudioApplicationEditor>> editors;
    for (int i = 0; i < 2; ++i)
    {
        apps.push_back (FerroxTest::makeApplication());
        editors.push_back (std::make_unique<CorvexAudioApplicationEditor> (*apps.back()));
    }
    // Ends the capture before the first check on the log, so that the messages of failing checks
    // reach the real output.
    const std::string log = ::testing::internal::GetCapturedStdout();

    // One line, however many instances and windows.
    const std::string said = "The resources were not found: they were looked for in \"" + folder.toStdString() + "\"";
    ASSERT_NE (log.find (said), std::string::npos) << log;
    // Searches again from one character past the first hit; a second hit would mean that the
    // second application or editor repeated the line.
    EXPECT_EQ (log.find (said, log.find (said) + 1), std::string::npos) << log;

    for (double scale : { 0.5, 0.75, 1.0 })
    {
        auto& editor = *editors.front();
        editor.setSize (static_cast<int> (1600 * scale), static_cast<int> (900 * scale));
        auto& label = editor.getMissingResourcesLabel();
        EXPECT_TRUE (label.isVisible());
        EXPECT_TRUE (label.getText().startsWith ("The resources were not found."));
        EXPECT_TRUE (label.getText().contains (folder));
        // Whole inside the window, over the views.
        EXPECT_TRUE (editor.getLocalBounds().contains (label.getBounds())) << scale;
        // Up to 2 pixels off the centre are allowed for rounding at the smaller sizes.
        EXPECT_LE (label.getBounds().getCentre().getDistanceFrom (editor.getLocalBounds().getCentre()), 2) << scale;
        FerroxGuiTest::saveScreenshot (editor, "editor-without-resources@" + juce::String (scale), 1.0f);
    }
    // The editors go first, since each was built on one of the applications.
    editors.clear();
    apps.clear();
}

TEST (EditorWithoutResources, TheManualButtonSaysWhereTheManualBelongs)
{
    const auto installed = PluginProperties::getInstance().getInstalledUserManualFile().toJuceFile();
    ASSERT_FALSE (installed.exists());
    // The manual is looked up in two places, and both must be empty for the message to appear.
    ASSERT_FALSE (PluginProperties::getInstance().getUserManualFile().toJuceFile().exists());
    auto app = FerroxTest::makeApplication();
    FerroxTest::ScriptedPrompter prompter;
    CorvexAudioApplicationEditor::Environment environment;
    // The prompter records the message instead of showing a box. It is declared before the editor
    // and so outlives it.
    environment.prompter = &prompter;
    CorvexAudioApplicationEditor editor (*app, environment);
    // The desktop's viewer is not asked to open what is not there.
    editor.buttonClicked (&editor.getUserManualButton());
    ASSERT_EQ (prompter.numOpenMessages(), 1);
    EXPECT_EQ (prompter.last().title, "Error");
    EXPECT_EQ (prompter.last().message,
        "Manual not found, please reinstall the plug-in: it was looked for in \"" + installed.getFullPathName() + "\"");
}
