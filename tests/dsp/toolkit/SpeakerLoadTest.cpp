/*
 * Checks that a speaker load reads the same by index, by named field and by key text, and that
 * mixing two loads blends their values linearly.
 */
#include "dsp/toolkit/SpeakerLoad.h"

#include <gtest/gtest.h>
#include <string>

using Ferrox::SpeakerLoad;

TEST (SpeakerLoad, IndexFollowsTheKeyOrder)
{
    SpeakerLoad load;
    // Distinct values 1 to 11 are written by index only, so two swapped fields would show up
    // below.
    for (int i = 0; i < SpeakerLoad::numValues; ++i)
        load[i] = i + 1;
    const double named[]
        = { load.R0, load.R1, load.R2, load.R3, load.R4, load.RP, load.RX, load.C1, load.L1, load.L2, load.L3 };
    const char* keys[] = { "R0", "R1", "R2", "R3", "R4", "RP", "RX", "C1", "L1", "L2", "L3" };
    for (int i = 0; i < SpeakerLoad::numValues; ++i)
    {
        EXPECT_EQ (named[i], i + 1);
        EXPECT_EQ (std::string (SpeakerLoad::keys[i]), keys[i]);
    }
    EXPECT_EQ (SpeakerLoad::typical().R1, 0.9425);
    EXPECT_EQ (SpeakerLoad::transparent().R1, 4.0);
}

TEST (SpeakerLoad, MixIsFieldByField)
{
    const SpeakerLoad a = SpeakerLoad::typical();
    const SpeakerLoad b = SpeakerLoad::transparent();
    // Weights 0 and 1 must reproduce the inputs exactly, without rounding.
    EXPECT_EQ (SpeakerLoad::mix (a, b, 0.0), a);
    EXPECT_EQ (SpeakerLoad::mix (a, b, 1.0), b);
    const SpeakerLoad half = SpeakerLoad::mix (a, b, 0.5);
    for (int i = 0; i < SpeakerLoad::numValues; ++i)
        EXPECT_DOUBLE_EQ (half[i], 0.5 * a[i] + 0.5 * b[i]);
}
