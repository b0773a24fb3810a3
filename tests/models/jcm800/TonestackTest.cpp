/*
 * Checks the analog transfer function of the tone stack in two ways: against stored coefficients
 * and gains, and against a nodal solution of the circuit. The helpers build a tone stack with four
 * controls set, evaluate its polynomials at a complex s, and read the gain in decibels on the
 * imaginary axis. The nodal solution takes its tapers and load from the class under test, so that
 * comparison exercises the circuit algebra, while the taper test pins the tapers to fixed numbers.
 */
#include "models/jcm800/MarshallJCM800HotModV2Tonestack.h"
#include "tests/dsp/toolkit/filters/FilterTestHelpers.h"
#include "tests/support/ComplexNodalNetwork.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <limits>

using namespace Ferrox;
using FerroxTest::ComplexNodalNetwork;
using FerroxTest::evaluatePolynomial;
using Tonestack = MarshallJCM800HotModV2Tonestack;

namespace
{
struct Controls
{
    float bass, middle, treble, volume;
};

std::unique_ptr<Tonestack> makeTonestack (const Controls& c, double rs = 500.0)
{
    auto t = std::make_unique<Tonestack> (176400.0f, rs);
    t->setParameter (0, c.bass, true);
    t->setParameter (1, c.middle, true);
    t->setParameter (2, c.treble, true);
    t->setParameter (3, c.volume, true);
    return t;
}

std::complex<double> response (const Tonestack& t, std::complex<double> s)
{
    return evaluatePolynomial (t.getAnalogNumerator(), 6, s) / evaluatePolynomial (t.getAnalogDenominator(), 6, s);
}

double decibelsAt (const Tonestack& t, double frequency)
{
    return 20.0 * std::log10 (std::abs (response (t, { 0.0, 2.0 * M_PI * frequency })));
}

/** The network element by element, solved numerically at s. */
std::complex<double> networkResponse (const Controls& c, double rs, std::complex<double> s)
{
    const double b = Tonestack::logTaper (c.bass);
    const double m = Tonestack::linearTaper (c.middle);
    const double t = Tonestack::linearTaper (c.treble);
    const double v = Tonestack::logTaper (c.volume);

    enum
    {
        // Numbering starts at 1 because node 0 is ground in the calls below. The last name, wiper,
        // comes out as 8, the node count given to the network.
        source = 1,
        input,
        trebleTop,
        trebleWiper,
        trebleBottom,
        slope,
        middle,
        wiper
    };
    ComplexNodalNetwork n (8, s);
    n.voltageSource (source, 0, 1.0);
    // A zero source resistance would mean an infinite conductance, so the input node is then held
    // at 1 V directly. The source node keeps its own voltage source and does not float.
    if (rs > 0.0)
        n.resistor (source, input, rs);
    else
        n.voltageSource (input, 0, 1.0);
    n.capacitor (input, trebleTop, 470e-12);
    n.resistor (trebleTop, trebleWiper, (1.0 - t) * 220000.0);
    n.resistor (trebleWiper, trebleBottom, t * 220000.0);
    n.resistor (input, slope, 33000.01);
    n.capacitor (slope, trebleBottom, 22e-9);
    n.capacitor (slope, middle, 22e-9);
    // The bass control, wired as a variable resistor, is in series with the upper part of the
    // middle pot. With every knob at 0.5, b is 2/13 and m is 0.5, which gives about 153846 + 11000
    // = 164846 ohms.
    n.resistor (trebleBottom, middle, b * 1e6 + (1.0 - m) * 22000.0);
    n.resistor (middle, 0, m * 22000.0);
    n.resistor (trebleWiper, wiper, (1.0 - v) * 1e6);
    n.resistor (wiper, 0, v * 1e6);
    n.impedance (wiper, 0,
        Tonestack::loadResistance * evaluatePolynomial (Tonestack::loadNumerator, 3, s)
            / evaluatePolynomial (Tonestack::loadDenominator, 3, s));
    return n.solve()[wiper];
}

// Scaling both polynomials by one factor leaves the response unchanged, so everything is divided
// by the constant term of the denominator first. Tolerances are relative because the coefficients
// run from 1 down to about 1e-32. The zero in n[0] therefore has zero tolerance and must match
// exactly.
void expectNormalised (const Tonestack& t, const double (&d)[7], const double (&n)[7])
{
    const double d0 = t.getAnalogDenominator()[0];
    EXPECT_EQ (t.getAnalogNumerator()[0], 0.0);
    for (int k = 0; k < 7; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_NEAR (t.getAnalogDenominator()[k] / d0, d[k], std::abs (d[k]) * 2e-9);
        EXPECT_NEAR (t.getAnalogNumerator()[k] / d0, n[k], std::abs (n[k]) * 2e-9);
    }
}
} // namespace

