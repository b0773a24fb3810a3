/*
 * Checks the circuit's transfer function by its coefficients, without processing audio. circuitAt
 * sets the three knobs, and gainAt and rootFrequencies turn the analog polynomials into decibels
 * and into pole and zero frequencies to compare with tables. Coefficients are stored from the
 * constant term upwards, seventh order at most. The last test also compares the digital filter
 * with the analog one where the order drops.
 */
#include "models/pedals/booster/AirisEffectsLiverkickCompleteCircuitFilter.h"

#include "dsp/toolkit/filters/PolynomialRoots.h"
#include "tests/models/pedals/PedalTestSupport.h"

#include <algorithm>
#include <complex>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <vector>

using namespace Ferrox;
using namespace FerroxTest;

namespace
{
using Circuit = AirisEffectsLiverkickCompleteCircuitFilter;

// Passes true only with the last value, so whatever that flag sets off finds all three knobs in
// place.
std::unique_ptr<Circuit> circuitAt (float bass, float treble, float volume)
{
    auto c = std::make_unique<Circuit> (44100.0f);
    c->setParameter (0, bass, false);
    c->setParameter (1, treble, false);
    c->setParameter (2, volume, true);
    return c;
}

double gainAt (const Circuit& c, double hertz)
{
    return analogDecibels (c.getAnalogDenominator(), c.getAnalogNumerator(), 7, hertz);
}

// Divides the real part of each root by 2 pi, so a root at -6283.2 rad/s becomes -1000 Hz.
// Imaginary parts are dropped, which loses nothing only while the roots are real. The ascending
// sort puts the most negative first, the order the expected tables must follow.
std::vector<double> rootFrequencies (const double* coefficients, int order)
{
    std::vector<double> c (coefficients, coefficients + order + 1);
    const auto roots = computePolynomialRoots (c.data(), order);
    std::vector<double> hertz;
    for (int i = 0; i < order; ++i)
        hertz.push_back (roots[i].real() / (2.0 * std::numbers::pi));
    std::sort (hertz.begin(), hertz.end());
    return hertz;
}
} // namespace

TEST (BoosterCircuit, CentredKnobs)
{
    EXPECT_EQ (Circuit::toneTaper (0.5f), 0.8999999761581421f);
    EXPECT_EQ (Circuit::toneTaper (1.0f), 1.0f);
    EXPECT_EQ (Circuit::volumeTaper (0.5f), 0.13500000536441803f);
    EXPECT_EQ (Circuit::volumeTaper (1.0f), 1.0f);

    Circuit c (44100.0f);
    EXPECT_NEAR (c.getAnalogDenominator()[0], 524600102.460005, 1e-6);
    // A zero constant term puts a zero of the numerator at 0 Hz, the last entry of the table
    // below: the circuit passes no DC.
    EXPECT_EQ (c.getAnalogNumerator()[0], 0.0);

    // Every root is real at the centre.
    const double poles[] = { -41450, -2410, -617.5, -379.5, -154.6, -3.594, -1.714 };
    const double zeros[] = { -1858, -739.5, -327.1, -109.2, -0.697, 0.0 };
    const auto p = rootFrequencies (c.getAnalogDenominator(), 7);
    const auto z = rootFrequencies (c.getAnalogNumerator(), 6);
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR (p[static_cast<std::size_t> (i)], poles[i], std::abs (poles[i]) * 1e-3) << i;
    // The tolerance is relative, a thousandth of each frequency; the added 1e-9 leaves room for
    // the zero at 0 Hz, where it would vanish.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (z[static_cast<std::size_t> (i)], zeros[i], std::abs (zeros[i]) * 1e-3 + 1e-9) << i;
}

TEST (BoosterCircuit, AnalogGains)
{
    const struct
    {
        float bass, treble, volume;
        double db[4]; // at 50 Hz, 100 Hz, 1 kHz, 10 kHz
    } cases[] = {
        { 0.5f, 0.5f, 0.5f, { -0.2, 0.6, 2.9, 4.1 } },
        { 0.5f, 0.5f, 1.0f, { 17.2, 18.0, 20.3, 21.5 } },
        { 0.0f, 0.5f, 0.5f, { -16.0, -14.2, 4.1, 4.2 } },
        { 1.0f, 0.5f, 0.5f, { 11.0, 10.3, 5.0, 4.1 } },
        { 0.5f, 0.0f, 0.5f, { 0.4, 1.1, -3.3, -16.6 } },
        { 0.5f, 1.0f, 0.5f, { -0.3, 0.3, 4.9, 19.7 } },
        { 1.0f, 1.0f, 1.0f, { 28.3, 27.4, 24.4, 37.1 } },
    };
    // The table is rounded to 0.1 dB, so the tolerance of 0.051 is that rounding and a little
    // more.
    const double hertz[] = { 50.0, 100.0, 1000.0, 10000.0 };
    for (const auto& c : cases)
    {
        const auto circuit = circuitAt (c.bass, c.treble, c.volume);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (gainAt (*circuit, hertz[i]), c.db[i], 0.051)
                << c.bass << " " << c.treble << " " << c.volume << " at " << hertz[i];
    }
}

TEST (BoosterCircuit, VolumeOnlyScales)
{
    const auto half = circuitAt (0.3f, 0.7f, 0.5f);
    const auto full = circuitAt (0.3f, 0.7f, 1.0f);
    // volumeTaper (0.5) is 0.135, and 1 / 0.135 is 17.39 dB at any frequency. The denominators
    // below must agree exactly, as volume acts on the numerator alone.
    for (double hz : { 20.0, 200.0, 2000.0, 20000.0 })
        EXPECT_NEAR (gainAt (*full, hz) - gainAt (*half, hz), 17.39, 0.005);
    for (int k = 0; k <= 7; ++k)
        EXPECT_EQ (half->getAnalogDenominator()[k], full->getAnalogDenominator()[k]);

    // Silence has no finite level in decibels, so the coefficients themselves are compared.
    const auto silent = circuitAt (0.3f, 0.7f, 0.0f);
    for (int k = 0; k <= 7; ++k)
        EXPECT_EQ (silent->getAnalogNumerator()[k], 0.0);
}

TEST (BoosterCircuit, BassAtEitherEndLowersTheOrder)
{
    for (float bass : { 0.0f, 1.0f })
    {
        const auto c = circuitAt (bass, 0.5f, 0.5f);
        // The top coefficient of both polynomials vanishes, seventh over sixth order becoming
        // sixth over fifth. A digital design that divided by either would give infinities or NaN,
        // hence the finite check and the comparison at 1 kHz.
        EXPECT_EQ (c->getAnalogDenominator()[7], 0.0);
        EXPECT_EQ (c->getAnalogNumerator()[6], 0.0);
        EXPECT_TRUE (std::isfinite (c->getDigitalNumerator()[0]));
        EXPECT_NEAR (digitalDecibels (c->getDigitalDenominator(), c->getDigitalNumerator(), 7, 1000.0, 44100.0),
            gainAt (*c, 1000.0), 0.05);
    }
}
