/*
 * Checks the two transfer functions of the power amp, master to drive and output-stage load, from
 * the raw network arrays up to the filter that uses them. The network functions turn a set of
 * element values into eleven numerator and eleven denominator coefficients, lowest power first,
 * and most tests start from the reference point, change one element and compare the result. In
 * between, the driver is solved independently as a nodal circuit and held against the stored
 * quadratics. The last tests move the filter's own controls and follow them into element values,
 * analog arrays and digital arrays.
 */
#include "dsp/toolkit/filters/PolynomialRoots.h"
#include "models/nightmare/DriftwoodPurpleNightmarePowerAmpReactive.h"
#include "tests/dsp/toolkit/filters/FilterTestHelpers.h"

#include <array>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <limits>

using namespace Ferrox;
namespace Network = DriftwoodPurpleNightmarePowerAmpNetwork;
using Reactive = DriftwoodPurpleNightmarePowerAmpReactive;
using FerroxTest::evaluatePolynomial;
using Complex = std::complex<double>;

namespace
{
// Marks a table cell that has no expected value. It has to be tested with std::isnan, since NaN
// compares unequal even to itself.
constexpr double notGiven = std::numeric_limits<double>::quiet_NaN();

// The element values of the documented reference point: default load,
// master exactly 100 k / 900 k, Sharp 2500, Rumble 500, SharpCap 1 pF.
Network::Inputs referenceInputs()
{
    // The list is positional, so it depends on the field order of Network::Inputs: a field
    // inserted there would shift the values after it.
    return { 0.9425, 63.685, 8.84, 3.75, 14382.0, 0.0105, 0.00044, 0.0004875, 0.00275, 0.003, 1.0, 100000.0, 900000.0,
        2500.0, 500.0, 1e-12 };
}

Network::Inputs transparentCabinet()
{
    auto in = referenceInputs();
    // With the other resistors and the coils close to zero, R1 alone remains as the load. The
    // output view is then flat: its table row has h0 = 0.894191, which is 20 log10 (0.894191) =
    // -0.97 dB, at all five frequencies.
    in.R1 = 4.0;
    in.R2 = in.R3 = in.R4 = 0.001;
    in.L1 = in.L2 = in.L3 = 1e-12;
    in.C1 = 1e-12;
    return in;
}

Network::Coefficients compute (int section, const Network::Inputs& in)
{
    // The tests pass the plain numbers 0 and 2, so this relies on masterToDrive being 0; whatever
    // differs from it selects the output view.
    return section == Reactive::masterToDrive ? Network::masterToDrive (in) : Network::outputStageLoad (in);
}

Complex response (const Network::Coefficients& c, double frequency)
{
    const Complex s (0.0, 2.0 * M_PI * frequency);
    return evaluatePolynomial (c.numerator, 10, s) / evaluatePolynomial (c.denominator, 10, s);
}

double gainDb (const Network::Coefficients& c, double frequency)
{
    return 20.0 * std::log10 (std::abs (response (c, frequency)));
}

void expectRelative (const double* actual, const double* expected, int count, double tolerance)
{
    // Compares ratios because the coefficients run from about 1e49 down to single digits, where
    // one absolute tolerance could not fit. A wrong sign fails too, as the ratio becomes -1; an
    // expected value must not be zero.
    for (int i = 0; i < count; ++i)
        EXPECT_NEAR (actual[i] / expected[i], 1.0, tolerance) << "element " << i;
}
} // namespace

