/*
 * Checks the overdrive pedal stage by stage, then whole. The input buffer and the tone and level
 * filter are built alone and their coefficients compared with fixed numbers, while the clipper is
 * reached through the pedal. The whole-pedal tests set parameters, run audio and then read the
 * state of the stages. The last one ties the parts together: the measured gain must equal the
 * computed clipper gain plus a level from the filter's own table.
 */
#include "models/pedals/overdrive/MaxonApex.h"

#include "tests/models/pedals/PedalTestSupport.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace Ferrox;
using namespace FerroxTest;

// The table fits 58000 + 1000000 * d / (d + 5.5 * (1 - d)) to within 0.01 ohm: at d = 0.5 that is
// 58000 + 153846.15. The tolerance is tighter than that fit, so the stored digits, not this
// formula, are the reference.
TEST (Overdrive, DriveSetsTheFeedbackResistance)
{
    const struct
    {
        float drive;
        double ohms;
    } cases[] = { { 0.0f, 58000.0 }, { 0.25f, 115142.857 }, { 0.5f, 211846.160 }, { 0.75f, 410941.185 },
        { 1.0f, 1058000.0 } };
    MaxonApex pedal ("Overdrive", 44100.0f);
    EXPECT_EQ (pedal.getClipper().getFeedbackResistance(), 58000.0);
    for (const auto& c : cases)
    {
        pedal.setParameterValue (MaxonApex::overdrive, c.drive);
        EXPECT_NEAR (pedal.getClipper().getFeedbackResistance(), c.ohms, 1e-3) << c.drive;
    }
}

TEST (OverdriveInputBuffer, CoefficientsAt44100)
{
    MaxonApexInputBuffer buffer (44100.0f);
    // The poles of this third-order filter add up to 2.99746, so they crowd around z = 1, where a
    // small change in a coefficient moves the response a lot. Hence the 1e-8 tolerance.
    const double den[] = { 1.0, -2.99746389, 2.99492840, -0.997464513 };
    const double num[] = { 0.996890648, -2.99044592, 2.99021989, -0.996664621 };
    for (int i = 0; i <= 3; ++i)
    {
        EXPECT_NEAR (buffer.getDigitalDenominator()[i], den[i], 1e-8);
        EXPECT_NEAR (buffer.getDigitalNumerator()[i], num[i], 1e-8);
    }
}

TEST (OverdriveInputBuffer, NonFiniteOutputClearsTheHistories)
{
    MaxonApexInputBuffer buffer (44100.0f);
    MaxonApexInputBuffer fresh (44100.0f);
    EXPECT_EQ (buffer.processSample (std::numeric_limits<double>::quiet_NaN()), 0.0);
    for (int i = 0; i < 16; ++i)
    {
        const double x = std::sin (0.3 * i);
        // The comparison is exact. A NaN left in a history would fail it too, as NaN equals
        // nothing.
        EXPECT_EQ (buffer.processSample (x), fresh.processSample (x));
    }
}

TEST (Overdrive, RecoversFromANonFiniteInput)
{
    MaxonApex pedal ("Overdrive", 44100.0f);
    std::vector<double> x (256, 0.0), y (256);
    x[10] = std::numeric_limits<double>::infinity();
    for (int i = 11; i < 256; ++i)
        x[i] = 0.1 * std::sin (0.05 * i);
    // Input and output are the same buffer, so the pedal must also work in place.
    pedal.processMono (x.data(), x.data(), 256);
    for (double v : x)
        EXPECT_TRUE (std::isfinite (v));
    // Silence would pass the finite check, so some signal must be back. Two samples 0.25 rad apart
    // in the sine cannot both sit on a zero crossing.
    EXPECT_GT (std::abs (x[255]) + std::abs (x[250]), 1e-3);
}

TEST (OverdriveToneLevel, DefaultCoefficients)
{
    MaxonApexToneLevelOutputBuffer f (44100.0f);
    // Entry i of the analog arrays belongs to the i-th power of s. With s = j * 2 * pi * 1000 they
    // give -13.33 dB, the row for tone 0.5 and level 0.5 in AnalogLevels.
    const double analogDen[]
        = { 2.2e8, 67382568, 5785370.406288, 151128.156244510, 208.245144378526, 0.0328152972378928 };
    const double analogNum[] = { 0, 0, 0, 47000.94, 59.145982896, 0 };
    const double digitalNum[]
        = { 0.0192247777, -0.0573310056, 0.0377629003, 0.0384495555, -0.0569876781, 0.0188814502 };
    const double digitalDen[] = { 1, -4.86362371, 9.45670560, -9.18837263, 4.46112330, -0.865832557 };
    for (int i = 0; i <= 5; ++i)
    {
        // The tolerance is relative because the coefficients run from 2.2e8 down to 0.03. Where
        // the expected value is 0 the tolerance is 0 as well, so those entries must be exactly
        // zero.
        EXPECT_NEAR (f.getAnalogDenominator()[i], analogDen[i], std::abs (analogDen[i]) * 1e-12);
        EXPECT_NEAR (f.getAnalogNumerator()[i], analogNum[i], std::abs (analogNum[i]) * 1e-12);
        EXPECT_NEAR (f.getDigitalNumerator()[i], digitalNum[i], 1e-9);
        EXPECT_NEAR (f.getDigitalDenominator()[i], digitalDen[i], 1e-8);
    }
}

