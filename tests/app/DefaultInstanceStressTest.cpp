// Instances of the default program built as the plug-in's factory builds
// them, each brought up and played as a host does, on a loaded machine:
// every one plays the amplifier its program names.
#include "framework/ProcessorDispatch.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/HeapInUse.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace FerroxTest;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 64;

/** The level in dB at both outputs of the chain's oversampled section (the
    amplifier slot and what runs in front of it there), from clean state, for
    a 110 Hz tone at a pickup's level (peak 0.02), which the amplifier raises
    by some 20 dB. */
std::array<double, 2> amplifierSectionLevels (CorvexAudioApplication& app)
{
    auto& section = app.getChain().getOversampler();
    section.reset();
    constexpr int blocks = 64;
    std::vector<double> left (blockSize), right (blockSize);
    std::array<double, 2> sums {};
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
            left[(std::size_t) i] = right[(std::size_t) i]
                = 0.02 * std::sin (2.0 * 3.141592653589793 * 110.0 * (b * blockSize + i) / rate);
        Ferrox::ProcessorDispatch::run<double> (
            section, Ferrox::ChannelMode::Stereo, left.data(), right.data(), left.data(), right.data(), blockSize);
        if (b < blocks / 2)
            continue;
        for (int i = 0; i < blockSize; ++i)
        {
            sums[0] += left[(std::size_t) i] * left[(std::size_t) i];
            sums[1] += right[(std::size_t) i] * right[(std::size_t) i];
        }
    }
    const double n = blocks / 2 * blockSize;
    return { 10.0 * std::log10 (sums[0] / n), 10.0 * std::log10 (sums[1] / n) };
}

/** Busy threads, one per two cores, while it lives. */
class MachineLoad
{
public:
    MachineLoad()
    {
        for (unsigned i = 0; i < std::max (2u, std::thread::hardware_concurrency() / 2); ++i)
            threads.emplace_back (
                [this]
                {
                    unsigned x = 1;
                    while (running.load (std::memory_order_relaxed))
                        x = x * 1664525u + 1013904223u;
                    sink.store (x, std::memory_order_relaxed);
                });
    }
    ~MachineLoad()
    {
        running.store (false);
        for (auto& t : threads)
            t.join();
    }

private:
    std::atomic<bool> running { true };
    std::atomic<unsigned> sink { 0 };
    std::vector<std::thread> threads;
};
} // namespace

TEST (DefaultInstanceStress, EveryInstancePlaysTheAmplifierItsProgramNames)
{
    // What the amplifier section gives with the program's amplifier, and the
    // state of a session that plays the default program in "Stereo". The
    // instance stays, as another instance of the session does.
    auto reference = makeApplication (rate, blockSize, getModuleRegistrations());
    reference->setMetadataValue (Ferrox::String ("Routing"), Ferrox::Variant (Ferrox::String ("Stereo")));
    const auto expected = amplifierSectionLevels (*reference);
    reference->getParameters()[2]->setValueNotifyingHost (0.0f);
    const auto bypassed = amplifierSectionLevels (*reference);
    reference->getParameters()[2]->setValueNotifyingHost (1.0f);
    ASSERT_GT (expected[0] - bypassed[0], 12.0) << "the measure must tell the amplifier from none";
    juce::MemoryBlock state;
    reference->getStateInformation (state);

    const MachineLoad load;
    const int rounds = sanitizedBuild ? 40 : 400;
    for (int round = 0; round < rounds; ++round)
    {
        // As the factory builds one: the modules ahead on a thread of their
        // own, the chain on another, then the rest.
        auto prebuild = CorvexAudioApplication::prebuildDefaultModules();
        std::unique_ptr<CorvexAudioProcessor> chain;
        std::thread ([&chain] { chain = CorvexAudioApplication::makeChain(); }).join();
        CorvexAudioApplication app (std::move (prebuild), std::move (chain));
        app.setPlayConfigDetails (2, 2, rate, blockSize);
        app.prepareToPlay (rate, blockSize);

        // The host plays at once, its automation turning the amplifier
        // section off and on from block to block and leaving it on, while
        // the session's state is restored on the message thread.
        std::thread audio (
            [&app]
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                double phase = 0.0;
                constexpr int blocks = 24;
                for (int block = 0; block < blocks; ++block)
                {
                    app.getParameters()[2]->setValueNotifyingHost (block % 2 == 1 && block < blocks - 1 ? 0.0f : 1.0f);
                    fillSine (buffer, 110.0, rate, 0.2f, 2, &phase);
                    const juce::ScopedLock lock (app.getCallbackLock());
                    app.processBlock (buffer, midi);
                }
            });
        app.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        audio.join();

        auto* amplifier = app.getController().getModule (Corvex::Slot::Amplifier);
        ASSERT_NE (amplifier, nullptr) << round;
        EXPECT_EQ (amplifier->getModel(), Corvex::Model::DriftwoodPurpleNightmare) << round;
        EXPECT_EQ (app.getChain().getModule (Corvex::Slot::Amplifier), amplifier) << round;
        const auto levels = amplifierSectionLevels (app);
        EXPECT_NEAR (levels[0], expected[0], 0.5) << round;
        ASSERT_NEAR (levels[1], expected[1], 0.5) << round;
    }
}
