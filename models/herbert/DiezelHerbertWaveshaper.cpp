#include "models/herbert/DiezelHerbertWaveshaper.h"

#include <cmath>

namespace Ferrox
{

namespace
{
// The measured points of the curve (volts): every volt from -4.3 V, 0 V and
// the end at 17.5 V.
struct Point
{
    double x, y;
};

constexpr Point points[] = {
    { -4.3, 316.84768512552336 },
    { -4.2, 316.84768512552336 }, // the first two knots are equal
    { -3.3, 299.7423191348056 },
    { -2.3, 268.8858748351349 },
    { -1.3, 228.927296261697 },
    { -0.3, 184.8848812544326 },
    { 0.0, DiezelHerbertWaveshaper::restValue },
    { 0.7, 139.6058720521326 },
    { 1.7, 98.61358611284894 },
    { 2.7, 82.60226372666426 },
    { 3.7, 72.00201293776442 },
    { 4.7, 63.58910679410669 },
    { 5.7, 56.49824034116756 },
    { 6.7, 50.353244489241376 },
    { 7.7, 44.95773389791791 },
    { 8.7, 40.199196256988216 },
    { 9.7, 36.00873419597402 },
    { 10.7, 32.339908523804844 },
    { 11.7, 29.15560894601588 },
    { 12.7, 26.419589997861443 },
    { 13.7, 24.091995432662042 },
    { 14.7, 22.12863272446531 },
    { 15.7, 20.483212537384503 },
    { 16.7, 19.112040475204083 },
    { 17.4, 18.365050401152583 }, // and so are the last two
    { 17.5, 18.365050401152583 },
};
constexpr int numPoints = static_cast<int> (sizeof (points) / sizeof (points[0]));

/** Monotone piecewise-cubic Hermite interpolation (Fritsch-Carlson slopes)
    through the points: never overshoots between them. */
double monotoneInterpolate (double x)
{
    double slopes[numPoints];
    double secants[numPoints - 1];
    for (int i = 0; i + 1 < numPoints; ++i)
        secants[i] = (points[i + 1].y - points[i].y) / (points[i + 1].x - points[i].x);
    slopes[0] = secants[0];
    slopes[numPoints - 1] = secants[numPoints - 2];
    for (int i = 1; i + 1 < numPoints; ++i)
    {
        const double h0 = points[i].x - points[i - 1].x;
        const double h1 = points[i + 1].x - points[i].x;
        const double s0 = secants[i - 1], s1 = secants[i];
        if (s0 * s1 <= 0.0)
            slopes[i] = 0.0;
        else
        {
            // Weighted harmonic mean of the neighbouring secants.
            const double w0 = 2.0 * h1 + h0, w1 = h1 + 2.0 * h0;
            slopes[i] = (w0 + w1) / (w0 / s0 + w1 / s1);
        }
    }

    int i = 0;
    while (i + 2 < numPoints && x > points[i + 1].x)
        ++i;
    const double h = points[i + 1].x - points[i].x;
    const double u = (x - points[i].x) / h;
    const double u2 = u * u, u3 = u2 * u;
    return (2.0 * u3 - 3.0 * u2 + 1.0) * points[i].y + (u3 - 2.0 * u2 + u) * h * slopes[i]
        + (-2.0 * u3 + 3.0 * u2) * points[i + 1].y + (u3 - u2) * h * slopes[i + 1];
}

constexpr int zeroKnot = 43;
} // namespace

const DiezelHerbertWaveshaper& DiezelHerbertWaveshaper::get()
{
    static const DiezelHerbertWaveshaper shaper;
    return shaper;
}

DiezelHerbertWaveshaper::DiezelHerbertWaveshaper()
{
    double y[numKnots];
    for (int k = 0; k < numKnots; ++k)
    {
        knots[k] = k == zeroKnot ? 6.383782e-16 : static_cast<double> (k - zeroKnot) / 10.0;
        // Knots on a measured point take its value exactly.
        const double x = static_cast<double> (k - zeroKnot) / 10.0;
        y[k] = monotoneInterpolate (x);
        for (const auto& p : points)
            if (std::fabs (p.x - x) < 1e-9)
                y[k] = p.y;
    }

    // Natural cubic spline in t (unit knot spacing): solve for the second
    // derivatives with zero curvature at both ends (Thomas algorithm).
    double m[numKnots] = {};
    double c[numKnots] = {};
    double d[numKnots] = {};
    for (int k = 1; k + 1 < numKnots; ++k)
    {
        const double rhs = 6.0 * (y[k + 1] - 2.0 * y[k] + y[k - 1]);
        const double denominator = 4.0 - (k > 1 ? c[k - 1] : 0.0);
        c[k] = 1.0 / denominator;
        d[k] = (rhs - (k > 1 ? d[k - 1] : 0.0)) / denominator;
    }
    for (int k = numKnots - 2; k >= 1; --k)
        m[k] = d[k] - c[k] * m[k + 1];

    for (int k = 0; k < numSegments; ++k)
    {
        auto& s = segments[k];
        s.c0 = y[k];
        s.c1 = (y[k + 1] - y[k]) - (2.0 * m[k] + m[k + 1]) / 6.0;
        s.c2 = m[k] / 2.0;
        s.c3 = (m[k + 1] - m[k]) / 6.0;
    }
}

double DiezelHerbertWaveshaper::getKnotValue (int k) const noexcept
{
    if (k < numSegments)
        return segments[k].c0;
    const auto& s = segments[numSegments - 1];
    return s.c0 + s.c1 + s.c2 + s.c3;
}

} // namespace Ferrox
