#pragma once

#include "app/CorvexAudioApplication.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ui/GuiTestSupport.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"

#include <filesystem>
#include <memory>

namespace EditorTest
{
using FerroxGuiTest::runMessageLoop;

/** JUCE, the look-and-feel and the built skin for the whole program. */
inline ::testing::Environment* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxGuiTest::Environment (FerroxGuiTest::Skin::built));

inline std::filesystem::path banksFolder()
{
    return std::filesystem::path (std::getenv ("FERROX_DOCUMENTS_DIR")) / "Varro/Mirelle/Oskel Varden/Banks";
}

/** The product's application over the test models, as the standalone
    program or as a plug-in makes it. */
inline std::unique_ptr<CorvexAudioApplication> makeApplication (bool standalone = false)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (
        standalone ? juce::AudioProcessor::wrapperType_Standalone : juce::AudioProcessor::wrapperType_VST3);
    auto app = FerroxTest::makeApplication();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return app;
}

/** The window as createEditor makes it, with the given surroundings. */
inline std::unique_ptr<CorvexAudioApplicationEditor> openEditor (
    CorvexAudioApplication& app, CorvexAudioApplicationEditor::Environment environment = {})
{
    auto editor = std::make_unique<CorvexAudioApplicationEditor> (app, std::move (environment));
    app.getController().setEditor (editor.get());
    editor->startTimer (30);
    return editor;
}

/** Each test starts on an empty banks folder. */
class EditorWindowTest : public ::testing::Test
{
protected:
    EditorWindowTest()
    {
        std::filesystem::remove_all (banksFolder());
        std::filesystem::create_directories (banksFolder());
    }
};
} // namespace EditorTest
