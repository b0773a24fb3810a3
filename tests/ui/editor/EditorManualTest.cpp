#include "programs/PluginProperties.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "tests/ui/editor/ScriptedPrompter.h"

using namespace EditorTest;

TEST_F (EditorWindowTest, TheManualButtonOpensTheDocumentsCopyElseTheInstalledOne)
{
    const juce::File installed (juce::String (std::getenv ("FERROX_COMMON_APPLICATION_DATA_DIR"))
        + "/Varro/Mirelle/Oskel Varden/Manual/Varro Mirelle - Oskel Varden - User Manual.pdf");
    const juce::File documents (juce::String (std::getenv ("FERROX_DOCUMENTS_DIR"))
        + "/Varro/Mirelle/Oskel Varden/Manual/Varro Mirelle - Oskel Varden - User Manual.pdf");
    // The build stages the manual with the data.
    ASSERT_TRUE (installed.existsAsFile());
    EXPECT_TRUE (installed.loadFileAsString().startsWith ("%PDF-"));
    ASSERT_TRUE (documents.deleteFile());

    auto app = makeApplication();
    FerroxTest::ScriptedPrompter prompter;
    juce::Array<juce::File> opened;
    CorvexAudioApplicationEditor::Environment environment;
    environment.openDocument = [&] (const juce::File& file)
    {
        opened.add (file);
        return file.existsAsFile();
    };
    environment.prompter = &prompter;
    auto editor = openEditor (*app, environment);

    editor->buttonClicked (&editor->getUserManualButton());
    ASSERT_TRUE (documents.getParentDirectory().createDirectory());
    ASSERT_TRUE (documents.replaceWithText ("%PDF-1.4 the user's own copy"));
    editor->buttonClicked (&editor->getUserManualButton());

    EXPECT_EQ (opened, (juce::Array<juce::File> { installed, documents }));
    EXPECT_EQ (prompter.numOpenMessages(), 0);
    ASSERT_TRUE (documents.deleteFile());
}
