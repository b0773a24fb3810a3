/*
 * Runs the application with several threads at once for a fixed time and checks the state it is
 * left in. In the first test an audio thread and an automation thread write parameters while the
 * message thread goes through program and bank operations in turn; the writers are then stopped
 * and the program compared with the current values. In the second, another thread restores a state
 * over and over while the message thread performs control gestures, and a listener counts the
 * begins and ends. Both join their threads before reading results.
 */
#include "framework/juce_ext/HostGesture.h"
#include "programs/ProgramBankPersistenceManager.h"
#include "tests/framework/juce_ext/TestApplication.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace FerroxTest;
using Ferrox::String;

namespace
{
class ApplicationStress : public ::testing::Test, public ApplicationFixture
{
};
} // namespace

// Host automation and MIDI bindings write parameters from their threads while
// the message thread selects, stores, restores and reloads programs and banks.
TEST_F (ApplicationStress, HostThreadsAndProgramChangesNeverShareAProgram)
{
    auto& app = *application;
    setGlobalBindings (app,
        "{ \"CC\" : [ { \"7\" : \"Level\", \"Min\" : 0, \"Max\" : 1 } ],"
        " \"PC\" : [ { \"5\" : \"Switch\", \"Min\" : 0, \"Max\" : 1 } ] }");

    // A banks folder to reload, and a few programs to choose from.
    const auto banksPath = folder.getPath() / "Banks";
    std::filesystem::create_directories (banksPath);
    {
        // The bank begins with a copy of the template, so the file holds four programs and the
        // indexes 0 to 3 chosen below exist in it.
        Ferrox::ProgramBank bank ("Default", templateProgram, &descriptor);
        for (const char* name : { "One", "Two", "Three" })
        {
            Ferrox::Program program (templateProgram);
            program.setName (name);
            bank.addProgram (program, false);
        }
        Ferrox::JSONProgramBankPersistenceManager manager;
        ASSERT_TRUE (manager.save (Ferrox::File (String ((banksPath / "Default.bank").string())), bank).wasOk());
    }
    const Ferrox::File banksFolder (String (banksPath.string()));
    app.loadProgramBanks (banksFolder, ".bank", "Default", templateProgram, true);
    app.applyCurrentProgram();

    // Used on the message thread alone: case 4 refreshes it and case 2 restores whatever was saved
    // last.
    juce::MemoryBlock state;
    app.getStateInformation (state);

    std::atomic<bool> running { true };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;
            int value = 0;
            while (running.load())
            {
                midi.clear();
                midi.addEvent (cc (7, value), 0);
                midi.addEvent (pc (5), 1);
                // Controller values have seven bits, so the count goes from 127 back to 0.
                value = (value + 1) % 128;
                buffer.clear();
                app.processBlock (buffer, midi);
            }
        });
    std::thread automation (
        [&]
        {
            // Each thread has its own generator, as a shared one would itself be a data race.
            // Fixed seeds repeat the same choices, though not the same timing.
            std::minstd_rand random (1);
            while (running.load())
                app.getParameters()[(int) (random() % 4)]->setValueNotifyingHost ((float) (random() % 1000) / 1000.0f);
        });

    std::minstd_rand random (2);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
    int round = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        // The cases take turns instead of being drawn at random, so each kind of operation comes
        // up regularly and follows the same neighbour.
        switch (round++ % 6)
        {
        case 0:
            app.selectProgram ((int) (random() % 4), true);
            break;
        case 1:
        {
            // The rename is done on a copy, so the program in the bank changes through
            // storeProgram and not behind its back.
            Ferrox::Program program (*app.getCurrentProgramIfAny());
            // One is a name the loaded bank already has, while Added is not in the file, so both a
            // taken and a new name are stored.
            program.setName ((random() % 2) != 0 ? "One" : "Added");
            app.storeProgram (program);
            app.applyCurrentProgram();
            break;
        }
        case 2:
            app.setStateInformation (state.getData(), (int) state.getSize());
            break;
        case 3:
            app.loadProgramBanks (banksFolder, ".bank", "Default", templateProgram, true);
            app.selectProgram (0, true);
            break;
        case 4:
            app.getStateInformation (state);
            break;
        default:
            // Lets the message loop run, so work that the other threads left for it is carried out
            // between the operations.
            dispatch (1);
            break;
        }
    }
    running.store (false);
    // Both writers must be gone before the comparison, or a value could change between its two
    // readings.
    audio.join();
    automation.join();

    // Settles what the writers left behind before the program and the current values are compared.
    app.synchroniseParameters();
    auto* program = app.getCurrentProgramIfAny();
    ASSERT_NE (program, nullptr);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (program->getParameterValue (i), app.getCurrentProgramValue (i)) << i;
        EXPECT_GE (program->getParameterValue (i), 0.0f);
        EXPECT_LE (program->getParameterValue (i), 1.0f);
    }
}

// A host restores states on its own thread, under the message thread's lock,
// while the user presses controls: the gestures the restores end reach the
// host on the message thread only, once each, as many ends as begins.
TEST_F (ApplicationStress, StatesRestoredOnAHostThreadEndTheUsersGesturesOnTheMessageThread)
{
    auto& app = *application;
    juce::MemoryBlock state;
    app.getStateInformation (state);

    struct Gestures : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { count (begins); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { count (ends); }
        // Called from whichever thread delivers the gesture, hence the atomic counters. A call on
        // another thread is counted as well as flagged, so the totals stay complete.
        void count (std::atomic<int>& calls)
        {
            ++calls;
            if (!juce::MessageManager::existsAndIsCurrentThread())
                ++offTheMessageThread;
        }
        std::atomic<int> begins { 0 }, ends { 0 }, offTheMessageThread { 0 };
    } gestures;
    app.addListener (&gestures);

    std::atomic<bool> running { true };
    std::atomic<int> restores { 0 };
    // Tells the message thread that the host thread has left its loop. Joining without this
    // knowledge could block for good: the join would stop the message loop while the host thread
    // waits for its lock.
    std::atomic<bool> hostDone { false };
    std::thread host (
        [&]
        {
            while (running.load())
            {
                app.setStateInformation (state.getData(), (int) state.getSize());
                ++restores;
            }
            hostDone.store (true);
        });

    std::minstd_rand random (3);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (1000);
    while (std::chrono::steady_clock::now() < end)
    {
        // The gesture is left open across a dispatch, so a restore can end it halfway. The later
        // set and end must then not leave begins and ends unequal.
        Ferrox::juce_ext::HostGesture knob (app, (int) (random() % 4));
        knob.begin();
        knob.set ((float) (random() % 1000) / 1000.0f);
        // A restore may take the lock here.
        dispatch (1);
        knob.set ((float) (random() % 1000) / 1000.0f);
        knob.end();
    }
    running.store (false);
    // The host thread may wait for the lock: the loop runs until it is done.
    while (!hostDone.load())
        dispatch (1);
    host.join();
    // Delivers gesture ends that are still waiting, before the listener is taken off and the
    // totals are compared.
    app.handlePendingMessages();
    // The listener is a local object, so it has to be removed before it goes out of scope.
    app.removeListener (&gestures);

    // These two checks make sure that restores and gestures took place, since equal counts of zero
    // would prove nothing.
    EXPECT_GT (restores.load(), 0);
    EXPECT_GT (gestures.begins.load(), 0);
    EXPECT_EQ (gestures.begins.load(), gestures.ends.load());
    EXPECT_EQ (gestures.offTheMessageThread.load(), 0);
}
