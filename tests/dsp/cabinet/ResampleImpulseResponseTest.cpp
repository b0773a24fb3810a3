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

// Tones through the conversions the cabinets need: what lies in the passband
// comes out as the same tone (to single precision), what lies beyond the
// lower Nyquist frequency is gone.
TEST (ResampleImpulseResponse, KeepsThePassbandAndRemovesWhatCannotBeHeld)
{
    const struct
    {
        double from, to, hertz, highestDb;
        bool kept;
    } cases[] = {
        { 44100.0, 48000.0, 1000.0, -140.0, true },
        { 48000.0, 44100.0, 1000.0, -140.0, true },
        { 44100.0, 192000.0, 19000.0, -140.0, true },
        { 192000.0, 44100.0, 19000.0, -140.0, true },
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

TEST (ResampleImpulseResponse, NoMemoryGivesSilenceAndSaysSo)
{
    std::vector<float> x (2048, 0.0f), reference (2230);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (
            std::exp (-0.01 * static_cast<double> (i)) * std::sin (0.3 * static_cast<double> (i)));
    ASSERT_TRUE (resampleImpulseResponse (x.data(), 2048, reference.data(), 2230, 44100.0f, 48000.0f));
    // The window and the output cannot be done without; the table of the
    // kernel's phases can (the kernel is then worked out at every tap).
    const struct
    {
        std::int64_t nth;
        bool converts;
    } cases[] = { { 1, false }, { 2, false }, { 3, true } };
    for (const auto& c : cases)
    {
        std::vector<float> y (2230, 1.0f);
        bool converted = !c.converts;
        {
            FerroxTest::ScopedAllocationFailure failure (c.nth);
            converted = resampleImpulseResponse (x.data(), 2048, y.data(), 2230, 44100.0f, 48000.0f);
        }
        EXPECT_EQ (converted, c.converts) << c.nth;
        for (std::size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR (y[i], c.converts ? reference[i] : 0.0f, 1e-6f) << c.nth << " " << i;
    }
}
