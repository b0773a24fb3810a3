/*
 * Checks a half-band resampler that doubles or halves the rate, with filters designed for a given
 * transition width and number of sections. Steady tones are measured at single frequency bins once
 * the filter has settled, to see that images and aliases lie below the design attenuation while
 * pass-band tones keep their level. Noise is then sent up and down again to show that neither the
 * block sizes nor the choice of stereo or single-channel calls changes the result. Each channel
 * keeps its state between calls until a reset, so a comparison needs both sides to start alike.
 */
#include "dsp/utilities/PolyphaseIIR2XResampler.h"

#include "tests/dsp/utilities/HalfBandTestSupport.h"
#include "tests/dsp/utilities/TestSignals.h"

#include <gtest/gtest.h>

using FerroxTest::decibels;
using FerroxTest::designHalfBand;
using FerroxTest::sine;
using Resampler = Ferrox::PolyphaseIIR2XResampler<double, 1>;

namespace
{
struct StageCase
{
    double transitionBandwidth;
    int count;
    double stopBandDb;
};

// Wider transitions go with fewer sections and less attenuation here: 139.5 dB is an amplitude
// near 1e-7, 53.5 dB one near 2e-3.
constexpr StageCase amplifierStages[] = { { 0.01, 8, 139.5 }, { 0.025, 4, 86.5 }, { 0.05, 2, 53.5 } };

// The tones complete whole cycles in this many samples, so each falls on one bin and no window is
// needed.
constexpr int analysisLength = 4096; // at the higher rate
constexpr int settleLength = 32768;  // at the higher rate

/** Amplitude of bin k of the n samples. */
double binAmplitude (const double* x, int n, int k)
{
    long double re = 0, im = 0;
    for (int j = 0; j < n; ++j)
    {
        // The product is reduced modulo n as an integer, which keeps the angle within one turn and
        // avoids the rounding of large arguments.
        const long double angle = 2.0L * std::numbers::pi_v<long double> * (long double) ((long long) j * k % n) / n;
        re += x[j] * std::cos (angle);
        im -= x[j] * std::sin (angle);
    }
    // Scaling by 2 / n gives 1 for a unit sine on a bin strictly between 0 and n / 2.
    return (double) (2.0L * std::sqrt (re * re + im * im) / n);
}
} // namespace

TEST (PolyphaseIIR2XResampler, UpsamplerRejectsImagesByTheDesignAttenuation)
{
    for (const auto& stage : amplifierStages)
    {
        const auto design = designHalfBand (stage.transitionBandwidth, 0.0, stage.count);
        // Rounded down to stay in the pass band: 0.24 * 4096 = 983.04 gives bin 983 for the first
        // stage.
        const int lastPassBin = (int) ((0.25 - stage.transitionBandwidth) * analysisLength);
        for (const int bin : { 64, 400, lastPassBin })
        {
            Ferrox::PolyphaseIIR2XUpsampler<double, 1> upsampler (design.a.data(), design.b.data(), stage.count);
            const int baseLength = (settleLength + analysisLength) / 2;
            const auto input = sine ((std::size_t) baseLength, (double) bin / (analysisLength / 2));
            std::vector<double> output (2 * (std::size_t) baseLength);
            upsampler.upsample (0, input.data(), output.data(), baseLength);

            const double* window = output.data() + settleLength;
            const double signal = binAmplitude (window, analysisLength, bin);
            // Doubling the rate mirrors the tone around bin 1024: bin 983 has its image at 1065,
            // just past the transition.
            const double image = binAmplitude (window, analysisLength, analysisLength / 2 - bin);
            EXPECT_NEAR (decibels (signal), 0.0, 1e-4) << "t = " << stage.transitionBandwidth << ", bin " << bin;
            EXPECT_LT (decibels (image / signal), -stage.stopBandDb)
                << "t = " << stage.transitionBandwidth << ", bin " << bin;
        }
    }
}

TEST (PolyphaseIIR2XResampler, DownsamplerRejectsAliasesByTheDesignAttenuation)
{
    for (const auto& stage : amplifierStages)
    {
        const auto design = designHalfBand (stage.transitionBandwidth, 0.0, stage.count);
        const int firstStopBin = (int) std::ceil ((0.25 + stage.transitionBandwidth) * analysisLength);
        const int baseAnalysis = analysisLength / 2;
        for (const int bin : { firstStopBin, 1500, 2040 })
        {
            Ferrox::PolyphaseIIR2XDownsampler<double, 1> downsampler (design.a.data(), design.b.data(), stage.count);
            const int length = settleLength + analysisLength;
            const auto input = sine ((std::size_t) length, (double) bin / analysisLength);
            std::vector<double> output ((std::size_t) length / 2);
            downsampler.downsample (0, input.data(), output.data(), length / 2);

            // A tone at bin k of the higher rate folds onto bin (N - k) of the base rate.
            const double alias = binAmplitude (output.data() + settleLength / 2, baseAnalysis, analysisLength - bin);
            // The input has unit amplitude, so the alias level is the attenuation itself. Bins
            // repeat every 2048 here: for a tone at 1500, bin 4096 - 1500 = 2596 is the same as
            // bin 548.
            EXPECT_LT (decibels (alias), -stage.stopBandDb) << "t = " << stage.transitionBandwidth << ", bin " << bin;
        }

        // A pass-band tone keeps its level.
        Ferrox::PolyphaseIIR2XDownsampler<double, 1> downsampler (design.a.data(), design.b.data(), stage.count);
        const int length = settleLength + analysisLength;
        // Bin 300 keeps its number at the base rate, where the rate and the window are both
        // halved.
        const auto input = sine ((std::size_t) length, 300.0 / analysisLength);
        std::vector<double> output ((std::size_t) length / 2);
        downsampler.downsample (0, input.data(), output.data(), length / 2);
        EXPECT_NEAR (decibels (binAmplitude (output.data() + settleLength / 2, baseAnalysis, 300)), 0.0, 1e-4);
    }
}

