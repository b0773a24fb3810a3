/*
 * Tests the ten-band equaliser from single filters up to the whole signal path. Band shapes are
 * computed from the coefficients of filters inside a live equaliser, while the overall response,
 * the extra low and notch controls and the block handling are measured by processing samples. Band
 * b is driven by parameter 1 + b throughout.
 */
#include "models/pedals/geq10/OskelVardenGEQ10.h"

#include "tests/models/pedals/PedalTestSupport.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

using namespace Ferrox;
using namespace FerroxTest;

namespace
{
double equaliserDecibels (OskelVardenGEQ10& eq, double hz)
{
    // Low tones get four times the length: at 10 Hz, 176400 samples hold 40 cycles where 44100
    // would hold only 10.
    const int measure = hz < 50.0 ? 4 * 44100 : 44100;
    return sineGainDecibels (
        [&] (const double* in, double* out, int n) { eq.processMono (in, out, n); }, hz, 44100.0, 44100, measure);
}

/** The response with one parameter set, relative to the defaults. */
double relativeDecibels (int parameter, float value, double hz)
{
    // Both equalisers are new on each call, so neither settings nor filter history pass from one
    // case to the next.
    OskelVardenGEQ10 reference ("Graphic Eq", 44100.0f), eq ("Graphic Eq", 44100.0f);
    eq.setParameterValue (parameter, value);
    return equaliserDecibels (eq, hz) - equaliserDecibels (reference, hz);
}

template <typename Filter>
void expectDigital (const Filter& f, std::initializer_list<double> den, std::initializer_list<double> num)
{
    int i = 0;
    for (double d : den)
        EXPECT_NEAR (f.getDigitalDenominator()[i++], d, 1e-11);
    i = 0;
    for (double n : num)
        EXPECT_NEAR (f.getDigitalNumerator()[i++], n, 1e-11);
}
} // namespace

TEST (TenBandFilters, CoefficientsAt44100)
{
    // Both filters have a gain of 1 at 0 Hz. At half the sample rate the input filter reaches
    // about 11, while the output filter's equal numerator terms cancel to 0.
    expectDigital (OskelVardenGEQ10InputFilter (44100.0f), { 1, 0.413878384205 }, { 3.93055196214, -2.51667357794 });
    expectDigital (OskelVardenGEQ10OutputFilter (44100.0f), { 1, -0.611303966319 }, { 0.19434801684, 0.19434801684 });
    OskelVardenGEQ10 eq ("Graphic Eq", 44100.0f);
    // Parameter 6 moves band 5. An off-centre value is used so that the band is not flat.
    eq.setParameterValue (6, 0.25f);
    expectDigital (
        eq.getBand (5), { 1, -1.19246937152, 0.202799446437 }, { 0.947442543922, -1.16935459403, 0.23224212502 });
}

TEST (TenBandFilters, FullBoostOfEachBand)
{
    const struct
    {
        double hertz, db;
    } peaks[] = { { 34, 10.51 }, { 66, 10.51 }, { 128, 10.48 }, { 241, 10.51 }, { 489, 10.49 }, { 1013, 10.44 },
        { 1961, 10.38 }, { 3763, 10.29 }, { 7072, 10.38 }, { 16000, 10.35 } };
    OskelVardenGEQ10 eq ("Graphic Eq", 44100.0f);
    for (int b = 0; b < 10; ++b)
    {
        eq.setParameterValue (1 + b, 1.0f);
        // This reference and the lambda below read the band's current coefficients, so the same db
        // call gives the boost now and the cut after the parameter changes.
        const auto& f = eq.getBand (b);
        const auto db = [&] (double hz)
        { return digitalDecibels (f.getDigitalDenominator(), f.getDigitalNumerator(), 2, hz, 44100.0); };
        double best = db (peaks[b].hertz), at = peaks[b].hertz;
        // Searches 5% either side of the expected peak in 0.05% steps. Band 9 is a shelf with no
        // peak to find, so b < 9 skips the loop and its gain is read at 16000 Hz only.
        for (double hz = peaks[b].hertz * 0.95; b < 9 && hz < peaks[b].hertz * 1.05; hz *= 1.0005)
            if (db (hz) > best)
            {
                best = db (hz);
                at = hz;
            }
        EXPECT_NEAR (best, peaks[b].db, 0.01) << b;
        EXPECT_NEAR (at, peaks[b].hertz, peaks[b].hertz * 0.01) << b;
        eq.setParameterValue (1 + b, 0.0f);
        // Zero travel must mirror full travel at the frequency just found.
        EXPECT_NEAR (db (at), -peaks[b].db, 0.01) << b;
        eq.setParameterValue (1 + b, 0.5f);
    }
    const auto& shelf = eq.getBand (9);
    // A second point on the shelf checks its slope as well as its height: 9.36 dB at 10 kHz
    // against 10.35 dB at 16 kHz.
    eq.setParameterValue (10, 1.0f);
    EXPECT_NEAR (
        digitalDecibels (shelf.getDigitalDenominator(), shelf.getDigitalNumerator(), 2, 10000.0, 44100.0), 9.36, 0.01);
}

