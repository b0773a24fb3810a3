// A life (of an instance, or of the plug-in in a host) lived again in new
// processes of the test program, with the nth thread start failing for every
// n the life starts threads, alone or with every later start.
#pragma once

#include "tests/support/AllocationCounter.h"
#include "tests/support/ProgramRun.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace FerroxTest
{
namespace ThreadStartCases
{
inline constexpr const char* nthVariable = "FERROX_TEST_FAILED_THREAD_START";
inline constexpr const char* failuresVariable = "FERROX_TEST_FAILED_THREAD_STARTS";

/** In the process of a case: the failure it asks for, armed. */
inline ScopedThreadStartFailure armFromEnvironment()
{
    const char* nth = std::getenv (nthVariable);
    const char* failures = std::getenv (failuresVariable);
    return ScopedThreadStartFailure (
        nth != nullptr ? std::atoll (nth) : std::int64_t (1) << 40, failures != nullptr ? std::atoll (failures) : 1);
}

/** In the process of a case: what it tells the test that ran it. */
inline void report (const ScopedThreadStartFailure& failure, bool finite)
{
    std::cout << "Thread starts: " << failure.getNumSeen() << " seen, " << failure.getNumFailed() << " failed, finite "
              << (finite ? 1 : 0) << std::endl;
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

/** The test named (a disabled one) in a new process of this program. */
inline Life live (const char* test, long long nth, long long failures)
{
    const auto self = std::filesystem::read_symlink ("/proc/self/exe").string();
    Life life;
    std::tie (life.status, life.output)
        = runProgram ({ "/usr/bin/env", std::string (nthVariable) + "=" + std::to_string (nth),
            std::string (failuresVariable) + "=" + std::to_string (failures), self,
            std::string ("--gtest_filter=") + test, "--gtest_also_run_disabled_tests" });
    const auto at = life.output.find ("Thread starts: ");
    int finite = 0;
    if (at != std::string::npos
        && std::sscanf (life.output.c_str() + at, "Thread starts: %lld seen, %lld failed, finite %d", &life.seen,
               &life.failed, &finite)
            == 3)
        life.finite = finite == 1;
    return life;
}

/** What an instance's life says when one of its own threads cannot start,
    after "No thread: ", one line per thread (JUCE's threads, a thread
    pool's among them, and a host's are said by no one). */
inline const std::vector<std::string> instanceThreads = {
    "the heap prefault could not start",
    "the impulse-response renderer could not start",
    "the delay lines' memory service could not start",
    "a cabinet reading thread could not start; the cabinets are read as they are loaded",
    "a cabinet reading thread could not start; fewer cabinets are read at once",
    "the module prebuild could not start",
    "the usage-report insert thread could not start",
    "the usage-report upload thread could not start",
};

/** Lives the test once without a failure, then once with each thread start
    it saw failing alone, and with every start failing from the first and
    from the middle one on. Nothing ends a process (134 is std::terminate's
    abort), the audio stays finite, and each failure is said in the log once
    at most (not again at every block): each of the threads said is said
    where its start alone failed, and where every start fails from some on,
    at least one is. */
inline void expectEveryFailedStartSurvived (const char* test, const std::vector<std::string>& said = instanceThreads)
{
    const auto clean = live (test, std::int64_t (1) << 40, 1);
    ASSERT_EQ (clean.status, 0) << clean.output;
    ASSERT_GT (clean.seen, 0) << clean.output;
    EXPECT_TRUE (clean.finite);
    EXPECT_EQ (clean.countLines ("No thread: "), 0) << clean.output;

    std::vector<std::pair<long long, long long>> cases;
    for (long long n = 1; n <= clean.seen; ++n)
        cases.emplace_back (n, 1);
    for (const long long n : { 1LL, clean.seen / 2 + 1 })
        cases.emplace_back (n, 0);
    std::vector<int> timesSaid (said.size(), 0);
    for (const auto& [nth, failures] : cases)
    {
        SCOPED_TRACE (testing::Message() << "thread start " << nth << " of " << clean.seen << ", "
                                         << (failures < 1 ? "and every later one" : "alone"));
        const auto life = live (test, nth, failures);
        ASSERT_EQ (life.status, 0) << life.output;
        EXPECT_GE (life.failed, 1);
        EXPECT_TRUE (life.finite) << life.output;
        const int lines = life.countLines ("No thread: ");
        EXPECT_LE (lines, life.failed) << life.output;
        if (failures < 1)
        {
            EXPECT_GE (lines, 1) << life.output;
            continue;
        }
        for (std::size_t t = 0; t < said.size(); ++t)
            timesSaid[t] += life.countLines ("No thread: " + said[t]);
    }
    for (std::size_t t = 0; t < said.size(); ++t)
        EXPECT_GE (timesSaid[t], 1) << "never said: " << said[t];
}
} // namespace ThreadStartCases
} // namespace FerroxTest