//==============================================================================
TEST (NightmarePowerAmpNetwork, ReferenceCoefficientArrays)
{
    // Ten decimals on a mantissa of at least 1 leave a rounding error of at most 5e-11 relative,
    // so the tolerance of 2e-10 used below leaves room for little more than that.
    const double den0[] = { 9.0035402810e+44, 1.3071116402e+43, 4.5729684613e+40, 7.6143196838e+37, 8.5898430304e+34,
        5.6486532145e+31, 2.2263642968e+28, 1.6346954525e+24, 1.1591665344e+18, 1.2971086309e+11, 3.2666424101e+02 };
    const double num0[] = { 6.9836396089e+44, 1.4572431000e+43, 4.8834472854e+40, 7.1196985237e+37, 7.4349050955e+34,
        4.7604730907e+31, 1.0564676400e+28, 2.3728725381e+23, -7.3729472490e+15, 2.3622885990e+09, 4.3896914101e+00 };
    const double den2[] = { 1.5611418498e+49, 3.0326490262e+47, 1.0110689653e+45, 1.4816302333e+42, 1.5500740770e+39,
        9.9994449588e+35, 2.3146173699e+32, 6.9923740742e+27, 4.4553319250e+22, 2.2251989994e+15, 3.9507306095e+06 };
    const double num2[] = { 3.7100424518e+48, 9.5654188767e+46, 6.7993428148e+44, 1.5242139807e+42, 1.4814539032e+39,
        1.0695892577e+36, 3.2157306681e+32, 2.5403351344e+28, 2.0063473612e+23, 1.0035463718e+16, 1.7815458072e+07 };

    const auto zero = Network::masterToDrive (referenceInputs());
    expectRelative (zero.denominator, den0, 11, 2e-10);
    expectRelative (zero.numerator, num0, 11, 2e-10);
    EXPECT_NEAR (zero.numerator[0] / zero.denominator[0], 0.7756548414, 1e-10);

    const auto two = Network::outputStageLoad (referenceInputs());
    expectRelative (two.denominator, den2, 11, 2e-10);
    expectRelative (two.numerator, num2, 11, 2e-10);
    EXPECT_NEAR (two.numerator[0] / two.denominator[0], 0.2376492855, 1e-10);
}

TEST (NightmarePowerAmpNetwork, ControlsShapeTheResponse)
{
    enum Field
    {
        none,
        rsh,
        csh,
        rru,
        master,
        rx,
        rp,
        transparent
    };
    // A row changes at most one control from the reference point. h0 is the plain gain at zero
    // frequency, while the db columns are in decibels.
    const struct
    {
        int section;
        Field field;
        double value;
        double h0, db50, db100, db1k, db5k, db10k;
    } cases[] = {
        { 0, none, 0, 0.775655, 1.93, 1.37, -5.68, -12.99, -15.34 },
        { 0, rsh, 25, 0.775655, 1.92, 0.93, 4.89, 5.38, 4.86 },
        { 0, rsh, 4975, 0.775655, 1.71, 1.19, -7.48, -15.72, -18.13 },
        { 0, csh, 1e-8, 0.775655, 1.93, 1.36, -5.98, -12.20, -12.10 },
        { 0, csh, 2.2e-8, 0.775655, 1.92, 1.35, -6.23, -9.87, -8.55 },
        { 0, rru, 100, 0.775655, 2.21, 4.64, -5.91, -13.01, -15.34 },
        { 0, rru, 900, 0.775655, 1.41, -0.65, -5.51, -12.98, -15.34 },
        { 0, master, 0.995, 7.83522, 22.09, 21.51, 14.38, 7.08, 4.74 },
        { 0, master, 0.005, 0.039373, -23.88, -24.46, -31.59, -38.90, -41.24 },
        { 0, transparent, 0, 0.286065, notGiven, notGiven, notGiven, notGiven, notGiven },
        { 2, none, 0, 0.237649, -4.59, 2.01, 1.98, 9.33, 11.73 },
        { 2, rx, 0.021, 0.475298, 1.43, 8.03, 8.00, 15.35, 17.75 },
        { 2, rp, 28764, 0.242418, -4.34, 2.60, 2.80, 11.10, 14.58 },
        { 2, transparent, 0, 0.894191, -0.97, -0.97, -0.97, -0.97, -0.97 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "section " << c.section << ", field " << c.field << " = " << c.value);
        auto in = referenceInputs();
        switch (c.field)
        {
        case rsh:
            in.Rsh = c.value;
            break;
        case csh:
            in.Csh = c.value;
            break;
        case rru:
            in.Rru = c.value;
            break;
        case master:
            // The value is the wiper's share of a 1 M track, so the two halves keep their sum:
            // 0.995 gives RmA = 995 k and RmB = 5 k.
            in.RmA = c.value * 1e6;
            in.RmB = (1.0 - c.value) * 1e6;
            break;
        case rx:
            in.RX = c.value;
            break;
        case rp:
            in.RP = c.value;
            break;
        case transparent:
            in = transparentCabinet();
            break;
        case none:
            break;
        }
        const auto coefficients = compute (c.section, in);
        // H(0) is given to six decimals (five above 1).
        EXPECT_NEAR (coefficients.numerator[0] / coefficients.denominator[0], c.h0, c.h0 < 1.0 ? 6e-7 : 6e-6);
        const double expected[] = { c.db50, c.db100, c.db1k, c.db5k, c.db10k };
        // Must stay in the order of expected[], as one index pairs the two arrays.
        const double frequencies[] = { 50.0, 100.0, 1000.0, 5000.0, 10000.0 };
        for (int i = 0; i < 5; ++i)
        {
            if (!std::isnan (expected[i]))
            {
                // The table has two decimals, so rounding alone accounts for up to 0.005 dB of the
                // 0.006 allowed.
                EXPECT_NEAR (gainDb (coefficients, frequencies[i]), expected[i], 0.006) << frequencies[i] << " Hz";
            }
        }
    }
}

