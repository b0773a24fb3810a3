/*
 * Exercises the zero, first and second order filter sections with hand-picked coefficients and
 * compares them with formulas written out in the test. Most cases load an analog transfer function
 * through setAnalog, which also derives the digital coefficients that the recursion and the
 * magnitude response read. The history arrays are the state a section carries between samples, so
 * a comparison of two runs must start both from equal histories. Where results are compared
 * exactly, the reference expressions also fix the order of the floating point operations.
 */
#include "dsp/toolkit/filters/SectionFilters.h"

#include "dsp/toolkit/filters/BilinearTransform.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace Ferrox;

namespace
{
// Both lists run from the constant term upward, so { 1.0, 3.0 } means 1 + 3s. The digital arrays
// are recomputed on each call, but the histories are left alone. Digital checks hold for 44100 Hz
// only, because that rate is fixed here.
template <typename Section>
void setAnalog (Section& s, std::initializer_list<double> num, std::initializer_list<double> den)
{
    int i = 0;
    for (double v : num)
        s.analogNumerator[i++] = v;
    i = 0;
    for (double v : den)
        s.analogDenominator[i++] = v;
    bilinearTransformForOrder (44100.0f, s.analogDenominator.get(), s.analogNumerator.get(), s.digitalDenominator.get(),
        s.digitalNumerator.get(), s.order);
}
} // namespace

TEST (SectionFilters, ZeroOrderIsAGain)
{
    TZeroOrderFilter<double> g;
    EXPECT_EQ (g.order, 0);
    EXPECT_EQ (g.stateOrder, 0);
    g.digitalNumerator[0] = 2.0;
    EXPECT_EQ (g.processSample (0.75), 1.5);
    EXPECT_EQ (g.getMaxGain(), 2.0);
    EXPECT_EQ (g.getMagnitudeResponse (0.3, false), 0.0);
    EXPECT_EQ (g.getMagnitudeResponse (0.3, true), 0.0);
}

TEST (SectionFilters, FirstOrderGainFigure)
{
    TBilinearFilterExtended<double> f;
    // Two past samples are kept although the order is 1, which gives this section history slots 0
    // to 2, as many as the biquadratic copy test fills.
    EXPECT_EQ (f.stateOrder, 2);
    setAnalog (f, { 1.0, 3.0 }, { 1.0, 1.0 });
    // The figure is the larger in magnitude of the gain at s = 0, here 1 / 1, and the gain as s
    // grows, here 3 / 1.
    EXPECT_EQ (f.getMaxGain(), 3.0);
    setAnalog (f, { -4.0, 1.0 }, { 1.0, 1.0 });
    // The sign survives: -4 at s = 0 outweighs 1 at high s by magnitude, and -4 is returned rather
    // than 4.
    EXPECT_EQ (f.getMaxGain(), -4.0);
}

TEST (SectionFilters, SecondOrderGainFigure)
{
    TBiquadraticFilter<double> f;
    // (s^2 + 2s + 4): poles of modulus 2.
    setAnalog (f, { 1.0, 0.0, 0.0 }, { 4.0, 2.0, 1.0 });
    // With only a constant in the numerator the figure is the gain at s = 0, 1 / 4.
    EXPECT_EQ (f.getMaxGain(), 0.25);
    setAnalog (f, { 0.0, 1.0, 0.0 }, { 4.0, 2.0, 1.0 });
    EXPECT_EQ (f.getMaxGain(), 1.0);
    // Zeros of modulus 6 over poles of modulus 2, leading coefficient 0.5.
    setAnalog (f, { 18.0, 3.0, 0.5 }, { 4.0, 2.0, 1.0 });
    // The moduli are sqrt (18 / 0.5) = 6 and sqrt (4 / 1) = 2, so the figure is 3 * 3 * 0.5 = 4.5.
    EXPECT_NEAR (f.getMaxGain(), 3.0 * 3.0 * 0.5, 1e-12);
}

