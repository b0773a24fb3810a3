// The built plug-in in a host whose thread starts fail on request (a user's
// or a container's limit of tasks): the nth thread start fails, alone or
// with every later one, for every n over loading the plug-in, building,
// preparing, playing and deleting an instance, the plug-in's own message
// thread included. Each case runs in a process of its own. The host is not
// ended, the audio stays finite, and each failure is said once.
#include "Vst3Playing.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ProgramRun.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#ifndef FERROX_VST3_BUNDLE
#error "the test needs the path of the built plug-in"
#endif

namespace
{
constexpr const char* nthVariable = "FERROX_TEST_FAILED_THREAD_START";
constexpr const char* failuresVariable = "FERROX_TEST_FAILED_THREAD_STARTS";
constexpr const char* lifeTest = "Vst3ThreadStartFailure.DISABLED_PluginLifeInAHostOfItsOwn";

struct Life
{
    int status = -1;
    std::string output;
    long long seen = -1, failed = -1;
    bool finite = false;

    int countLines (const std::string& text) const
    {
        int n = 0;
        for (auto at = output.find (text); at != std::string::npos; at = output.find (text, at + 1))
            ++n;
        return n;
    }
};

Life liveInAHostOfItsOwn (long long nth, long long failures)
{
    const auto self = std::filesystem::read_symlink ("/proc/self/exe").string();
    Life life;
    std::tie (life.status, life.output)
        = FerroxTest::runProgram ({ "/usr/bin/env", std::string (nthVariable) + "=" + std::to_string (nth),
            std::string (failuresVariable) + "=" + std::to_string (failures), self,
            std::string ("--gtest_filter=") + lifeTest, "--gtest_also_run_disabled_tests" });
    const auto at = life.output.find ("Thread starts: ");
    int finite = 0;
    if (at != std::string::npos
        && std::sscanf (life.output.c_str() + at, "Thread starts: %lld seen, %lld failed, finite %d", &life.seen,
               &life.failed, &finite)
            == 3)
        life.finite = finite == 1;
    return life;
}
} // namespace

// The plug-in's life in a host, run by the test below in processes of its own.
TEST (Vst3ThreadStartFailure, DISABLED_PluginLifeInAHostOfItsOwn)
{
    const char* nth = std::getenv (nthVariable);
    const char* failures = std::getenv (failuresVariable);
    ASSERT_TRUE (nth != nullptr && failures != nullptr);
    const juce::ScopedJuceInitialiser_GUI juce;
    bool finite = false;
    std::int64_t seen = 0, failed = 0;
    {
        FerroxTest::ScopedThreadStartFailure failure (std::atoll (nth), std::atoll (failures));
        {
            juce::VST3PluginFormat format;
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, FERROX_VST3_BUNDLE);
            ASSERT_EQ (found.size(), 1);
            juce::String error;
            auto plugin = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
            ASSERT_TRUE (plugin != nullptr) << error;
            plugin->enableAllBuses();
            plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
            plugin->prepareToPlay (48000.0, 512);
            finite = std::isfinite (playSine (*plugin, 0.5));
            plugin->releaseResources();
            juce::MemoryBlock state;
            plugin->getStateInformation (state);
            plugin.reset();
        }
        seen = failure.getNumSeen();
        failed = failure.getNumFailed();
    }
    std::cout << "Thread starts: " << seen << " seen, " << failed << " failed, finite " << (finite ? 1 : 0)
              << std::endl;
}

TEST (Vst3ThreadStartFailure, TheHostLivesOnWhenAThreadOfThePluginCannotStart)
{
    if (!FerroxTest::ScopedThreadStartFailure::failsThreadStarts())
        GTEST_SKIP() << "the sanitizer's runtime starts the threads";

    const auto clean = liveInAHostOfItsOwn (std::int64_t (1) << 40, 1);
    ASSERT_EQ (clean.status, 0) << clean.output;
    ASSERT_GT (clean.seen, 0) << clean.output;
    EXPECT_TRUE (clean.finite);
    EXPECT_EQ (clean.countLines ("No thread: "), 0) << clean.output;

    std::vector<std::pair<long long, long long>> cases;
    for (long long n = 1; n <= clean.seen; ++n)
        cases.emplace_back (n, 1);
    for (const long long n : { 1LL, clean.seen / 2 + 1 })
        cases.emplace_back (n, 0);
    for (const auto& [nth, failures] : cases)
    {
        SCOPED_TRACE (testing::Message() << "thread start " << nth << " of " << clean.seen << ", "
                                         << (failures < 1 ? "and every later one" : "alone"));
        const auto life = liveInAHostOfItsOwn (nth, failures);
        // 134: ended by std::terminate's abort.
        ASSERT_EQ (life.status, 0) << life.output;
        EXPECT_GE (life.failed, 1);
        EXPECT_TRUE (life.finite) << life.output;
        EXPECT_LE (life.countLines ("No thread: "), life.failed) << life.output;
    }
}
