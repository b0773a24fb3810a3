// The editor of a product whose data is installed but whose archive library
// cannot be loaded.
#include "app/CorvexAudioApplication.h"
#include "core/ZipFile.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/FileContent.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/ui/GuiTestSupport.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"

#include <filesystem>

namespace
{
const auto* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxGuiTest::Environment (FerroxGuiTest::Skin::built));
}

TEST (EditorWithoutArchiveLibrary, SaysInTheWindowWhichLibraryCouldNotBeLoadedAndWhy)
{
    // Where the library loads, the test runs again in a process of its own
    // that finds a file of its name that is no library.
    if (Ferrox::ZipFile::loadLibrary())
    {
        FerroxTest::TemporaryFolder temp;
        const auto folder = temp.getPath() / "not-a-library";
        std::filesystem::create_directories (folder);
        FerroxTest::writeFile (folder / Ferrox::ZipFile::libraryName, "not a library\n");
        const auto [status, output] = FerroxTest::runProgram (
            { std::filesystem::read_symlink ("/proc/self/exe"), "--gtest_filter=EditorWithoutArchiveLibrary.*" },
            folder, true);
        EXPECT_EQ (status, 0) << output;
        EXPECT_NE (output.find ("[  PASSED  ] 1 test."), std::string::npos) << output;
        return;
    }

    auto app = FerroxTest::makeApplication();
    CorvexAudioApplicationEditor editor (*app);
    for (double scale : { 0.5, 0.75, 1.0 })
    {
        editor.setSize (static_cast<int> (1600 * scale), static_cast<int> (900 * scale));
        const auto& label = editor.getMissingResourcesLabel();
        EXPECT_TRUE (label.isVisible());
        EXPECT_TRUE (label.getText().startsWith ("The resources could not be read.")) << label.getText();
        EXPECT_TRUE (label.getText().contains ("The archive library libzip.so.4 could not be loaded:\n"))
            << label.getText();
        // The loader's reason, which names the file it found.
        EXPECT_TRUE (label.getText().contains ("/not-a-library/libzip.so.4: ")) << label.getText();
        EXPECT_TRUE (editor.getLocalBounds().contains (label.getBounds())) << scale;
        FerroxGuiTest::saveScreenshot (editor, "editor-without-archive-library@" + juce::String (scale), 1.0f);
    }
}
