// The whole application over the staged data when threads cannot start (a
// user's or a container's limit of tasks, or no address space for a stack):
// the nth thread start fails, alone or with every later one, for every n over
// the life of an instance (built, prepared, played, deleted). Each case runs
// in a process of its own, so that the process's first instance and its
// shared threads meet the failure too. Nothing ends the process, the audio
// stays finite, and each failure is said once.
#include "app/CorvexAudioApplication.h"
#include "tests/app/StagedDataEnvironment.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ProgramRun.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new FerroxTest::StagedDataEnvironment);

constexpr const char* nthVariable = "FERROX_TEST_FAILED_THREAD_START";
constexpr const char* failuresVariable = "FERROX_TEST_FAILED_THREAD_STARTS";
constexpr const char* lifeTest = "ThreadStartFailure.DISABLED_InstanceLifeInAProcessOfItsOwn";

/** Plays seconds of a 220 Hz sine at 0.1; whether every output is finite. */
bool playsFinite (juce::AudioProcessor& plugin, double rate, double seconds)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    bool finite = true;
    for (int block = 0; block < static_cast<int> (seconds * rate / 512); ++block)
    {
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.1f * static_cast<float> (std::sin (0.03 * (block * 512 + i))));
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                finite = finite && std::isfinite (buffer.getSample (c, i));
    }
    return finite;
}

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

/** One instance's life in a new process of this program, with the nth
    thread start failing (and the failures - 1 after it; all from the nth on
    below 1). */
Life liveInAProcessOfItsOwn (long long nth, long long failures)
{
    const auto self = std::filesystem::read_symlink ("/proc/self/exe").string();
    Life life;
    std::tie (life.status, life.output)
        = FerroxTest::runProgram ({ "/usr/bin/env", std::string (nthVariable) + "=" + std::to_string (nth),
            std::string (failuresVariable) + "=" + std::to_string (failures), self,
            std::string ("--gtest_filter=") + lifeTest, "--gtest_also_run_disabled_tests" });
    const auto at = life.output.find ("Thread starts: ");
    if (at != std::string::npos)
    {
        int finite = 0;
        if (std::sscanf (life.output.c_str() + at, "Thread starts: %lld seen, %lld failed, finite %d", &life.seen,
                &life.failed, &finite)
            == 3)
            life.finite = finite == 1;
    }
    return life;
}
} // namespace

// The life of one instance, run by the test below in processes of its own.
TEST (ThreadStartFailure, DISABLED_InstanceLifeInAProcessOfItsOwn)
{
    const char* nth = std::getenv (nthVariable);
    const char* failures = std::getenv (failuresVariable);
    ASSERT_TRUE (nth != nullptr && failures != nullptr);
    bool finite = false;
    std::int64_t seen = 0, failed = 0;
    {
        FerroxTest::ScopedThreadStartFailure failure (std::atoll (nth), std::atoll (failures));
        {
            std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilter());
            ASSERT_TRUE (plugin != nullptr);
            plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
            plugin->prepareToPlay (48000.0, 512);
            finite = playsFinite (*plugin, 48000.0, 0.5);
            plugin->releaseResources();
        }
        seen = failure.getNumSeen();
        failed = failure.getNumFailed();
    }
    std::cout << "Thread starts: " << seen << " seen, " << failed << " failed, finite " << (finite ? 1 : 0)
              << std::endl;
}

TEST (ThreadStartFailure, AnInstanceLivesOnWhenAThreadCannotStart)
{
    if (!FerroxTest::ScopedThreadStartFailure::failsThreadStarts())
        GTEST_SKIP() << "the sanitizer's runtime starts the threads";

    const auto clean = liveInAProcessOfItsOwn (std::int64_t (1) << 40, 1);
    ASSERT_EQ (clean.status, 0) << clean.output;
    ASSERT_GT (clean.seen, 0) << clean.output;
    EXPECT_TRUE (clean.finite);
    EXPECT_EQ (clean.countLines ("No thread: "), 0) << clean.output;

    // Each start failing alone, and every start failing from the first and
    // from the middle one on.
    struct Case
    {
        long long nth, failures;
    };
    std::vector<Case> cases;
    for (long long n = 1; n <= clean.seen; ++n)
        cases.push_back ({ n, 1 });
    for (const long long n : { 1LL, clean.seen / 2 + 1 })
        cases.push_back ({ n, 0 });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "thread start " << c.nth << " of " << clean.seen << ", "
                                         << (c.failures < 1 ? "and every later one" : "alone"));
        const auto life = liveInAProcessOfItsOwn (c.nth, c.failures);
        // 134: ended by std::terminate's abort.
        ASSERT_EQ (life.status, 0) << life.output;
        EXPECT_GE (life.failed, 1);
        EXPECT_TRUE (life.finite) << life.output;
        // Said once for each start that failed, not again at every block.
        EXPECT_LE (life.countLines ("No thread: "), life.failed) << life.output;
    }
}
