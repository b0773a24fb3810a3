/*
 * Checks a second-order filter section in two ways: by the frequency response worked out from its
 * coefficients, and by running samples through it. The response tests go through design, which
 * fills in the fields and calls updateCoefficients, and magnitudeDb, which turns the result into
 * decibels. The sample tests compare sections that start from equal copies, so that any difference
 * comes from mix, level, block length or the way the sections are run. Much of the comparison is
 * exact, since the code paths compared must do the same arithmetic.
 */
#include "dsp/cabinet/VicanekFilter.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <vector>

using Ferrox::VicanekFilter;

namespace
{
// Evaluates the transfer function on the unit circle, with z1 standing for one sample of delay and
// the leading denominator coefficient taken as 1. At Nyquist w is pi and z1 is -1, so the odd
// terms change sign. No samples are run, and mix and level do not enter the figure.
template <typename T> double magnitudeDb (const VicanekFilter<T>& f, double hz)
{
    const double w = 2.0 * M_PI * hz / f.sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const auto h = (f.b0 + f.b1 * z1 + f.b2 * z2) / (1.0 + f.a1 * z1 + f.a2 * z2);
    return 20.0 * std::log10 (std::abs (h));
}

template <typename T = float>
VicanekFilter<T> design (int type, float frequency, float q, float gain = 1.0f, float rate = 48000.0f)
{
    VicanekFilter<T> f;
    f.type = type;
    f.sampleRate = rate;
    f.frequency = frequency;
    f.q = q;
    f.gain = gain;
    // The coefficients are derived from the fields, so this has to come after all of them are set.
    f.updateCoefficients();
    return f;
}

constexpr float butterworth = 0.70710677f;
} // namespace

TEST (VicanekFilter, MatchedSectionsHitTheirAnalogFigures)
{
    using F = VicanekFilter<float>;
    struct Case
    {
        const char* what;
        int type;
        float frequency, q, gain, atHz;
        double expectedDb, tolerance;
    };
    // Gains are linear factors: 4 is 12.04 dB, 0.25 is -12.04 dB and 3.981072 is 12 dB. At a
    // corner with q 0.7071 the expected figure is 20 * log10 (0.7071), or -3.01 dB.
    const Case cases[] = {
        { "low-pass corner", F::LowPass, 1000, butterworth, 1, 1000, -3.01, 0.02 },
        { "low-pass DC", F::LowPass, 1000, butterworth, 1, 1, 0.0, 1e-4 },
        { "high-pass corner", F::HighPass, 1000, butterworth, 1, 1000, -3.01, 0.02 },
        { "high-pass Nyquist", F::HighPass, 1000, butterworth, 1, 24000, 0.0, 1e-3 },
        { "band-pass centre, q 0.5", F::BandPass, 2000, 0.5f, 1, 2000, 0.0, 1e-6 },
        { "band-pass centre, q 4", F::BandPass, 2000, 4.0f, 1, 2000, 0.0, 1e-6 },
        { "peak boost", F::Peak, 1000, 1.0f, 4, 1000, 12.04, 0.01 },
        { "peak cut", F::Peak, 1000, 1.0f, 0.25f, 1000, -12.04, 0.01 },
        { "adaptive peak boost", F::PeakAdaptiveQ, 1000, 1.0f, 4, 1000, 12.04, 0.01 },
        { "adaptive peak cut", F::PeakAdaptiveQ, 1000, 1.0f, 0.25f, 1000, -12.04, 0.01 },
        { "peak, one octave up", F::Peak, 1000, 1.0f, 3.981072f, 2000, 4.0, 0.25 },
        { "adaptive peak, one octave up", F::PeakAdaptiveQ, 1000, 1.0f, 3.981072f, 2000, 7.5, 0.25 },
        { "peak at 250 Hz", F::Peak, 1000, 1.0f, 4, 250, 1.01, 0.05 },
        { "adaptive peak at 250 Hz", F::PeakAdaptiveQ, 1000, 1.0f, 4, 250, 3.00, 0.05 },
        { "first-order high shelf DC", F::HighShelfFirstOrder, 1000, butterworth, 4, 0.01f, 0.0, 1e-6 },
        { "first-order low shelf DC", F::LowShelfFirstOrder, 1000, butterworth, 4, 0.01f, 12.04, 0.01 },
        { "cookbook low shelf DC", F::LowShelf, 200, butterworth, 4, 0.01f, 12.04, 0.01 },
        { "cookbook high shelf Nyquist", F::HighShelf, 2000, butterworth, 4, 24000, 12.04, 0.01 },
    };
    for (const auto& c : cases)
    {
        // The 250 Hz rows are designed at 44.1 kHz. The rows measured at 24000 Hz need 48 kHz,
        // where that is exactly Nyquist.
        const float rate = c.atHz == 250 ? 44100.0f : 48000.0f;
        EXPECT_NEAR (magnitudeDb (design (c.type, c.frequency, c.q, c.gain, rate), c.atHz), c.expectedDb, c.tolerance)
            << c.what;
    }

    // The first-order high shelf approaches its gain towards Nyquist as the analog one does.
    const auto shelf = design (F::HighShelfFirstOrder, 1000, butterworth, 4);
    const double w = 2.0 * M_PI * 1000.0 / 48000.0;
    // With w about 0.1309 this is the square root of 234.4 / 15.59, about 3.88 or 11.77 dB, so the
    // shelf is still short of its full 12.04 dB at Nyquist.
    const double nyquistGain = std::sqrt ((1.0 + 4.0 / (w * w)) / (1.0 + 1.0 / (4.0 * w * w)));
    EXPECT_NEAR (magnitudeDb (shelf, 24000), 20.0 * std::log10 (nyquistGain), 0.01);
}

