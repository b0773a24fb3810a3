/*
 * Tests the whole pedal through its parameters: how long a bass move fades, how the treble knob
 * shapes an extra cut filter, and what volume does to a measured sine. Fades advance only as
 * samples are processed, so the tests run blocks to get past them. The treble design is read
 * straight after the set, with no block between.
 */
#include "models/pedals/booster/AirisEffectsLiverkick.h"

#include "tests/models/pedals/PedalTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

using namespace Ferrox;
using namespace FerroxTest;

namespace
{
// Counts in whole blocks, so the result can exceed the true end by up to 63 samples. The limit of
// a million stops the loop if a fade does not end.
int samplesUntilTheFadeEnds (AirisEffectsLiverkick& pedal)
{
    std::vector<double> x (64, 0.1), y (64);
    int n = 0;
    do
    {
        pedal.processMono (x.data(), y.data(), 64);
        n += 64;
    } while (pedal.getCircuit().isCrossfading() && n < 1000000);
    return n;
}
} // namespace

TEST (Booster, FadeLengthFollowsTheRate)
{
    AirisEffectsLiverkick pedal ("Booster", 44100.0f);
    EXPECT_EQ (pedal.getCircuit().getCrossfadeLength(), 22050);
    pedal.setSampleRate (48000.0f);
    EXPECT_EQ (pedal.getCircuit().getCrossfadeLength(), 24000);
    std::vector<double> x (64, 0.1), y (64);
    pedal.processMono (x.data(), y.data(), 64);
    EXPECT_FALSE (pedal.getCircuit().isCrossfading());

    // A far bass move fades over 500 ms; a set waiting meanwhile follows once.
    pedal.setParameterValue (AirisEffectsLiverkick::bass, 0.0f);
    pedal.setParameterValue (AirisEffectsLiverkick::bass, 0.05f);
    // An empty block takes up the bass setting and starts the fade without using any of its
    // samples, so the count below begins at zero.
    pedal.processMono (x.data(), y.data(), 0);
    ASSERT_TRUE (pedal.getCircuit().isCrossfading());
    pedal.setParameterValue (AirisEffectsLiverkick::bass, 1.0f);
    const int n = samplesUntilTheFadeEnds (pedal);
    EXPECT_GE (n, 24000);
    EXPECT_LT (n, 24000 + 64);
    // The loop stopped at a block after which no fade ran; one more sample starts the fade to the
    // waiting 1.0.
    pedal.processMono (x.data(), y.data(), 1);
    EXPECT_TRUE (pedal.getCircuit().isCrossfading());
}

TEST (Booster, TrebleCutFollowsTheTopQuarter)
{
    // Up to 0.75 the design stays put. At 0.875, halfway through the top quarter, frequency and q
    // are the means of their end values: (24000 + 6660) / 2 = 15330. The level moves evenly in
    // decibels instead, so its midpoint is the square root of 1.1466, 1.0708.
    const struct
    {
        float knob, hertz, q, level;
    } cases[] = { { 0.5f, 24000.0f, 0.707f, 1.0f }, { 0.75f, 24000.0f, 0.707f, 1.0f },
        { 0.875f, 15330.0f, 0.8035f, 1.0708f }, { 1.0f, 6660.0f, 0.9f, 1.1466348f } };
    for (const auto& c : cases)
    {
        AirisEffectsLiverkick pedal ("Booster", 44100.0f);
        pedal.setParameterValue (AirisEffectsLiverkick::treble, c.knob);
        const auto& f = pedal.getTrebleCutDesign();
        EXPECT_FLOAT_EQ (f.frequency, c.hertz) << c.knob;
        EXPECT_NEAR (f.q, c.q, 1e-6) << c.knob;
        EXPECT_NEAR (f.level, c.level, 1e-4) << c.knob;
    }
}

TEST (Booster, VolumeScalesAndSilences)
{
    const auto level = [] (float volume)
    {
        AirisEffectsLiverkick pedal ("Booster", 44100.0f);
        pedal.setParameterValue (AirisEffectsLiverkick::volume, volume);
        // Settles for 0.6 s, longer than the 0.5 s fade, then measures 0.2 s, 200 whole periods of
        // the sine.
        return sineGainDecibels ([&] (const double* in, double* out, int n) { pedal.processMono (in, out, n); }, 1000.0,
            44100.0, 26460, 8820);
    };
    EXPECT_NEAR (level (1.0f) - level (0.5f), 17.39, 0.01);
    EXPECT_NEAR (level (0.5f), 2.9, 0.1);
    EXPECT_LT (level (0.0f), -200.0);
}
