/*
 * Checks the GE-7's filter classes on their own, with no pedal around them. Coefficients are
 * compared with stored numbers, and the band filters are also judged by their decibel response,
 * worked out from the digital coefficients instead of by running audio. Bands come from one table
 * of constructor values and start at their default setting, so a test moves parameter 0 only where
 * it needs a boost or a cut.
 */
#include "models/pedals/ge7/BossGE7Filters.h"

#include "tests/models/pedals/PedalTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

using namespace Ferrox;
using namespace FerroxTest;

namespace
{
// The list lengths decide how many coefficients are compared; later ones in the filter would go
// unchecked. First-order filters get two per list, second-order ones three.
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

// The index must be 0 to 6, as the table lookup has no range check.
BossGE7SingleBandFilter band (int index, float rate = 44100.0f)
{
    const double rows[7][4] = { { 100000, 1e9, 1.5e-6, 5.6e-8 }, { 82000, 1e9, 6.8e-7, 3.3e-8 },
        { 100000, 1e9, 3.3e-7, 1.5e-8 }, { 100000, 1e9, 1.5e-7, 8.2e-9 }, { 82000, 1e9, 1.0e-7, 2.9e-9 },
        { 82000, 1e9, 3.9e-8, 2.2e-9 }, { 820, 0.001, 4.7e-8, 1.0 } };
    const auto& r = rows[index];
    return BossGE7SingleBandFilter (rate, r[0], r[1], r[2], r[3]);
}

double peakDecibels (const BossGE7SingleBandFilter& f, double& atHertz)
{
    double best = -1000.0;
    // Steps of 0.1% are finer than the 1% tolerance the caller puts on the peak frequency.
    for (double hz = 20.0; hz < 20000.0; hz *= 1.001)
    {
        const double db = digitalDecibels (f.getDigitalDenominator(), f.getDigitalNumerator(), 2, hz, 44100.0);
        if (db > best)
        {
            best = db;
            atHertz = hz;
        }
    }
    return best;
}
} // namespace

TEST (SevenBandFilters, FixedAndCentredCoefficientsAt44100)
{
    // At 0 Hz the gain is the numerator sum over the denominator sum: 0.255104 / 0.255104 = 1
    // here, while the input filter's numerator sums to 0 and so blocks DC.
    expectDigital (BossGE7OutputFilter (44100.0f), { 1, -0.744895891669 }, { 0.20686688448, 0.0482372238512 });
    expectDigital (BossGE7InputFilter (44100.0f), { 1, -0.765815356725, -0.232945759487 },
        { 4.73093990559, -8.254997605, 3.52405769941 });
    expectDigital (BossGE7LevelFilter (44100.0f), { 1, -0.999766257198 }, { 0.999999484597, -0.999765741796 });
}

TEST (SevenBandFilters, SliderPositionsAreLimited)
{
    const struct
    {
        float given, limited;
    } cases[] = { { 0.0f, 0.01f }, { 1.0f, 0.99f }, { std::numeric_limits<float>::quiet_NaN(), 0.99f } };
    // Exact equality also covers the NaN row: a NaN that reached the coefficients would compare
    // unequal even to itself.
    for (const auto& c : cases)
    {
        auto a = band (0), b = band (0);
        a.setParameter (0, c.given, true);
        b.setParameter (0, c.limited, true);
        for (int i = 0; i <= 2; ++i)
        {
            EXPECT_EQ (a.getDigitalNumerator()[i], b.getDigitalNumerator()[i]);
            EXPECT_EQ (a.getDigitalDenominator()[i], b.getDigitalDenominator()[i]);
        }
    }
}

TEST (SevenBandFilters, BandPeaksAtFullTravelMirrorAtZero)
{
    const struct
    {
        double db, hertz;
    } peaks[] = { { 17.86, 96 }, { 17.80, 204 }, { 17.82, 394 }, { 17.77, 789 }, { 17.91, 1786 }, { 17.76, 3242 } };
    for (int i = 0; i < 6; ++i)
    {
        auto boost = band (i), cut = band (i);
        boost.setParameter (0, 1.0f, true);
        cut.setParameter (0, 0.0f, true);
        double at = 0.0;
        EXPECT_NEAR (peakDecibels (boost, at), peaks[i].db, 0.01) << i;
        EXPECT_NEAR (at, peaks[i].hertz, peaks[i].hertz * 0.01) << i;
        // Reuses the frequency found for the boost, so the cut must mirror it at that same point.
        EXPECT_NEAR (digitalDecibels (cut.getDigitalDenominator(), cut.getDigitalNumerator(), 2, at, 44100.0),
            -peaks[i].db, 0.01)
            << i;
    }
}

TEST (SevenBandFilters, TopBandIsAShelfAndCentredBandsAreFlat)
{
    auto shelf = band (6);
    shelf.setParameter (0, 1.0f, true);
    const auto db = [&] (double hz)
    { return digitalDecibels (shelf.getDigitalDenominator(), shelf.getDigitalNumerator(), 2, hz, 44100.0); };
    EXPECT_NEAR (db (6400.0), 11.9, 0.05);
    EXPECT_NEAR (db (22000.0), 12.86, 0.01);
    // The upper probe stays below 21000 * 1.05 = 22050 Hz, half the sample rate, so the rise is
    // checked almost up to that limit.
    for (double hz = 1000.0; hz < 21000.0; hz *= 1.05)
        EXPECT_LT (db (hz), db (hz * 1.05));

    for (int i = 0; i < 7; ++i)
    {
        auto flat = band (i);
        for (double hz : { 30.0, 300.0, 3000.0, 15000.0 })
            EXPECT_NEAR (
                digitalDecibels (flat.getDigitalDenominator(), flat.getDigitalNumerator(), 2, hz, 44100.0), 0.0, 1e-9);
    }
}

TEST (SevenBandFilters, RateChangeRediscretisesOnlyWhenTheRateDiffers)
{
    auto f = band (3);
    const double b1 = f.getDigitalNumerator()[1];
    const double analog = f.getAnalogDenominator()[1];
    f.setSampleRate (44100.0f);
    EXPECT_EQ (f.getDigitalNumerator()[1], b1);
    // A new rate must change the digital coefficients but leave the analogue ones they are derived
    // from alone.
    f.setSampleRate (48000.0f);
    EXPECT_NE (f.getDigitalNumerator()[1], b1);
    EXPECT_EQ (f.getAnalogDenominator()[1], analog);
}
