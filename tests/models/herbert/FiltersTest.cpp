/*
 * Checks the amplifier's filters as analog designs, before any audio runs through them, and the
 * waveshaper's curve as a table of cubic segments. The filter tests set controls, read the
 * numerator and denominator in powers of s, and compare them with reference coefficients or with
 * the response they give at chosen frequencies. The tone stacks of channels 2 and 3 are also held
 * against a separate nodal solution of their network, so that a slip in the closed formulas can't
 * hide behind its own numbers. The waveshaper test covers its ends, knots, slope and smoothness.
 */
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
#include <utility>

using namespace Ferrox;

namespace
{
// Evaluates b(s) / a(s) on the imaginary axis, s = j 2 pi f. Both arrays hold N + 1 coefficients,
// lowest power first. Working down from k = N is Horner's scheme: for N = 3 the numerator becomes
// ((b3 s + b2) s + b1) s + b0, with no explicit powers of s.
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

// Puts one value on every parameter, switches included, so 0.5 on the mid-cut filter also turns
// its switch on.
template <typename Filter> void setAll (Filter& f, float value)
{
    for (int i = 0; i < f.getNumParameters(); ++i)
        f.setParameter (i, value, true);
}

// The tolerance scales with the expected value, since the coefficients run from about 1e17 down to
// 1e-10 and no absolute bound would suit them all. An expected zero would demand an exact match.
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
    // With no constant term the numerator vanishes at s = 0, so DC is blocked exactly and not
    // merely attenuated.
    EXPECT_EQ (b[0], 0.0);
    expectRelative (a[1], 5870.042470575858, 1e-14);
    expectRelative (a[2], 22.66887354732669, 1e-14);
    expectRelative (a[3], 3.2959071218400014e-05, 1e-14);
    // 0.9887 is about -0.1 dB, the near-flat middle of the band. The next two lines pin the
    // roll-off on either side, at 6 Hz and 80 kHz.
    EXPECT_NEAR (std::abs (response<3> (b, a, 1000.0)), 0.9887, 5e-5);
    EXPECT_NEAR (20.0 * std::log10 (std::abs (response<3> (b, a, 6.0))), -3.9, 0.05);
    EXPECT_NEAR (20.0 * std::log10 (std::abs (response<3> (b, a, 80000.0))), -1.9, 0.05);
}

TEST (HerbertTonestacks, ReproduceTheirReferenceRows)
{
    // a holds the whole denominator, s^0 to s^5. b holds only the numerator's s^2 to s^5, because
    // its two lowest terms are zero, so row.b[k] belongs to b[k + 2].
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
    // The same three filters serve all rows. Each row sets every control again, so nothing carries
    // over from the row before.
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
            // Both branches are cast to the shared base class because the conditional operator
            // needs a common type, which two separate derived classes don't give it.
            auto& f = row.stack == 2 ? static_cast<DiezelHerbertVolumeTonestack&> (*ch2)
                                     : static_cast<DiezelHerbertVolumeTonestack&> (*ch3);
            setAll (f, row.controls);
            a = f.getAnalogDenominator();
            b = f.getAnalogNumerator();
        }
        // Zero s^0 and s^1 terms leave a numerator that starts at s^2, so the response falls as
        // the square of frequency towards DC.
        EXPECT_EQ (b[0], 0.0);
        EXPECT_EQ (b[1], 0.0);
        for (int k = 0; k < 4; ++k)
            expectRelative (b[k + 2], row.b[k], 5e-9);
        expectRelative (a[0], row.a[0], 5e-9);
        EXPECT_GT (a[5], 0.0);
        // Channel 1 must meet its whole row at the tight tolerance and is then done. The looser
        // limits further down are for channels 2 and 3 only.
        if (row.stack == 1)
        {
            for (int k = 1; k < 6; ++k)
                expectRelative (a[k], row.a[k], 5e-9);
            continue;
        }
        // The channel-2/3 denominator is its network's, which meets the rows'
        // a5 within 0.22 %, a1 .. a4 within 0.03 % and their response within
        // 0.007 dB.
        for (int k = 1; k < 5; ++k)
            expectRelative (a[k], row.a[k], 3e-4);
        // The 0.25 % limit sits just above the 0.22 % by which a5 differs from the rows.
        expectRelative (a[5], row.a[5], 2.5e-3);
        // Puts the two zero terms back so that the row can be evaluated as a fifth-order response
        // like the filter's own.
        const double rowB[6] = { 0.0, 0.0, row.b[0], row.b[1], row.b[2], row.b[3] };
        double worst = 0.0;
        // Steps of 1 % from 20 Hz to 20 kHz make about 700 points. The worst difference in dB
        // counts, so small coefficient differences pass only if they stay inaudible as a response.
        for (double f = 20.0; f <= 20000.0; f *= 1.01)
            worst = std::max (
                worst, std::fabs (20.0 * std::log10 (std::abs (response<5> (b, a, f) / response<5> (rowB, row.a, f)))));
        EXPECT_LT (worst, 0.05);
    }
}

