/*
 * Runs sine waves and short buffers through the whole GE-7 pedal and checks its gain, its
 * parameters and its block handling. Gains are either absolute, for the default settings, or
 * relative to a second pedal left at its defaults.
 */
#include "models/pedals/ge7/BossGE7.h"

#include "tests/models/pedals/PedalTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

using namespace Ferrox;
using namespace FerroxTest;

namespace
{
// The rate given here must match the pedal's own, since this helper does not set it.
double pedalDecibels (BossGE7& pedal, double hz, double fs = 44100.0)
{
    return sineGainDecibels ([&] (const double* in, double* out, int n) { pedal.processMono (in, out, n); }, hz, fs);
}
} // namespace

TEST (SevenBandPedal, DefaultsAreTheEmphasisPairsHighPass)
{
    for (float rate : { 44100.0f, 48000.0f })
    {
        BossGE7 pedal ("GE-7", 44100.0f);
        pedal.setSampleRate (rate);
        for (double hz : { 1000.0, 5000.0, 15000.0 })
            EXPECT_NEAR (pedalDecibels (pedal, hz, rate), -0.18, 0.01) << rate << " " << hz;
        EXPECT_NEAR (pedalDecibels (pedal, 20.0, rate), -0.69, 0.02);
        // About 3.01 dB below the -0.18 dB plateau, so 7.05 Hz is the corner. A first-order
        // high-pass with that corner loses 0.51 dB at 20 Hz, which gives the -0.69 above.
        EXPECT_NEAR (pedalDecibels (pedal, 7.05, rate), -3.19, 0.05);
    }
}

TEST (SevenBandPedal, GainAndLevelAgainstTheDefaults)
{
    const struct
    {
        int parameter;
        float value;
        double hertz, db;
    } cases[] = { { 1, 1.0f, 96, 17.86 }, { 1, 0.0f, 96, -17.86 }, { BossGE7::level, 1.0f, 1000, 14.13 },
        { BossGE7::level, 1.0f, 20, 13.69 }, { BossGE7::level, 0.0f, 1000, -14.13 }, { 7, 1.0f, 6400, 11.9 } };
    // Parameters 1 to 7 drive bands 0 to 6. Subtracting the reference in decibels cancels the
    // default response and leaves the effect of the one changed parameter.
    for (const auto& c : cases)
    {
        BossGE7 reference ("GE-7", 44100.0f);
        BossGE7 pedal ("GE-7", 44100.0f);
        pedal.setParameterValue (c.parameter, c.value);
        EXPECT_NEAR (pedalDecibels (pedal, c.hertz) - pedalDecibels (reference, c.hertz), c.db, 0.05)
            << c.parameter << " " << c.value << " " << c.hertz;
    }
}

TEST (SevenBandPedal, BlocksInPlaceAfterResetAndEmpty)
{
    BossGE7 a ("GE-7", 44100.0f), b ("GE-7", 44100.0f);
    a.setParameterValue (2, 0.8f);
    b.setParameterValue (2, 0.8f);
    std::vector<double> x (256), y (256);
    for (int i = 0; i < 256; ++i)
        x[i] = std::sin (0.05 * i);
    a.processMono (x.data(), y.data(), 256);
    // Must come after the run on a, because it overwrites the shared input x.
    b.processMono (x.data(), x.data(), 256);
    EXPECT_EQ (x, y);

    std::vector<double> untouched (4, 7.0);
    a.processMono (untouched.data(), untouched.data(), 0);
    EXPECT_EQ (untouched, std::vector<double> (4, 7.0));

    // Reset has to clear the signal history of the 256 samples but keep parameter 2 at 0.8;
    // leftover history would add to the impulse response.
    a.reset();
    BossGE7 fresh ("GE-7", 44100.0f);
    fresh.setParameterValue (2, 0.8f);
    std::vector<double> impulse (64, 0.0), fromReset (64), fromFresh (64);
    impulse[0] = 1.0;
    a.processMono (impulse.data(), fromReset.data(), 64);
    fresh.processMono (impulse.data(), fromFresh.data(), 64);
    EXPECT_EQ (fromReset, fromFresh);
}
