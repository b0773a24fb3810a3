/*
 * Checks the reactive filter's closed-form coefficients from three sides: control values against
 * exact resistances, polynomial arrays against stored tables, and the frequency response against a
 * nodal solution of the same network. The helpers at the top build a filter, set its five controls
 * and evaluate numerator over denominator at a complex frequency. The formula tests bypass the
 * filter object and pass resistances in ohms straight to the free functions. Coefficient arrays
 * hold ten entries in ascending powers of s, so entry 0 alone fixes the gain at 0 Hz.
 */
#include "models/herbert/DiezelHerbertPowerAmpFormulas.h"
#include "models/herbert/DiezelHerbertPowerAmpReactive.h"
#include "tests/models/herbert/PowerAmpNetwork.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace Ferrox;
using namespace Ferrox::HerbertPowerAmp;

namespace
{
// Shared by the filters, the mode 0 formulas and the nodal network, so those keep agreeing if the
// class default changes. The literal mode 0 denominators and gains do not follow it and hold for
// the present default alone.
constexpr double rsource = DiezelHerbertPowerAmpReactive::defaultSourceResistance;

std::unique_ptr<DiezelHerbertPowerAmpReactive> makeFilter (int variant, float rate = 176400.0f)
{
    return std::make_unique<DiezelHerbertPowerAmpReactive> (rsource, variant, rate);
}

// Sends the controls in parameter index order: 0 selects the master, 1 and 2 are the two masters,
// 3 is presence and 4 is deep. The whole set is overwritten on each call, so a test case inherits
// no control from the one before it.
void setControls (
    DiezelHerbertPowerAmpReactive& f, float select, float master1, float master2, float presence, float deep)
{
    const float values[5] = { select, master1, master2, presence, deep };
    for (int i = 0; i < 5; ++i)
        f.setParameter (i, values[i], true);
}

// Horner's rule from the highest power down: n = 3 gives (c[2] s + c[1]) s + c[0]. At s = 0 the
// result is exactly c[0], which the 0 Hz check relies on.
std::complex<double> evaluate (const double* c, int n, std::complex<double> s)
{
    std::complex<double> sum = 0.0;
    for (int k = n - 1; k >= 0; --k)
        sum = sum * s + c[k];
    return sum;
}

// Evaluates the analog transfer function at s = j 2 pi f, a ratio of two ninth-degree polynomials.
// An all-zero denominator, as variant 1 has, leaves nothing to divide by, so this suits variants 0
// and 2 with a non-zero load.
std::complex<double> response (const DiezelHerbertPowerAmpReactive& f, double frequency)
{
    const std::complex<double> s (0.0, 6.283185307179586 * frequency);
    return evaluate (f.getAnalogNumerator(), 10, s) / evaluate (f.getAnalogDenominator(), 10, s);
}

// The bound scales with the expected value, since coefficients in one array differ by tens of
// decades and no absolute bound would fit them all. An expected zero leaves no tolerance, so exact
// zeros are compared with EXPECT_EQ instead.
void expectRelative (double actual, double expected, double tolerance)
{
    EXPECT_NEAR (actual, expected, tolerance * std::fabs (expected));
}

// Resistances in ohms that the presence and deep controls give at 0, 0.5 and 1. Both fall as the
// control rises. The control test compares the same digits exactly, so a changed control law means
// changing both places.
struct Setting
{
    double presence, deep;
};
constexpr Setting setting0 { 23500.0, 22160.00000245869 };
constexpr Setting setting05 { 3700.000524520874, 2470.000524520874 };
constexpr Setting setting1 { 1500.0, 379.9998950958252 };

// Hands over resistors first, then the capacitor, then the inductors. R0, RP and RX are left out
// because the polynomials take no account of them.
SpeakerLoadPolynomials typicalLoad()
{
    const auto l = SpeakerLoad::typical();
    return computeLoadPolynomials (l.R1, l.R2, l.R3, l.R4, l.C1, l.L1, l.L2, l.L3);
}
} // namespace

