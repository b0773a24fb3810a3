/*
 * Checks how a delay line turns durations into samples, when its ring grows, and what becomes of
 * the stored samples when its memory changes. Most tests feed a rising count, so that a tap names
 * the sample it hit, then change the rate, delay or storage and read back. Two rules recur:
 * ordinary growth doubles the capacity until it exceeds the delay, whereas setLongestDelay sizes
 * the ring to the delay plus one. The last test compares a line storing single precision with a
 * double one fed the rounded samples.
 */
#include "dsp/cabinet/DelayLine.h"

#include <gtest/gtest.h>
#include <vector>

using namespace Ferrox;

namespace
{
using Line = DelayLine<double>;

// Writes start, start + 1 and so on; the newest sample is start + n - 1.
void feed (Line& line, int n, double start = 1.0)
{
    for (int i = 0; i < n; ++i)
        line.processSample (start + i);
}
} // namespace

TEST (DelayLineDurations, OneSecondFollowsTheRate)
{
    // One second is 44100 samples and the ring holds twice that. The read position trails the
    // write position by exactly the delay.
    auto line = Line::forMilliseconds (44100.0f, 1000.0);
    EXPECT_EQ (line.getCapacity(), 88200);
    EXPECT_EQ (line.getWritePosition(), 44100);
    EXPECT_EQ (line.getReadPosition(), 0);
    EXPECT_EQ (line.getDelayMilliseconds(), 1000.0);

    // The delay as quantised at each rate; growth only beyond the capacity.
    const struct
    {
        float rate;
        int delay, capacity;
    } steps[] = { { 48000.0f, 48000, 88200 }, { 44100.0f, 44100, 88200 }, { 96000.0f, 96000, 176400 },
        { 44100.0f, 44100, 176400 } };
    for (const auto& s : steps)
    {
        // Moves the write position on, so each rate change meets the ring at another place.
        feed (line, 10);
        line.setSampleRate (s.rate);
        EXPECT_EQ (line.getDelay(), s.delay) << s.rate;
        EXPECT_EQ (line.getCapacity(), s.capacity) << s.rate;
        EXPECT_NEAR (line.getDelayMilliseconds(), 1000.0, 1e-4);
        // The difference is negative when the read position lies ahead in the ring. With write 10,
        // read 40210 and a capacity of 88200 it is -40200, and adding the capacity gives 48000.
        int distance = line.getWritePosition() - line.getReadPosition();
        if (distance < 0)
            distance += line.getCapacity();
        EXPECT_EQ (distance, s.delay);
    }

    // A 10 ms line: 441 samples, 480 at 48 kHz, 441 again.
    auto shortLine = Line::forMilliseconds (44100.0f, 10.0);
    shortLine.setSampleRate (48000.0f);
    EXPECT_EQ (shortLine.getDelay(), 480);
    shortLine.setSampleRate (44100.0f);
    EXPECT_EQ (shortLine.getDelay(), 441);
}

TEST (DelayLineDurations, SetDelaySamplesAndInterpolatedTaps)
{
    Line line (44100.0f, 8);
    feed (line, 20);
    // The latest sample written was 20.
    EXPECT_EQ (line.tap (1), 20.0);
    // Between the samples 19 and 18: 0.75 * 19 + 0.25 * 18 = 18.75.
    EXPECT_DOUBLE_EQ (line.tapInterpolated (2.25), 0.75 * line.tap (2) + 0.25 * line.tap (3));

    line.setDelaySamples (5);
    EXPECT_EQ (line.getDelay(), 5);
    EXPECT_EQ (line.getCapacity(), 16);
    // A delay set in samples also replaces the duration, here about 0.113 ms.
    EXPECT_NEAR (line.getDelayMilliseconds(), 5.0 / 44100.0 * 1000.0, 1e-6);
    line.setDelaySamples (16); // equality is not enough: the line grows
    EXPECT_EQ (line.getCapacity(), 32);
    EXPECT_EQ (line.getDelay(), 16);
    // A negative delay is held at 0, where the line returns its input at once.
    line.setDelaySamples (-3);
    EXPECT_EQ (line.getDelay(), 0);
    EXPECT_EQ (line.getDelayMilliseconds(), 0.0);
    EXPECT_EQ (line.processSample (7.0), 7.0);
}

