#pragma once

#include "standalone/StandaloneSettingsComponent.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/ui/GuiTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace FerroxTest
{

/** Special folders and the runtime folder (XDG_RUNTIME_DIR) in a temporary
    folder for the whole test program (run on a virtual display of its own),
    in a process that JUCE takes for a standalone application, as the
    program's is: JUCE then handles X errors and SIGINT as it does there. */
class WindowEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = std::make_unique<TemporaryFolder>();
        folder->overrideSpecialFolders();
        const std::filesystem::path runtime = folder->getPath() / "runtime";
        std::filesystem::create_directory (runtime);
        std::filesystem::permissions (runtime, std::filesystem::perms::owner_all);
        ::setenv ("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    }
    void TearDown() override { folder.reset(); }

private:
    std::unique_ptr<TemporaryFolder> folder;
};

/** JUCE brought up afresh for each test, so that one test's quit leaves the
    next one's message loop alone. */
class JuceTest : public ::testing::Test
{
protected:
    static void dispatch (int milliseconds = 50) { FerroxGuiTest::runMessageLoop (milliseconds); }

    /** The open "Audio/MIDI Settings" dialog, or null. */
    static juce::DialogWindow* findSettingsDialog()
    {
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int i = 0; i < modal.getNumModalComponents(); ++i)
            if (auto* dialog = dynamic_cast<juce::DialogWindow*> (modal.getModalComponent (i)))
                if (dialog->getName() == "Audio/MIDI Settings")
                    return dialog;
        return nullptr;
    }

    static Ferrox::juce_ext::StandalonePluginHolder::SettingsComponent* getSettings (juce::DialogWindow& dialog)
    {
        return dynamic_cast<Ferrox::juce_ext::StandalonePluginHolder::SettingsComponent*> (
            dialog.getContentComponent());
    }

    /** Shuts JUCE down and brings it up again. */
    void restartJuce()
    {
        juce.reset();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
};

} // namespace FerroxTest