TEST (HerbertPowerAmpControls, MapToTheirResistances)
{
    struct Case
    {
        float select, master1, master2, presence, deep;
        double rPresence, rDeep, rMaster;
    };
    // Here master0, master05 and master1 are the resistances at master positions 0, 0.5 and 1.
    // They are unrelated to the fields master1 and master2, which are the two master controls.
    const double master05 = 133333.3376381132, master0 = 4975.124267460004, master1 = 498746.8683659956;
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    // Select below 0.5 takes the first master, 0.5 and above the second: with masters 0 and 1,
    // select 0.49999997 gives 4975 ohms and select 0.5 gives 498747. Presence is linear on either
    // side of 0.5: halfway from 23500 to 3700 is 13600 at 0.25, and 4400 ohms per unit beyond 0.5
    // gives 3656 at 0.51.
    const Case cases[] = {
        { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 3700.000524520874, 2470.000524520874, master05 },
        { 0.0f, 0.0f, 1.0f, 0.51f, 0.49f, 3656.001091003418, 2866.0006713867188, master0 },
        { 0.5f, 0.0f, 1.0f, 0.25f, 0.75f, 13600.000262260437, 1370.000262260437, master1 },
        { 0.49999997f, 0.0f, 1.0f, 0.0f, 0.0f, 23500.0, 22160.00000245869, master0 },
        { 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1500.0, 379.9998950958252, master1 },
        // Out of range and not-a-number controls.
        { 0.0f, 2.0f, 0.5f, 0.5f, fnan, 3700.000524520874, 379.9998950958252, master0 },
        { 0.0f, 1.1f, 0.5f, 0.5f, 0.5f, 3700.000524520874, 2470.000524520874, master1 },
        { fnan, fnan, 0.0f, 0.5f, 0.5f, 3700.000524520874, 2470.000524520874, master1 },
        // A presence that is not a number counts as presence 1.
        { 0.5f, 0.5f, 0.5f, fnan, 0.5f, 1500.0, 2470.000524520874, master05 },
    };
    // One filter serves all rows, so the rows after a not-a-number control also show that nothing
    // of it lingers.
    auto f = makeFilter (0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.select << " " << c.master1 << " " << c.master2 << " " << c.presence << " "
                                         << c.deep);
        setControls (*f, c.select, c.master1, c.master2, c.presence, c.deep);
        const auto r = f->getResistances();
        EXPECT_EQ (r.presence, c.rPresence);
        EXPECT_EQ (r.deep, c.rDeep);
        EXPECT_EQ (r.master, c.rMaster);
        // The odd controls must not reach the coefficients as infinities or NaN, and this loop
        // looks at the arrays themselves rather than at the resistances. It stops at the first bad
        // entry.
        for (int k = 0; k < 10; ++k)
            ASSERT_TRUE (std::isfinite (f->getAnalogDenominator()[k]) && std::isfinite (f->getAnalogNumerator()[k]));
    }
    // The master control is tapered: the middle of its travel is position 0.154. The number ties
    // in with the table above, as 0.15384616 / 1.15384616 times 1 megohm is the 133333.34 ohms
    // expected for a master at 0.5.
    EXPECT_EQ (DiezelHerbertPowerAmpReactive::masterPosition (0.5f), 0.1538461595773697f);
}

