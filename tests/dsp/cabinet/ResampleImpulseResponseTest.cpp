#include "dsp/cabinet/ResampleImpulseResponse.h"

#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using Ferrox::resampleImpulseResponse;

namespace
{
std::vector<float> sine (double hertz, double rate, int n)
{
    std::vector<float> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t> (i)] = static_cast<float> (std::sin (2.0 * std::numbers::pi * hertz * i / rate));
    return x;
}

/** The level in dB of y - reference against a full-scale sine, over the
    middle half (the ends ring where the tone starts and stops). */
double errorDb (const std::vector<float>& y, const std::vector<float>& reference)
{
    double error = 0.0;
    std::size_t count = 0;
    for (std::size_t i = y.size() / 4; i < 3 * y.size() / 4; ++i, ++count)
        error += (y[i] - reference[i]) * (y[i] - reference[i]);
    return 10.0 * std::log10 (std::max (error / static_cast<double> (count), 1e-300) / 0.5);
}
} // namespace

// Tones through the conversions the cabinets need, in time with the input:
// what lies in the passband comes out as the same tone (to single precision
// up to 10 kHz; at 19 kHz within the converter's roll-off of under 0.01 dB),
// what lies beyond the lower Nyquist frequency is gone.
TEST (ResampleImpulseResponse, KeepsThePassbandAndRemovesWhatCannotBeHeld)
{
    const struct
    {
        double from, to, hertz, highestDb;
        bool kept;
    } cases[] = {
        { 44100.0, 48000.0, 1000.0, -140.0, true },
        { 48000.0, 44100.0, 1000.0, -140.0, true },
        { 44100.0, 192000.0, 10000.0, -140.0, true },
        { 192000.0, 44100.0, 10000.0, -140.0, true },
        { 44100.0, 192000.0, 19000.0, -60.0, true },
        { 192000.0, 44100.0, 19000.0, -60.0, true },
        { 96000.0, 44100.0, 30000.0, -140.0, false },
        { 48000.0, 44100.0, 23000.0, -140.0, false },
    };
    for (const auto& c : cases)
    {
        const int n = static_cast<int> (0.1 * c.from);
        const int m = static_cast<int> (std::trunc (n * c.to / c.from)) + 1;
        const auto x = sine (c.hertz, c.from, n);
        std::vector<float> y (static_cast<std::size_t> (m));
        ASSERT_TRUE (
            resampleImpulseResponse (x.data(), n, y.data(), m, static_cast<float> (c.from), static_cast<float> (c.to)));
        // What is kept is the same tone; what is not, against silence.
        const auto expected = c.kept ? sine (c.hertz, c.to, m) : std::vector<float> (static_cast<std::size_t> (m));
        EXPECT_LT (errorDb (y, expected), c.highestDb) << c.from << " to " << c.to << " at " << c.hertz << " Hz";
    }
}

std::vector<float> decayingTone (int n)
{
    std::vector<float> x (static_cast<std::size_t> (n));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (
            std::exp (-0.01 * static_cast<double> (i)) * std::sin (0.3 * static_cast<double> (i)));
    return x;
}

// The memory is made sure of (one block), then the two buffers are taken:
// any of them failing gives silence and false; the converter's own
// allocations after them cannot fail here (it would not survive it).
TEST (ResampleImpulseResponse, NoMemoryGivesSilenceAndSaysSo)
{
    const auto x = decayingTone (2048);
    std::vector<float> reference (2230);
    ASSERT_TRUE (resampleImpulseResponse (x.data(), 2048, reference.data(), 2230, 44100.0f, 48000.0f));
    const struct
    {
        std::int64_t nth, failures;
        bool converts;
    } cases[] = { { 1, 1, false }, { 2, 1, false }, { 3, 1, false }, { 1, 0, false }, { 4, 0, true } };
    for (const auto& c : cases)
    {
        std::vector<float> y (2230, 1.0f);
        bool converted = !c.converts;
        {
            FerroxTest::ScopedAllocationFailure failure (c.nth, 0, c.failures);
            converted = resampleImpulseResponse (x.data(), 2048, y.data(), 2230, 44100.0f, 48000.0f);
        }
        EXPECT_EQ (converted, c.converts) << c.nth;
        for (std::size_t i = 0; i < y.size(); ++i)
            ASSERT_EQ (y[i], c.converts ? reference[i] : 0.0f) << c.nth << " " << i;
    }
}

// The memory made sure of bounds what the whole conversion holds at once,
// the converter's own allocations included, for the largest conversions the
// cabinets make: archives (2048 samples at 48 kHz) to the audio rates, and
// external responses of the most frames from the farthest rates.
TEST (ResampleImpulseResponse, HoldsNoMoreThanTheMemoryItMadeSureOf)
{
    if (!FerroxTest::ScopedAllocationCounter::countsBytes())
        GTEST_SKIP() << "bytes are counted on glibc's malloc family alone";
    const struct
    {
        int frames;
        float from, to;
    } cases[] = {
        { 2048, 48000.0f, 44100.0f },
        { 2048, 48000.0f, 88200.0f },
        { 2048, 48000.0f, 96000.0f },
        { 2048, 48000.0f, 192000.0f },
        { 20000, 8000.0f, 192000.0f },
        { 20000, 11025.0f, 176400.0f },
        { 20000, 768000.0f, 44100.0f },
        { 20000, 44100.0f, 48000.0f },
    };
    for (const auto& c : cases)
    {
        const auto x = decayingTone (c.frames);
        const int count = static_cast<int> (static_cast<float> (c.frames) * (c.to / c.from)) + 1;
        std::vector<float> y (static_cast<std::size_t> (count));
        const auto headroom
            = static_cast<std::int64_t> (Ferrox::impulseResponseConversionHeadroom (c.frames, count, c.from, c.to));
        std::int64_t peak = 0;
        {
            const FerroxTest::ScopedAllocationCounter counter;
            ASSERT_TRUE (resampleImpulseResponse (x.data(), c.frames, y.data(), count, c.from, c.to));
            peak = counter.getPeakBytes();
        }
        // The most held is the block made sure of (rounded to whole pages).
        EXPECT_GE (peak, headroom) << c.frames << " frames from " << c.from << " to " << c.to;
        EXPECT_LE (peak, headroom + 8192) << c.frames << " frames from " << c.from << " to " << c.to;
    }
}
