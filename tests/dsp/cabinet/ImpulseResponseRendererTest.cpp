#include "dsp/cabinet/ImpulseResponseRenderer.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/Occurrences.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>

using Ferrox::ImpulseResponseRenderer;
using FerroxTest::ScopedThreadStartFailure;

namespace
{
struct CountingClient final : ImpulseResponseRenderer::Client
{
    void renderPending() override
    {
        renderedOn = std::this_thread::get_id();
        renders.fetch_add (1);
    }

    std::atomic<int> renders { 0 };
    std::atomic<std::thread::id> renderedOn {};
};
} // namespace

// Without its thread a renderer says so once, however often it tries again,
// and renders a request only when it is waited for, on the waiting thread.
// A client added once threads can start again starts its thread: requests
// are rendered there from then on, without anyone waiting.
TEST (ImpulseResponseRenderer, AThreadThatCouldNotStartIsStartedAgainWhenAClientIsAdded)
{
    if (!ScopedThreadStartFailure::failsThreadStarts())
        GTEST_SKIP() << "the sanitizer's runtime starts the threads";
    std::optional<ImpulseResponseRenderer> renderer;
    CountingClient first, second;
    testing::internal::CaptureStdout();
    {
        const ScopedThreadStartFailure failure (1, 0);
        renderer.emplace ("the test renderer", "its requests wait");
        renderer->add (first);
        EXPECT_FALSE (renderer->isRunning());
        renderer->schedule (first);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        EXPECT_EQ (first.renders.load(), 0);
        renderer->waitUntilIdle();
        EXPECT_EQ (first.renders.load(), 1);
        EXPECT_EQ (first.renderedOn.load(), std::this_thread::get_id());
        EXPECT_GE (failure.getNumFailed(), 3);
    }
    const auto log = testing::internal::GetCapturedStdout();
    EXPECT_EQ (FerroxTest::occurrences (log, "No thread: "), 1) << log;
    EXPECT_EQ (FerroxTest::occurrences (log, "No thread: the test renderer could not start; its requests wait"), 1)
        << log;

    renderer->add (second);
    EXPECT_TRUE (renderer->isRunning());
    renderer->schedule (second);
    renderer->schedule (first);
    for (int waited = 0; waited < 10000 && (second.renders.load() < 1 || first.renders.load() < 2); ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (second.renders.load(), 1);
    EXPECT_EQ (first.renders.load(), 2);
    EXPECT_NE (second.renderedOn.load(), std::this_thread::get_id());
    renderer->remove (first);
    renderer->remove (second);
}
