/*
 * Checks how parameter changes are spread over samples while audio runs through a filter. A target
 * set on the smoother starts a run; during it, processing a sample may first move the filter's
 * parameter a fraction of the way and recompute the coefficients, until the remaining distance is
 * within a threshold. ToneLevel serves as the filter and counts its recomputations, which lets the
 * tests tell idle samples from updating ones. The last test sets targets from one thread while
 * another processes.
 */
#include "dsp/toolkit/filters/FilterParameterChangeSmoother.h"
#include "dsp/toolkit/filters/ParametricIIRFilter.h"
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace Ferrox;

namespace
{
// An order-4 tone and level network over three knobs.
class ToneLevel : public ParametricIIRFilter<double, 4, 3, TDFII>
{
public:
    // The override is called from this body because a base constructor could not reach it. The
    // counter is initialised before the body runs, so it already reads 1 afterwards, and the tests
    // compare against a captured count.
    explicit ToneLevel (float rate) : ParametricIIRFilter (rate) { updateCoefficients(); }

    void updateCoefficients() override
    {
        const double tone = 2.0 * M_PI * (300.0 + 3000.0 * getParameter (0));
        const double level = 0.05 + getParameter (1);
        const double low = 2.0 * M_PI * (40.0 + 100.0 * getParameter (2));
        // (s / low) / (1 + s / low) * 1 / (1 + s / tone)^2 * level, times (1 + s / 10k)
        const double hi = 2.0 * M_PI * 10000.0;
        // The denominator is (1 + s / low) (1 + s / tone)^2 (1 + s / hi) multiplied out, lowest
        // power first. With all knobs at 0.5, tone lies at 1800 Hz, low at 90 Hz and level is
        // 0.55.
        analogDenominator[0] = 1.0;
        analogDenominator[1] = 1.0 / low + 2.0 / tone + 1.0 / hi;
        analogDenominator[2] = 2.0 / (low * tone) + 1.0 / (tone * tone) + (1.0 / low + 2.0 / tone) / hi;
        analogDenominator[3] = 1.0 / (low * tone * tone) + (2.0 / (low * tone) + 1.0 / (tone * tone)) / hi;
        analogDenominator[4] = 1.0 / (low * tone * tone * hi);
        // The numerator is level * (s / low) * (1 + s / 20000). Its zero constant term blocks a
        // steady input.
        analogNumerator[0] = 0.0;
        analogNumerator[1] = level / low;
        analogNumerator[2] = level / (low * 20000.0);
        analogNumerator[3] = 0.0;
        analogNumerator[4] = 0.0;
        // Must come after all analog coefficients are written, since the digital ones are derived
        // from them.
        updateDigitalCoefficients();
        ++updates;
    }

    int updates = 0;
};

using Smoother = FilterParameterChangeSmoother<double, ToneLevel>;

std::unique_ptr<Smoother> makeSmoother (float rate)
{
    // The first number is the distance at which a run ends, the second the share of the target
    // mixed in per update.
    return std::make_unique<Smoother> (std::make_unique<ToneLevel> (rate), 0.001f, 0.01f);
}
} // namespace

TEST (Smoother, IdleSmootherPassesThroughTheFilter)
{
    auto s = makeSmoother (44100.0f);
    ToneLevel reference (44100.0f);
    EXPECT_FALSE (s->isActive());
    EXPECT_EQ (s->getSampleRate(), 44100.0f);
    const int updates = s->getFilter().updates;
    for (int i = 0; i < 100; ++i)
    {
        const double x = std::sin (0.1 * i);
        EXPECT_EQ (s->processSample (x), reference.processSample (x));
    }
    // An idle smoother must not recompute coefficients, so the count stays the same over 100
    // samples.
    EXPECT_EQ (s->getFilter().updates, updates);
}

TEST (Smoother, ExponentialApproach)
{
    auto s = makeSmoother (44100.0f);
    // The values below are traced per sample, which holds only when each sample performs an
    // update.
    ASSERT_EQ (s->getUpdateInterval(), 1);
    s->setTargetParameter (1, 1.0f);
    EXPECT_TRUE (s->isActive());
    s->processSample (0.0);
    // Written in float with the same two products so that it can match exactly: 0.01 + 0.495 =
    // 0.505. The next update gives 0.01 + 0.99 * 0.505 = 0.50995.
    EXPECT_EQ (s->getFilter().getParameter (1), 0.01f * 1.0f + 0.99f * 0.5f);
    EXPECT_NEAR (s->getFilter().getParameter (1), 0.505f, 1e-7f);
    s->processSample (0.0);
    EXPECT_NEAR (s->getFilter().getParameter (1), 0.50995f, 1e-7f);

    // Starts at 2 for the two samples already processed.
    int updates = 2;
    while (s->isActive())
    {
        s->processSample (0.0);
        ++updates;
    }
    // The distance after n updates is 0.5 * 0.99^n, which first drops to 0.001 or less at n = 619.
    EXPECT_EQ (updates, 619);
    EXPECT_LE (std::abs (s->getFilter().getParameter (1) - 1.0f), 0.001f);
    // A run stops within the threshold and does not snap to the target.
    EXPECT_NE (s->getFilter().getParameter (1), 1.0f);
    // Other parameters stay where they are.
    EXPECT_EQ (s->getFilter().getParameter (0), 0.5f);

    // The coefficients follow the parameter.
    ToneLevel at (44100.0f);
    // Uses the value actually reached, not 1.0, so that the coefficients can be compared exactly.
    at.setParameter (1, s->getFilter().getParameter (1), true);
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ (s->getFilter().getDigitalNumerator()[i], at.getDigitalNumerator()[i]);
}