TEST (NightmarePowerAmpNetwork, WhereEachElementActs)
{
    const auto reference = referenceInputs();
    const auto zero = Network::masterToDrive (reference);

    // The source, the upper master half and the output stage's gain act only
    // through the loop, that is the denominator.
    for (auto change : { &Network::Inputs::Rsrc, &Network::Inputs::RmB, &Network::Inputs::RX })
    {
        // Starts again from the reference in each pass, so that the changes do not pile up. The
        // numerators are compared exactly: even a rounding difference would show that the element
        // had entered them.
        auto in = reference;
        in.*change *= 1.7;
        const auto changed = Network::masterToDrive (in);
        for (int k = 0; k <= 10; ++k)
            EXPECT_EQ (changed.numerator[k], zero.numerator[k]);
        EXPECT_NE (changed.denominator[0], zero.denominator[0]);
    }

    // The DC gain depends on neither the Sharp nor the Rumble branch, in both views;
    // only R1 of the load reaches it in the output view.
    for (auto change : { &Network::Inputs::Rsh, &Network::Inputs::Csh, &Network::Inputs::Rru, &Network::Inputs::L1,
             &Network::Inputs::C1, &Network::Inputs::R3 })
        for (int section : { 0, 2 })
        {
            auto in = reference;
            in.*change *= 3.0;
            // The constant terms may both change with the element; only their quotient has to
            // stay, hence a small tolerance instead of exact equality.
            const auto a = compute (section, reference);
            const auto b = compute (section, in);
            EXPECT_NEAR (b.numerator[0] / b.denominator[0], a.numerator[0] / a.denominator[0], 1e-12);
        }
}

TEST (NightmarePowerAmpNetwork, StableAtTheReferencePoint)
{
    for (int section : { 0, 2 })
    {
        auto c = compute (section, referenceInputs());
        // Ten roots as pairs of real and imaginary part, so roots[2 * i] is a real part. The count
        // is asserted first, because a root that was not found would leave its zeros here.
        double roots[20] = {};
        ASSERT_EQ (findPolynomialRoots (c.denominator, roots, 10), 10);
        double slowest = -1e300, fastest = 0.0;
        for (int i = 0; i < 10; ++i)
        {
            // A pole with a negative real part decays. The one nearest zero decays slowest: -97
            // means a time constant of 1 / 97 s, about 10 ms.
            EXPECT_LT (roots[2 * i], 0.0) << section;
            slowest = std::max (slowest, roots[2 * i]);
            fastest = std::min (fastest, roots[2 * i]);
        }
        if (section == 0)
        {
            EXPECT_NEAR (slowest, -97.0, 1.0);
            EXPECT_NEAR (fastest / -3.9e8, 1.0, 0.02);
        }
        else
        {
            EXPECT_NEAR (slowest, -63.897, 0.001);
            EXPECT_NEAR (fastest / -5.4245e8, 1.0, 1e-4);
        }
    }
}

//==============================================================================
// The long-tailed-pair driver, solved as a circuit, has the port functions of
// the tables.
namespace
{
// Gaussian elimination in place: b goes in as the right side and comes out as the solution, and a
// is overwritten. Rows are not exchanged, so each pivot a[p][p] must be nonzero when its turn
// comes.
template <int N> void solveComplex (Complex (&a)[N][N], Complex (&b)[N])
{
    for (int p = 0; p < N; ++p)
        for (int r = p + 1; r < N; ++r)
        {
            const Complex f = a[r][p] / a[p][p];
            for (int c = p; c < N; ++c)
                a[r][c] -= f * a[p][c];
            b[r] -= f * b[p];
        }
    // Runs from the last row up, because each row needs the unknowns after it, which b already
    // holds by then.
    for (int p = N - 1; p >= 0; --p)
    {
        Complex sum = b[p];
        for (int c = p + 1; c < N; ++c)
            sum -= a[p][c] * b[c];
        b[p] = sum / a[p][p];
    }
}

/** The driver's currents into its three ports W, F, P for port voltages v,
    the internal nodes (bias, cathode, first plate) solved. */
struct DriverCircuit
{
    // The order matters: the three ports come first and the three internal nodes after them, and
    // portColumn() reaches the internal ones by adding 3.
    enum Node
    {
        W,
        F,
        P,
        bias,
        cathode,
        plate1,
        count
    };

