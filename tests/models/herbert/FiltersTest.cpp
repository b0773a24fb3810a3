#include "models/herbert/DiezelHerbertCh1Tonestack.h"
#include "models/herbert/DiezelHerbertCh23Tonestack.h"
#include "models/herbert/DiezelHerbertInputFilter.h"
#include "models/herbert/DiezelHerbertMidCutFilter.h"
#include "models/herbert/DiezelHerbertWaveshaper.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <memory>

using namespace Ferrox;

namespace
{
template <int N> std::complex<double> response (const double* b, const double* a, double frequency)
{
    const std::complex<double> s (0.0, 6.283185307179586 * frequency);
    std::complex<double> num = 0.0, den = 0.0;
    for (int k = N; k >= 0; --k)
    {
        num = num * s + b[k];
        den = den * s + a[k];
    }
    return num / den;
}

template <typename Filter> void setAll (Filter& f, float value)
{
    for (int i = 0; i < f.getNumParameters(); ++i)
        f.setParameter (i, value, true);
}

void expectRelative (double actual, double expected, double tolerance)
{
    EXPECT_NEAR (actual, expected, tolerance * std::fabs (expected));
}
} // namespace

TEST (HerbertInputFilter, BlocksDcAndPassesTheBand)
{
    const auto f = std::make_unique<DiezelHerbertInputFilter> (5000.0, 176400.0f);
    const double* a = f->getAnalogDenominator();
    const double* b = f->getAnalogNumerator();
    EXPECT_EQ (b[0], 0.0);
    expectRelative (a[1], 5870.042470575858, 1e-14);
    expectRelative (a[2], 22.66887354732669, 1e-14);
    expectRelative (a[3], 3.2959071218400014e-05, 1e-14);
    EXPECT_NEAR (std::abs (response<3> (b, a, 1000.0)), 0.9887, 5e-5);
    EXPECT_NEAR (20.0 * std::log10 (std::abs (response<3> (b, a, 6.0))), -3.9, 0.05);
    EXPECT_NEAR (20.0 * std::log10 (std::abs (response<3> (b, a, 80000.0))), -1.9, 0.05);
}

