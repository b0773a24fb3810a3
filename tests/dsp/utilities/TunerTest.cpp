/*
 * Checks a table of 88 note bands built from a reference frequency, and the lookup that maps a
 * frequency to a band index and a position from 0 to 1 inside that band. The tests start from a
 * 220 Hz reference; the last one moves it and expects the bands to follow while the names stay.
 */
#include "dsp/utilities/Tuner.h"

#include <cmath>
#include <gtest/gtest.h>

using Ferrox::Tuner;

namespace
{
Tuner<double> makeTuner()
{
    return Tuner<double> (3, 4096, 44100.0f, 1024, 220.0f);
}
} // namespace

TEST (Tuner, NamesTheEightyEightKeys)
{
    const auto tuner = makeTuner();
    const auto& ranges = tuner.getRanges();
    ASSERT_EQ (ranges.size(), 88);
    struct Case
    {
        int index;
        const char* name;
        int pitchClass;
    };
    for (const auto& c :
        { Case { 0, "A0", 9 }, Case { 1, "A0#", 10 }, Case { 2, "B0", 11 }, Case { 3, "C1", 0 }, Case { 4, "C1#", 1 },
            Case { 31, "E3", 4 }, Case { 60, "A5", 9 }, Case { 86, "B7", 11 }, Case { 87, "C8", 0 } })
    {
        EXPECT_EQ (ranges[c.index].name, Ferrox::String (c.name)) << c.index;
        EXPECT_EQ (Tuner<double>::getPitchClass (c.index), c.pitchClass) << c.index;
    }
    // One past the last key gives 0, although counting on from A would give (88 + 9) % 12 = 1.
    EXPECT_EQ (Tuner<double>::getPitchClass (88), 0);

    EXPECT_EQ (ranges[0].centreFrequency, 13.75);
    EXPECT_EQ (ranges[60].centreFrequency, 440.0);
    EXPECT_EQ (ranges[60].baseFrequency, 13.75);
    // Adjacent bands share their edge.
    EXPECT_EQ (ranges[30].band.high, ranges[31].band.low);
}

TEST (Tuner, PlacesFrequenciesInTheirBands)
{
    const auto tuner = makeTuner();
    struct Case
    {
        double frequency;
        int index;
        double position;
        double tolerance;
    };
    // Inside a band the expected position is linear around the centre: band 60 is about 25.42 Hz
    // wide, so 452 Hz gives 0.5 + 12 / 25.42 = 0.972. Frequencies beyond the table are clamped to
    // its ends, and NaN lands at the bottom.
    for (const auto& c : { Case { 440.0, 60, 0.5, 0.0 }, Case { 441.0, 60, 0.539, 1e-3 },
             Case { 452.0, 60, 0.972, 1e-3 }, Case { 82.4, 31, 0.5, 0.01 }, Case { 110.0, 36, 0.5, 1e-6 },
             Case { 13.0, 0, 0.0, 0.0 }, Case { 2200.0, 87, 1.0, 0.0 }, Case { 0.0, 0, 0.0, 0.0 },
             Case { 44100.0, 87, 1.0, 0.0 }, Case { std::nan (""), 0, 0.0, 0.0 } })
    {
        int index = -1;
        const double position = tuner.getPosition (c.frequency, index);
        EXPECT_EQ (index, c.index) << c.frequency;
        EXPECT_NEAR (position, c.position, c.tolerance) << c.frequency;
    }

    // An edge value belongs to the upper band, near its bottom.
    const auto& ranges = tuner.getRanges();
    int index = -1;
    EXPECT_LT (tuner.getPosition (ranges[45].band.low, index), 0.01);
    EXPECT_EQ (index, 45);
}

TEST (Tuner, FollowsANewReference)
{
    auto tuner = makeTuner();
    tuner.setReference (216.0f); // 432 Hz
    // The lowest base is 216 / 16 = 13.5 Hz; five octaves up, 13.5 * 32 = 432 Hz.
    EXPECT_EQ ((float) (tuner.getRanges()[0].baseFrequency * 16.0) / 0.5, 432.0);
    int index = -1;
    EXPECT_NEAR (tuner.getPosition (432.0, index), 0.5, 1e-6);
    EXPECT_EQ (index, 60);
    EXPECT_EQ (tuner.getRanges()[60].name, Ferrox::String ("A5"));
}