// The shunt is the presence and deep branches in parallel, with admittance q / p. For setting0,
// p[1] = 23500 * 1e-6 + 22160 * 2.2e-6 = 0.072252 and q[1] = 1e-6 + 2.2e-6 = 3.2e-6, using the
// capacitors of the nodal network.
TEST (HerbertPowerAmpFormulas, ShuntAndFeedbackPolynomialsMatchTheirTables)
{
    const struct
    {
        Setting r;
        double p[4], q[3];
    } shunts[] = {
        { setting0, { 1, 0.07225200000540913, 0.0011485320001271143, 6.721e-08 },
            { 3.2e-06, 1.0045200000540912e-07, 2.86e-12 } },
        { setting05, { 1, 0.009134001678466796, 2.2965807119846948e-05, 1.05820015001297e-08 },
            { 3.2e-06, 1.3574002307891844e-08, 2.86e-12 } },
        { setting1, { 1, 0.0023359997692108158, 4.113999653816223e-06, 4.290000000000001e-09 },
            { 3.2e-06, 4.135999769210815e-09, 2.86e-12 } },
    };
    for (const auto& row : shunts)
    {
        const auto shunt = computeShuntPolynomials (row.r.presence, row.r.deep);
        // Both branches contain a series capacitor, so they carry no current at 0 Hz and the
        // constant term of q is exactly zero. The table therefore stores q from its first power
        // on, which is why it is read at k - 1.
        EXPECT_EQ (shunt.q[0], 0.0);
        for (int k = 0; k < 4; ++k)
            expectRelative (shunt.p[k], row.p[k], 1e-14);
        for (int k = 1; k < 4; ++k)
            expectRelative (shunt.q[k], row.q[k - 1], 1e-14);
    }

    // Row x belongs to the Feedback enumerator with value x, so the enumeration has to stay
    // contiguous from 0 to 8 and in this order. Columns are the powers 1 to 5; the constant term
    // is normalised to 1 and checked separately.
    const double feedback[9][5] = {
        { 0.0229434928645749, 8.4030326333841e-05, 3.36481370663108e-08, 3.05474219635859e-12, 3.89971617042544e-20 },
        { 0.0229452159781875, 8.40378663303634e-05, 3.36506559988723e-08, 3.0549485943817e-12, 3.89996342920853e-20 },
        { 0.0229434982215021, 8.40303497682094e-05, 3.36481448679786e-08, 3.05474282313316e-12, 3.89968220295534e-20 },
        { 0.0228290308337621, 8.10610879959988e-05, 2.28334460465392e-08, 3.27836934666414e-15, 5.91000050574306e-23 },
        { 0.0228273086470827, 8.10537824467908e-05, 2.28319057929534e-08, 3.27814812214598e-15, 5.90957337406778e-23 },
        { 0.00960292608319042, 2.49561261704259e-05, 1.10064150922646e-08, 2.11729487414198e-15, 4.86391612488002e-23 },
        { 0.0207170759887332, 7.21130787543553e-05, 2.09919121990282e-08, 1.69699261448674e-14, 1.20186456031856e-21 },
        { 0.0191910320766952, 6.7771016877791e-05, 2.88960058691039e-08, 2.99218271152503e-12, 8.32102939532162e-20 },
        { 0.0229247956621258, 8.39017899077478e-05, 3.34195560339462e-08, 2.99629844618375e-12, 1.71542793901383e-19 },
    };
    const auto shunt = computeShuntPolynomials (setting05.presence, setting05.deep);
    for (int x = 0; x < 9; ++x)
    {
        SCOPED_TRACE (x);
        double f[6];
        computeFeedbackPolynomial (static_cast<Feedback> (x), shunt, f);
        EXPECT_EQ (f[0], 1.0);
        for (int k = 1; k < 6; ++k)
            expectRelative (f[k], feedback[x][k - 1], 1e-13);
    }
}