TEST (HerbertTonestacks, ReproduceTheirReferenceRows)
{
    struct Row
    {
        int stack;
        float controls;
        double a[6], b[4];
    };
    const Row rows[] = {
        { 1, 0.5f, { 1.643684225e17, 4.469157992e16, 2.754571514e14, 2.101029592e11, 12441506.05, 142.43435 },
            { 1.612235811e13, 5203587575, 912971.1675, 0.1374775556 } },
        { 2, 0.5f, { 2.675469534e17, 7.216150639e16, 3.001529314e14, 2.017672977e11, 20880812.16, 108.8505705 },
            { 1.754013622e12, 680560595.3, 120979.5711, 0.01821761876 } },
        { 3, 0.5f, { 2.336082356e17, 6.299845606e16, 2.598548035e14, 1.733047382e11, 17789499.02, 92.64599758 },
            { 1.754013622e12, 680560595.3, 120979.5711, 0.01821761876 } },
        { 1, 0.0f, { 1.236718479e17, 3.334594817e16, 1.398311315e14, 1.655209769e10, 590603.3337, 5.632752108 },
            { 6.856123083e11, 69949446.53, 466.6202649, 6.873877371e-05 } },
        { 2, 0.0f, { 1.739627271e17, 4.651048914e16, 9.698743029e13, 1.70263953e10, 692173.4754, 3.272294859 },
            { 739132512.8, 127480.8241, 0.6235812609, 9.108808636e-08 } },
        { 3, 0.0f, { 1.482232227e17, 3.962878649e16, 8.263324512e13, 1.450272806e10, 589261.3181, 2.785550872 },
            { 739132512.8, 127480.8241, 0.6235812609, 9.108808636e-08 } },
        { 1, 1.0f, { 3.566421633e17, 9.997627936e16, 1.335089527e15, 2.471503525e12, 134847255.9, 1451.577891 },
            { 1.364368531e14, 7.642238592e10, 18073279.02, 2.722124326 } },
        { 2, 1.0f, { 5.998273891e17, 1.672407652e17, 2.004727895e15, 2.559635084e12, 251728156.3, 1311.982183 },
            { 2.927038823e13, 1.841951926e10, 4765692.868, 0.7178287407 } },
        { 3, 1.0f, { 5.576894578e17, 1.549927592e17, 1.7424787e15, 2.188329581e12, 206338617.8, 1070.42315 },
            { 2.927038823e13, 1.841951926e10, 4765692.868, 0.7178287407 } },
    };
    auto ch1 = std::make_unique<DiezelHerbertCh1Tonestack> (44100.0f);
    auto ch2 = std::make_unique<DiezelHerbertCh2Tonestack> (44100.0f);
    auto ch3 = std::make_unique<DiezelHerbertCh3Tonestack> (44100.0f);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "stack " << row.stack << " at " << row.controls);
        const double* a = nullptr;
        const double* b = nullptr;
        if (row.stack == 1)
        {
            setAll (*ch1, row.controls);
            a = ch1->getAnalogDenominator();
            b = ch1->getAnalogNumerator();
        }
        else
        {
            auto& f = row.stack == 2 ? static_cast<DiezelHerbertVolumeTonestack&> (*ch2)
                                     : static_cast<DiezelHerbertVolumeTonestack&> (*ch3);
            setAll (f, row.controls);
            a = f.getAnalogDenominator();
            b = f.getAnalogNumerator();
        }
        EXPECT_EQ (b[0], 0.0);
        EXPECT_EQ (b[1], 0.0);
        for (int k = 0; k < 4; ++k)
            expectRelative (b[k + 2], row.b[k], 5e-9);
        expectRelative (a[0], row.a[0], 5e-9);
        EXPECT_GT (a[5], 0.0);
        if (row.stack == 1)
        {
            for (int k = 1; k < 6; ++k)
                expectRelative (a[k], row.a[k], 5e-9);
            continue;
        }
        // The channel-2/3 denominator comes from a fitted network: its
        // coefficients stay near the rows and its response within 1.6 dB.
        for (int k = 1; k < 6; ++k)
            expectRelative (a[k], row.a[k], 0.17);
        const double rowB[6] = { 0.0, 0.0, row.b[0], row.b[1], row.b[2], row.b[3] };
        double worst = 0.0;
        for (double f = 20.0; f <= 20000.0; f *= 1.05)
            worst = std::max (
                worst, std::fabs (20.0 * std::log10 (std::abs (response<5> (b, a, f) / response<5> (rowB, row.a, f)))));
        EXPECT_LT (worst, 1.6);
    }
}

TEST (HerbertMidCut, OnAndOffNetworksAndTheirControls)
{
    auto f = std::make_unique<DiezelHerbertMidCutFilter> (44100.0f);
    setAll (*f, 0.5f);

    // Switch at exactly 0.5 is on; the intensity network carries its 1 ohm wire.
    auto r = f->getResistances();
    EXPECT_TRUE (r.on);
    const double rpHalf = DiezelHerbertMidCutFilter::intensityResistance (0.5f);
    EXPECT_NEAR (rpHalf, 1983.12, 0.01);
    EXPECT_EQ (r.ra, rpHalf + 1.0);
    EXPECT_NEAR (r.rb, 35251.0, 1e-2);

    // The published row of the on network is that network's formulas at the
    // off network's 25.3 k (see the notes): the formulas reproduce it there.
    double a[7], b[7];
    DiezelHerbertMidCutFilter::computeCoefficients (true, rpHalf + 25300.0, r.rb, f->sourceResistance, a, b);
    const double onRow[7]
        = { 2.559166804e11, 1.169064961e10, 167984072.3, 770198.2871, 32.03238183, 0.0002656779964, 1.495195626e-10 };
    for (int k = 0; k < 7; ++k)
        expectRelative (a[k], onRow[k], 5e-9);
    expectRelative (b[3], 49357.50168, 5e-9);
    expectRelative (b[4], 0.6040632375, 5e-9);

    // Switch off: 25.3 k in series, the level has no effect.
    f->setParameter (0, 0.2f, true);
    r = f->getResistances();
    EXPECT_FALSE (r.on);
    const double* fa = f->getAnalogDenominator();
    expectRelative (fa[0], 2.585070522e11, 5e-9);
    expectRelative (fa[1], 1.247606498e10, 5e-9);
    expectRelative (fa[6], 3.154537984e-10, 5e-9);
    expectRelative (f->getAnalogNumerator()[3], 49622.83012, 5e-9);
    double before[7];
    for (int k = 0; k < 7; ++k)
        before[k] = fa[k];
    f->setParameter (1, 0.9f, true);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (fa[k], before[k]);

    // Intensity ends: Ri 47 k (Rp 8245.6) and 0.
    f->setParameter (2, 0.0f, true);
    EXPECT_NEAR (f->getResistances().ra - 25300.0, 8245.6, 0.05);
    f->setParameter (2, 1.0f, true);
    EXPECT_NEAR (f->getResistances().ra - 25300.0, 0.0, 1e-9);

    // On, the intensity deepens a cut in the mids.
    f->setParameter (0, 1.0f, true);
    f->setParameter (1, 0.5f, true);
    const double deep = std::abs (response<6> (f->getAnalogNumerator(), f->getAnalogDenominator(), 400.0));
    f->setParameter (2, 0.0f, true);
    const double shallow = std::abs (response<6> (f->getAnalogNumerator(), f->getAnalogDenominator(), 400.0));
    EXPECT_LT (20.0 * std::log10 (deep / shallow), -15.0);
}

