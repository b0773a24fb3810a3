/*
 * Checks the two building blocks, the all-pass filter and the delay line with several taps,
 * against values worked out by hand. Impulses and counting sequences show where a sample comes out
 * and with what gain. Rate changes then test how the lengths follow and the memory grows. Where
 * two instances are compared, both have to go through the same history first, as the samples must
 * match exactly.
 */
#include "models/pedals/reverb/AllPassFilter.h"
#include "models/pedals/reverb/FractionalTappedDelayLine.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace Ferrox;

TEST (ReverbBlocks, AllPassImpulseResponse)
{
    // 1 ms at 44.1 kHz: a delay of 45 samples.
    const double g = 0.6;
    AllPassFilter allPass (44100.0f, 1.0, g, 1.0, 1.0);
    const int D = allPass.getLine().getDelay();
    ASSERT_EQ (D, 45);
    std::vector<double> y (3 * D + 1);
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = allPass.processSample (i == 0 ? 1.0 : 0.0);
    EXPECT_DOUBLE_EQ (y[0], g);
    EXPECT_DOUBLE_EQ (y[D], 1.0 - g * g);
    EXPECT_DOUBLE_EQ (y[2 * D], -g * (1.0 - g * g));
    EXPECT_EQ (y[1], 0.0);

    // With a coefficient of 0 the filter is a plain delay, so the first input, 1.0, comes out at
    // index 45.
    AllPassFilter plain (44100.0f, 1.0, 0.0, 1.0, 1.0);
    std::vector<double> x (100), out (100);
    for (int i = 0; i < 100; ++i)
        x[i] = i + 1.0;
    plain.processBlock (x.data(), out.data(), 100);
    EXPECT_EQ (out[45], 1.0);
    EXPECT_EQ (out[44], 0.0);
    // An empty block must be accepted.
    plain.processBlock (x.data(), out.data(), 0);
}

TEST (ReverbBlocks, RateChangesKeepTheDurationAndCopiedStateMatches)
{
    AllPassFilter a (44100.0f, 10.0, 0.5, 1.0, 1.0);
    EXPECT_EQ (a.getLine().getDelay(), 441);
    EXPECT_EQ (a.getLine().getCapacity(), 882);
    a.setSampleRate (96000.0f);
    EXPECT_EQ (a.getLine().getDelay(), 960);
    // 960 samples no longer fit into 882, so the capacity doubles to 1764. Going back to 44.1 kHz
    // shortens the delay but keeps the memory.
    EXPECT_EQ (a.getLine().getCapacity(), 1764);
    a.setSampleRate (44100.0f);
    EXPECT_EQ (a.getLine().getDelay(), 441);
    EXPECT_EQ (a.getLine().getCapacity(), 1764);
    EXPECT_EQ (a.getSampleRate(), 44100.0f);

    AllPassFilter b (44100.0f, 10.0, 0.5, 1.0, 1.0);
    // The same detour as a, so that b's memory has the same 1764 samples; one made at 44.1 kHz and
    // left there would have 882.
    b.setSampleRate (96000.0f);
    b.setSampleRate (44100.0f);
    for (int i = 0; i < 500; ++i)
        a.processSample (std::sin (0.1 * i));
    b.copyStateFrom (a);
    // 1000 samples pass the delay of 441 twice, so the copied contents and their feedback are both
    // heard.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ (a.processSample (0.3), b.processSample (0.3));
}

TEST (ReverbBlocks, TappedLine)
{
    FractionalTappedDelayLine line;
    // Without taps the line is silent but still records: this 5.0 comes back at y[2].
    EXPECT_EQ (line.processSample (5.0), 0.0);
    line.addTap (1000.0 * 3.0 / 44100.0, 2.0); // three samples back
    std::vector<double> y;
    for (int i = 0; i < 8; ++i)
        y.push_back (line.processSample (i + 1.0));
    EXPECT_NEAR (y[3], 2.0 * 1.0, 1e-12);
    EXPECT_NEAR (y[7], 2.0 * 5.0, 1e-12);
    EXPECT_NEAR (y[2], 2.0 * 5.0, 1e-12); // the sample recorded before the tap existed

    for (int i = 1; i < 17; ++i)
        line.addTap (i, 0.1);
    EXPECT_EQ (line.getNumTaps(), 17);
    // The 17th tap no longer fits into 16 places, and the room grows to 32.
    EXPECT_EQ (line.getTapCapacity(), 32);
    EXPECT_NEAR (line.getTapPosition (0), 3.0, 1e-12);
    EXPECT_NEAR (line.getTapPosition (16), 16 * 44.1, 1e-9);

    line.setSampleRate (48000.0f);
    EXPECT_NEAR (line.getTapPosition (16), 16 * 48.0, 1e-9);
    // The memory holds the farthest tap and a block more, not a second.
    EXPECT_GT (line.getLine().getCapacity(), 16 * 48 + 64 + 2);
    EXPECT_LT (line.getLine().getCapacity(), 16 * 48 + 100);
    // Setting the same rate again must not scale the positions twice.
    line.setSampleRate (48000.0f);
    EXPECT_NEAR (line.getTapPosition (16), 16 * 48.0, 1e-9);
}

TEST (ReverbBlocks, TapsAddedTogetherPlayAsTapsAddedOneByOne)
{
    // Something recorded first: the memory grows with it kept.
    FractionalTappedDelayLine oneByOne, together;
    for (int i = 0; i < 70; ++i)
    {
        oneByOne.processSample (std::sin (0.3 * i));
        together.processSample (std::sin (0.3 * i));
    }
    // The times are not sorted, and both lines must add the taps in the same order to match bit
    // for bit.
    const double ms[] = { 0.5, 3.2, 1.1, 9.7, 20.3 };
    const double gains[] = { 0.9, -0.4, 0.25, 0.6, -0.1 };
    for (int i = 0; i < 5; ++i)
        oneByOne.addTap (ms[i], gains[i]);
    together.addTaps (ms, gains, 5);
    EXPECT_EQ (together.getNumTaps(), 5);
    EXPECT_EQ (together.getLine().getCapacity(), oneByOne.getLine().getCapacity());
    // The farthest tap lies about 895 samples back, so 2000 samples also bring out what was
    // recorded before the taps came.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ (together.processSample (std::cos (0.1 * i)), oneByOne.processSample (std::cos (0.1 * i))) << i;
}