// Row i of both tables belongs to settings[i], with column k holding the coefficient of s to the
// power k. The first column is the same in all rows, because the presence and deep branches are
// blocked at 0 Hz.
TEST (HerbertPowerAmpFormulas, ModeTwoArraysMatchTheirTable)
{
    const double a[3][10] = {
        { 5.010542387519971e+31, 4.3764964190660153e+30, 8.525073052719356e+28, 1.2365030434160305e+26,
            1.4868298754955128e+23, 1.1079536880805832e+20, 1.843919127528455e+16, 885427646563.7698,
            11034728.272154897, 0.15018683247952902 },
        { 5.010542387519971e+31, 1.213942358740423e+30, 5.765203212296591e+27, 8.948272468298896e+24,
            1.0171707674792867e+22, 7.470925016997892e+18, 2172817505789222.0, 202445399676.41476, 3165499.658229828,
            0.040383554257684355 },
        { 5.010542387519971e+31, 8.733255915727351e+29, 2.3165777720065572e+27, 3.8353566074556896e+24,
            4.125904074277448e+21, 2.996724765051523e+18, 1264316712416127.8, 141440231383.96436, 2291348.132196247,
            0.028183186778819848 },
    };
    const double b[3][10] = {
        { 1.208643267635564e+31, 1.1336864654024689e+30, 2.7322457222359405e+28, 1.5783292186448093e+26,
            1.3715364572574103e+23, 1.2836222017200115e+20, 3.074731323099296e+16, 2611954106986.4487, 69197824.3633777,
            0.9423595370380417 },
        { 1.208643267635564e+31, 3.708150279575542e+29, 3.226500065092459e+27, 9.833281953768457e+24,
            1.0243498824691362e+22, 8.334529045437279e+18, 3027623408360785.5, 425780451759.07935, 19850673.46502365,
            0.2533820351824804 },
        { 1.208643267635564e+31, 2.886514355475948e+29, 1.8644590444878795e+27, 3.596985513516745e+24,
            4.5108492075792487e+21, 3.205881128912048e+18, 1617778584055924.0, 276194284685.7786, 14368956.862274434,
            0.1768289591411167 },
    };
    const Setting settings[3] = { setting0, setting05, setting1 };
    const auto load = typicalLoad();
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        double ca[10], cb[10];
        computeModeTwoCoefficients (settings[i].presence, settings[i].deep, load, ca, cb);
        for (int k = 0; k < 10; ++k)
        {
            expectRelative (ca[k], a[i][k], 1e-12);
            expectRelative (cb[k], b[i][k], 1e-12);
        }
        // The gain at 0 Hz, 1.208643e31 / 5.010542e31 = 0.24122, must come out the same for the
        // three settings.
        EXPECT_NEAR (cb[0] / ca[0], 0.24122004648558554, 1e-15);
    }

    // The transparent load stretches the arrays to extremes, from about 2.6e19 down to 1e-42,
    // which is below the smallest normal float, so the arithmetic has to stay in double. The end
    // entries give a gain of about 0.947 at either end of the spectrum.
    const auto t = SpeakerLoad::transparent();
    double ta[10], tb[10];
    computeModeTwoCoefficients (setting05.presence, setting05.deep,
        computeLoadPolynomials (t.R1, t.R2, t.R3, t.R4, t.C1, t.L1, t.L2, t.L3), ta, tb);
    expectRelative (ta[0], 2.565879492435898e+19, 1e-12);
    expectRelative (tb[0], 2.4297191904532386e+19, 1e-12);
    expectRelative (ta[9], 1.0006676548354809e-42, 1e-12);
    expectRelative (tb[9], 9.479952824211786e-43, 1e-12);
}

