// The output fade around changes that would cut the sound: a change waits
// for the audio thread's fade-out, the output stays silent while it is
// held, then settles and fades in to unity; no wait where no other thread
// plays.
#include "framework/juce_ext/OutputFade.h"

#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using Ferrox::juce_ext::OutputFade;
using FerroxTest::ScopedAllocationCounter;

namespace
{
// At 1 kHz the fade lengths are 10, 20 and 20 samples, and a block of 64
// lasts long enough that a loaded machine never seems to have stopped.
constexpr double rate = 1000.0;
constexpr int fadeOut = 10;
constexpr int settle = 20;
constexpr int fadeIn = 20;
constexpr int blockSize = 64;

/** A change held on a thread of its own until released. */
class Holder
{
public:
    explicit Holder (OutputFade& fadeToHold)
        : thread (
            [this, &fadeToHold]
            {
                const OutputFade::ScopedSilence silence (fadeToHold);
                waited.store (silence.hasWaited());
                holding.store (true);
                while (!released.load())
                    std::this_thread::yield();
            })
    {
    }
    ~Holder() { release(); }

    void release()
    {
        released.store (true);
        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> holding { false };
    std::atomic<bool> waited { false };

private:
    std::atomic<bool> released { false };
    std::thread thread;
};

/** Blocks of ones through the fade, their left channel kept. */
struct Output
{
    void play (OutputFade& fade)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 1.0f, blockSize);
        {
            const ScopedAllocationCounter counter;
            fade.process (block, 2);
            allocations += counter.getNumAllocations();
        }
        for (int i = 0; i < blockSize; ++i)
        {
            EXPECT_EQ (block.getSample (1, i), block.getSample (0, i));
            samples.push_back (block.getSample (0, i));
        }
    }
    float operator[] (int i) const { return samples[(std::size_t) i]; }
    int size() const { return static_cast<int> (samples.size()); }

    juce::AudioBuffer<float> block { 2, blockSize };
    std::vector<float> samples;
    std::int64_t allocations = 0;
};
} // namespace

TEST (OutputFade, FadesOutHoldsSettlesAndFadesIn)
{
    static_assert (fadeOut == static_cast<int> (OutputFade::fadeOutMilliseconds * rate / 1000.0));
    static_assert (settle == static_cast<int> (OutputFade::settleMilliseconds * rate / 1000.0));
    static_assert (fadeIn == static_cast<int> (OutputFade::fadeInMilliseconds * rate / 1000.0));

    OutputFade fade;
    fade.prepare (rate);
    Output out;

    // Nothing plays yet, and then only on this thread: no wait.
    {
        const OutputFade::ScopedSilence silence (fade);
        EXPECT_FALSE (silence.hasWaited());
    }
    out.play (fade);
    {
        const OutputFade::ScopedSilence silence (fade);
        EXPECT_FALSE (silence.hasWaited());
    }

    int releasedAt = 0;
    {
        Holder holder (fade);
        while (!holder.holding.load())
            out.play (fade);
        EXPECT_TRUE (holder.waited.load());
        out.play (fade);
        out.play (fade);
        releasedAt = out.size();
        holder.release();
        for (int b = 0; b < 2; ++b)
            out.play (fade);
    }
    EXPECT_EQ (out.allocations, 0);

    // Unity, a ramp down to silence, silence up to the release and for the
    // settling time after it, a ramp up, unity again: bit for bit.
    const int size = out.size();
    int firstFaded = 0;
    while (firstFaded < size && out[firstFaded] == 1.0f)
        ++firstFaded;
    int firstSilent = firstFaded;
    while (firstSilent < size && out[firstSilent] > 0.0f)
        ++firstSilent;
    EXPECT_GE (firstFaded, blockSize);
    EXPECT_LE (firstSilent - firstFaded, fadeOut);
    for (int i = firstFaded; i < firstSilent; ++i)
        EXPECT_NEAR (out[i - 1] - out[i], 1.0f / fadeOut, 1e-5f) << i;

    int firstSound = firstSilent;
    while (firstSound < size && out[firstSound] == 0.0f)
        ++firstSound;
    EXPECT_LE (firstSilent, releasedAt - 2 * blockSize);
    EXPECT_GE (firstSound, releasedAt + settle);
    for (int i = firstSound; i < firstSound + fadeIn - 1; ++i)
        EXPECT_NEAR (out[i], (i - firstSound + 1) / static_cast<float> (fadeIn), 1e-5f) << i;
    for (int i = firstSound + fadeIn - 1; i < size; ++i)
        ASSERT_EQ (out[i], 1.0f) << i;
}