    // Nodal matrix: y[i][j] is the current into node i per volt at node j. It has to start at
    // zero, as the elements are added on top of each other.
    Complex y[count][count] = {};

    // The capacitors are entered as s times C, so a circuit holds for one frequency only.
    explicit DriverCircuit (Complex s)
    {
        auto admittance = [this] (int a, int b, Complex g)
        {
            // An element to ground, marked by b = -1, touches only its own diagonal entry; one
            // between two nodes also couples them with the negative admittance.
            y[a][a] += g;
            if (b >= 0)
            {
                y[b][b] += g;
                y[a][b] -= g;
                y[b][a] -= g;
            }
        };
        admittance (W, bias, 1.0 / 1000000.01);
        // Two resistors in parallel, so their conductances add: 10 k with 1 M makes about 9.9 k.
        admittance (bias, F, 1.0 / 10000.0 + 1.0 / 1e6);
        admittance (F, -1, 1.0 / 4700.01);
        admittance (cathode, bias, 1.0 / 470.010001);
        admittance (plate1, -1, 1.0 / 60000.0);
        admittance (P, -1, 1.0 / 64872.0);
        admittance (W, plate1, s * 2.4e-12);
        admittance (plate1, P, s * 51e-12);

        // Plate-to-cathode current gm (vg - vk) + (vp - vk) / rp.
        auto triode = [this] (int grid, int plate)
        {
            constexpr double gm = 0.001613;
            constexpr double gp = 1.0 / 62500.01;
            // The cathode row is the plate row negated, since what enters at the plate leaves at
            // the cathode. The grid row gets nothing, as the grid draws no current.
            y[plate][grid] += gm;
            y[plate][cathode] -= gm + gp;
            y[plate][plate] += gp;
            y[cathode][grid] -= gm;
            y[cathode][cathode] += gm + gp;
            y[cathode][plate] -= gp;
        };
        // Both triodes share the cathode node. Through it a signal at W also reaches the second
        // plate, P, although its grid is F.
        triode (W, plate1);
        triode (F, P);
    }

    /** Column j of the port matrix: the port currents with port j at 1 V and
        the other ports at 0 V. */
    void portColumn (int j, Complex (&out)[3]) const
    {
        Complex a[3][3], b[3];
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
                a[r][c] = y[3 + r][3 + c];
            // No outside current enters the internal nodes, so the part driven by port j moves to
            // the right side with its sign changed.
            b[r] = -y[3 + r][j];
        }
        solveComplex (a, b);
        for (int port = 0; port < 3; ++port)
        {
            // The direct coupling from port j, then what the solved internal voltages add.
            out[port] = y[port][j];
            for (int k = 0; k < 3; ++k)
                out[port] += y[port][3 + k] * b[k];
        }
    }
};

Complex quadraticAt (const double (&q)[3], Complex s)
{
    return q[0] + s * (q[1] + s * q[2]);
}

void expectClose (Complex actual, Complex expected, const char* what)
{
    // The error is measured against the expected size, and an expected value of exactly zero would
    // fail. For a value that fades towards zero the relative error also grows, which is why b is
    // left out at 2 MHz.
    EXPECT_LT (std::abs (actual - expected), 2e-10 * std::abs (expected))
        << what << ": " << actual << " vs " << expected;
}
} // namespace