// Covers the nine presence and deep pairs at a fixed master, with the numerator in b and the
// denominator in a. The tables carry twelve significant digits, whose rounding alone can cost
// 5e-12, hence the looser bound of 1e-11.
TEST (HerbertPowerAmpFormulas, ModeZeroArraysMatchTheirTables)
{
    // Rows: presence and deep at 0, 0.5 and 1 in turn, master 0.5.
    const double b[9][10] = {
        { 4.40855817959e+39, 3.84556644543e+38, 7.45192018524e+36, 9.88565285227e+33, 1.17632948854e+31,
            8.17731145494e+27, 5.28503069217e+23, 7.31443624708e+18, 1.04172249391e+12, 2.00249116438e+04 },
        { 4.40855817959e+39, 1.93586726383e+38, 1.90166730822e+36, 2.77300214577e+33, 3.24536163917e+30,
            2.36330518801e+27, 4.18030219721e+23, 7.29866405363e+18, 1.04141919352e+12, 2.00249116438e+04 },
        { 4.40855817959e+39, 1.73316169768e+38, 1.31253412823e+36, 2.01802780104e+33, 2.34122317711e+30,
            1.74617582897e+27, 4.06304047496e+23, 7.29698990965e+18, 1.04138699961e+12, 2.00249116438e+04 },
        { 4.40855817959e+39, 2.97267194899e+38, 2.26252352947e+36, 2.97818144189e+33, 3.39489047958e+30,
            2.22382940150e+27, 1.49357390189e+23, 2.10066258492e+18, 2.99052492854e+11, 5.38447407487e+03 },
        { 4.40855817959e+39, 1.06297276739e+38, 4.93474931850e+35, 7.21981025889e+32, 7.99162862780e+29,
            5.51002804577e+26, 1.17624524243e+23, 2.09613459433e+18, 2.98970938784e+11, 5.38447407487e+03 },
        { 4.40855817959e+39, 8.60267201247e+37, 3.05698762194e+35, 4.82495987058e+32, 5.23638612055e+29,
            3.73440146722e+26, 1.14256230106e+23, 2.09565396948e+18, 2.98962282204e+11, 5.38447407487e+03 },
        { 4.40855817959e+39, 2.87568364592e+38, 1.68592374830e+36, 2.21068441520e+33, 2.46506752151e+30,
            1.56233122032e+27, 1.07230081359e+23, 1.52135424677e+18, 2.16533581989e+11, 3.75775835850e+03 },
        { 4.40855817959e+39, 9.65984464317e+37, 3.37009070805e+35, 4.94089729976e+32, 5.27362926734e+29,
            3.49635819740e+26, 8.42461047924e+22, 1.51807561239e+18, 2.16476666404e+11, 3.75775835850e+03 },
        { 4.40855817959e+39, 7.63278898173e+37, 1.93828136332e+35, 3.11881295862e+32, 3.21684717994e+29,
            2.20913919399e+26, 8.18064640223e+22, 1.51772760080e+18, 2.16470625083e+11, 3.75775835850e+03 },
    };
    const double a[9][10] = {
        { 1.10762409530e+39, 9.22878460846e+37, 1.83503513312e+36, 5.28232169515e+33, 4.68877128952e+30,
            4.01912550694e+27, 4.90484098640e+23, 1.63052453185e+19, 1.23559850116e+13, 2.97647088468e+05 },
        { 1.10762409530e+39, 4.43077867964e+37, 4.21932858450e+35, 9.07346586915e+32, 1.03734482389e+30,
            7.98257655891e+26, 2.47015880710e+23, 1.61181939215e+19, 1.23514768031e+13, 2.97647088468e+05 },
        { 1.10762409530e+39, 3.92149296725e+37, 2.71938713106e+35, 4.42963602031e+32, 6.49763116737e+29,
            4.56377716101e+26, 2.21172877043e+23, 1.60983392974e+19, 1.23509982781e+13, 2.97647088468e+05 },
        { 1.10762409530e+39, 7.03568895786e+37, 5.74119543801e+35, 1.13267584502e+33, 1.05332287463e+30,
            7.76855244737e+26, 8.77021652604e+22, 2.76149445504e+18, 2.88497246215e+12, 1.00409651981e+05 },
        { 1.10762409530e+39, 2.23768302904e+37, 1.11022417869e+35, 2.02515929088e+32, 2.19609786882e+29,
            1.57099723615e+26, 4.66685364244e+22, 2.71782688320e+18, 2.88345164216e+12, 1.00409651981e+05 },
        { 1.10762409530e+39, 1.72839731665e+37, 6.18668409092e+34, 1.03783838620e+32, 1.31115072592e+29,
            9.13155964655e+25, 4.23130101487e+22, 2.71319177629e+18, 2.88329021428e+12, 1.00409651981e+05 },
        { 1.10762409530e+39, 6.79201159879e+37, 4.34017774541e+35, 6.71603961752e+32, 6.49384054859e+29,
            4.16602897947e+26, 4.29486052514e+22, 1.25663284934e+18, 1.83263745566e+12, 7.84943754547e+04 },
        { 1.10762409530e+39, 1.99400566998e+37, 7.64768042090e+34, 1.24201390805e+32, 1.28750314256e+29,
            8.58599344902e+25, 2.44077144956e+22, 1.22889681785e+18, 1.83144856781e+12, 7.84943754547e+04 },
        { 1.10762409530e+39, 1.48471995758e+37, 3.85255155929e+34, 6.60971882575e+31, 7.34874968656e+28,
            5.07531279829e+25, 2.24396863403e+22, 1.22595276885e+18, 1.83132237296e+12, 7.84943754547e+04 },
    };
    const double presences[3] = { 23500.0, 3700.000524520874, 1500.0 };
    const double deeps[3] = { 22160.00000245869, 2470.000524520874, 379.9998950958252 };
    const double master = 133333.3376381132;
    const auto load = typicalLoad();
    // Deep runs fastest: row 5 is presence index 5 / 3 = 1 (3700 ohms) with deep index 5 % 3 = 2
    // (380 ohms).
    for (int row = 0; row < 9; ++row)
    {
        SCOPED_TRACE (row);
        // Entries such as 4.4e39 exceed the largest float, about 3.4e38, so these arrays cannot be
        // narrowed to single precision.
        double cb[10], ca[10];
        computeModeZeroNumerator (master, presences[row / 3], deeps[row % 3], load, cb);
        computeModeZeroDenominator (master, rsource, presences[row / 3], deeps[row % 3], load, ca);
        for (int k = 0; k < 10; ++k)
        {
            expectRelative (cb[k], b[row][k], 1e-11);
            expectRelative (ca[k], a[row][k], 1e-11);
        }
    }

    // These gains depend on the master and source resistances alone, not on the presence, deep or
    // load values.
    const auto gains = computeModeZeroGains (master, rsource);
    EXPECT_NEAR (gains.grounded, 1.8909269655940557, 1e-15);
    expectRelative (gains.open, 37689413855.84522, 1e-15);

    // The numerator scales with Rmaster alone; the denominator does not.
    double low[10], high[10], lowA[10], highA[10];
    computeModeZeroNumerator (4975.124267460004, setting05.presence, setting05.deep, load, low);
    computeModeZeroNumerator (498746.8683659956, setting05.presence, setting05.deep, load, high);
    computeModeZeroDenominator (4975.124267460004, rsource, setting05.presence, setting05.deep, load, lowA);
    computeModeZeroDenominator (498746.8683659956, rsource, setting05.presence, setting05.deep, load, highA);
    // The factor is the ratio of the two master resistances, 498746.868 / 4975.124 = 100.248, and
    // it is common to all ten coefficients.
    for (int k = 0; k < 10; ++k)
        expectRelative (high[k] / low[k], 100.2481227711374, 1e-13);
    // The denominator moves much less: from master 4975 to 133333 its first entry grows from
    // 7.46e38 to 1.108e39, a factor of 1.48 against 26.8 for the resistance.
    expectRelative (lowA[0], 7.46042270844e+38, 1e-11);
    expectRelative (highA[9], 3.44307852285e+05, 1e-11);
}