TEST (TenBandEqualiser, DefaultResponse)
{
    OskelVardenGEQ10 eq ("Graphic Eq", 44100.0f);
    const struct
    {
        // With the bands centred, the input and output filters set this curve. At 20 kHz they give
        // about +20.32 and -29.01 dB, which adds up to -8.69.
        double hertz, db;
    } points[] = { { 20, 0.0 }, { 1000, 0.07 }, { 15000, -1.14 }, { 18000, -3.88 }, { 20000, -8.69 } };
    for (const auto& p : points)
        EXPECT_NEAR (equaliserDecibels (eq, p.hertz), p.db, 0.01) << p.hertz;
}

TEST (TenBandEqualiser, SubLowsHighNotchAndLevel)
{
    const struct
    {
        int parameter;
        float value;
        double hertz, db, tolerance;
    } cases[] = {
        { OskelVardenGEQ10::subLows, 1.0f, 22, 16.42, 0.01 },
        { OskelVardenGEQ10::subLows, 1.0f, 10, 3.85, 0.02 },
        { OskelVardenGEQ10::subLows, 1.0f, 44, 4.64, 0.01 },
        { OskelVardenGEQ10::subLows, 1.0f, 100, 0.93, 0.01 },
        { OskelVardenGEQ10::subLows, 1.0f, 1000, 0.01, 0.01 },
        { OskelVardenGEQ10::highNotch, 1.0f, 6300, -7.09, 0.01 },
        { OskelVardenGEQ10::highNotch, 1.0f, 1000, 0.29, 0.01 },
        { OskelVardenGEQ10::highNotch, 1.0f, 2217, 0.69, 0.01 },
        { OskelVardenGEQ10::highNotch, 1.0f, 5000, -0.70, 0.01 },
        { OskelVardenGEQ10::highNotch, 1.0f, 10000, 0.68, 0.01 },
        { OskelVardenGEQ10::highNotch, 1.0f, 20000, 1.27, 0.01 },
        { OskelVardenGEQ10::highNotch, 0.5f, 6300, -2.69, 0.01 },
        { OskelVardenGEQ10::highNotch, 0.5f, 20000, 0.68, 0.01 },
    };
    // The notch rows show that travel is not linear in decibels: at 6300 Hz half travel gives
    // -2.69 dB and full travel -7.09. Frequencies away from the dip are lifted slightly.
    for (const auto& c : cases)
        EXPECT_NEAR (relativeDecibels (c.parameter, c.value, c.hertz), c.db, c.tolerance)
            << c.parameter << " " << c.value << " " << c.hertz;

    OskelVardenGEQ10 eq ("Graphic Eq", 44100.0f);
    const struct
    {
        float value;
        // Linear gains: 3.981 is 10^(12/20) and 0.2512 is 10^(-12/20), so the ends of the travel
        // are +12 and -12 dB, with unity at the centre.
        double gain;
    } levels[] = { { 1.0f, 3.9810719 }, { 0.0f, 0.25118864 }, { 0.5f, 1.0 } };
    for (const auto& l : levels)
    {
        eq.setParameterValue (OskelVardenGEQ10::level, l.value);
        EXPECT_NEAR (eq.getLevelGain(), l.gain, 1e-6);
    }
}

TEST (TenBandEqualiser, ResetAndInPlace)
{
    OskelVardenGEQ10 a ("Graphic Eq", 44100.0f), b ("Graphic Eq", 44100.0f);
    // Both get the same off-default settings, so that the outputs can be compared bit for bit with
    // these controls in use.
    for (auto* eq : { &a, &b })
    {
        eq->setParameterValue (3, 0.8f);
        eq->setParameterValue (OskelVardenGEQ10::subLows, 0.6f);
        eq->setParameterValue (OskelVardenGEQ10::highNotch, 0.4f);
    }
    std::vector<double> x (512), y (512);
    for (int i = 0; i < 512; ++i)
        x[i] = std::sin (0.07 * i);
    a.processMono (x.data(), y.data(), 512);
    // Runs second because writing in place destroys the input that a also reads.
    b.processMono (x.data(), x.data(), 512);
    EXPECT_EQ (x, y);

    // Reset must drop the signal history yet keep all three settings, so the impulse response has
    // to equal that of a new equaliser set up the same way.
    a.reset();
    OskelVardenGEQ10 fresh ("Graphic Eq", 44100.0f);
    fresh.setParameterValue (3, 0.8f);
    fresh.setParameterValue (OskelVardenGEQ10::subLows, 0.6f);
    fresh.setParameterValue (OskelVardenGEQ10::highNotch, 0.4f);
    std::vector<double> impulse (128, 0.0), fromReset (128), fromFresh (128);
    impulse[0] = 1.0;
    a.processMono (impulse.data(), fromReset.data(), 128);
    fresh.processMono (impulse.data(), fromFresh.data(), 128);
    EXPECT_EQ (fromReset, fromFresh);
}
