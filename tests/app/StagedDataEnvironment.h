// A test program over the data the build stages: the special folders in a
// temporary folder, the shared data where the build staged it, no display.
#pragma once

#include "tests/support/TemporaryFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <memory>

namespace FerroxTest
{
class StagedDataEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = std::make_unique<TemporaryFolder>();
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
    std::unique_ptr<TemporaryFolder> folder;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
} // namespace FerroxTest
