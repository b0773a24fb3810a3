/*
 * Compares the power amp's eighth-order transfer functions with stored worked values and with an
 * independent circuit, then checks the filter built on them. Formulas::compute turns circuit
 * values into denominator a and numerator b: mode 0 describes the drive node with the feedback
 * loop closed, mode 2 the secondary for a given drive. Both routes start from the same Load, which
 * inputs and networkValues unpack in the same order. The filter tests then follow presence, load
 * and sample rate into the coefficients.
 */
#include "models/jcm800/MarshallJCM800HotModV2PowerAmpFormulas.h"
#include "models/jcm800/MarshallJCM800HotModV2PowerAmpReactive.h"
#include "tests/dsp/toolkit/filters/FilterTestHelpers.h"
#include "tests/models/jcm800/PowerAmpNetwork.h"
#include "tests/models/jcm800/PowerAmpWorkedValues.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <limits>

using namespace Ferrox;
using FerroxTest::evaluatePolynomial;
using Formulas = MarshallJCM800HotModV2PowerAmpFormulas;
using LoadFilter = MarshallJCM800HotModV2PowerAmpReactive;

namespace
{
// The values are passed on by position, so a new or moved field must be matched in inputs,
// networkValues and both loads below.
struct Load
{
    double R1, R2, R3, R4, RP, RX, C1, L1, L2, L3;
};
constexpr Load typicalLoad { 0.9425, 63.685, 8.84, 3.75, 14382.0, 0.0105, 0.00044, 0.0004875, 0.00275, 0.003 };
// The three parallel sections are tiny but not zero, which avoids 0 / 0 and leaves R1 = 4 ohms as
// practically the whole impedance.
constexpr Load transparentLoad { 4.0, 0.001, 0.001, 0.001, 14382.0, 0.0105, 1e-12, 1e-12, 1e-12, 1e-12 };

// Multiplies all ten values by f. This is not an impedance scaling, for which C1 would have to
// shrink as the resistors grow; it simply moves every input away from the two known loads.
Load scaled (const Load& l, double f)
{
    return { l.R1 * f, l.R2 * f, l.R3 * f, l.R4 * f, l.RP * f, l.RX * f, l.C1 * f, l.L1 * f, l.L2 * f, l.L3 * f };
}

Formulas::Inputs inputs (const Load& l, double F, double K = 1.0)
{
    return { F, K, l.R1, l.R2, l.R3, l.R4, l.RP, l.RX, l.C1, l.L1, l.L2, l.L3 };
}

FerroxTest::PowerAmpNetworkValues networkValues (const Load& l, double F, double K)
{
    return { F, K, l.R1, l.R2, l.R3, l.R4, l.RP, l.RX, l.C1, l.L1, l.L2, l.L3 };
}

// The coefficients are recomputed last, when all ten values are in place, so they never describe a
// mixture of two loads.
void applyLoad (LoadFilter& f, const Load& l)
{
    f.R1 = l.R1;
    f.R2 = l.R2;
    f.R3 = l.R3;
    f.R4 = l.R4;
    f.RP = l.RP;
    f.RX = l.RX;
    f.C1 = l.C1;
    f.L1 = l.L1;
    f.L2 = l.L2;
    f.L3 = l.L3;
    f.updateCoefficients();
}

// At s = 0 only the constant terms of the polynomials remain.
double dcGain (const LoadFilter& f)
{
    return f.getAnalogNumerator()[0] / f.getAnalogDenominator()[0];
}
} // namespace

TEST (JCM800PowerAmpFormulas, ReproduceTheWorkedCoefficients)
{
    namespace V = FerroxTest::JCM800PowerAmpValues;
    const struct
    {
        const char* name;
        Load load;
        double F;
        // A reference to the array keeps its size in the type, so a table with other dimensions
        // does not compile.
        const double (&expected)[9][4];
    } cases[] = {
        { "typical load, F 11000", typicalLoad, 11000.0, V::defaultLoadPresenceHalf },
        { "typical load, F 110", typicalLoad, 110.0, V::defaultLoadPresenceFull },
        { "transparent load, F 11000", transparentLoad, 11000.0, V::transparentLoadPresenceHalf },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        double a0[9], b0[9], a2[9], b2[9];
        ASSERT_TRUE (Formulas::compute (0, inputs (c.load, c.F), a0, b0));
        ASSERT_TRUE (Formulas::compute (2, inputs (c.load, c.F), a2, b2));
        for (int k = 0; k < 9; ++k)
        {
            SCOPED_TRACE (k);
            // Same column order as the stored tables: denominator then numerator, mode 0 before
            // mode 2.
            const double actual[4] = { a0[k], b0[k], a2[k], b2[k] };
            for (int column = 0; column < 4; ++column)
                EXPECT_NEAR (actual[column], c.expected[k][column], std::abs (c.expected[k][column]) * 1e-12) << column;
        }
    }
}