TEST (OverdriveToneLevel, ToneTaper)
{
    const float t[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
    // The curve is symmetric about its middle: 0.0714286 at 0.25 and 0.9285715 at 0.75 add up to
    // 1.
    const float g[] = { 0.0f, 0.0714286f, 0.5f, 0.9285715f, 1.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (MaxonApexToneLevelOutputBuffer::toneTaper (t[i]), g[i], 1e-6f);
}

TEST (OverdriveToneLevel, AnalogLevels)
{
    const struct
    {
        float tone, level;
        double hertz, db;
    } cases[] = { { 0.5f, 0.5f, 1000, -13.33 }, { 1.0f, 0.5f, 1000, -8.31 }, { 0.0f, 0.5f, 1000, -18.47 },
        { 0.5f, 1.0f, 1000, -5.80 }, { 0.5f, 0.0f, 1000, -105.26 }, { 0.5f, 0.5f, 100, -9.74 },
        { 0.5f, 0.5f, 5000, -24.96 } };
    for (const auto& c : cases)
    {
        MaxonApexToneLevelOutputBuffer f (44100.0f);
        f.setParameter (0, c.tone, false);
        f.setParameter (1, c.level, true);
        EXPECT_NEAR (analogDecibels (f.getAnalogDenominator(), f.getAnalogNumerator(), 5, c.hertz), c.db, 0.005)
            << c.tone << " " << c.level << " " << c.hertz;
    }
}

TEST (Overdrive, ToneSweepCrossfadesAndRepeatsPublishNothing)
{
    MaxonApex pedal ("Overdrive", 44100.0f);
    pedal.setParameterValue (MaxonApex::tone, 0.0f);
    std::vector<double> x (1024, 0.01), y (1024);
    pedal.processMono (x.data(), y.data(), 1024);
    // The block of 1024 samples outlasts the fade of 441, so the next steps start from a settled
    // filter.
    ASSERT_FALSE (pedal.getToneLevel().isCrossfading());

    pedal.setParameterValue (MaxonApex::tone, 0.0f);
    pedal.processMono (x.data(), y.data(), 1);
    EXPECT_FALSE (pedal.getToneLevel().isCrossfading());

    pedal.setParameterValue (MaxonApex::tone, 1.0f);
    int n = 0;
    pedal.processMono (x.data(), y.data(), 1);
    while (pedal.getToneLevel().isCrossfading() && n < 10000)
    {
        pedal.processMono (x.data(), y.data(), 1);
        ++n;
    }
    // The first sample of the fade is played before the loop, so n ends at 440 and n + 1 is the
    // whole fade, 10 ms at 44.1 kHz.
    EXPECT_EQ (n + 1, 441);
}

TEST (Overdrive, PrepareRescalesTheCrossfadeAndKeepsTheInputBufferAtTheSameRate)
{
    MaxonApex pedal ("Overdrive", 44100.0f);
    const double b0 = pedal.getInputBuffer().getDigitalNumerator()[0];
    pedal.setSampleRate (44100.0f);
    EXPECT_EQ (pedal.getInputBuffer().getDigitalNumerator()[0], b0);
    pedal.setSampleRate (48000.0f);
    EXPECT_EQ (pedal.getToneLevel().getCrossfadeLength(), 480);
    EXPECT_NE (pedal.getInputBuffer().getDigitalNumerator()[0], b0);
    EXPECT_EQ (pedal.getClipper().getSampleRate(), 48000.0);
}

TEST (Overdrive, DefaultLevelAt1kHz)
{
    // A small signal stays below the diodes' knee: the pedal is linear.
    MaxonApex pedal ("Overdrive", 44100.0f);
    const double gain = sineGainDecibels (
        [&] (const double* in, double* out, int n)
        {
            std::vector<double> scaled (in, in + n);
            for (auto& v : scaled)
                v *= 1e-4;
            pedal.processMono (scaled.data(), out, n);
            for (int i = 0; i < n; ++i)
                out[i] *= 1e4;
        },
        1000.0, 44100.0, 8192, 16384);
    // Clipper gain at 1 kHz (1 + Z_f / Z_g, the diodes' small-signal
    // conductance across the feedback) times the tone/level network.
    const double w = 2.0 * std::numbers::pi * 1000.0;
    // About 5.3e-7 siemens, some 3 % of the 1.72e-5 of the 58000 ohm resistance beside it: enough
    // to show within the tolerance below.
    const double diodes = 2.0 * (4.1168128e-9 * 17.515068693721172 + 1.92e-7);
    const std::complex<double> zg = 4700.0 + 1.0 / std::complex<double> (0.0, w * 4.7e-8);
    const std::complex<double> zf = 1.0 / (1.0 / 58000.0 + diodes + std::complex<double> (0.0, w * 5.1e-11));
    const double clipperDb = decibels (std::abs (1.0 + zf / zg));
    // The clipper gives about 20.47 dB, so the pedal should measure near 7.14 dB. The remaining
    // stages have to stay within 0.05 dB of unity at 1 kHz.
    EXPECT_NEAR (gain, clipperDb - 13.33, 0.05);
}
