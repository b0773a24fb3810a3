// The whole application over the staged data when threads cannot start (a
// user's or a container's limit of tasks, or no address space for a stack):
// the nth thread start fails, alone or with every later one, for every n over
// the life of an instance (built, prepared, played, deleted). Each case runs
// in a process of its own, so that the process's first instance and its
// shared threads meet the failure too.
#include "app/CorvexAudioApplication.h"
#include "tests/app/PlaysFinite.h"
#include "tests/app/StagedDataEnvironment.h"
#include "tests/support/ThreadStartCases.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new FerroxTest::StagedDataEnvironment);
} // namespace

// The life of one instance, run by the test below in processes of its own.
TEST (ThreadStartFailure, DISABLED_InstanceLifeInAProcessOfItsOwn)
{
    bool finite = false;
    const auto failure = FerroxTest::ThreadStartCases::armFromEnvironment();
    {
        std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilter());
        ASSERT_TRUE (plugin != nullptr);
        plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
        plugin->prepareToPlay (48000.0, 512);
        finite = FerroxTest::playsFinite (*plugin, 48000.0, 0.5);
        plugin->releaseResources();
    }
    FerroxTest::ThreadStartCases::report (failure, finite);
}

TEST (ThreadStartFailure, AnInstanceLivesOnWhenAThreadCannotStart)
{
    if (!FerroxTest::ScopedThreadStartFailure::failsThreadStarts())
        GTEST_SKIP() << "the sanitizer's runtime starts the threads";
    FerroxTest::ThreadStartCases::expectEveryFailedStartSurvived (
        "ThreadStartFailure.DISABLED_InstanceLifeInAProcessOfItsOwn");
}
