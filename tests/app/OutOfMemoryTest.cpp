// The whole application over the staged data (the real models, cabinets and
// their renders) when memory runs out: allocations are made to fail on
// request at every step where a model, a cabinet or a buffer is prepared.
// No exception leaves a host call, nothing crashes, and what could not be
// prepared plays as empty or transparent: the instance keeps playing.
#include "app/CorvexAudioApplication.h"
#include "dsp/cabinet/ImpulseResponseRenderer.h"
#include "tests/app/PlaysFinite.h"
#include "tests/app/StagedDataEnvironment.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Occurrences.h"
#include "tests/support/TemporaryFolder.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
using FerroxTest::playsFinite;

const auto* const environment = ::testing::AddGlobalTestEnvironment (new FerroxTest::StagedDataEnvironment);

std::unique_ptr<juce::AudioProcessor> build()
{
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}

void prepare (juce::AudioProcessor& plugin, double rate)
{
    plugin.setPlayConfigDetails (2, 2, rate, 512);
    plugin.prepareToPlay (rate, 512);
}

/** The state of a program with another amplifier, every stompbox and
    effect slot on and the delay at two seconds. */
juce::MemoryBlock everythingOn()
{
    auto plugin = build();
    auto& app = dynamic_cast<CorvexAudioApplication&> (*plugin);
    app.setModule (Corvex::Model::ZaraZoraver, Corvex::Slot::Amplifier);
    auto& parameters = plugin->getParameters();
    for (auto* parameter : parameters)
    {
        const auto name = parameter->getName (100);
        for (const char* status : { "SBX1 P1", "SBX2 P1", "SBX3 P1", "EFX1 P1", "EFX2 P1", "EFX3 P1" })
            if (name == status)
                parameter->setValueNotifyingHost (1.0f);
        if (name == "EFX2 P2")
            parameter->setValueNotifyingHost (1.0f);
    }
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    return state;
}

struct Step
{
    const char* name;
    double rate;
    /** The allocations that may fail: the large ones (sample memories,
        responses, convolvers, tables), what runs out first. */
    std::size_t minimumBytes;
    /** Set-up that does not fail, then the step that may. */
    std::function<void (std::unique_ptr<juce::AudioProcessor>&)> before;
    std::function<void (std::unique_ptr<juce::AudioProcessor>&)> step;
};

struct Failure
{
    std::int64_t nth;
    std::size_t minimumBytes;
    std::int64_t failures; // below 1: every one from the nth on
    bool thisThreadOnly;
};

/** Runs the step with the failure armed; what failed and what was logged. */
struct Outcome
{
    std::int64_t seen = 0, failed = 0;
    std::string log;
};

Outcome runStep (const Step& step, const Failure& failure, std::unique_ptr<juce::AudioProcessor>& plugin)
{
    step.before (plugin);
    Outcome outcome;
    testing::internal::CaptureStdout();
    {
        FerroxTest::ScopedAllocationFailure armed (
            failure.nth, failure.minimumBytes, failure.failures, failure.thisThreadOnly);
        EXPECT_NO_THROW (step.step (plugin));
        outcome.seen = armed.getNumSeen();
        outcome.failed = armed.getNumFailed();
    }
    Ferrox::ImpulseResponseRenderer::getShared().waitUntilIdle();
    Ferrox::ImpulseResponseRenderer::getSharedForMemories().waitUntilIdle();
    outcome.log = testing::internal::GetCapturedStdout();
    return outcome;
}
} // namespace