TEST (SectionFilters, RecursionsAndReset)
{
    TBilinearFilterExtended<double> f;
    TBiquadraticFilter<double> q;
    setAnalog (f, { 1.0, 1.0e-4 }, { 1.0, 1.0e-3 });
    setAnalog (q, { 1.0, 1.0e-4, 1.0e-8 }, { 1.0, 2.0e-4, 3.0e-8 });

    double fx1 = 0, fy1 = 0, qx1 = 0, qx2 = 0, qy1 = 0, qy2 = 0;
    for (int i = 0; i < 50; ++i)
    {
        const double x = std::sin (0.1 * i);
        // The comparison below is exact, so the grouping matters: regrouping the terms here or in
        // the section can change the last bit and fail the test.
        const double fy = (f.digitalNumerator[0] * x + f.digitalNumerator[1] * fx1) - f.digitalDenominator[1] * fy1;
        EXPECT_EQ (f.processSample (x), fy);
        fx1 = x;
        fy1 = fy;

        const double* b = q.digitalNumerator.get();
        const double* a = q.digitalDenominator.get();
        // The oldest input term is added to the sum of the two newer ones, then the feedback terms
        // are subtracted one by one. This is the rounding order the section must follow.
        const double qy = ((b[2] * qx2 + (b[0] * x + b[1] * qx1)) - a[1] * qy1) - a[2] * qy2;
        EXPECT_EQ (q.processSample (x), qy);
        // The older value has to be moved first, otherwise qx2 would receive the current sample.
        qx2 = qx1;
        qx1 = x;
        qy2 = qy1;
        qy1 = qy;
    }
    f.reset();
    q.reset();
    // With the histories cleared only the b0 term is left, so any remaining state would show up as
    // a difference.
    EXPECT_EQ (f.processSample (0.5), f.digitalNumerator[0] * 0.5);
    EXPECT_EQ (q.processSample (0.5), q.digitalNumerator[0] * 0.5);

    // Blocks give the same values as samples.
    TBiquadraticFilter<double> r;
    setAnalog (r, { 1.0, 1.0e-4, 1.0e-8 }, { 1.0, 2.0e-4, 3.0e-8 });
    // The check above left one sample of 0.5 in the history, while r starts fresh. Both must begin
    // from zero.
    q.reset();
    double block[40];
    for (int i = 0; i < 40; ++i)
        block[i] = std::cos (0.2 * i);
    double expected[40];
    for (int i = 0; i < 40; ++i)
        expected[i] = q.processSample (block[i]);
    // Input and output are the same buffer, so the expected values have to be computed before this
    // call overwrites the input.
    r.processBlock (block, block, 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (block[i], expected[i]);

    TBilinearFilterExtended<double> g;
    setAnalog (g, { 1.0, 1.0e-4 }, { 1.0, 1.0e-3 });
    f.reset();
    for (int i = 0; i < 40; ++i)
    {
        block[i] = std::cos (0.2 * i);
        expected[i] = f.processSample (block[i]);
    }
    g.processBlock (block, block, 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (block[i], expected[i]);
    // Equal outputs do not prove equal state, since a first order recursion does not use slot 2.
    // The stored histories are therefore compared as well.
    for (int i = 1; i <= 2; ++i)
    {
        EXPECT_EQ (g.inputHistory[i], f.inputHistory[i]);
        EXPECT_EQ (g.outputHistory[i], f.outputHistory[i]);
    }
}

TEST (SectionFilters, CopyStateBetweenKinds)
{
    TBiquadraticFilter<double> q;
    TBilinearFilterExtended<double> f;
    for (int i = 0; i <= 2; ++i)
    {
        q.inputHistory[i] = 1.0 + i;
        q.outputHistory[i] = 10.0 + i;
    }
    f.copyStateFrom (q);
    for (int i = 0; i <= 2; ++i)
    {
        EXPECT_EQ (f.inputHistory[i], 1.0 + i);
        EXPECT_EQ (f.outputHistory[i], 10.0 + i);
    }
}

TEST (SectionFilters, MagnitudeResponses)
{
    TBiquadraticFilter<double> q;
    setAnalog (q, { 1.0, 3.0e-4, 1.0e-8 }, { 1.0, 2.0e-4, 3.0e-8 });
    const double* b = q.digitalNumerator.get();
    const double* a = q.digitalDenominator.get();
    // At w = 0 the delay z^-1 is 1, so each polynomial reduces to the sum of its coefficients,
    // with a[0] taken as 1.
    EXPECT_NEAR (q.getMagnitudeResponse (0.0, false), std::abs ((b[0] + b[1] + b[2]) / (1.0 + a[1] + a[2])), 1e-12);
    // At w = pi the delay is -1, so the middle coefficients change sign.
    EXPECT_NEAR (
        q.getMagnitudeResponse (M_PI, false), std::abs (b[0] - b[1] + b[2]) / std::abs (1.0 - a[1] + a[2]), 1e-9);

    TBilinearFilterExtended<double> f;
    setAnalog (f, { 1.0, 1.0e-4 }, { 1.0, 1.0e-3 });
    for (double w : { 0.01, 0.3, 1.5, 3.0 })
    {
        // This holds the delay z^-1 = e^(-jw), so its powers multiply the coefficients directly.
        const std::complex<double> z = std::polar (1.0, -w);
        const double* fb = f.digitalNumerator.get();
        const double* fa = f.digitalDenominator.get();
        const double expected = std::abs ((fb[0] + fb[1] * z) / (fa[0] + fa[1] * z));
        EXPECT_NEAR (f.getMagnitudeResponse (w, false), expected, 1e-12);
        EXPECT_NEAR (f.getMagnitudeResponse (w, true), 20.0 * std::log10 (expected), 1e-9);
        const std::complex<double> zz = z * z;
        const double qe = std::abs ((b[0] + b[1] * z + b[2] * zz) / (a[0] + a[1] * z + a[2] * zz));
        EXPECT_NEAR (q.getMagnitudeResponse (w, false), qe, 1e-9 * qe);
    }
}

TEST (SectionFilters, TransferFunctionTexts)
{
    TBilinearFilterExtended<double> f;
    f.digitalNumerator[0] = 0.5;
    f.digitalNumerator[1] = 0.5;
    f.digitalDenominator[0] = 1.0;
    f.digitalDenominator[1] = -0.2;
    // The 20 spaces match the length of "Digital Filter TF = ", which lines both polynomials up
    // with the dashes. The 25 dashes follow the longer polynomial, here the denominator with its
    // minus sign.
    const std::string pad (20, ' ');
    EXPECT_EQ (f.getDigitalTransferFunctionText().toStdString(),
        "\n" + pad + "0.500000 + 0.500000*z^-1\nDigital Filter TF = " + std::string (25, '-') + "\n" + pad
            + "1.000000 + -0.200000*z^-1\n");

    TBiquadraticFilter<double> q;
    q.analogNumerator[0] = 1.0;
    q.analogNumerator[2] = 2.5;
    q.analogDenominator[0] = 4.0;
    q.analogDenominator[1] = 2.0;
    q.analogDenominator[2] = 1.0;
    const std::string apad (19, ' ');
    // The s coefficient was never assigned, so the test also relies on coefficients starting at
    // zero. A zero prints as a bare 0, without decimals.
    const std::string upper = "1.000000 + 0*s + 2.500000*s^2";
    const std::string lower = "4.000000 + 2.000000*s + 1.000000*s^2";
    const std::string dashes (lower.size(), '-');
    EXPECT_EQ (q.getAnalogTransferFunctionText (String ("")).toStdString(),
        "\n" + apad + upper + "\nAnalog Filter TF = " + dashes + "\n" + apad + lower + "\n");

    // A section always reports its gain figure; a bare coefficient set never.
    const std::string withGain = q.toString().toStdString();
    // The gain follows directly after the dashes, on the fraction line.
    EXPECT_NE (withGain.find (dashes + " Gain = "), std::string::npos);
    TFilterCoefficients<double> bare (1);
    EXPECT_EQ (bare.toString().toStdString().find ("Gain"), std::string::npos);
    EXPECT_EQ (
        bare.toString().toStdString(), "\n" + apad + "0 + 0*s\nAnalog Filter TF = -------\n" + apad + "0 + 0*s\n");
}
