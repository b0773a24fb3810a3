#include "dsp/cabinet/ResampleImpulseResponse.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <numeric>

namespace Ferrox
{

namespace
{
constexpr double pi = 3.14159265358979323846;

/** The band-limiting kernel, with the settings of the converter the cabinets
    were made with: a transition band of 2 % of the lower rate's spectrum
    (flat to 98 % of its Nyquist frequency) and 180 dB of stop-band
    attenuation, linear phase. It is a sinc cut in the middle of the
    transition band under a Kaiser window of the matching beta and length. */
constexpr double stopBandDb = 180.15;
constexpr double transitionShare = 0.02;
constexpr double cutoffShare = 1.0 - transitionShare / 2.0;
constexpr double kaiserBeta = 0.1102 * (stopBandDb - 8.7);
/** Half the window's length in samples of the lower rate. */
const double halfLength = std::ceil ((stopBandDb - 8.0) / (2.285 * pi * transitionShare) / 2.0);
constexpr int windowPoints = 8192;

/** The zeroth-order modified Bessel function of the first kind, by its
    series (every term positive: no cancellation). */
double besselI0 (double x) noexcept
{
    const double q = 0.25 * x * x;
    double term = 1.0, sum = 1.0;
    for (int k = 1; k < 300 && term > 1e-17 * sum; ++k)
    {
        term *= q / (static_cast<double> (k) * static_cast<double> (k));
        sum += term;
    }
    return sum;
}

/** The window at windowPoints + 1 positions from its centre (0) to its edge
    (1), read with cubic interpolation (far below the stop band). */
struct KaiserWindow
{
    double values[windowPoints + 4];

    KaiserWindow() noexcept
    {
        const double norm = 1.0 / besselI0 (kaiserBeta);
        // values[i + 1] holds the window at i / windowPoints; it is even
        // about the centre and zero past the edge.
        for (int i = -1; i <= windowPoints + 2; ++i)
        {
            const double x = static_cast<double> (i) / windowPoints;
            values[i + 1] = std::fabs (x) <= 1.0 ? besselI0 (kaiserBeta * std::sqrt (1.0 - x * x)) * norm : 0.0;
        }
    }