TEST (OutOfMemory, EveryStepOfTheApplicationFailsSafely)
{
    const juce::MemoryBlock state = everythingOn();
    const Step steps[] = {
        { "building the instance", 48000.0, 65536, [] (auto& plugin) { plugin.reset(); },
            [] (auto& plugin) { plugin = build(); } },
        // 96 kHz: the cabinets are rendered and converted from their own rate.
        { "preparing to play", 96000.0, 65536, [] (auto& plugin) { plugin = build(); },
            [] (auto& plugin) { prepare (*plugin, 96000.0); } },
        { "restoring a state with everything on", 48000.0, 4096,
            [] (auto& plugin)
            {
                plugin = build();
                prepare (*plugin, 48000.0);
            },
            [&state] (auto& plugin)
            { plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize())); } },
        { "preparing the restored state at another rate", 88200.0, 65536,
            [&state] (auto& plugin)
            {
                plugin = build();
                plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            },
            [] (auto& plugin) { prepare (*plugin, 88200.0); } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        const std::size_t minimumBytes = step.minimumBytes;
        std::unique_ptr<juce::AudioProcessor> plugin;
        // The allocations the step makes on its thread. Smaller ones are left
        // alone: JUCE's own containers do not survive a failed one.
        const auto large = runStep (step, { std::int64_t (1) << 40, minimumBytes, 1, true }, plugin);
        EXPECT_GT (large.seen, 0);
        EXPECT_TRUE (plugin != nullptr);

        // Each failing alone, and memory running out for good from the
        // first and from the middle one on (on every thread).
        std::vector<Failure> failures;
        for (std::int64_t n = 1; n <= large.seen; ++n)
            failures.push_back ({ n, minimumBytes, 1, true });
        for (const std::int64_t n : std::initializer_list<std::int64_t> { 1, large.seen / 2 + 1 })
            failures.push_back ({ n, minimumBytes, 0, false });

        for (const auto& failure : failures)
        {
            SCOPED_TRACE (testing::Message() << "allocation " << failure.nth << " of at least " << failure.minimumBytes
                                             << " bytes, " << (failure.failures < 1 ? "and every later one" : "alone"));
            const auto outcome = runStep (step, failure, plugin);
            // The responses made ahead are made here or on the renderer's
            // thread, whichever comes first: the last few counted may have
            // been made on the other.
            if (outcome.seen >= failure.nth)
            {
                EXPECT_GE (outcome.failed, 1);
            }
            // The instance plays on (as what the host was given when it
            // could not be built at all), prepared again at the step's rate.
            ASSERT_TRUE (plugin != nullptr);
            prepare (*plugin, step.rate);
            EXPECT_TRUE (playsFinite (*plugin, step.rate, 0.2));
            // Each failure is said once (by each block that could not be
            // prepared), and not again at every block that plays.
            EXPECT_LE (FerroxTest::occurrences (outcome.log, "Out of memory"), failure.failures == 1 ? 1 : 16)
                << outcome.log;
            testing::internal::CaptureStdout();
            playsFinite (*plugin, step.rate, 0.1);
            EXPECT_EQ (FerroxTest::occurrences (testing::internal::GetCapturedStdout(), "Out of memory"), 0);
        }
    }
}

//==============================================================================
// A bounce while memory is short: every mapping of 1 MiB or more fails, so
// the delay's lines cannot grow for a long synced note. The render keeps
// near its usual speed, and the log says once why the delay plays shorter.
namespace
{
juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& plugin, const char* name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

/** Puts the delay (the second effect slot) on, synced to "2 D", then renders
    seconds offline at 48 kHz in blocks of 512 while the host's tempo falls
    from 120 to 80 BPM, passed on to the chain after each block as the
    message thread does; the seconds the render took. */
double renderTempoRamp (juce::AudioProcessor& plugin, double seconds)
{
    auto& app = dynamic_cast<CorvexAudioApplication&> (plugin);
    plugin.setNonRealtime (true);
    for (const char* name : { "EFX2 P1", "EFX2 P4", "EFX2 P3" })
        parameterNamed (plugin, name)->setValueNotifyingHost (1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const int blocks = static_cast<int> (seconds * 48000.0 / 512);
    const auto start = std::chrono::steady_clock::now();
    for (int block = 0; block < blocks; ++block)
    {
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.1f * static_cast<float> (std::sin (0.03 * (block * 512 + i))));
        plugin.processBlock (buffer, midi);
        app.getChain().setTempo (120.0f - 40.0f * static_cast<float> (block + 1) / static_cast<float> (blocks));
    }
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST (OutOfMemory, ABounceWhoseDelayCannotGrowKeepsItsSpeedAndSaysWhyOnce)
{
    if (!FerroxTest::ScopedAllocationFailure::failsMappings())
        GTEST_SKIP() << "mappings cannot be made to fail here";
    constexpr double seconds = 2.0;
    auto plugin = build();
    prepare (*plugin, 48000.0);
    const double clean = renderTempoRamp (*plugin, seconds);

    plugin = build();
    prepare (*plugin, 48000.0);
    testing::internal::CaptureStdout();
    double failing = 0.0;
    {
        FerroxTest::ScopedAllocationFailure armed (1, 1 << 20, 0, false);
        failing = renderTempoRamp (*plugin, seconds);
        Ferrox::ImpulseResponseRenderer::getSharedForMemories().waitUntilIdle();
        EXPECT_GE (armed.getNumFailed(), 1);
    }
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_LT (failing, 10.0 * clean) << "against " << clean << " s without the failures";
    EXPECT_EQ (FerroxTest::occurrences (log, "Out of memory"), 1) << log;
    EXPECT_EQ (FerroxTest::occurrences (log, "plays the longest delay it holds"), 1) << log;
}