namespace
{
/** The channel-2/3 network solved node by node: the voltage at the volume
    divider's 48 k tap for 1 V behind Rs, the positions b, m, t, v and the
    volume's upper leg Ru. */
std::complex<double> networkResponse (double b, double m, double t, double v, double ru, double rs, double frequency)
{
    // The enumerators double as row and column indices, and the last one gives their number, 12.
    // Ground is not an unknown, so it stays outside as -1.
    enum Node
    {
        S,
        P,
        Y,
        N,
        A,
        T,
        W,
        B,
        M,
        X,
        U,
        O,
        nodes
    };
    constexpr int ground = -1;
    const std::complex<double> s (0.0, 6.283185307179586 * frequency);
    // Each element is an admittance between two nodes: 1/R for a resistor, sC for a capacitor.
    // Positions b, m and v must be above 0, and t strictly between 0 and 1, or a division by zero
    // puts an infinity into the matrix. The first node of an element is never ground, which the
    // stamping loop relies on.
    const struct
    {
        int a, b;
        std::complex<double> admittance;
    } elements[] = {
        { S, ground, 1.0 / rs },
        { S, P, 1.0 / 669.7260954 },
        { P, Y, 1.0 / 65.88119695 },
        { Y, ground, s * 2.287632741e-9 },
        { P, N, s * 2.206148394e-7 },
        { N, ground, 1.0 / 997213.0741 },
        { N, A, 1.0 / 9277.016385 },
        { A, T, s * 560e-12 },
        { T, W, 1.0 / ((1.0 - t) * 220e3) },
        { W, B, 1.0 / (t * 220e3) },
        { A, X, 1.0 / 39000.01 },
        { X, B, s * 22e-9 },
        { X, M, s * 22e-9 },
        { B, M, 1.0 / (b * 1e6) },
        { M, ground, 1.0 / (m * 22e3) },
        { W, U, 1.0 / ru },
        { U, ground, 1.0 / (v * 470e3) },
        { U, O, 1.0 / 680000.01 },
        { O, ground, 1.0 / 48000.01 },
    };
    // One row for each node's current balance, with the source currents in the extra last column.
    std::complex<double> y[nodes][nodes + 1] = {};
    for (const auto& e : elements)
    {
        // An element adds its admittance to the diagonal of both its nodes and subtracts it where
        // they cross. An element to ground touches one diagonal only.
        y[e.a][e.a] += e.admittance;
        if (e.b != ground)
        {
            y[e.b][e.b] += e.admittance;
            y[e.a][e.b] -= e.admittance;
            y[e.b][e.a] -= e.admittance;
        }
    }
    // The 1 V source behind Rs is entered as its Norton equivalent: a current of 1/Rs into S, with
    // Rs from S to ground already among the elements.
    y[S][nodes] = 1.0 / rs;
    for (int c = 0; c < nodes; ++c)
    {
        // The largest entry left in the column becomes the pivot. Swapping whole rows carries the
        // right-hand side along, and the larger divisor keeps rounding errors down.
        int pivot = c;
        for (int r = c + 1; r < nodes; ++r)
            if (std::abs (y[r][c]) > std::abs (y[pivot][c]))
                pivot = r;
        std::swap (y[c], y[pivot]);
        // Clears the column above the pivot as well as below it, so the matrix ends up diagonal
        // and needs no back substitution. k can start at c because the pivot row is already zero
        // to the left of it.
        for (int r = 0; r < nodes; ++r)
            if (r != c)
            {
                const auto f = y[r][c] / y[c][c];
                for (int k = c; k <= nodes; ++k)
                    y[r][k] -= f * y[c][k];
            }
    }
    // With the matrix diagonal, each voltage is its right-hand side over its own diagonal entry.
    // Only the tap is wanted.
    return y[O][nodes] / y[O][O];
}
} // namespace

