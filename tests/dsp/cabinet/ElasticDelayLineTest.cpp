#include "dsp/cabinet/ElasticDelayLine.h"

#include "dsp/cabinet/DelayLine.h"
#include "tests/dsp/cabinet/ServiceBlocker.h"
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <semaphore>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Ferrox;

namespace
{
using Line = ElasticDelayLine<double>;
using FerroxTest::ServiceBlocker;

/** How many of the pages under the first n samples hold memory. */
int residentPages (const double* data, int n)
{
    const auto page = static_cast<std::uintptr_t> (::sysconf (_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t> (data) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t> (data + n);
    std::vector<unsigned char> pages ((end - begin + page - 1) / page);
    if (::mincore (reinterpret_cast<void*> (begin), end - begin, pages.data()) != 0)
        return -1;
    int count = 0;
    for (auto p : pages)
        count += p & 1;
    return count;
}

long minorFaultsOfThisThread()
{
    rusage usage {};
    ::getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

struct Script
{
    const char* name;
    int firstDelay;
    int blocks;
    std::function<int (int block)> delayAt; // at 8 kHz, blocks of 32
};
} // namespace

//==============================================================================
// The line plays exactly what a line holding its longest delay plays, through
// sweeps at up to real speed, doublings of the delay and a shrink after a long
// short delay; its memory follows the delay, and the calling thread never
// allocates.
TEST (ElasticDelayLine, PlaysAsALineWithAllItsMemoryWhileItsMemoryFollowsTheDelay)
{
    constexpr float rate = 8000.0f;
    constexpr int longest = 40000;
    const Script scripts[] = {
        { "a sweep up at half speed", 100, 2000, [] (int b) { return 100 + b * 16; } },
        { "doublings, each held a little longer than the new delay", 100, 1800,
            [] (int b)
            {
                int d = 100, start = 0;
                for (int next = start + 2 * d * 12 / 10 / 32 + 1; d < 25600 && b >= next;
                     next = start + 2 * d * 12 / 10 / 32 + 1)
                {
                    start = next;
                    d *= 2;
                }
                return d;
            } },
        { "long, then short for three seconds, then a sweep up at real speed", 20000, 2200,
            [] (int b) { return b < 300 ? 20000
                             : b < 1050 ? 100
                                        : std::min (100 + (b - 1050) * 32, 30000); } },
    };
    for (const auto& script : scripts)
    {
        SCOPED_TRACE (script.name);
        DelayLine<double> reference (rate, 0);
        ASSERT_TRUE (reference.setLongestDelay (longest + 2));
        reference.setDelaySamples (script.firstDelay);
        Line line (rate, script.firstDelay, longest);
        int smallestCapacity = line.getCapacity();
        std::int64_t allocations = 0;
        std::uint32_t noise = 1;
        for (int block = 0; block < script.blocks; ++block)
        {
            const int delay = script.delayAt (block);
            reference.setDelaySamples (delay);
            line.expectDelay (delay);
            // The service keeps up, as in real time.
            ImpulseResponseRenderer::getSharedForMemories().waitUntilIdle();
            FerroxTest::ScopedAllocationCounter counter;
            line.beginBlock (32);
            line.setDelaySamples (delay);
            ASSERT_EQ (line.getDelay(), delay) << block;
            for (int i = 0; i < 32; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                const double x = static_cast<double> (noise >> 8) / 16777216.0 - 0.5;
                ASSERT_EQ (line.processSample (x), reference.processSample (x)) << block << " " << i;
                const double d = delay * 0.7 + 0.3;
                ASSERT_EQ (line.tapInterpolated (d), reference.tapInterpolated (d)) << block << " " << i;
            }
            allocations += counter.getNumAllocations();
            smallestCapacity = std::min (smallestCapacity, line.getCapacity());
        }
        EXPECT_EQ (allocations, 0);
        // About twice the delay, in whole pages of 512 samples.
        EXPECT_LE (line.getCapacity(), 2 * (script.delayAt (script.blocks - 1) + 2) + 512);
        EXPECT_LE (smallestCapacity, 1024);
    }
}

TEST (ElasticDelayLine, ADelayBeyondItsMemoryPlaysTheLongestThatFitsUntilTheMemoryComes)
{
    ImpulseResponseRenderer service;
    Line line (8000.0f, 100, 40000, service);
    ServiceBlocker blocker;
    service.add (blocker);
    blocker.schedule (service);

    line.expectDelay (5000);
    std::vector<double> y;
    for (int block = 0; block < 20; ++block)
    {
        line.beginBlock (32);
        line.setDelaySamples (5000);
        EXPECT_EQ (line.getDelay(), line.getCapacity() - 2);
        for (int i = 0; i < 32; ++i)
            y.push_back (line.processSample (1.0));
    }
    // The longest delay the memory holds: the first sample comes after it.
    const int held = line.getCapacity() - 2;
    EXPECT_LT (held, 1024);
    EXPECT_EQ (y[static_cast<std::size_t> (held) - 1], 0.0);
    EXPECT_EQ (y[static_cast<std::size_t> (held)], 1.0);

    blocker.release.release();
    service.waitUntilIdle();
    line.beginBlock (32);
    line.setDelaySamples (5000);
    EXPECT_EQ (line.getDelay(), 5000);
    EXPECT_GE (line.getCapacity(), 10004);
    service.remove (blocker);
}

TEST (ElasticDelayLine, OfflineABlockWaitsForTheMemoryItNeeds)
{
    // The service is busy for 50 ms: a render at any speed still plays the
    // delay asked at the first block.
    ImpulseResponseRenderer service;
    Line line (8000.0f, 100, 40000, service);
    ServiceBlocker blocker;
    service.add (blocker);
    blocker.schedule (service);
    std::thread releaser = blocker.releaseAfter (std::chrono::milliseconds (50));
    line.setOffline (true);
    line.expectDelay (5000);
    line.beginBlock (32);
    line.setDelaySamples (5000);
    EXPECT_EQ (line.getDelay(), 5000);
    releaser.join();
    service.remove (blocker);
}

TEST (ElasticDelayLine, CommitsMemoryAheadOnlyForALineThatPlays)
{
    // One second at 48 kHz, one line played for three seconds, one never.
    Line played (48000.0f, 48000, 96000), idle (48000.0f, 48000, 96000);
    played.beginBlock (64); // tells the service it plays
    ImpulseResponseRenderer::getSharedForMemories().waitUntilIdle();
    const long faults = minorFaultsOfThisThread();
    for (int block = 0; block < 3 * 48000 / 64; ++block)
    {
        played.beginBlock (64);
        for (int i = 0; i < 64; ++i)
            played.processSample (0.25);
    }
    if (!FerroxTest::ScopedAllocationCounter::runsUnderSanitizer())
    {
        EXPECT_EQ (minorFaultsOfThisThread() - faults, 0);
    }
    const int pages = (played.getCapacity() * 8 + 4095) / 4096;
    EXPECT_EQ (residentPages (played.getData(), played.getCapacity()), pages);
    EXPECT_EQ (residentPages (idle.getData(), idle.getCapacity()), 0);
    EXPECT_LE (played.getCapacity(), 2 * 48002 + 512);
}

TEST (ElasticDelayLine, CopiesAndResetsAcrossMemoriesOfOtherSizes)
{
    Line small (8000.0f, 10, 40000), large (8000.0f, 3000, 40000);
    large.beginBlock (32);
    for (int i = 0; i < 5000; ++i)
        large.processSample (i + 1.0);
    // The most recent samples, at the same distances, as many as fit.
    small.copyFrom (large, true);
    EXPECT_EQ (small.getDelay(), small.getCapacity() - 2);
    for (int d = 1; d <= small.getCapacity(); ++d)
        ASSERT_EQ (small.tap (d), 5001.0 - d) << d;
    small.reset();
    for (int d = 1; d <= small.getCapacity(); ++d)
        ASSERT_EQ (small.tap (d), 0.0) << d;
}

//==============================================================================
TEST (ElasticDelayLineStress, DelaysAskedFromAnotherThreadWhileItPlays)
{
    // Delays jump at random while blocks run (memories grow, are carried
    // over and handed back), then a short one is held for three seconds of
    // audio (the memory shrinks); twice.
    Line line (48000.0f, 4800, 96000);
    std::atomic<bool> done { false };
    std::atomic<int> asked { 4800 };
    std::atomic<int> blocksPlayed { 0 };
    std::thread parameters (
        [&]
        {
            std::uint32_t seed = 7;
            while (!done.load())
            {
                const bool holding = (blocksPlayed.load() / 3000) % 2 == 1;
                seed = seed * 1664525u + 1013904223u;
                const int n = holding ? 100 : static_cast<int> (seed % 96000u);
                asked.store (n);
                line.expectDelay (n);
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }
        });
    bool finite = true;
    int smallest = line.getCapacity();
    for (int block = 0; block < 12000; ++block)
    {
        line.beginBlock (64);
        line.setDelaySamples (asked.load());
        for (int i = 0; i < 64; ++i)
        {
            const double y = line.processSample (std::sin (0.01 * (block * 64 + i)));
            finite = finite && std::isfinite (y) && std::abs (y) <= 1.0;
            finite = finite && std::abs (line.tapInterpolated (line.getDelay() * 0.5)) <= 1.0;
        }
        blocksPlayed.store (block);
        smallest = std::min (smallest, line.getCapacity());
        if (block % 16 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    done.store (true);
    parameters.join();
    EXPECT_TRUE (finite);
    EXPECT_LE (smallest, 1024);
}

//==============================================================================
// Lines whose memory (a mapping of its own) cannot be had say so: nothing is
// ever written through a missing block.
TEST (DelayLineMemory, ALineWhoseMemoryCannotBeHadSaysSo)
{
    if (!FerroxTest::ScopedAllocationFailure::failsMappings())
        GTEST_SKIP() << "mappings cannot be made to fail here";
    // Each with its memory's mapping failing (the first of 4 kB or more).
    const auto failingMapping = [] { return FerroxTest::ScopedAllocationFailure (1, 4096, 1, true); };
    const struct
    {
        const char* name;
        std::function<void()> build;
    } lines[] = {
        { "delay line",
            [&]
            {
                const auto failure = failingMapping();
                DelayLine<double> line (48000.0f, 48000);
            } },
        { "elastic delay line",
            [&]
            {
                const auto failure = failingMapping();
                Line line (48000.0f, 48000, 96000);
            } },
        { "elastic delay line at a new rate",
            [&]
            {
                Line line (8000.0f, 100, 400000);
                const auto failure = failingMapping();
                line.setSampleRate (192000.0f);
            } },
    };
    for (const auto& line : lines)
        EXPECT_THROW (line.build(), std::bad_alloc) << line.name;
}

TEST (DelayLineMemory, AGrowthThatCannotBeHadKeepsTheMemoryInHand)
{
    if (!FerroxTest::ScopedAllocationFailure::failsMappings())
        GTEST_SKIP() << "mappings cannot be made to fail here";
    // Every memory the service makes fails: the line plays on in the memory
    // it has, the delay cut to what it holds.
    Line line (8000.0f, 100, 40000);
    line.beginBlock (32);
    ImpulseResponseRenderer::getSharedForMemories().waitUntilIdle();
    {
        FerroxTest::ScopedAllocationFailure failure (1, 0, 0);
        line.expectDelay (5000);
        ImpulseResponseRenderer::getSharedForMemories().waitUntilIdle();
        EXPECT_GE (failure.getNumFailed(), 1);
    }
    bool finite = true;
    for (int block = 0; block < 50; ++block)
    {
        line.beginBlock (32);
        line.setDelaySamples (5000);
        for (int i = 0; i < 32; ++i)
            finite = finite && std::isfinite (line.processSample (0.5));
    }
    EXPECT_TRUE (finite);
    EXPECT_EQ (line.getDelay(), line.getCapacity() - 2);
    EXPECT_LT (line.getCapacity(), 1024);
}

TEST (DelayLineMemory, AMemoryThatCannotBeHadIsSaidOnceAndNotWaitedFor)
{
    if (!FerroxTest::ScopedAllocationFailure::failsMappings())
        GTEST_SKIP() << "mappings cannot be made to fail here";
    // Every memory of 4 kB or more fails while twenty blocks each ask a
    // longer delay, in real time and offline; then memory can be had again.
    for (bool offline : { false, true })
    {
        SCOPED_TRACE (offline ? "offline" : "in real time");
        ImpulseResponseRenderer service;
        Line line (8000.0f, 100, 400000, service);
        line.setOffline (offline);
        const auto playBlock = [&line] (int n)
        {
            line.beginBlock (32);
            line.setDelaySamples (n);
            for (int i = 0; i < 32; ++i)
                line.processSample (0.5);
        };
        playBlock (100);
        service.waitUntilIdle();

        testing::internal::CaptureStdout();
        const auto started = std::chrono::steady_clock::now();
        {
            FerroxTest::ScopedAllocationFailure failure (1, 4096, 0);
            for (int block = 0; block < 20; ++block)
            {
                line.expectDelay (5000 + 1000 * block);
                playBlock (5000 + 1000 * block);
                EXPECT_EQ (line.getDelay(), line.getLongestHeldDelay());
            }
            service.waitUntilIdle();
            EXPECT_GE (failure.getNumFailed(), 1);
        }
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE (line.hasMemory());
        // Offline the first block waited for the service to answer, and no
        // block after it (each waited a second for a delivery before).
        EXPECT_LT (seconds, 0.5);
        std::size_t lines = 0;
        for (auto at = log.find ("Out of memory"); at != std::string::npos; at = log.find ("Out of memory", at + 1))
            ++lines;
        EXPECT_EQ (lines, 1u) << log;
        EXPECT_NE (
            log.find (" s could not be had; the line plays the longest delay it holds, 0.1 s, until it can be had"),
            std::string::npos)
            << log;

        // The line asks again within two seconds of playing: it has its
        // memory and plays the whole delay.
        for (int block = 0; block < 2 * 8000 / 32 + 2 && line.getDelay() != 24000; ++block)
        {
            service.waitUntilIdle();
            playBlock (24000);
        }
        EXPECT_EQ (line.getDelay(), 24000);
        EXPECT_TRUE (line.hasMemory());
    }
}