TEST (NightmareDriverStage, CircuitHasThePortFunctionsOfTheTables)
{
    using namespace Network::DriverStage;
    for (double frequency : { 0.0, 50.0, 3000.0, 40000.0, 2e6 })
    {
        SCOPED_TRACE (frequency);
        const Complex s (0.0, 2.0 * M_PI * frequency);
        const DriverCircuit circuit (s);
        Complex y[3][3];
        for (int j = 0; j < 3; ++j)
        {
            Complex column[3];
            circuit.portColumn (j, column);
            for (int i = 0; i < 3; ++i)
                y[i][j] = column[i];
        }
        enum
        {
            W,
            F,
            P
        };

        // Drive node open.
        const Complex d = quadraticAt (D, s);
        // With no current into P, its voltage is -(y[P][W] vW + y[P][F] vF) / y[P][P]. Putting
        // that into the other two rows gives the four corrected entries, and its two factors are
        // the gains a and b.
        expectClose (y[W][W] - y[W][P] * y[P][W] / y[P][P], quadraticAt (N11, s) / d, "y11");
        expectClose (y[W][F] - y[W][P] * y[P][F] / y[P][P], quadraticAt (N12, s) / d, "y12");
        expectClose (y[F][W] - y[F][P] * y[P][W] / y[P][P], quadraticAt (N21, s) / d, "y21");
        expectClose (y[F][F] - y[F][P] * y[P][F] / y[P][P], quadraticAt (N22, s) / d, "y22");
        expectClose (-y[P][W] / y[P][P], quadraticAt (Na, s) / d, "a");
        if (frequency < 1e6) // b tends to 0
            expectClose (-y[P][F] / y[P][P], quadraticAt (Nb, s) / d, "b");

        // The combinations are exact quotients by D.
        expectClose (quadraticAt (NDelta, s) * d,
            quadraticAt (N11, s) * quadraticAt (N22, s) - quadraticAt (N12, s) * quadraticAt (N21, s), "NDelta");
        // Products of two quadratics reach the fourth power of s, yet D divides them, so the
        // stored table is again a quadratic. Multiplying back by D checks this without a division.
        expectClose (quadraticAt (NJ, s) * d,
            quadraticAt (Na, s) * quadraticAt (N22, s) - quadraticAt (Nb, s) * quadraticAt (N21, s), "NJ");
        expectClose (quadraticAt (NK, s) * d,
            quadraticAt (N11, s) * quadraticAt (Nb, s) - quadraticAt (N12, s) * quadraticAt (Na, s), "NK");

        // Drive node held.
        const Complex dh = heldDenominator[0] + heldDenominator[1] * s;
        const Complex iW = -y[W][P];
        const Complex iF = -y[F][P];
        expectClose (y[W][W], quadraticAt (WW, s) / dh, "yW");
        expectClose (y[F][F], quadraticAt (WF, s) / dh, "yF");
        expectClose (y[W][W] * y[F][F] - y[W][F] * y[F][W], quadraticAt (WDelta, s) / dh, "WDelta");
        expectClose (iF, quadraticAt (WI, s) / dh, "iF");
        expectClose (y[W][W] * iF - y[F][W] * iW, quadraticAt (WJ, s) / dh, "WJ");
    }

    // At zero frequency, drive open: the ports' resistances.
    EXPECT_NEAR (1.0 / N11[0], 1.83653e6, 5.0);
    EXPECT_NEAR (1.0 / N22[0], 3851.14, 0.005);
}

//==============================================================================
TEST (NightmarePowerAmpReactive, ControlTapers)
{
    // The value at 0.75 lies halfway between 0.1 and 1.0, but the ends stop at 0.005 and 0.995.
    // NaN lands on the upper end.
    const struct
    {
        float control;
        float master;
    } masters[] = { { 0.0f, 0.005f }, { 0.5f, 0.1f }, { 0.75f, 0.55f }, { 1.0f, 0.995f }, { NAN, 0.995f } };
    for (const auto& m : masters)
        EXPECT_FLOAT_EQ (Reactive::masterPosition (m.control), m.master) << m.control;

    // Three switch positions: 1.0f / 3.0f already belongs to the middle one, values out of range
    // take the nearest end, and NaN takes the last.
    const struct
    {
        float control;
        double capacitor;
    } caps[] = { { 0.0f, 1e-8 }, { 0.3f, 1e-8 }, { 1.0f / 3.0f, 1e-12 }, { 0.7f, 2.2e-8 }, { 1.0f, 2.2e-8 },
        { 5.0f, 2.2e-8 }, { -0.2f, 1e-8 }, { NAN, 2.2e-8 } };
    for (const auto& c : caps)
        EXPECT_EQ (Reactive::sharpCapacitor (c.control), c.capacitor) << c.control;

    EXPECT_EQ (Reactive::sharpGain (0.9f), 1.0); // 0.9f lies just below 0.9
    // A straight line through this value and the next would give 0.995 at 0.9, so the exact 1.0
    // above shows on which side of the step 0.9f falls.
    EXPECT_NEAR (Reactive::sharpGain (0.95f), 0.95, 1e-7);
    EXPECT_NEAR (Reactive::sharpGain (1.0f), 0.905, 1e-7);
    EXPECT_NEAR (Reactive::sharpGain (NAN), 0.905, 1e-7);
    EXPECT_FLOAT_EQ (Reactive::rumblePosition (0.0f), 0.1f);
    EXPECT_FLOAT_EQ (Reactive::rumblePosition (1.0f), 0.9f);
    EXPECT_FLOAT_EQ (Reactive::rumblePosition (NAN), 0.9f);
}

