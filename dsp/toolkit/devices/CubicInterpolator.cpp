/*
 * Solves a natural cubic spline once, at construction, so that evaluate() needs only a segment
 * lookup and a polynomial. The base constructors take over the arrays and size the coefficient
 * table. The derived one then finds the second derivatives and fills it.
 */
#include "dsp/toolkit/devices/CubicInterpolator.h"

#include <cassert>
#include <utility>

namespace Ferrox
{

// count reads the member abscissae, already filled because it is declared first; the parameter x
// is moved-from by then.
Interpolator::Interpolator (std::vector<double>&& x, std::vector<double>&& y)
    : abscissae (std::move (x)), ordinates (std::move (y)), count (static_cast<int> (abscissae.size()))
{
    assert (abscissae.size() == ordinates.size());
}

AbstractSplineInterpolator::AbstractSplineInterpolator (std::vector<double>&& x, std::vector<double>&& y)
    : Interpolator (std::move (x), std::move (y))
    , coefficients (static_cast<std::size_t> (coefficientsPerSegment * count), 0.0)
    , inverseSpacing (count >= 2 ? 1.0 / (abscissae[1] - abscissae[0]) : 0.0)
{
}

CubicInterpolator::CubicInterpolator (std::vector<double>&& xValues, std::vector<double>&& yValues)
    : SplineInterpolator (std::move (xValues), std::move (yValues))
{
    assert (count >= 2);
    const auto n = static_cast<std::size_t> (count);
    const double* x = abscissae.data();
    const double* y = ordinates.data();
    std::vector<double> y2 (n, 0.0), u (n, 0.0);

    // Forward elimination of the tridiagonal system; y2 and u hold temporary factors until the
    // back substitution.
    for (std::size_t i = 1; i + 1 < n; ++i)
    {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        u[i] = (((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1])) * 6.0
                       / (x[i + 1] - x[i - 1])
                   - sig * u[i - 1])
            / p;
    }

    y2[n - 1] = 0.0;
    for (std::size_t k = n - 1; k-- > 0;)
        y2[k] = y2[k] * y2[k + 1] + u[k];

    for (std::size_t k = 0; k + 1 < n; ++k)
    {
        const double h = x[k + 1] - x[k];
        const double q = h * h;
        double* c = coefficients.data() + coefficientsPerSegment * k;
        c[0] = y[k];
        // In t = 0..1 across the segment, hence the factors q. Knots 0, 1, 2 with values 0, 1, 0
        // give y2[1] = -3 and first-segment coefficients 0, 1.5, 0, -0.5, which sum to 1.
        c[1] = ((q * y2[k] / (-3.0) - y[k]) + y[k + 1]) - q * y2[k + 1] / 6.0;
        c[2] = q * y2[k] * 0.5;
        c[3] = (y2[k + 1] - y2[k]) * q / 6.0;
    }
}

} // namespace Ferrox