TEST (PolyphaseIIR2XResampler, BlockSplitsChannelsAndResetDoNotChangeTheResult)
{
    const auto design = designHalfBand (0.01, 0.0, 8);
    constexpr int length = 1001;
    const auto input = FerroxTest::noise (length, 11);

    // Sends the noise up and down again on one channel, cycling through the block sizes and
    // cutting the last to fit. With 64, 3, 1 and 200 the final block is 129 samples.
    const auto run = [&] (Resampler& up, Resampler& down, int channel, const std::vector<int>& blocks)
    {
        std::vector<double> high (2 * length), result (length);
        int position = 0;
        std::size_t next = 0;
        while (position < length)
        {
            const int block = std::min (blocks[next++ % blocks.size()], length - position);
            up.upsample (channel, input.data() + position, high.data() + 2 * position, block);
            down.downsample (channel, high.data() + 2 * position, result.data() + position, block);
            position += block;
        }
        return result;
    };

    Resampler up (design.a.data(), design.b.data(), 8), down (design.a.data(), design.b.data(), 8);
    const auto reference = run (up, down, 0, { length });
    for (const auto& blocks : { std::vector<int> { 1 }, std::vector<int> { 7 }, std::vector<int> { 64, 3, 1, 200 } })
    {
        // The previous run left its state behind, and matching the reference needs a fresh start.
        up.reset();
        down.reset();
        EXPECT_EQ (run (up, down, 0, blocks), reference);
    }

    // Channel 2 has its own state: running it after channel 1 gives the same answer.
    EXPECT_EQ (run (up, down, 1, { 100 }), reference);

    // Without a reset the state carries over and the answer differs.
    EXPECT_NE (run (up, down, 1, { 100 }), reference);
}

TEST (PolyphaseIIR2XResampler, StereoRoutinesMatchEachChannelAlone)
{
    // The unrolled section counts and the in-place chain (5).
    constexpr int length = 301;
    const auto left = FerroxTest::noise (length, 21), right = FerroxTest::noise (length, 22);
    for (const int sections : { 1, 2, 3, 4, 5, 6, 8 })
    {
        const auto design = designHalfBand (0.05, 0.0, sections);
        // The constructors take bare pointers, so the arrays must really hold as many coefficients
        // as the count passed with them.
        ASSERT_EQ ((int) design.a.size(), sections);
        Resampler up (design.a.data(), design.b.data(), sections), down (design.a.data(), design.b.data(), sections);
        // The second pair does the same work one channel at a time and gives the expected values.
        Resampler upAlone (design.a.data(), design.b.data(), sections),
            downAlone (design.a.data(), design.b.data(), sections);

        std::vector<double> high1 (2 * length), high2 (2 * length), out1 (length), out2 (length);
        std::vector<double> alone1 (2 * length), alone2 (2 * length), expected1 (length), expected2 (length);
        // Blocks of 100 and then 1: the state carries over between the two kinds of call.
        for (int position = 0; position < length;)
        {
            const int block = position < 200 ? 100 : 1;
            const auto at = (std::size_t) position, high = 2 * at;
            up.upsampleStereo (left.data() + at, right.data() + at, high1.data() + high, high2.data() + high, block);
            down.downsampleStereo (high1.data() + high, high2.data() + high, out1.data() + at, out2.data() + at, block);
            upAlone.upsample (0, left.data() + at, alone1.data() + high, block);
            upAlone.upsample (1, right.data() + at, alone2.data() + high, block);
            downAlone.downsample (0, alone1.data() + high, expected1.data() + at, block);
            downAlone.downsample (1, alone2.data() + high, expected2.data() + at, block);
            position += block;
            // Both upsamplers get the same extra right-channel sample. The two values it writes
            // are overwritten in the next pass, but the state it leaves shapes what follows, so a
            // state not shared between the two kinds of call would show in the comparison.
            if (position == 250)
            {
                // Mono calls continue where the stereo ones left off.
                up.upsample (1, right.data() + 250, high2.data() + 500, 1);
                upAlone.upsample (1, right.data() + 250, alone2.data() + 500, 1);
            }
        }
        EXPECT_EQ (high1, alone1) << sections;
        EXPECT_EQ (high2, alone2) << sections;
        EXPECT_EQ (out1, expected1) << sections;
        EXPECT_EQ (out2, expected2) << sections;
    }
}