    /** x in 0 .. 1. */
    double at (double x) const noexcept
    {
        const double position = x * windowPoints;
        const auto i = std::min (static_cast<int> (position), windowPoints);
        const double f = position - static_cast<double> (i);
        const double a = values[i], b = values[i + 1], c = values[i + 2], d = values[i + 3];
        // Catmull-Rom between b (at i) and c (at i + 1).
        return b + 0.5 * f * (c - a + f * (2.0 * a - 5.0 * b + 4.0 * c - d + f * (3.0 * (b - c) + d - a)));
    }
};
} // namespace

bool resampleImpulseResponse (
    const float* in, int inLength, float* out, int outLength, float sourceRate, float targetRate) noexcept
{
    if (out == nullptr || outLength <= 0)
        return true;
    std::fill (out, out + outLength, 0.0f);
    if (in == nullptr || inLength <= 0 || !(sourceRate > 0.0f) || !(targetRate > 0.0f))
        return true;

    // Ratios beyond what a conversion can hold give silence: the kernel and
    // the output would reach further than any buffer.
    const double ratio = static_cast<double> (targetRate) / static_cast<double> (sourceRate);
    constexpr double largest = 1 << 27;
    const double stretch = std::min (1.0, ratio);          // the kernel's scale in input samples
    const double reach = std::ceil (halfLength / stretch); // its half width in input samples
    if (!(ratio > 0.0) || !(reach <= largest) || !(static_cast<double> (inLength) * ratio <= largest))
        return true;

    const std::unique_ptr<KaiserWindow> window (new (std::nothrow) KaiserWindow());
    const std::unique_ptr<double[]> converted (new (std::nothrow) double[static_cast<std::size_t> (outLength)]);
    if (window == nullptr || converted == nullptr)
        return false;

    const double cut = cutoffShare * stretch;
    const int span = static_cast<int> (reach);
    const auto kernel = [&] (double distance)
    {
        const double x = std::fabs (distance) / reach;
        if (x >= 1.0)
            return 0.0;
        const double angle = pi * cut * distance;
        return cut * (std::fabs (angle) < 1e-9 ? 1.0 : std::sin (angle) / angle) * window->at (x);
    };

    // Rates in whole hertz (as recorded and played) repeat their phases:
    // output n lies at input position t = n q / p, p and q the rates over
    // their greatest common divisor, so the kernel is tabled once per phase.
    const auto source = static_cast<std::int64_t> (sourceRate), target = static_cast<std::int64_t> (targetRate);
    const std::int64_t divisor = static_cast<float> (source) == sourceRate && static_cast<float> (target) == targetRate
        ? std::gcd (source, target)
        : 0;
    const std::int64_t p = divisor > 0 ? target / divisor : 0, q = divisor > 0 ? source / divisor : 0;
    const std::int64_t taps = 2 * static_cast<std::int64_t> (span) + 1;
    std::unique_ptr<double[]> table;
    if (p > 0 && p <= 4096 && p <= outLength && p * taps <= (std::int64_t (1) << 20))
        table.reset (new (std::nothrow) double[static_cast<std::size_t> (p * taps)]);

    if (table != nullptr)
    {
        // Along a row the sinc's angle falls by one step a tap: its sine is
        // carried by rotation rather than worked out at each.
        const double step = pi * cut;
        const double cosStep = std::cos (step), sinStep = std::sin (step);
        for (std::int64_t r = 0; r < p; ++r)
        {
            const double first = static_cast<double> (r) / static_cast<double> (p) + span;
            double sine = std::sin (step * first), cosine = std::cos (step * first);
            for (std::int64_t j = 0; j < taps; ++j)
            {
                const double distance = first - static_cast<double> (j);
                const double x = std::fabs (distance) / reach;
                const double angle = step * distance;
                table[static_cast<std::size_t> (r * taps + j)] = x >= 1.0 ? 0.0
                    : std::fabs (angle) < 1e-9                            ? cut * window->at (x)
                                                                          : cut * (sine / angle) * window->at (x);
                const double nextSine = sine * cosStep - cosine * sinStep;
                cosine = cosine * cosStep + sine * sinStep;
                sine = nextSine;
            }
        }
        for (int n = 0; n < outLength; ++n)
        {
            const std::int64_t position = static_cast<std::int64_t> (n) * q;
            const std::int64_t base = position / p - span;
            const double* coefficients = table.get() + (position % p) * taps;
            const std::int64_t first = std::max<std::int64_t> (0, base);
            const std::int64_t last = std::min<std::int64_t> (inLength - 1, base + taps - 1);
            double sum = 0.0;
            for (std::int64_t k = first; k <= last; ++k)
                sum += static_cast<double> (in[k]) * coefficients[k - base];
            converted[static_cast<std::size_t> (n)] = sum;
        }
    }
    else
    {
        // Any other ratio (or no room for the table): the kernel at each tap.
        for (int n = 0; n < outLength; ++n)
        {
            const double t = static_cast<double> (n) / ratio;
            const int first = std::max (0, static_cast<int> (std::ceil (t)) - span);
            const int last = std::min (inLength - 1, static_cast<int> (std::floor (t)) + span);
            double sum = 0.0;
            for (int k = first; k <= last; ++k)
                sum += static_cast<double> (in[k]) * kernel (t - static_cast<double> (k));
            converted[static_cast<std::size_t> (n)] = sum;
        }
    }

    // A response that starts at sample 0 loses the part of the kernel's
    // ringing that would lie before it; the DC gain is restored by scaling,
    // unless the response has (next to) no DC to speak of.
    double inSum = 0.0, inMagnitude = 0.0, outSum = 0.0;
    for (int i = 0; i < inLength; ++i)
    {
        inSum += in[i];
        inMagnitude += std::fabs (in[i]);
    }
    for (int i = 0; i < outLength; ++i)
        outSum += converted[static_cast<std::size_t> (i)];
    double scale = 1.0;
    if (std::fabs (inSum) >= 1e-3 * inMagnitude && std::fabs (outSum) > 1e-30)
    {
        const double wanted = inSum * ratio / outSum;
        if (wanted > 0.5 && wanted < 2.0)
            scale = wanted;
    }
    for (int i = 0; i < outLength; ++i)
        out[i] = static_cast<float> (converted[static_cast<std::size_t> (i)] * scale);
    return true;
}

} // namespace Ferrox