TEST (OutputFade, BypassedOrStoppedProcessingLetsAChangeGoOn)
{
    OutputFade fade;
    fade.prepare (rate);
    Output out;
    out.play (fade);

    // Bypassed blocks: nothing of the change can be heard.
    {
        Holder holder (fade);
        while (!holder.holding.load())
            fade.blockBypassed();
        EXPECT_TRUE (holder.waited.load());
    }
    // Back from bypass, the output comes in from silence.
    out.play (fade);
    EXPECT_EQ (out[blockSize], 0.0f);

    // Stopped: no block will come, so there is nothing to wait for.
    fade.processingStopped();
    Holder holder (fade);
    while (!holder.holding.load())
        std::this_thread::yield();
    EXPECT_FALSE (holder.waited.load());
}

TEST (OutputFade, AChangeNoBlockComesForGoesOnOnceAndTheNextBlockFadesIn)
{
    // Blocks of 64 ms played, then none (a host that holds a lock its audio
    // thread waits on). A change, its inner one too, waits once, for the
    // fade-out and a block period; the block after it comes in from silence.
    // Two block periods after the last block, a change goes on at once.
    OutputFade fade;
    fade.prepare (rate);
    Output out;
    const double period = blockSize * 1000.0 / rate;
    const auto changeOnAnotherThread = [&fade]
    {
        struct Result
        {
            double milliseconds;
            bool waited, innerWaited;
        } result {};
        std::thread change (
            [&]
            {
                const auto start = std::chrono::steady_clock::now();
                const OutputFade::ScopedSilence silence (fade);
                const OutputFade::ScopedSilence inner (fade);
                result.milliseconds
                    = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
                result.waited = silence.hasWaited();
                result.innerWaited = inner.hasWaited();
            });
        change.join();
        return result;
    };

    out.play (fade);
    const auto first = changeOnAnotherThread();
    EXPECT_FALSE (first.waited);
    EXPECT_FALSE (first.innerWaited);
    EXPECT_GT (first.milliseconds, OutputFade::fadeOutMilliseconds + period - 1.0);
    // A second wait would add a whole fade-out and period.
    EXPECT_LT (first.milliseconds, 1.75 * (OutputFade::fadeOutMilliseconds + period));

    out.play (fade);
    out.play (fade);
    for (int i = blockSize; i < blockSize + settle; ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
    for (int i = blockSize + settle; i < blockSize + settle + fadeIn; ++i)
        EXPECT_NEAR (out[i], (i - blockSize - settle + 1) / static_cast<float> (fadeIn), 1e-5f) << i;
    EXPECT_EQ (out[out.size() - 1], 1.0f);

    std::this_thread::sleep_for (std::chrono::milliseconds (static_cast<int> (2.0 * period) + 5));
    const auto late = changeOnAnotherThread();
    EXPECT_FALSE (late.waited);
    EXPECT_LT (late.milliseconds, 5.0);
}

TEST (OutputFadeStress, HeldChangesHearOnlySilenceWhileBlocksRun)
{
    OutputFade fade;
    fade.prepare (rate);

    // Each block's loudest sample, by block number (a ring).
    constexpr int ringSize = 1 << 12;
    std::vector<std::atomic<float>> peaks (ringSize);
    std::atomic<int> blocksDone { 0 };
    std::atomic<bool> stop { false };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (1, 16);
            for (int b = 0; !stop.load(); ++b)
            {
                juce::FloatVectorOperations::fill (block.getWritePointer (0), 1.0f, 16);
                fade.process (block, 1);
                peaks[(std::size_t) (b % ringSize)].store (block.getMagnitude (0, 0, 16));
                blocksDone.store (b + 1);
            }
        });
    while (blocksDone.load() == 0)
        std::this_thread::yield();

    // Two changers: once a change has waited, every block that starts
    // after the one in flight is silent for as long as it holds.
    std::atomic<int> loud { 0 };
    std::atomic<int> heldBlocks { 0 };
    auto changer = [&]
    {
        for (int holds = 0; holds < 100;)
        {
            const OutputFade::ScopedSilence silence (fade);
            if (!silence.hasWaited())
                continue;
            ++holds;
            const int first = blocksDone.load() + 2;
            while (blocksDone.load() < first + 3)
                std::this_thread::yield();
            const int last = std::min (blocksDone.load(), first + ringSize);
            for (int b = first; b < last; ++b)
            {
                heldBlocks.fetch_add (1);
                if (peaks[(std::size_t) (b % ringSize)].load() != 0.0f)
                    loud.fetch_add (1);
            }
        }
    };
    std::thread first (changer);
    std::thread second (changer);
    first.join();
    second.join();
    stop.store (true);
    audio.join();

    EXPECT_EQ (loud.load(), 0);
    EXPECT_GE (heldBlocks.load(), 600);
}
