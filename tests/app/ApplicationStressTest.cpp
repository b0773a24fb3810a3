// Module swaps, routing and program changes on the message thread, host
// automation on a third thread and of the cabinets in the callback, while the
// audio thread processes.
#include "tests/app/AppTestSupport.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

using namespace FerroxTest;
using Ferrox::String;
using Ferrox::Variant;
namespace Model = Corvex::Model;

namespace
{
/** The audio thread: while running, 64-sample blocks of a 220 Hz sine at
    48 kHz, each through play (buffer, midi, block); it counts the blocks
    played and notes one that was not finite. */
template <typename Play>
std::thread playWhile (std::atomic<bool>& running, std::atomic<int>& blocks, std::atomic<bool>& finite, Play play)
{
    return std::thread (
        [&running, &blocks, &finite, play]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;
            double phase = 0.0;
            for (int block = 0; running.load(); ++block)
            {
                fillSine (buffer, 220.0, 48000.0, 0.2f, 2, &phase);
                play (buffer, midi, block);
                if (!allFinite (buffer))
                    finite.store (false);
                blocks.fetch_add (1);
            }
        });
}
} // namespace

TEST (ApplicationStress, SwapsRoutingsAndProgramsWhileAudioRuns)
{
    auto app = makeApplication (48000.0, 64);
    auto& controller = app->getController();

    // A second program to switch to.
    {
        auto* bank = &app->getProgramBankAggregator().getBank (0);
        Ferrox::Program copy = Ferrox::Program::copyAsNewProgram (bank->getProgram (0), String ("02 Other"));
        copy.setMetadataValue (String ("Routing"), Variant (String ("Stereo")));
        copy.setMetadataValue (String ("Amplifier"), Variant());
        bank->addProgram (copy, false);
    }

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio = playWhile (running, blocks, finite,
        [&] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int block)
        {
            // Host automation of the cabinets and their balance inside the callback.
            app->getParameters()[173 + block % 19]->setValueNotifyingHost (static_cast<float> (block % 7) / 6.0f);
            // As the wrappers do.
            const juce::ScopedLock lock (app->getCallbackLock());
            if (app->isSuspended())
                buffer.clear();
            else
                app->processBlock (buffer, midi);
        });

    std::thread automation (
        [&]
        {
            int step = 0;
            while (running.load())
            {
                const int index = 1 + (step * 37) % 192;
                app->getParameters()[index]->setValueNotifyingHost (static_cast<float> (step % 11) / 10.0f);
                ++step;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    const Model::Value models[] = { Model::DadiDaR7, Model::ZivOroraVereva, Model::ZaraZoraver, Model::GraphicEq,
        Model::DigitalDelay, Model::DriftwoodPurpleNightmare };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
    for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round)
    {
        switch (round % 7)
        {
        case 0:
            controller.setModule (models[round % 6], (round * 3) % 10);
            break;
        case 1:
            controller.removeModule ((round * 7) % 10);
            break;
        case 2:
            controller.moveModule (round % 4, (round + 2) % 4);
            break;
        case 3:
            app->setMetadataValue (String ("Routing"),
                Variant (String (round % 3 == 0 ? "Stereo"
                        : round % 3 == 1        ? "Mono/Stereo"
                                                : "Mono")));
            break;
        case 4:
            app->selectProgram (round % 2, true);
            break;
        case 5:
            app->setMetadataValue (
                String ("Cab2Type"), Variant (String (round % 2 == 0 ? "Cab1TypeExternal" : "Cab1TypeInternal")));
            // A cabinet the manager does not have: a new load for the amplifier.
            app->setMetadataValue (String ("Cab1Model"), Variant (String (round % 2 == 0 ? "None" : "Neither")));
            break;
        default:
            pumpMessages (1);
            break;
        }
    }

    running.store (false);
    audio.join();
    automation.join();
    pumpMessages();

    EXPECT_TRUE (finite.load());
    EXPECT_GT (blocks.load(), 100);
    // What the controller holds is what the chain plays.
    for (int slot = 0; slot < 10; ++slot)
        EXPECT_EQ (app->getChain().getModule (slot), controller.getModule (slot)) << slot;
}

// Routing changes on the message thread while the audio thread plays: some
// within a block of each other, some longer than the right-hand path's
// warm-up, with effect swaps between them and the whole path reset from the
// audio thread now and then. What a routing starts is prepared off the audio
// thread, on parts that the audio thread does not hold; at the end "Stereo"
// is heard.
TEST (ApplicationStress, PreparesWhatEachRoutingStartsWhileAudioRuns)
{
    auto app = makeApplication (48000.0, 64, getModuleRegistrations());
    auto& controller = app->getController();
    for (int slot = Corvex::Slot::Effect1; slot <= Corvex::Slot::Effect3; ++slot)
        if (auto* instance = controller.getModule (slot))
            for (auto* p : { instance->getProcessor1(), instance->getProcessor2() })
                p->setParameterValue (0, 1.0f); // "Status" on

    std::atomic<bool> running { true };
    std::atomic<bool> rightOnly { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::atomic<double> rightLevel { 0.0 };
    std::thread audio = playWhile (running, blocks, finite,
        [&] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int block)
        {
            if (rightOnly.load())
                buffer.clear (0, 0, 64);
            else if (block % 500 == 250)
                buffer.setSample (0, 7, std::numeric_limits<float>::quiet_NaN()); // a reset of the whole path
            app->processBlock (buffer, midi);
            rightLevel.store (rms (buffer, 1));
        });

    const char* const routings[] = { "Mono", "Mono/Stereo", "Stereo" };
    const Corvex::Model::Value effects[] = { Corvex::Model::DigitalDelay, Corvex::Model::DigitalReverb };
    const int warmUp = static_cast<int> (CorvexAudioProcessor::warmUpSeconds * 48000.0) / 64;
    auto playOn = [&] (int count)
    {
        const int until = blocks.load() + count;
        while (blocks.load() < until)
            pumpMessages (1);
    };
    std::uint32_t seed = 12345;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
    for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round)
    {
        seed = seed * 1664525u + 1013904223u;
        app->setMetadataValue (String ("Routing"), Variant (String (routings[(seed >> 8) % 3])));
        if (round % 9 == 4)
            controller.setModule (effects[round % 2], Corvex::Slot::Effect2 + round % 2);
        const int hold = static_cast<int> ((seed >> 16) % 4);
        if (hold == 3)
            playOn (warmUp + 5);
        else if (hold > 0)
            pumpMessages (hold);
    }

    app->setMetadataValue (String ("Routing"), Variant (String ("Stereo")));
    rightOnly.store (true);
    playOn (warmUp + 40);
    running.store (false);
    audio.join();
    pumpMessages();

    EXPECT_TRUE (finite.load());
    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (rightLevel.load(), 0.01) << "the right input reaches the right output";
}