TEST (HerbertTonestacks, ChannelTwoAndThreeRespondAsTheirNetworkAtEverySetting)
{
    // Positions run from 0.005 to 0.995 and avoid the ends, where networkResponse would divide by
    // zero. The last setting swaps the default source resistance for 600 ohms.
    const struct
    {
        double b, m, t, v, rs;
    } settings[] = {
        { 0.02, 0.9, 0.3, 0.6, DiezelHerbertVolumeTonestack::defaultSourceResistance },
        { 0.7, 0.05, 0.95, 0.2, DiezelHerbertVolumeTonestack::defaultSourceResistance },
        { 0.35, 0.5, 0.005, 0.995, DiezelHerbertVolumeTonestack::defaultSourceResistance },
        { 0.995, 0.995, 0.6, 0.005, DiezelHerbertVolumeTonestack::defaultSourceResistance },
        { 0.1, 0.3, 0.8, 0.5, 600.0 },
    };
    for (double series : { 470000.0, 330000.0 })
        for (const auto& c : settings)
        {
            SCOPED_TRACE (testing::Message() << "series " << series << ", b " << c.b << ", m " << c.m << ", t " << c.t
                                             << ", v " << c.v << ", Rs " << c.rs);
            // The volume's upper leg is the rest of the 470 k track plus the series resistor. At v
            // = 0.6 with 470 k in series it is 0.4 * 470000 + 470000 = 658000 ohms.
            const double ru = (1.0 - c.v) * 470000.0 + series;
            double a[6], b[6];
            DiezelHerbertVolumeTonestack::computeCoefficients (c.b, c.m, c.t, c.v, ru, c.rs, a, b);
            double worst = 0.0;
            for (double f = 5.0; f <= 80000.0; f *= 1.1)
                worst = std::max (
                    worst, std::abs (response<5> (b, a, f) / networkResponse (c.b, c.m, c.t, c.v, ru, c.rs, f) - 1.0));
            EXPECT_LT (worst, 1e-7);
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
    // The series part is 1983.12 + 25300 = 27283.12 ohms here, not the 1984.12 that the filter
    // itself uses when on. That is why the static formula is called directly and the filter's own
    // coefficients aren't read.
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
    // A copy is needed because fa points at the filter's own coefficients and is read again after
    // the level has moved.
    double before[7];
    for (int k = 0; k < 7; ++k)
        before[k] = fa[k];
    f->setParameter (1, 0.9f, true);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (fa[k], before[k]);

    // Intensity ends: Ri 47 k (Rp 8245.6) and 0.
    f->setParameter (2, 0.0f, true);
    // Taking off the fixed 25.3 k leaves the intensity's share. It falls as the knob rises, from
    // 8245.6 ohms at 0 to nothing at 1.
    EXPECT_NEAR (f->getResistances().ra - 25300.0, 8245.6, 0.05);
    f->setParameter (2, 1.0f, true);
    EXPECT_NEAR (f->getResistances().ra - 25300.0, 0.0, 1e-9);

    // On, the intensity deepens a cut in the mids.
    f->setParameter (0, 1.0f, true);
    f->setParameter (1, 0.5f, true);
    // The intensity is still at 1 from the step above, so this is the deepest cut. It must be
    // measured before the knob goes back to 0.
    const double deep = std::abs (response<6> (f->getAnalogNumerator(), f->getAnalogDenominator(), 400.0));
    f->setParameter (2, 0.0f, true);
    const double shallow = std::abs (response<6> (f->getAnalogNumerator(), f->getAnalogDenominator(), 400.0));
    // -15 dB means that full intensity leaves less than about 0.18 of the 400 Hz level found at
    // zero intensity.
    EXPECT_LT (20.0 * std::log10 (deep / shallow), -15.0);
}

TEST (HerbertWaveshaper, FallsFromEndToEndThroughItsRestPoint)
{
    const auto& w = DiezelHerbertWaveshaper::get();
    EXPECT_NEAR (w.process (0.0), 171.4071370774241, 1e-13);
    // Inputs at or beyond either end return that end's value exactly, however far out they lie.
    // The two inequality checks below take inputs just inside the ends, where the curve must still
    // be in use.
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
    // Knots are 0.1 V apart, so every tenth one falls on a listed point: j = 0 is -4.3 V and j =
    // 21 is knot 210 at 16.7 V.
    for (int j = 0; j < 22; ++j)
        EXPECT_EQ (w.getKnotValue (10 * j), rows[j]) << j;
    EXPECT_EQ (w.getKnotValue (218), 18.365050401152583);
    // The outermost knots repeat their neighbour's value. A segment with equal ends can't fall
    // strictly all the way, so the slope check below leaves out segments 0 and 217.
    EXPECT_EQ (w.getKnotValue (0), w.getKnotValue (1));
    EXPECT_EQ (w.getKnotValue (217), w.getKnotValue (218));
    // 43 steps of 0.1 V up from -4.3 V arrive at zero but for a rounding residue, and the knot
    // must keep that residue.
    EXPECT_EQ (w.getKnot (43), 6.383782e-16);

    // Falling throughout segments 1 to 216, continuous at every knot.
    for (int k = 0; k < DiezelHerbertWaveshaper::numSegments; ++k)
    {
        const auto& s = w.getSegment (k);
        if (k >= 1 && k <= 216)
            for (int i = 0; i <= 20; ++i)
            {
                const double t = i / 20.0;
                // The slope of c0 + c1 t + c2 t^2 + c3 t^3, sampled at 21 points from t = 0 to 1.
                ASSERT_LT (s.c1 + t * (2.0 * s.c2 + 3.0 * t * s.c3), 0.0) << k;
            }
        if (k > 0)
        {
            // The previous segment at t = 1 must meet this one at t = 0 in value, slope and second
            // derivative, where this one reduces to c0, c1 and 2 c2. Slopes in t compare directly
            // because the segments are equally wide.
            const auto& p = w.getSegment (k - 1);
            EXPECT_NEAR (p.c0 + p.c1 + p.c2 + p.c3, s.c0, 1e-12);
            EXPECT_NEAR (p.c1 + 2.0 * p.c2 + 3.0 * p.c3, s.c1, 1e-11);
            EXPECT_NEAR (2.0 * p.c2 + 6.0 * p.c3, 2.0 * s.c2, 1e-11);
        }
    }
    // A zero c2 means no curvature at the left end, the end condition of a natural spline.
    EXPECT_EQ (w.getSegment (0).c2, 0.0);
}