TEST (Smoother, UpdateIntervalFollowsTheRate)
{
    // The interval grows with the rate to keep the updates per second nearly constant: 88200 / 2 =
    // 44100 and 192000 / 4 = 48000. A run then lasts about as long at each rate.
    EXPECT_EQ (makeSmoother (48000.0f)->getUpdateInterval(), 1);
    EXPECT_EQ (makeSmoother (88200.0f)->getUpdateInterval(), 2);
    EXPECT_EQ (makeSmoother (96000.0f)->getUpdateInterval(), 2);
    EXPECT_EQ (makeSmoother (192000.0f)->getUpdateInterval(), 4);

    auto s = makeSmoother (44100.0f);
    s->setSampleRate (176400.0f);
    EXPECT_EQ (s->getSampleRate(), 176400.0f);
    ASSERT_EQ (s->getUpdateInterval(), 4);
    s->setTargetParameter (0, 1.0f);
    float previous = s->getFilter().getParameter (0);
    for (int n = 0; n < 40; ++n)
    {
        s->processSample (0.0);
        const float now = s->getFilter().getParameter (0);
        // The first sample after a new target updates at once, then each fourth one: n = 0, 4, 8
        // and so on. Ten updates leave a distance of about 0.45, so the run cannot end within the
        // loop.
        EXPECT_EQ (now != previous, n % 4 == 0) << n;
        previous = now;
    }
}

TEST (Smoother, ResetKeepsTheSmoothingGoing)
{
    auto s = makeSmoother (44100.0f);
    // Fills the filter state, so that a zero output after the reset shows it was cleared.
    for (int i = 0; i < 50; ++i)
        s->processSample (1.0);
    s->setTargetParameter (0, 0.0f);
    s->processSample (1.0);
    s->reset();
    EXPECT_TRUE (s->isActive());
    const double first = s->processSample (0.0);
    EXPECT_EQ (first, 0.0); // numerator constant is 0, state cleared
    // One update ran before the reset and one after it: 0.5 * 0.99 * 0.99 = 0.49005. The reset
    // changed neither the parameter nor the target.
    EXPECT_NEAR (s->getFilter().getParameter (0), 0.5f * 0.99f * 0.99f, 1e-6f);
}

TEST (Smoother, TargetEqualToTheParameterEndsAfterOneUpdate)
{
    auto s = makeSmoother (44100.0f);
    const int updates = s->getFilter().updates;
    s->setTargetParameter (2, 0.5f);
    s->processSample (0.0);
    EXPECT_FALSE (s->isActive());
    // Setting a target starts a run even with no distance to cover. The end is only detected while
    // processing, after one recomputation.
    EXPECT_EQ (s->getFilter().updates, updates + 1);
    s->processSample (0.0);
    EXPECT_EQ (s->getFilter().updates, updates + 1);
}

TEST (Smoother, BlocksEqualSamplesAndAllocateNothing)
{
    auto a = makeSmoother (48000.0f);
    auto b = makeSmoother (48000.0f);
    std::vector<double> x (2048), y (2048);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.01 * static_cast<double> (i));
    a->setTargetParameter (0, 0.9f);
    b->setTargetParameter (0, 0.9f);
    a->setTargetParameter (1, 0.1f);
    b->setTargetParameter (1, 0.1f);

    // Created after the smoothers and vectors, so that only processing is counted.
    FerroxTest::ScopedAllocationCounter counter;
    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] = a->processSample (x[i]);
    // Runs in place and overwrites x, so the sample loop has to read x first. The 0.4 distances
    // are covered after roughly 600 samples, so the block contains both the run and the idle
    // stretch after it.
    b->processBlock (x.data(), x.data(), 2048);
    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_EQ (counter.getNumDeallocations(), 0);
    EXPECT_EQ (x, y);
}

TEST (SmootherStress, NoTargetIsLostWhileARunEnds)
{
    auto s = makeSmoother (44100.0f);
    // Carries the parameter to the test thread, which never reads the filter itself while the
    // audio thread is changing it.
    std::atomic<float> published { 0.5f };
    std::atomic<bool> stop { false };

    std::thread audio (
        [&]
        {
            double block[32] = {};
            while (!stop.load (std::memory_order_relaxed))
            {
                s->processBlock (block, block, 32);
                published.store (s->getFilter().getParameter (0), std::memory_order_release);
            }
        });

    // Each target lies just beyond the threshold, so runs end after a few
    // updates: new targets keep arriving while the processing thread ends one.
    int lost = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (400);
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round)
    {
        // Odd rounds return to 0.5. Round 0 aims at 0.5012, which takes 19 updates, since 0.0012 *
        // 0.99^19 is the first distance below 0.001; that is less than one block of 32.
        const float target = (round & 1) != 0 ? 0.5f : 0.5f + 0.0012f * static_cast<float> (1 + round % 5);
        s->setTargetParameter (0, target);
        // A target that was dropped would never be approached, so waiting for two seconds counts
        // as a loss.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
        while (std::abs (published.load (std::memory_order_acquire) - target) > 0.001f)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ++lost;
                break;
            }
            std::this_thread::yield();
        }
        if (lost > 0)
            break;
    }
    // The loop above leaves by break rather than by a fatal assertion, so the thread is always
    // stopped and joined before the locals it captured go away.
    stop.store (true);
    audio.join();
    EXPECT_EQ (lost, 0);
}