TEST (VicanekFilter, BoostAndCutMirrorAndUnityGainIsFlat)
{
    using F = VicanekFilter<float>;
    // Gains of 4 and 0.25 are reciprocals, so the two curves must be negatives of each other in
    // decibels at every frequency tried.
    for (const int type : { (int) F::Peak, (int) F::PeakAdaptiveQ })
        for (const double hz : { 100.0, 500.0, 1000.0, 3000.0, 15000.0 })
            EXPECT_NEAR (magnitudeDb (design (type, 1000, 1.0f, 4), hz),
                -magnitudeDb (design (type, 1000, 1.0f, 0.25f), hz), 5e-3)
                << type << " " << hz;

    // The loop counts through the type numbers, so it relies on the gain types lying together from
    // Peak to LowShelf in the enumeration.
    for (int type = F::Peak; type <= F::LowShelf; ++type)
        for (const double hz : { 30.0, 1000.0, 20000.0 })
            EXPECT_NEAR (magnitudeDb (design (type, 1000, butterworth, 1.0f), hz), 0.0, 1e-4) << type << " " << hz;
}

TEST (VicanekFilter, FrequenciesAboveTheCapDesignAtTheCap)
{
    using F = VicanekFilter<float>;
    for (int type = F::LowPass; type <= F::LowShelfFirstOrder; ++type)
    {
        // 30870 Hz is 0.7 of the 44.1 kHz rate. Both requests must end at the same design
        // frequency, which is why the coefficients are compared exactly.
        const auto high = design (type, 40000, 1.0f, 2.0f, 44100);
        const auto capped = design (type, 30870, 1.0f, 2.0f, 44100);
        EXPECT_EQ (high.b0, capped.b0) << type;
        EXPECT_EQ (high.a1, capped.a1) << type;
    }
    for (const int type : { (int) F::HighShelf, (int) F::LowShelf })
    {
        // For these two shelves the limit tried is 22000 Hz, well below 0.7 of 96 kHz, which would
        // be 67200 Hz.
        const auto high = design (type, 40000, 1.0f, 2.0f, 96000);
        const auto capped = design (type, 22000, 1.0f, 2.0f, 96000);
        EXPECT_EQ (high.b0, capped.b0) << type;
        EXPECT_EQ (high.a2, capped.a2) << type;
    }

    // A pole quality of exactly 0.5 (damping 1) takes the cosine form; below it the poles are real.
    const auto critical = design (F::LowPass, 1000, 0.5f);
    // The quotient is taken in float on purpose: in double it would move the expected value by
    // about 8e-9, far beyond the tolerance of 1e-12. At damping 1 both poles sit at exp (-w),
    // about 0.877, so a1 is close to -1.755.
    const double w = 6.283185307179586 * (double) (1000.0f / 48000.0f);
    EXPECT_NEAR (critical.a1, -2.0 * std::exp (-w), 1e-12);
    const auto real = design<double> (F::Peak, 1000, 0.13f, 0.578762f, 44100);
    EXPECT_TRUE (std::isfinite (real.b0) && std::isfinite (real.a1));
}

TEST (VicanekFilter, MixBlendsTheDryInputWhileTheStateRuns)
{
    auto wet = design (VicanekFilter<float>::LowPass, 500, butterworth);
    auto dry = wet;
    dry.mix = 0.0f;
    auto muted = wet;
    // With level 0 the filtered share is silent, and a mix of 0.25 leaves 0.75 of the input.
    muted.level = 0.0f;
    muted.mix = 0.25f;
    muted.updateCoefficients();

    for (int i = 0; i < 200; ++i)
    {
        const float x = std::sin (0.3f * (float) i);
        const float filtered = wet.processSample (x);
        EXPECT_EQ (dry.processSample (x), x);
        EXPECT_FLOAT_EQ (muted.processSample (x), 0.75f * x);
        // y1 holds the filtered output before mixing; if it held the blended output, the two
        // sections would part at once.
        EXPECT_EQ (dry.y1, wet.y1) << "the unmixed state keeps running";
        (void) filtered;
    }

    // Switching the mix back uses the history gathered meanwhile; a redesign keeps the state.
    dry.mix = 1.0f;
    const double y1 = dry.y1;
    dry.frequency = 800.0f;
    // Only the coefficients are replaced here, so a frequency can change during playback without
    // the history being cleared.
    dry.updateCoefficients();
    EXPECT_EQ (dry.y1, y1);
    EXPECT_EQ (dry.mix, 1.0f);
    dry.reset();
    EXPECT_EQ (dry.x1 + dry.x2 + dry.y1 + dry.y2, 0.0);
}