TEST (DelayLineDurations, GrowsFromNothingAndCopiesTheSmallerCapacity)
{
    Line empty (44100.0f, 0);
    EXPECT_EQ (empty.ensureCapacity (5), 8);

    Line small (44100.0f, 2), large (44100.0f, 4);
    feed (large, 8);
    // The source holds 8 samples and the target 4, so the taps below cover the target's whole
    // ring.
    small.copyFrom (large, false);
    for (int d = 1; d <= 4; ++d)
        EXPECT_TRUE (std::isfinite (small.tap (d)));
    large.copyFrom (small, true);
    // Copying from a smaller line doesn't shrink the target.
    EXPECT_EQ (large.getCapacity(), 8);
}

TEST (DelayLineDurations, AdoptedStorageRestartsFromSilence)
{
    Line line (44100.0f, 4);
    feed (line, 6);
    DelayLine<double>::Storage storage (32);
    // The two memories change places: the line takes the 32 samples and the caller's storage ends
    // up with the line's former 8.
    line.adoptStorage (storage, 32);
    EXPECT_EQ (line.getCapacity(), 32);
    EXPECT_EQ (storage.getCapacity(), 8);
    line.setDelaySamples (20);
    // Twenty zeros show that nothing fed before the exchange is heard; the first 1 comes out at
    // the twenty-first call.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (line.processSample (1.0), 0.0);
    EXPECT_EQ (line.processSample (1.0), 1.0);
}

TEST (DelayLineDurations, SizedForTheLongestDelayExactly)
{
    Line line (44100.0f, 4);
    feed (line, 6);
    // The same size keeps the content; another one is exact and silent.
    ASSERT_TRUE (line.setLongestDelay (7));
    EXPECT_EQ (line.getCapacity(), 8);
    EXPECT_NE (line.tap (1), 0.0);
    ASSERT_TRUE (line.setLongestDelay (100));
    EXPECT_EQ (line.getCapacity(), 101);
    line.setDelaySamples (100);
    EXPECT_EQ (line.getCapacity(), 101); // fits without growing
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (line.processSample (1.0), 0.0);
    EXPECT_EQ (line.processSample (1.0), 1.0);
    // Unlike a plain change of delay, this also makes the ring smaller.
    ASSERT_TRUE (line.setLongestDelay (10));
    EXPECT_EQ (line.getCapacity(), 11);
}

TEST (DelayLineStorage, ACompactLineRoundsWhatItStoresAndComputesInDouble)
{
    // The same samples, rounded to single precision, through a double line:
    // every read, tap and block copy of the compact line must match it.
    CompactDelayLine<double> compact (48000.0f, 16);
    Line reference (48000.0f, 16);
    std::vector<double> written;
    for (int i = 0; i < 40; ++i)
    {
        // The values carry digits that single precision can't hold: near 3.7 its steps are about
        // 2.4e-7.
        const double x = 0.1 * i + 1e-9 * i * i;
        written.push_back (x);
        EXPECT_EQ (compact.processSample (x), reference.processSample (static_cast<float> (x))) << i;
    }
    for (const double d : { 1.0, 2.25, 7.5, 15.999 })
        EXPECT_EQ (compact.tapInterpolated (d), reference.tapInterpolated (d)) << d;
    // Of 40 samples the third newest is number 37, about 3.7, which comes back rounded.
    EXPECT_EQ (compact.tap (3), static_cast<double> (static_cast<float> (written[written.size() - 3])));
    EXPECT_NE (compact.tap (3), written[written.size() - 3]) << "stored rounded";

    double sums[4] = {}, expected[4] = {};
    compact.accumulateTaps (9, 0.25, 0.5, sums, 4);
    reference.accumulateTaps (9, 0.25, 0.5, expected, 4);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ (sums[s], expected[s]) << s;

    // The compact line gets the full values and must round them itself; the reference gets them
    // already rounded.
    const double block[3] = { 0.3, -0.7, 1.1 };
    const double rounded[3] = { static_cast<float> (0.3), static_cast<float> (-0.7), static_cast<float> (1.1) };
    compact.writeBlock (block, 3);
    reference.writeBlock (rounded, 3);
    double a[5], b[5];
    compact.copyBehind (5, a, 5);
    reference.copyBehind (5, b, 5);
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ (a[j], b[j]) << j;
}
