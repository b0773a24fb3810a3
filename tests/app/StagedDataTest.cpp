// The application over the data the build stages: the generated resource
// archives and cabinets, as the run command and an installation provide them.
#include "app/CorvexAudioApplication.h"
#include "app/CorvexModuleRegistry.h"
#include "dsp/cabinet/CorvexCabinetManager.h"
#include "models/common/ModelCatalogue.h"
#include "tests/support/TemporaryFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

using Ferrox::String;

namespace
{
class StagedDataEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = std::make_unique<FerroxTest::TemporaryFolder>();
        folder->overrideSpecialFolders();
        ::setenv ("FERROX_COMMON_APPLICATION_DATA_DIR", FERROX_STAGED_DATA_DIR, 1);
        ::setenv ("DISPLAY", ":65535", 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        juce.reset();
        folder.reset();
    }

private:
    std::unique_ptr<FerroxTest::TemporaryFolder> folder;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment (new StagedDataEnvironment);
} // namespace

TEST (StagedData, EveryModelIsInstalledAndTheDefaultCabinetsLoad)
{
    for (int m = 0; m < Corvex::Model::numModels; ++m)
        EXPECT_TRUE (Corvex::Model::getDescriptor (m)->installed) << m;

    auto& manager = CorvexCabinetManager::getInstance();
    for (const char* name : { "4x12 Cali Rect V30 TL - Dyn 57", "4x12 Cali Rect V30 TL - Dyn 201" })
    {
        const int index = manager.getCabinetIndex (String (name));
        ASSERT_GE (index, 0) << name;
        EXPECT_TRUE (manager.loadCabinet (index).wasOk()) << name;
        EXPECT_NE (&manager.getCabinet (index), &CorvexCabinet::getTransparentCabinet()) << name;
    }
}

TEST (StagedData, TheDefaultProgramFillsItsSlotsWithTheRealModels)
{
    CorvexAudioApplication app;
    app.setPlayConfigDetails (2, 2, 48000.0, 64);
    app.prepareToPlay (48000.0, 64);
    auto& controller = app.getController();
    for (int slot : { 0, 1, 2, 4, 6, 7, 8 })
        EXPECT_NE (controller.getModule (slot), nullptr) << slot;
    EXPECT_EQ (controller.getModule (4)->getModel(), Corvex::Model::DriftwoodPurpleNightmare);
}