TEST (JCM800Tonestack, ModelDefaultsGiveTheReferenceTransferFunction)
{
    const auto t = makeTonestack ({ 0.5f, 0.5f, 0.5f, 0.5f });
    expectNormalised (*t,
        { 1.0, 5.215058312e-3, 3.726945186e-6, 3.474032216e-10, 2.922176282e-15, 9.486582274e-22, 1.684552516e-29 },
        { 0.0, 4.790818254e-4, 1.726877536e-7, 2.768990504e-11, 8.714807875e-17, 1.078860052e-23, 4.595270851e-32 });

    const struct
    {
        double frequency, decibels;
    } points[] = { { 100.0, -20.57 }, { 500.0, -25.93 }, { 1000.0, -25.85 }, { 3000.0, -22.41 } };
    for (const auto& p : points)
        EXPECT_NEAR (decibelsAt (*t, p.frequency), p.decibels, 0.005) << p.frequency;
}

TEST (JCM800Tonestack, ConstructionStateHasVolumeFullyUp)
{
    const Tonestack t (176400.0f);
    EXPECT_EQ (t.getParameter (3), 1.0f);
    expectNormalised (t,
        { 1.0, 5.048794013e-3, 3.549866178e-6, 3.205675639e-10, 1.765245775e-15, 4.700266929e-22, 7.496784691e-30 },
        { 0.0, 2.986367174e-3, 1.076452939e-6, 1.726056366e-10, 5.432394799e-16, 6.725098037e-23, 2.864472267e-31 });
    EXPECT_NEAR (decibelsAt (t, 100.0), -4.39, 0.005);
    EXPECT_NEAR (decibelsAt (t, 500.0), -9.65, 0.005);
}

TEST (JCM800Tonestack, ControlsAtTheirEndsStayInsideThePots)
{
    const auto low = makeTonestack ({ 0.0f, 0.0f, 0.0f, 0.0f });
    // The tapers stop at 0.005, so even with every knob at zero a little signal passes and the
    // gain in decibels stays finite.
    EXPECT_NEAR (decibelsAt (*low, 100.0), -58.4, 0.05);

    const struct
    {
        Controls controls;
        double highFrequencyGain;
    } cases[] = { { { 0.5f, 0.5f, 0.5f, 0.5f }, 0.00273 }, { { 1.0f, 1.0f, 1.0f, 1.0f }, 0.374 } };
    for (const auto& c : cases)
    {
        const auto t = makeTonestack (c.controls);
        // At very high frequency the s^6 terms dominate, so the gain tends to the ratio of the
        // last coefficients. For the defaults that is 4.595e-32 / 1.685e-29, or about 0.00273.
        EXPECT_NEAR (
            t->getAnalogNumerator()[6] / t->getAnalogDenominator()[6], c.highFrequencyGain, c.highFrequencyGain * 2e-3);
    }
}

TEST (JCM800Tonestack, TapersClampToThePotRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        // The inner log values fit x / (5.5 - 4.5 x): at 0.5 that is 0.5 / 3.25 = 2/13. Positions
        // past either end stop at 0.005 or 0.995, and a NaN must come out as the upper end.
        float x, log, linear;
    } cases[] = {
        { 0.0f, 0.005f, 0.005f },
        { 0.25f, 0.0571429f, 0.25f },
        { 0.5f, 2.0f / 13.0f, 0.5f },
        { 0.75f, 0.3529412f, 0.75f },
        { 1.0f, 0.995f, 0.995f },
        { -1.0f, 0.005f, 0.005f },
        { nan, 0.995f, 0.995f },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (Tonestack::logTaper (c.x), c.log, 1e-7) << c.x;
        EXPECT_EQ (Tonestack::linearTaper (c.x), c.linear) << c.x;
    }
}

TEST (JCM800Tonestack, AgreesWithTheNetworkSolvedNumerically)
{
    const struct
    {
        Controls controls;
        double rs;
    } cases[] = {
        { { 0.5f, 0.5f, 0.5f, 0.5f }, 500.0 },
        { { 0.0f, 1.0f, 0.2f, 0.9f }, 500.0 },
        { { 1.0f, 0.0f, 1.0f, 0.05f }, 500.0 },
        { { 0.3f, 0.7f, 0.8f, 1.0f }, 0.0 },
        { { 0.5f, 0.5f, 0.5f, 0.5f }, 10000.0 },
    };
    for (const auto& c : cases)
    {
        const auto t = makeTonestack (c.controls, c.rs);
        for (int i = 0; i <= 50; ++i)
        {
            // Points are spaced evenly in the logarithm, from 5 Hz at i = 0 through 5 kHz at i =
            // 25 to 5 MHz at i = 50.
            const double f = 5.0 * std::pow (10.0, 6.0 * i / 50.0);
            const std::complex<double> s (0.0, 2.0 * M_PI * f);
            const auto expected = networkResponse (c.controls, c.rs, s);
            EXPECT_LT (FerroxTest::relativeError (response (*t, s), expected), 1e-10) << f << " Hz, rs " << c.rs;
        }
    }
}
