// Instances of the default program built as the plug-in's factory builds
// them, each brought up and played as a host does, on a loaded machine:
// every one plays the amplifier its program names.
#include "framework/ProcessorDispatch.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/HeapInUse.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <pthread.h>
#include <random>
#include <sched.h>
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

/** The cores this process may run on, split in one for the host's audio
    thread and the others; all of them in both when there is only one. */
struct Cores
{
    cpu_set_t all {}, own {}, others {};

    Cores()
    {
        pthread_getaffinity_np (pthread_self(), sizeof (all), &all);
        others = all;
        own = all;
        if (CPU_COUNT (&all) < 2)
            return;
        CPU_ZERO (&own);
        for (int c = CPU_SETSIZE - 1; c >= 0; --c)
            if (CPU_ISSET (c, &all))
            {
                CPU_SET (c, &own);
                CPU_CLR (c, &others);
                break;
            }
    }

    static void pin (const cpu_set_t& set) { pthread_setaffinity_np (pthread_self(), sizeof (set), &set); }
};

/** Busy threads, one per two cores, on the given ones, while it lives. */
class MachineLoad
{
public:
    explicit MachineLoad (const cpu_set_t& cores)
    {
        for (unsigned i = 0; i < std::max (2u, std::thread::hardware_concurrency() / 2); ++i)
            threads.emplace_back (
                [this, cores]
                {
                    Cores::pin (cores);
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

    // The host's audio thread has a core of its own, which a host thread
    // that turns another section switch shares at the lowest priority: that
    // thread runs while the audio thread waits for its next block, and each
    // block's start stops it wherever it is. The load and this thread run
    // on the other cores.
    const Cores cores;
    struct Unpin
    {
        const cpu_set_t& all;
        ~Unpin() { Cores::pin (all); }
    } unpin { cores.all };
    Cores::pin (cores.others);
    const MachineLoad load (cores.others);
    std::minstd_rand random (7);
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
        // the session's state is restored on the message thread and the
        // effects section is turned off and on until the amplifier is left
        // on: the automation's last change stops that thread wherever it
        // is, often while it sets the sections from the switches it read.
        std::atomic<bool> leftOn { false };
        std::vector<int> waits (24);
        for (auto& wait : waits)
            wait = 20 + static_cast<int> (random() % 300);
        std::thread audio (
            [&app, &cores, &leftOn, &waits]
            {
                Cores::pin (cores.own);
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                double phase = 0.0;
                const int blocks = static_cast<int> (waits.size());
                for (int block = 0; block < blocks; ++block)
                {
                    std::this_thread::sleep_for (std::chrono::microseconds (waits[(std::size_t) block]));
                    app.getParameters()[2]->setValueNotifyingHost (block % 2 == 0 && block < blocks - 1 ? 0.0f : 1.0f);
                    if (block == blocks - 1)
                        leftOn.store (true);
                    fillSine (buffer, 110.0, rate, 0.2f, 2, &phase);
                    const juce::ScopedLock lock (app.getCallbackLock());
                    app.processBlock (buffer, midi);
                }
            });
        std::thread switches (
            [&app, &cores, &leftOn]
            {
                Cores::pin (cores.own);
                sched_param lowest {};
                pthread_setschedparam (pthread_self(), SCHED_IDLE, &lowest);
                for (int i = 0; !leftOn.load(); ++i)
                    app.getParameters()[4]->setValueNotifyingHost (i % 2 == 0 ? 0.0f : 1.0f);
            });
        app.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        audio.join();
        switches.join();

        auto* amplifier = app.getController().getModule (Corvex::Slot::Amplifier);
        ASSERT_NE (amplifier, nullptr) << round;
        EXPECT_EQ (amplifier->getModel(), Corvex::Model::DriftwoodPurpleNightmare) << round;
        EXPECT_EQ (app.getChain().getModule (Corvex::Slot::Amplifier), amplifier) << round;
        const auto levels = amplifierSectionLevels (app);
        EXPECT_NEAR (levels[0], expected[0], 0.5) << round;
        ASSERT_NEAR (levels[1], expected[1], 0.5) << round;
    }
}