// Compares the closed forms with a solution built element by element, so an algebra slip that had
// also entered the stored tables would still show up here.
TEST (HerbertPowerAmpReactive, RespondsAsThePowerStageNetwork)
{
    auto front = makeFilter (0);
    auto back = makeFilter (2);
    // Read before any control is set, so these three values belong to the constructor's defaults.
    // The first is the ratio of the leading mode 0 table entries, 4.40855817959e39 /
    // 1.10762409530e39 = 3.98019.
    EXPECT_NEAR (std::abs (response (*front, 0.0)), 3.980193459395572, 1e-13);
    EXPECT_NEAR (std::abs (response (*front, 1000.0)), 2.90659, 5e-6);
    EXPECT_NEAR (std::abs (response (*back, 1000.0)), 1.34807, 5e-6);

    // One number sets all five controls. With select at c and the masters at c and 1 - c, the
    // master in effect is the smaller of the two: 0.5, 0, 0, 0.3 and 0.2 for the five cases.
    // Presence and deep move in opposite directions.
    const struct
    {
        float controls;
        SpeakerLoad load;
    } cases[] = {
        { 0.5f, SpeakerLoad::typical() },
        { 0.0f, SpeakerLoad::typical() },
        { 1.0f, SpeakerLoad::typical() },
        { 0.3f, SpeakerLoad::transparent() },
        { 0.8f, SpeakerLoad { 0.0, 6.3, 22.0, 15.0, 2.1, 0.0, 0.0, 0.0008, 0.0011, 0.004, 0.0022 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.controls);
        for (auto* f : { front.get(), back.get() })
        {
            // The load goes in before the controls. No updateCoefficients call follows, so the
            // arrays must reflect both by the time setControls returns.
            f->setLoad (c.load);
            setControls (*f, c.controls, c.controls, 1.0f - c.controls, c.controls, 1.0f - c.controls);
            const auto r = f->getResistances();
            // The network takes the filter's own resistances, which leaves the control laws out of
            // this comparison; they are checked in the first test.
            const FerroxTest::HerbertPowerAmpNetwork network { r.presence, r.deep, r.master, rsource, c.load };
            // Steps by a factor of 1.4 from 1 Hz, which makes 35 points, the last near 93 kHz.
            for (double frequency = 1.0; frequency <= 100000.0; frequency *= 1.4)
            {
                const auto expected = network.response (f->getVariant(), frequency);
                // The magnitude of the complex difference is bounded, so an error in phase fails
                // as well as one in level.
                ASSERT_NEAR (std::abs (response (*f, frequency) - expected), 0.0, 1e-10 * std::abs (expected))
                    << f->getVariant() << " at " << frequency << " Hz: " << response (*f, frequency) << " " << expected;
            }
        }
    }
}

TEST (HerbertPowerAmpReactive, ArraysIgnoreWhatTheirVariantDoesNotRead)
{
    auto back = makeFilter (2);
    auto front = makeFilter (0);
    // Saves the coefficients by value, so that the earlier state survives the later update. The
    // first array receives the denominator, the second the numerator.
    auto copy = [] (const DiezelHerbertPowerAmpReactive& f, double (&a)[10], double (&b)[10])
    {
        for (int k = 0; k < 10; ++k)
        {
            a[k] = f.getAnalogDenominator()[k];
            b[k] = f.getAnalogNumerator()[k];
        }
    };
    double a0[10], b0[10], a1[10], b1[10];

    // Masters do not reach variant 2; R0, RP and RX reach neither.
    copy (*back, a0, b0);
    // Presence and deep are set to 0.5, which has to equal their default for the exact comparison
    // below to hold; select and both masters are moved on purpose.
    setControls (*back, 1.0f, 0.9f, 0.1f, 0.5f, 0.5f);
    auto load = SpeakerLoad::typical();
    load.R0 = 8.0;
    load.RP = 1.0;
    load.RX = 2.0;
    back->setLoad (load);
    // Needed because the load changed after the controls; the arrays are only compared once they
    // have been recomputed.
    back->updateCoefficients();
    copy (*back, a1, b1);
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_EQ (a0[k], a1[k]);
        EXPECT_EQ (b0[k], b1[k]);
    }
    copy (*front, a0, b0);
    front->setLoad (load);
    front->updateCoefficients();
    copy (*front, a1, b1);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ (a0[k], a1[k]);

    // Another variant computes nothing; an all-zero load gives zero arrays.
    auto other = makeFilter (1);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ (other->getAnalogDenominator()[k], 0.0);
    // The zeros are compared exactly, which also rules out NaN from a division by a vanished load
    // term, since NaN equals nothing.
    front->setLoad (SpeakerLoad {});
    front->updateCoefficients();
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_EQ (front->getAnalogDenominator()[k], 0.0);
        EXPECT_EQ (front->getAnalogNumerator()[k], 0.0);
    }
}