TEST (HerbertWaveshaper, FallsFromEndToEndThroughItsRestPoint)
{
    const auto& w = DiezelHerbertWaveshaper::get();
    EXPECT_NEAR (w.process (0.0), 171.4071370774241, 1e-13);
    EXPECT_EQ (w.process (-4.300000000000001), 316.84768512552296);
    EXPECT_EQ (w.process (17.499999999999982), 18.365050401152725);
    EXPECT_EQ (w.process (-100.0), 316.84768512552296);
    EXPECT_EQ (w.process (1e9), 18.365050401152725);
    EXPECT_NE (w.process (-4.3), 316.84768512552296);
    EXPECT_NE (w.process (17.49999999999998), 18.365050401152725);

    // The knots through the curve's points, 1 V apart.
    const double rows[] = { 316.84768512552336, 299.7423191348056, 268.8858748351349, 228.927296261697,
        184.8848812544326, 139.6058720521326, 98.61358611284894, 82.60226372666426, 72.00201293776442,
        63.58910679410669, 56.49824034116756, 50.353244489241376, 44.95773389791791, 40.199196256988216,
        36.00873419597402, 32.339908523804844, 29.15560894601588, 26.419589997861443, 24.091995432662042,
        22.12863272446531, 20.483212537384503, 19.112040475204083 };
    for (int j = 0; j < 22; ++j)
        EXPECT_EQ (w.getKnotValue (10 * j), rows[j]) << j;
    EXPECT_EQ (w.getKnotValue (218), 18.365050401152583);
    EXPECT_EQ (w.getKnotValue (0), w.getKnotValue (1));
    EXPECT_EQ (w.getKnotValue (217), w.getKnotValue (218));
    EXPECT_EQ (w.getKnot (43), 6.383782e-16);

    // Falling throughout segments 1 to 216, continuous at every knot.
    for (int k = 0; k < DiezelHerbertWaveshaper::numSegments; ++k)
    {
        const auto& s = w.getSegment (k);
        if (k >= 1 && k <= 216)
            for (int i = 0; i <= 20; ++i)
            {
                const double t = i / 20.0;
                ASSERT_LT (s.c1 + t * (2.0 * s.c2 + 3.0 * t * s.c3), 0.0) << k;
            }
        if (k > 0)
        {
            const auto& p = w.getSegment (k - 1);
            EXPECT_NEAR (p.c0 + p.c1 + p.c2 + p.c3, s.c0, 1e-12);
            EXPECT_NEAR (p.c1 + 2.0 * p.c2 + 3.0 * p.c3, s.c1, 1e-11);
            EXPECT_NEAR (2.0 * p.c2 + 6.0 * p.c3, 2.0 * s.c2, 1e-11);
        }
    }
    EXPECT_EQ (w.getSegment (0).c2, 0.0);
}
