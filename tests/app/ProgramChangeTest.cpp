// Program changes while audio runs: the old sound fades out before the new
// program replaces it and the new one fades in, with no step in the output
// larger than either program's own and no allocation on the audio thread.
// The program's environment is registered in CallbackAllocationTest.cpp.
#include "tests/app/AppTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace FerroxTest;
using Ferrox::String;
namespace Model = Corvex::Model;

namespace
{
constexpr double rate = 44100.0;
// Large blocks: the audio counts as stopped only after a few blocks' time
// without one, which a loaded machine stays well within.
constexpr int blockSize = 512;

/** Plays a 440 Hz sine at -12 dBFS into the application on a thread of its
    own, as a host's audio thread does, and records the left output. */
class Player
{
public:
    explicit Player (CorvexAudioApplication& appToPlay, double seconds)
        : app (appToPlay), output (static_cast<std::size_t> (seconds * rate) + blockSize)
    {
        thread = std::thread ([this] { run(); });
    }
    ~Player()
    {
        running.store (false);
        thread.join();
    }

    /** How many samples have been recorded. */
    int recorded() const { return numRecorded.load(); }
    /** Pumps the message loop until that many samples are recorded. */
    bool waitFor (int samples) const
    {
        return pumpMessagesUntil ([&] { return recorded() >= samples || full.load(); }) && !full.load();
    }

    /** The largest sample-to-sample step from first to last (exclusive). */
    float largestStep (int first, int last) const
    {
        float step = 0.0f;
        for (int i = std::max (1, first); i < last; ++i)
            step = std::max (step, std::abs (output[(std::size_t) i] - output[(std::size_t) i - 1]));
        return step;
    }

    std::int64_t allocations() const { return numAllocations.load(); }
    bool finite() const { return allFinite.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        const float amplitude = std::pow (10.0f, -12.0f / 20.0f);
        const ScopedAllocationCounter counter;
        while (running.load())
        {
            const int at = numRecorded.load();
            if (at + blockSize > static_cast<int> (output.size()))
            {
                full.store (true);
                std::this_thread::yield();
                continue;
            }
            fillSine (buffer, 440.0, rate, amplitude, 2, &phase);
            app.processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
            {
                const float y = buffer.getSample (0, i);
                if (!std::isfinite (y))
                    allFinite.store (false);
                output[(std::size_t) (at + i)] = y;
            }
            numAllocations.store (counter.getNumAllocations());
            numRecorded.store (at + blockSize);
        }
    }

    CorvexAudioApplication& app;
    std::vector<float> output;
    std::atomic<int> numRecorded { 0 };
    std::atomic<bool> running { true };
    std::atomic<bool> full { false };
    std::atomic<bool> allFinite { true };
    std::atomic<std::int64_t> numAllocations { 0 };
    std::thread thread;
};

/** Adds the present rig to the bank as a program of that name; its index. */
int addProgram (CorvexAudioApplication& app, const char* name)
{
    app.synchroniseParameters();
    app.getController().storeModulesInProgram();
    auto& bank = app.getProgramBankAggregator().getBank (app.getProgramBankAggregator().getCurrentBankIndex());
    bank.addProgram (Ferrox::Program::copyAsNewProgram (*app.getCurrentProgramIfAny(), String (name)), false);
    return bank.getNumPrograms() - 1;
}
} // namespace

TEST (ProgramChange, FadesBetweenAmplifiersAndChannels)
{
    auto app = makeApplication (rate, blockSize, getModuleRegistrations());
    auto& controller = app->getController();
    for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
        controller.removeModule (slot);

    // One program per amplifier, and the lead amplifier on its other channel.
    int programs[4] = {};
    const Model::Value amplifiers[] = { Model::ZudodEdovez, Model::DriftwoodPurpleNightmare, Model::ZaraZoraver };
    for (int a = 0; a < 3; ++a)
    {
        ASSERT_NE (controller.setModule (amplifiers[a], Corvex::Slot::Amplifier), nullptr) << a;
        programs[a] = addProgram (*app, Corvex::Model::getDescriptor (amplifiers[a])->name.toRawUTF8());
    }
    // "AMP P2" carries the second amplifier's "Channel".
    ASSERT_NE (controller.setModule (Model::DriftwoodPurpleNightmare, Corvex::Slot::Amplifier), nullptr);
    auto* channel = app->getParameters()[54];
    channel->setValueNotifyingHost (channel->getValue() < 0.5f ? 1.0f : 0.0f);
    programs[3] = addProgram (*app, "Other Channel");

    struct Case
    {
        int from;
        int to;
    };
    const Case cases[] = { { 0, 1 }, { 1, 0 }, { 0, 2 }, { 2, 0 }, { 1, 2 }, { 2, 1 }, { 1, 3 }, { 3, 1 } };
    const int settled = static_cast<int> (0.5 * rate);
    const int measured = static_cast<int> (0.25 * rate);

    app->selectProgram (programs[cases[0].from], true);
    Player player (*app, 20.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "program " << c.from << " to " << c.to);
        app->selectProgram (programs[c.from], true);
        const int fromSteady = player.recorded() + settled;
        ASSERT_TRUE (player.waitFor (fromSteady + measured));

        const int changeStarts = player.recorded();
        app->selectProgram (programs[c.to], true);
        const int toSteady = player.recorded() + settled;
        ASSERT_TRUE (player.waitFor (toSteady + measured));

        const float steady = std::max (
            player.largestStep (fromSteady, fromSteady + measured), player.largestStep (toSteady, toSteady + measured));
        ASSERT_GT (steady, 1e-4f);
        EXPECT_LE (player.largestStep (changeStarts, toSteady), 1.5f * steady) << "steady step " << steady;
    }
    EXPECT_TRUE (player.finite());
    EXPECT_EQ (player.allocations(), 0);
}