TEST (JCM800PowerAmpFormulas, AgreeWithThePowerAmpNetwork)
{
    const struct
    {
        const char* name;
        Load load;
    } loads[] = { { "typical", typicalLoad }, { "transparent", transparentLoad },
        { "typical x 0.37", scaled (typicalLoad, 0.37) }, { "typical x 2.7", scaled (typicalLoad, 2.7) } };
    // F covers both ends and the middle of the presence range. K = 0 takes the network's branch
    // that ties the input node to a voltage source, since a resistor of zero ohms has no finite
    // conductance. In all there are 72 combinations, each compared at 25 frequencies.
    for (const auto& l : loads)
        for (double F : { 109.99989509582520, 11000.0, 21890.000002458690 })
            for (double K : { 0.0, 1.0, 1000.0 })
                for (int mode : { 0, 2 })
                {
                    SCOPED_TRACE (testing::Message() << l.name << ", F " << F << ", K " << K << ", mode " << mode);
                    double a[9], b[9];
                    Formulas::compute (mode, inputs (l.load, F, K), a, b);
                    for (int i = 0; i <= 24; ++i)
                    {
                        // Spaced evenly on a log scale from 0.5 Hz to 1 MHz, with step 12 at about
                        // 707 Hz.
                        const double f = 0.5 * std::pow (2e6, i / 24.0);
                        const std::complex<double> s (0.0, 2.0 * M_PI * f);
                        const auto expected
                            = FerroxTest::powerAmpNetworkResponse (mode, networkValues (l.load, F, K), s);
                        // Only the ratio is compared, so a common factor in a and b would not
                        // matter here; the worked coefficients above pin down the scale.
                        const auto actual = evaluatePolynomial (b, 8, s) / evaluatePolynomial (a, 8, s);
                        EXPECT_LT (FerroxTest::relativeError (actual, expected), 1e-10) << f << " Hz";
                    }
                }
}

TEST (JCM800PowerAmpReactive, PresenceMapsToTheResistanceInTheFeedbackPath)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Resistance falls as presence rises. The ends, 110 and 21890 ohms, lie symmetrically about
    // 11000, and presence outside 0 to 1 gives the value of the nearest end. NaN acts as full
    // presence.
    const struct
    {
        float presence;
        double F;
    } cases[] = { { 0.0f, 21890.000002458690 }, { -3.0f, 21890.000002458690 }, { 0.5f, 11000.0 },
        { 1.0f, 109.99989509582520 }, { 7.0f, 109.99989509582520 }, { nan, 109.99989509582520 } };
    for (const auto& c : cases)
        EXPECT_NEAR (LoadFilter::presenceResistance (c.presence), c.F, 1e-9) << c.presence;
}

TEST (JCM800PowerAmpReactive, DcGainIgnoresPresenceAndOnlyModeZeroHearsIt)
{
    LoadFilter drive (1.0, 0, 176400.0f);
    LoadFilter speaker (1.0, 2, 176400.0f);
    EXPECT_EQ (drive.getMode(), 0);
    EXPECT_EQ (speaker.getParameter (0), 0.5f);

    const std::complex<double> at5k (0.0, 2.0 * M_PI * 5000.0);
    auto magnitude = [&] (const LoadFilter& f)
    {
        return std::abs (evaluatePolynomial (f.getAnalogNumerator(), 8, at5k)
            / evaluatePolynomial (f.getAnalogDenominator(), 8, at5k));
    };
    // Both baselines are taken at the default presence of 0.5, before the loop moves it.
    const double driveAtHalf = magnitude (drive);
    const double speakerAtHalf = magnitude (speaker);

    for (float presence : { 0.0f, 0.5f, 1.0f })
    {
        drive.setParameter (0, presence, true);
        speaker.setParameter (0, presence, true);
        // The presence resistor sits in series with a capacitor to ground, which carries no direct
        // current, so the gain at 0 Hz cannot depend on it.
        EXPECT_NEAR (dcGain (drive), 15.9897, 1e-4) << presence;
        EXPECT_NEAR (dcGain (speaker), 0.276902, 1e-6) << presence;
        EXPECT_NEAR (magnitude (speaker), speakerAtHalf, speakerAtHalf * 5e-6);
    }
    // Relies on the loop ending at 1.0, since drive still holds that last setting.
    EXPECT_GT (magnitude (drive) / driveAtHalf, 2.0); // full presence lifts the treble
}

TEST (JCM800PowerAmpReactive, DiscretisedAtTheOversampledRate)
{
    const auto& expected = FerroxTest::JCM800PowerAmpValues::digitalDefaultLoad176k;
    const LoadFilter drive (1.0, 0, 176400.0f);
    const LoadFilter speaker (1.0, 2, 176400.0f);
    for (int k = 0; k < 9; ++k)
    {
        SCOPED_TRACE (k);
        // The denominator comes before the numerator for each filter, matching the table's
        // columns.
        const double actual[4] = { drive.getDigitalDenominator()[k], drive.getDigitalNumerator()[k],
            speaker.getDigitalDenominator()[k], speaker.getDigitalNumerator()[k] };
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR (actual[column], expected[k][column], std::abs (expected[k][column]) * 1e-11) << column;
    }
}

TEST (JCM800PowerAmpReactive, LoadChangesReachTheCoefficients)
{
    LoadFilter speaker (1.0, 2, 176400.0f);
    applyLoad (speaker, transparentLoad);
    EXPECT_NEAR (dcGain (speaker), 0.99929, 1e-5);
    applyLoad (speaker, typicalLoad);
    // Returning to the typical load restores the gain that the presence test finds on a fresh
    // filter, so nothing of the transparent load remains.
    EXPECT_NEAR (dcGain (speaker), 0.276902, 1e-6);
}

TEST (JCM800PowerAmpReactive, UnknownModeStaysSilent)
{
    // Only modes 0 and 2 have formulas. Mode 1 leaves the coefficients at zero, and with a zero
    // digital numerator no input can reach the output.
    const LoadFilter f (1.0, 1, 44100.0f);
    for (int k = 0; k < 9; ++k)
    {
        EXPECT_EQ (f.getAnalogDenominator()[k], 0.0);
        EXPECT_EQ (f.getAnalogNumerator()[k], 0.0);
        EXPECT_EQ (f.getDigitalNumerator()[k], 0.0);
    }
}
