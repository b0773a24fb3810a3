/*
 * Runs the holder's audio callback on a second thread while the main thread mutes, unmutes or
 * reopens. The fixture starts JUCE and builds the holder on fake devices; a test takes the current
 * device from it and calls runBlock on a std::thread, and the processor reports back through the
 * log's atomics. Each audio thread is joined before the holder is destroyed.
 */
#include "standalone/StandalonePluginHolder.h"
#include "tests/standalone/StandaloneTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <memory>
#include <thread>

using Ferrox::juce_ext::StandalonePluginHolder;
using FerroxTest::getFakeDevice;
using FerroxTest::makeTestFactories;
using FerroxTest::ProcessorLog;

namespace
{
bool withoutWindowSystem()
{
    ::setenv ("DISPLAY", ":65535", 1);
    return true;
}

/** A holder on the fake devices. */
class StandaloneHolderStress : public ::testing::Test
{
protected:
    const bool noDisplay = withoutWindowSystem(); // before JUCE starts
    juce::ScopedJuceInitialiser_GUI juce;
    juce::PropertySet settings;
    ProcessorLog log;
    // Declared last so that it is destroyed first: it was given the address of settings, and its
    // processor writes to log.
    std::unique_ptr<StandalonePluginHolder> holder = std::make_unique<StandalonePluginHolder> (
        &settings, FerroxTest::programConfigurations(), juce::String(), makeTestFactories (log));
};
} // namespace

TEST_F (StandaloneHolderStress, MutingChangesWhileBlocksRunOnTheAudioThread)
{
    auto& device = *getFakeDevice (holder->deviceManager);

    std::atomic<bool> running { true };
    std::atomic<int> torn { 0 };
    std::thread audio (
        [&]
        {
            while (running.load())
            {
                device.runBlock (0.5f);
                const float peak = log.lastInputPeak.load();
                // Every input sample is 0.5, so a fully muted block peaks at 0 and an unmuted one
                // at 0.5; anything else counts as torn.
                if (peak != 0.0f && peak != 0.5f)
                    ++torn;
            }
        });

    for (int i = 0; i < 4000; ++i)
    {
        holder->muteInput = i % 2 == 0;
        if (i % 100 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    holder->muteInput = true;
    // One block may already be under way when the mute is set. With a count of N, block N + 1 can
    // still be that one, but block N + 2 began later and must be silent.
    const int blocksBefore = log.blocks.load();
    while (log.blocks.load() < blocksBefore + 2)
        std::this_thread::yield();
    EXPECT_EQ (log.lastInputPeak.load(), 0.0f);

    running = false;
    audio.join();
    EXPECT_EQ (torn.load(), 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    holder.reset();
}

TEST_F (StandaloneHolderStress, DevicesThatStopByThemselvesWhilePlayingAreClosedOnTheMessageThreadAndOpenAgain)
{
    auto& messageManager = *juce::MessageManager::getInstance();

    for (int round = 0; round < 200; ++round)
    {
        auto* device = getFakeDevice (holder->deviceManager);
        ASSERT_NE (device, nullptr) << round;
        // Its thread plays, then loses its server, while the message thread
        // goes on with its work.
        std::thread audio (
            [device]
            {
                for (int i = 0; i < 20; ++i)
                    device->runBlock (0.5f);
                device->stopByItself();
            });
        // Bounded, so a holder that stays open ends in the failed expectation below, not in a
        // hang.
        for (int i = 0; i < 2000 && holder->isDeviceOpen(); ++i)
            messageManager.runDispatchLoopUntil (1);
        audio.join();
        EXPECT_FALSE (holder->isDeviceOpen()) << round;
        // Chosen again, as the reopening would.
        holder->deviceManager.restartLastAudioDevice();
        ASSERT_TRUE (holder->isDeviceOpen()) << round;
    }
    const int blocks = log.blocks.load();
    // A player disconnected by the reopenings would leave the count unchanged.
    getFakeDevice (holder->deviceManager)->runBlock (0.5f);
    EXPECT_EQ (log.blocks.load(), blocks + 1);
    messageManager.runDispatchLoopUntil (1);
    holder.reset();
}