TEST (VicanekFilter, DoublePrecisionDesignsTheSameSections)
{
    using F = VicanekFilter<double>;
    for (int type = F::LowPass; type <= F::LowShelfFirstOrder; ++type)
    {
        // The template argument is the sample type; the coefficients must not depend on it, down
        // to the last bit.
        const auto d = design<double> (type, 1234, 0.8f, 2.5f);
        const auto s = design<float> (type, 1234, 0.8f, 2.5f);
        EXPECT_EQ (d.b0, s.b0) << type;
        EXPECT_EQ (d.a2, s.a2) << type;
    }
    const auto shelf = design<double> (F::HighShelf, 3000, butterworth, 2.0f);
    // Unlike the first-order shelf, this one reaches its whole gain at Nyquist: a factor of 2, or
    // 6.02 dB.
    EXPECT_NEAR (magnitudeDb (shelf, 24000), 20.0 * std::log10 (2.0), 1e-6);
}

// Sections run side by side over a block give exactly what they give one
// after the other, for any block length, with their histories carried on;
// a passing section leaves the signal alone and takes over from it smoothly.
TEST (VicanekFilter, SectionsInSeriesMatchOneAfterTheOther)
{
    std::vector<float> x (300);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.05f * (float) i) + 0.3f * std::sin (1.3f * (float) i);
    // The lambda runs once, and its result serves as a master copy: each run below copies it and
    // so starts from the same coefficients and cleared history. The partial mix of the second
    // section brings the blending into the comparison too.
    const auto sections = []
    {
        auto a = design (VicanekFilter<float>::HighPass, 80.0f, 0.7f);
        auto b = design (VicanekFilter<float>::LowPass, 9000.0f, 0.7f);
        auto c = design (VicanekFilter<float>::PeakAdaptiveQ, 2000.0f, 2.0f, 3.0f);
        b.mix = 0.75f;
        return std::vector<VicanekFilter<float>> { a, b, c };
    }();

    for (const int block : { 1, 2, 3, 64, 100 })
    {
        auto one = sections, two = sections, three = sections;
        std::vector<float> expected2 = x, expected3 = x, got2 = x, got3 = x;
        for (std::size_t start = 0; start < x.size(); start += (std::size_t) block)
        {
            // The last block may be short: with blocks of 64, the 300 samples end in one of 44.
            const int n = (int) std::min<std::size_t> ((std::size_t) block, x.size() - start);
            for (auto& section : one)
                section.processBlock (expected3.data() + start, expected3.data() + start, n);
            Ferrox::processInSeries (two[0], two[1], got2.data() + start, n);
            Ferrox::processInSeries (three[0], three[1], three[2], false, false, false, got3.data() + start, n);
        }
        // The two-section reference needs its own copies, because the sections in one have already
        // run as a chain of three.
        auto pair = sections;
        for (std::size_t start = 0; start < x.size(); start += (std::size_t) block)
        {
            const int n = (int) std::min<std::size_t> ((std::size_t) block, x.size() - start);
            pair[0].processBlock (expected2.data() + start, expected2.data() + start, n);
            pair[1].processBlock (expected2.data() + start, expected2.data() + start, n);
        }
        EXPECT_EQ (got2, expected2) << block;
        EXPECT_EQ (got3, expected3) << block;
        EXPECT_EQ (two[1].y1, pair[1].y1);
        EXPECT_EQ (three[2].y2, one[2].y2);
    }

    // The middle section passing: the output is the outer two alone, and the
    // passing one's history holds its input.
    auto outer = sections;
    auto withPass = sections;
    std::vector<float> expected = x, got = x;
    outer[0].processBlock (expected.data(), expected.data(), 300);
    // These are the last two samples entering the middle section. They must be read now, since the
    // next call overwrites the buffer in place.
    const float intoMiddle[2] = { expected[298], expected[299] };
    outer[2].processBlock (expected.data(), expected.data(), 300);
    Ferrox::processInSeries (withPass[0], withPass[1], withPass[2], false, true, false, got.data(), 300);
    EXPECT_EQ (got, expected);
    // x1 and y1 are the newest sample, x2 and y2 the one before. Input and output history agree
    // because a passing section's output is its input.
    EXPECT_EQ (withPass[1].x1, (double) intoMiddle[1]);
    EXPECT_EQ (withPass[1].y1, (double) intoMiddle[1]);
    EXPECT_EQ (withPass[1].x2, (double) intoMiddle[0]);
    EXPECT_EQ (withPass[1].y2, (double) intoMiddle[0]);
}
