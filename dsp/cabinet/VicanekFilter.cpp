/*
 * Turns the design fields of a section into filter coefficients and runs two sections over a block
 * side by side. The design places the poles from frequency and damping, then solves the numerator
 * from squared magnitudes; the shelf types replace those poles with their own, and the level
 * scales the numerator last. The block loop works on local copies of coefficients and history and
 * writes the history back at the end, so the next block continues from it.
 */
#include "dsp/cabinet/VicanekFilter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace Ferrox
{

namespace
{
/** The cookbook shelves, in the precision U. */
template <typename U>
void designCookbookShelf (bool high, float sampleRate, float frequency, float quality, float gain, double& b0,
    double& b1, double& b2, double& a1, double& a2) noexcept
{
    const U twoPi = std::is_same_v<U, float> ? U (6.2831855f) : U (6.283185307179586);
    // This equals the square root of the gain: a gain of 4 is about 12.04 dB and gives A = 2.
    const U A = std::pow (U (10), U (20) * std::log10 (U (gain)) / U (40));
    const U w0 = twoPi * U (std::min (frequency, 22000.0f)) / U (sampleRate);
    const U alpha = std::sin (w0) / (U (2) * U (quality));
    const U cw = std::cos (w0);
    const U rootA = std::sqrt (A);
    const U one = U (1);
    const U two = U (2);

    U nb0, nb1, nb2, na0, na1, na2;
    if (high)
    {
        nb0 = A * ((A + one) + (A - one) * cw + two * rootA * alpha);
        nb1 = -two * A * ((A - one) + (A + one) * cw);
        nb2 = A * ((A + one) + (A - one) * cw - two * rootA * alpha);
        na0 = (A + one) - (A - one) * cw + two * rootA * alpha;
        na1 = two * ((A - one) - (A + one) * cw);
        na2 = (A + one) - (A - one) * cw - two * rootA * alpha;
    }
    else
    {
        nb0 = A * ((A + one) - (A - one) * cw + two * rootA * alpha);
        nb1 = two * A * ((A - one) - (A + one) * cw);
        nb2 = A * ((A + one) - (A - one) * cw - two * rootA * alpha);
        na0 = (A + one) + (A - one) * cw + two * rootA * alpha;
        na1 = -two * ((A - one) + (A + one) * cw);
        na2 = (A + one) + (A - one) * cw - two * rootA * alpha;
    }
    b0 = static_cast<double> (nb0 / na0);
    b1 = static_cast<double> (nb1 / na0);
    b2 = static_cast<double> (nb2 / na0);
    a1 = static_cast<double> (na1 / na0);
    a2 = static_cast<double> (na2 / na0);
}

/** The pole of a matched one-pole shelf term c. */
double shelfPole (double c) noexcept
{
    // For c >= 0, x stays above -0.3, so the root is real and the result lies between -1 and about
    // 0.23. Used as a1, such a value keeps the pole inside the unit circle.
    const double x = 0.20264236728467555 * (1.0 + c) - 0.5;
    return -x / (1.0 + x + std::sqrt (1.0 + 2.0 * x));
}
} // namespace

template <typename T> void VicanekFilter<T>::updateCoefficients() noexcept
{
    float r = frequency / sampleRate;
    // The negated test also catches a NaN ratio, such as 0 / 0, which a plain comparison would let
    // through.
    if (!(r < 0.7f))
        r = 0.7f;

    float quality = q;
    // With q 1 and gain 4, quality is 0.5 and damping 2 x 0.5 x 2 = 2, the same as at gain 1: a
    // boost leaves the poles in place. A gain of 0.25 gives damping 0.5 and so two real poles.
    if (type == PeakAdaptiveQ)
        quality = gain >= 1.0f ? q / std::sqrt (gain) : q * std::sqrt (gain);

    double damping = 2.0 * static_cast<double> (quality);
    if (type == Peak || type == PeakAdaptiveQ)
        damping *= static_cast<double> (std::sqrt (gain));

    const double zeta = 1.0 / damping;
    const double omega = 6.283185307179586 * static_cast<double> (r);

    const double decay = std::exp (-zeta * omega);
    // Up to 1 the poles are a complex pair or a double pole. Above it they are real, and cosh
    // takes over because the root for cos would be of a negative number.
    if (zeta <= 1.0)
        a1 = -2.0 * decay * std::cos (omega * std::sqrt (1.0 - zeta * zeta));
    else
        a1 = -2.0 * decay * std::cosh (omega * std::sqrt (zeta * zeta - 1.0));
    a2 = std::exp (-2.0 * zeta * omega);

    const double s = std::sin (omega / 2.0);
    const double phi1 = s * s;
    const double phi0 = 1.0 - phi1;
    const double phi2 = 4.0 * phi0 * phi1;
    // A0 and A1 are the denominator's squared magnitudes at DC and Nyquist. S1 is its squared
    // magnitude at the design frequency and S2 its slope there with respect to phi1.
    const double A0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
    const double A1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
    const double A2 = -4.0 * a2;
    const double S1 = A0 * phi0 + A1 * phi1 + A2 * phi2;
    const double S2 = A1 - A0 + 4.0 * (phi0 - phi1) * A2;
    const double Q = static_cast<double> (quality);
    const double g = static_cast<double> (gain);

    switch (type)
    {
    case LowPass:
    {
        // Numerator and denominator match at DC, and the gain at the design frequency is Q. Then u
        // = b0 + b1 and v = b0 - b1; clamping at zero keeps a negative B1 from turning into NaN.
        const double B1 = (S1 * Q * Q - A0 * phi0) / phi1;
        const double u = std::sqrt (std::max (A0, 0.0));
        const double v = std::sqrt (std::max (B1, 0.0));
        b0 = (u + v) / 2.0;
        b1 = u - b0;
        b2 = 0.0;
        break;
    }
    case HighPass:
        b0 = std::sqrt (S1) * Q / (4.0 * phi1);
        b1 = -2.0 * b0;
        b2 = b0;
        break;
    case BandPass:
    {
        const double B2 = (S1 - S2 * phi1) / (4.0 * phi1 * phi1);
        const double B1 = S2 + 4.0 * (phi1 - phi0) * B2;
        b1 = -std::sqrt (B1) / 2.0;
        b0 = (std::sqrt (b1 * b1 + B2) - b1) / 2.0;
        b2 = -b0 - b1;
        break;
    }
    case Peak:
    case PeakAdaptiveQ:
    {
        // The gain is g with zero slope at the centre and 1 at DC. For g = 1 this works out to b0
        // = 1, b1 = a1 and b2 = a2, so the section passes its input.
        const double R1 = S1 * g * g;
        const double R2 = S2 * g * g;
        const double B0 = A0;
        const double B2 = (R1 - R2 * phi1 - B0) / (4.0 * phi1 * phi1);
        const double B1 = R2 + B0 + 4.0 * (phi1 - phi0) * B2;
        const double W = (std::sqrt (B0) + std::sqrt (B1)) / 2.0;
        b0 = (W + std::sqrt (W * W + B2)) / 2.0;
        b1 = (std::sqrt (B0) - std::sqrt (B1)) / 2.0;
        b2 = -B2 / (4.0 * b0);
        break;
    }
    case HighShelfFirstOrder:
    case LowShelfFirstOrder:
    {
        const double w2 = omega * omega;
        const bool high = type == HighShelfFirstOrder;
        const double p = shelfPole (high ? 1.0 / (w2 * g) : g / w2);
        const double z = shelfPole (high ? g / w2 : 1.0 / (w2 * g));
        a1 = p;
        a2 = 0.0;
        // The factor (1 + p) / (1 + z) sets the gain at DC: 1 for the high shelf, g for the low
        // one.
        b0 = (high ? 1.0 : g) * (1.0 + p) / (1.0 + z);
        b1 = z * b0;
        b2 = 0.0;
        break;
    }
    case HighShelf:
    case LowShelf:
        designCookbookShelf<T> (type == HighShelf, sampleRate, frequency, q, gain, b0, b1, b2, a1, a2);
        a0 = 1.0;
        break;
    default:
        // No design: the section passes its input unchanged.
        a1 = a2 = b1 = b2 = 0.0;
        b0 = 1.0;
        break;
    }

    const double l = static_cast<double> (level);
    b0 *= l;
    b1 *= l;
    b2 *= l;
}

void processInSeries (VicanekFilter<float>& first, VicanekFilter<float>& second, float* data, int n) noexcept
{
    VicanekSectionRun<float> a (first), b (second);
    if (n > 0)
    {
        // Step i: the second section on sample i - 1, the first on sample i.
        // Each recursion runs on its own; the second only reads the first's
        // output, so the two overlap.
        float fromA = a.step (data[0]);
        for (int i = 1; i < n; ++i)
        {
            const float outB = b.step (fromA);
            fromA = a.step (data[i]);
            data[i - 1] = outB;
        }
        data[n - 1] = b.step (fromA);
    }
    a.storeHistory (first);
    b.storeHistory (second);
}

template struct VicanekFilter<float>;
template struct VicanekFilter<double>;

} // namespace Ferrox