TEST (NightmarePowerAmpReactive, ParametersBecomeElementValues)
{
    Reactive filter (1.0, Reactive::masterToDrive, 44100.0f);
    auto in = filter.getNetworkInputs();
    EXPECT_NEAR (in.RmA, 100000.0, 0.01); // Select 0.5 makes Master 2 active
    EXPECT_NEAR (in.RmB, 900000.0, 0.01);
    EXPECT_NEAR (in.Rsh, 2500.0, 1e-9);
    EXPECT_NEAR (in.Rru, 500.0, 1e-9);
    EXPECT_EQ (in.Csh, 1e-12);
    EXPECT_EQ (in.Rsrc, 1.0);

    // Taper first, then track: 1.0 becomes 0.995 and so 995 k. Moving Select to 0.49 then hands
    // over to the other master, still at its default, and RmA returns to 100 k.
    filter.setParameter (2, 1.0f, true);
    EXPECT_NEAR (filter.getNetworkInputs().RmA, 995000.0, 0.1);
    filter.setParameter (0, 0.49f, true);
    EXPECT_NEAR (filter.getNetworkInputs().RmA, 100000.0, 0.01);
    filter.setParameter (1, 0.0f, true);
    in = filter.getNetworkInputs();
    EXPECT_NEAR (in.RmA, 5000.0, 0.01);
    EXPECT_NEAR (in.RmB, 995000.0, 0.01);
    filter.setParameter (3, 1.0f, true);
    filter.setParameter (4, 0.0f, true);
    in = filter.getNetworkInputs();
    EXPECT_NEAR (in.Rsh, 25.0, 1e-3);
    EXPECT_NEAR (in.Rru, 900.0, 1e-3);

    // The filter's arrays are the network's, with the Sharp factor on the numerator.
    const auto c = Network::masterToDrive (in);
    // The element values were read after the last control move, so both sides describe the same
    // settings; 0.905 is the gain for Sharp at 1.0.
    for (int k = 0; k <= 10; ++k)
    {
        EXPECT_EQ (filter.getAnalogDenominator()[k], c.denominator[k]);
        EXPECT_NEAR (filter.getAnalogNumerator()[k], c.numerator[k] * 0.905, std::abs (c.numerator[k]) * 1e-7);
    }
}

TEST (NightmarePowerAmpReactive, SectionsLoadAndRate)
{
    Reactive zero (1.0, Reactive::masterToDrive, 44100.0f);
    Reactive two (1.0, Reactive::outputStageLoad, 44100.0f);
    EXPECT_NE (zero.getAnalogDenominator()[0], two.getAnalogDenominator()[0]);

    // R0 enters neither section.
    double before[11];
    // Copied, because the filter's own array is what the update below may rewrite.
    std::copy_n (two.getAnalogDenominator(), 11, before);
    two.R0 = 4.0;
    two.updateCoefficients();
    for (int k = 0; k <= 10; ++k)
        EXPECT_EQ (two.getAnalogDenominator()[k], before[k]);

    // A new rate re-discretises only.
    double digital[11];
    std::copy_n (two.getDigitalDenominator(), 11, digital);
    two.setSampleRate (44100.0f);
    EXPECT_EQ (two.getDigitalDenominator()[3], digital[3]);
    two.setSampleRate (176400.0f);
    // Looks at coefficient 3, as coefficient 0 is normalised to 1 and could not show a change of
    // rate.
    EXPECT_NE (two.getDigitalDenominator()[3], digital[3]);
    for (int k = 0; k <= 10; ++k)
        EXPECT_EQ (two.getAnalogDenominator()[k], before[k]);
    EXPECT_EQ (two.getDigitalDenominator()[0], 1.0);
}
